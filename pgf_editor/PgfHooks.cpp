#include "pgf_editor/PgfHooks.h"

#include "acquisition/CheckStim.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "state/StimBase.h"

std::vector<std::string> Calls_PgfHooks;

namespace {

bool initialized = false;

bool CheckSequence(TreeHandle tree, Stimulation* sequence, bool& firstCheck, bool alerts, bool further) {
  return Check_CheckStim(tree, sequence, firstCheck, alerts, further);
}

// The channel's most points over all sweeps, and the checker's verdict on
// its sample and stimulus points.
bool PointsWithinLimit(Stimulation* sequence, StimChannel* timing, StimChannel* channel, int32_t& points,
                       StrOut message) {
  points = MaxChannelPoints_StimDecode(sequence, timing, channel);
  double stimBytes = 0.0;
  return CheckTimeRange_CheckStim(sequence, channel, timing, stimBytes, message);
}

void RecordFileOpened(const char* name) { Calls_PgfHooks.push_back(std::string("FileOpened ") + name); }
void RecordUpdateParams() { Calls_PgfHooks.emplace_back("UpdateParams"); }

double SineCycle(StimChannel* channel) { return channel ? channel->SineCycle : 0.0; }
double SineAmplitude(StimChannel* channel) { return channel ? GetSineAmplitude_StimHooks(channel) : 0.0; }
double NoWavelength() { return 0.0; }
void Virtual(const StimChannel*, StrOut name) { Assign_Strings(name, "Virtual"); }
double NoMultiplier(int32_t) { return 1.0; }

}  // namespace

CheckStimProc_PgfHooks CheckStim_PgfHooks = CheckSequence;
CheckSampleIntervalProc_PgfHooks CheckSampleInterval_PgfHooks = CheckSampleInterval_CheckStim;
CheckTimeRangeProc_PgfHooks CheckTimeRange_PgfHooks = PointsWithinLimit;
RootProc_PgfHooks ComputeFixed_PgfHooks = ComputeFixed_CheckStim;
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
  InitModule_CheckStim();
}

void ResetDefaults_PgfHooks() {
  CheckStim_PgfHooks = CheckSequence;
  CheckSampleInterval_PgfHooks = CheckSampleInterval_CheckStim;
  CheckTimeRange_PgfHooks = PointsWithinLimit;
  ComputeFixed_PgfHooks = ComputeFixed_CheckStim;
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
