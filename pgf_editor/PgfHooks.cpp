#include "pgf_editor/PgfHooks.h"

#include "core/Decode.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "state/StimBase.h"

std::vector<std::string> Calls_PgfHooks;

namespace {

bool initialized = false;

bool ValidSequence(TreeHandle, Stimulation* sequence, bool&, bool, bool) {
  if (sequence) sequence->IsValid = true;
  return true;
}

bool NothingToChange(Stimulation*, bool, bool&, bool& changed) {
  changed = false;
  return true;
}

bool PointsWithinLimit(Stimulation* sequence, StimChannel* timing, StimChannel* channel, int32_t& points,
                       StrOut message) {
  points = MaxChannelPoints_StimDecode(sequence, timing, channel);
  const int32_t limit = State_StimBase.MaxSamplePoints;
  if (limit <= 0 || points <= limit) return true;
  Assign_Strings(message, "Too many sample points: maximum = ");
  char number[16] = "";
  Integer_Decode(limit, number, 0);
  Concat_Strings(message, number);
  Concat_Strings(message, ", requested = ");
  number[0] = 0;
  Integer_Decode(points, number, 0);
  Concat_Strings(message, number);
  return false;
}

void RecordFileOpened(const char* name) { Calls_PgfHooks.push_back(std::string("FileOpened ") + name); }
void RecordUpdateParams() { Calls_PgfHooks.emplace_back("UpdateParams"); }

double SineCycle(StimChannel* channel) { return channel ? channel->SineCycle : 0.0; }
double SineAmplitude(StimChannel* channel) { return channel ? GetSineAmplitude_StimHooks(channel) : 0.0; }
double NoWavelength() { return 0.0; }
void Virtual(const StimChannel*, StrOut name) { Assign_Strings(name, "Virtual"); }
double NoMultiplier(int32_t) { return 1.0; }

}  // namespace

CheckStimProc_PgfHooks CheckStim_PgfHooks = ValidSequence;
CheckSampleIntervalProc_PgfHooks CheckSampleInterval_PgfHooks = NothingToChange;
CheckTimeRangeProc_PgfHooks CheckTimeRange_PgfHooks = PointsWithinLimit;
RootProc_PgfHooks ComputeFixed_PgfHooks = nullptr;
TextProc_PgfHooks FileOpened_PgfHooks = RecordFileOpened;
PlainProc_PgfHooks UpdateParams_PgfHooks = RecordUpdateParams;
PlainProc_PgfHooks UpdateParamLists_PgfHooks = nullptr;
ChannelValueProc_PgfHooks LockInCycle_PgfHooks = SineCycle;
ChannelValueProc_PgfHooks LockInAmplitude_PgfHooks = SineAmplitude;
ValueProc_PgfHooks RestingWavelength_PgfHooks = NoWavelength;
ChannelNameProc_PgfHooks ComputedTraceName_PgfHooks = Virtual;
DacValueProc_PgfHooks CCMultiplier_PgfHooks = NoMultiplier;
GridProc_PgfHooks DrawGrid_PgfHooks = nullptr;

void InitModule_PgfHooks() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_StimHooks();
  InitModule_StimDecode();
}

void ResetDefaults_PgfHooks() {
  CheckStim_PgfHooks = ValidSequence;
  CheckSampleInterval_PgfHooks = NothingToChange;
  CheckTimeRange_PgfHooks = PointsWithinLimit;
  ComputeFixed_PgfHooks = nullptr;
  FileOpened_PgfHooks = RecordFileOpened;
  UpdateParams_PgfHooks = RecordUpdateParams;
  UpdateParamLists_PgfHooks = nullptr;
  LockInCycle_PgfHooks = SineCycle;
  LockInAmplitude_PgfHooks = SineAmplitude;
  RestingWavelength_PgfHooks = NoWavelength;
  ComputedTraceName_PgfHooks = Virtual;
  CCMultiplier_PgfHooks = NoMultiplier;
  DrawGrid_PgfHooks = nullptr;
  Calls_PgfHooks.clear();
}
