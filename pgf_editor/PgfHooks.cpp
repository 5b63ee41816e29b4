/*
 * Supplies the default implementations of the editor's hooks. Checks go to the stimulus checker.
 * Notification hooks only append a line to Calls_PgfHooks. The rest return fixed answers: no
 * wavelength, a multiplier of 1, and a failed auto-sample. Every hook variable starts with these
 * defaults. ResetDefaults_PgfHooks assigns the same values again and clears the recorded calls and
 * the analysis names, so replaced hooks can be restored. InitModule_PgfHooks initialises the
 * string, hook, decoding and checking modules once.
 */
#include "pgf_editor/PgfHooks.h"

#include <cctype>
#include <cstring>

#include "acquisition/CheckStim.h"
#include "datafile/TreeTools.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "state/StimBase.h"

// The calls of the recording hooks in order, as a name optionally followed by arguments, such as
// "ListSwitch 3".
std::vector<std::string> Calls_PgfHooks;

namespace {

// Guards InitModule_PgfHooks so the modules it starts are initialised only once.
bool initialized = false;

// Passes every argument through; firstCheck is updated by the checker.
bool CheckSequence(TreeHandle tree, Stimulation* sequence, bool& firstCheck, bool alerts, bool further) {
  return Check_CheckStim(tree, sequence, firstCheck, alerts, further);
}

// The channel's most points over all sweeps, and the checker's verdict on
// its sample and stimulus points.
bool PointsWithinLimit(Stimulation* sequence, StimChannel* timing, StimChannel* channel, int32_t& points,
                       StrOut message) {
  // Points are set before the check and whatever its verdict. The byte count the checker fills in
  // is kept local and not returned.
  points = MaxChannelPoints_StimDecode(sequence, timing, channel);
  double stimBytes = 0.0;
  return CheckTimeRange_CheckStim(sequence, channel, timing, stimBytes, message);
}

void RecordFileOpened(const char* name) { Calls_PgfHooks.push_back(std::string("FileOpened ") + name); }
void RecordUpdateParams() { Calls_PgfHooks.emplace_back("UpdateParams"); }

// A null channel gives 0; otherwise the channel's sine cycle serves as the lock-in cycle.
double SineCycle(StimChannel* channel) { return channel ? channel->SineCycle : 0.0; }
double SineAmplitude(StimChannel* channel) { return channel ? GetSineAmplitude_StimHooks(channel) : 0.0; }
double NoWavelength() { return 0.0; }
// Every computed trace gets the name "Virtual".
void Virtual(const StimChannel*, StrOut name) { Assign_Strings(name, "Virtual"); }
// Any DA channel gets the multiplier 1.
double NoMultiplier(int32_t) { return 1.0; }

void Record(const char* call) { Calls_PgfHooks.emplace_back(call); }
void RecordSine() { Record("SineExtension"); }
void RecordSquare() { Record("SquareExtension"); }
void RecordChirp() { Record("ChirpExtension"); }
void RecordPhotometry() { Record("Photometry"); }
void RecordCancelChirp() { Record("CancelChirp"); }
void RecordCancelLockIn() { Record("CancelLockIn"); }
void RecordCancelPhotometry() { Record("CancelPhotometry"); }
bool AcceptChannel(Stimulation*, StimChannel*, bool) { return true; }
void NoUnit(StrOut unit) { Assign_Strings(unit, ""); }
// Every photometry channel is set to AD mode 4 on channel 0, and the call reports success.
bool ComputedPhotoChannel(Stimulation*, StimChannel* channel, int32_t, bool) {
  channel->AdcMode = 4;
  channel->AdcChannel = 0;
  return true;
}
void RecordPool() { Record("UpdatePGFPool"); }
void RecordParamList() { Record("UpdatePgfParamList"); }
void RecordOsci() { Record("OsciToFront"); }
void RecordAnalysis() { Record("ShowAnalysis"); }
void RecordSwitch(int32_t n) { Calls_PgfHooks.push_back("ListSwitch " + std::to_string(n)); }
void RecordExec(int32_t n) { Calls_PgfHooks.push_back("ExecSequence " + std::to_string(n)); }
// Always fails with the message given.
bool NoAutoSample(Stimulation*, bool, bool, StrOut message) {
  Assign_Strings(message, "Auto Sample: no potentiostat available!");
  return false;
}
// A name counts only on an exact, case-sensitive match in AnalysisMethods_PgfHooks, so while that
// vector is empty every name is rejected.
bool KnownAnalysis(StrIn name) {
  const std::string wanted(name.s, std::size_t(Length_Strings(name)));
  for (const std::string& m : AnalysisMethods_PgfHooks) {
    if (m == wanted) return true;
  }
  return false;
}
bool FileOpen() { return CurrTree_TreeTools.DataFile.isOpen; }
void NoRefresh() {}
// Records the window name it was given and reports that no output was set.
bool NoOutput(GraphicsWindow*, StrIn name) {
  Calls_PgfHooks.push_back("SetOutput " + std::string(name.s, std::size_t(Length_Strings(name))));
  return false;
}
void RecordReset(GraphicsWindow*) { Record("ResetOutput"); }
// For each '=', the letters just before it form the option word, compared in upper case. For
// example, "yrange=5 gain=2" passes YRANGE and stops at GAIN with "Unknown option "GAIN=" in the
// build instruction.". An '=' with no letter before it is skipped, and an empty result means no
// error.
std::string KnownOptions(Stimulation*, StimChannel*, StrIn instruction) {
  const std::string text(instruction.s, std::size_t(Length_Strings(instruction)));
  std::size_t start = 0;
  while ((start = text.find('=', start)) != std::string::npos) {
    std::size_t first = start;
    while (first > 0 && std::isalpha(static_cast<unsigned char>(text[first - 1]))) --first;
    std::string word = text.substr(first, start - first);
    for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (!word.empty() && word != "YRANGE" && word != "TCOUNT" && word != "XTRACE" && word != "NAME") {
      return "Unknown option \"" + word + "=\" in the build instruction.";
    }
    // Continues the search after this '=', so the same one is not found again.
    ++start;
  }
  return std::string();
}
void RecordLink(int32_t id, int32_t link) {
  Calls_PgfHooks.push_back("SetLink " + std::to_string(id) + " " + std::to_string(link));
}

}  // namespace

CheckStimProc_PgfHooks CheckStim_PgfHooks = CheckSequence;
CheckSampleIntervalProc_PgfHooks CheckSampleInterval_PgfHooks = CheckSampleInterval_CheckStim;
CheckTimeRangeProc_PgfHooks CheckTimeRange_PgfHooks = PointsWithinLimit;
RootProc_PgfHooks ComputeFixed_PgfHooks = ComputeFixed_CheckStim;
TextProc_PgfHooks FileOpened_PgfHooks = RecordFileOpened;
PlainProc_PgfHooks UpdateParams_PgfHooks = RecordUpdateParams;
// Has no default: the variable holds null, so a caller has to test it before calling.
PlainProc_PgfHooks UpdateParamLists_PgfHooks = nullptr;
ChannelValueProc_PgfHooks LockInCycle_PgfHooks = SineCycle;
ChannelValueProc_PgfHooks LockInAmplitude_PgfHooks = SineAmplitude;
ValueProc_PgfHooks RestingWavelength_PgfHooks = NoWavelength;
ChannelNameProc_PgfHooks ComputedTraceName_PgfHooks = Virtual;
DacValueProc_PgfHooks CCMultiplier_PgfHooks = NoMultiplier;
GridProc_PgfHooks DrawGrid_PgfHooks = nullptr;
PlainProc_PgfHooks SineExtension_PgfHooks = RecordSine;
PlainProc_PgfHooks SquareExtension_PgfHooks = RecordSquare;
PlainProc_PgfHooks ChirpExtension_PgfHooks = RecordChirp;
PlainProc_PgfHooks PhotometryExtension_PgfHooks = RecordPhotometry;
PlainProc_PgfHooks CancelChirp_PgfHooks = RecordCancelChirp;
PlainProc_PgfHooks CancelLockIn_PgfHooks = RecordCancelLockIn;
PlainProc_PgfHooks CancelPhotometry_PgfHooks = RecordCancelPhotometry;
// No extension is in progress at start.
bool InChirpExtension_PgfHooks = false;
bool InLockInExtension_PgfHooks = false;
bool InPhotometryExtension_PgfHooks = false;
ChannelCheckProc_PgfHooks CheckChirpChannel_PgfHooks = AcceptChannel;
PhotoChannelProc_PgfHooks SetPhotoChannel_PgfHooks = ComputedPhotoChannel;
UnitProc_PgfHooks PhotometryUnit_PgfHooks = NoUnit;
PlainProc_PgfHooks UpdatePGFPool_PgfHooks = RecordPool;
PlainProc_PgfHooks UpdatePgfParamList_PgfHooks = RecordParamList;
PlainProc_PgfHooks OsciToFront_PgfHooks = RecordOsci;
PlainProc_PgfHooks ShowAnalysis_PgfHooks = RecordAnalysis;
IndexProc_PgfHooks ListSwitch_PgfHooks = RecordSwitch;
IndexProc_PgfHooks ExecSequence_PgfHooks = RecordExec;
AutoSampleProc_PgfHooks SetAutoSample_PgfHooks = NoAutoSample;
NameTestProc_PgfHooks SelectAnalysis_PgfHooks = KnownAnalysis;
NameTestProc_PgfHooks AnalysisExists_PgfHooks = KnownAnalysis;
// Empty by default, so both analysis checks reject any name until names are added.
std::vector<std::string> AnalysisMethods_PgfHooks;
BoolProc_PgfHooks DataFileOpen_PgfHooks = FileOpen;
PlainProc_PgfHooks RefreshReplay_PgfHooks = NoRefresh;
OutputProc_PgfHooks SetOutput_PgfHooks = NoOutput;
WindowProc_PgfHooks ResetOutput_PgfHooks = RecordReset;
TraceMathProc_PgfHooks TraceMathError_PgfHooks = KnownOptions;
LinkProc_PgfHooks SetReplayLink_PgfHooks = RecordLink;

// Repeated calls return at once.
void InitModule_PgfHooks() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_StimHooks();
  InitModule_StimDecode();
  InitModule_CheckStim();
}

// Assigns the same values as the definitions above, and also empties the call record, which the
// definitions start empty.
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
  SineExtension_PgfHooks = RecordSine;
  SquareExtension_PgfHooks = RecordSquare;
  ChirpExtension_PgfHooks = RecordChirp;
  PhotometryExtension_PgfHooks = RecordPhotometry;
  CancelChirp_PgfHooks = RecordCancelChirp;
  CancelLockIn_PgfHooks = RecordCancelLockIn;
  CancelPhotometry_PgfHooks = RecordCancelPhotometry;
  InChirpExtension_PgfHooks = false;
  InLockInExtension_PgfHooks = false;
  InPhotometryExtension_PgfHooks = false;
  CheckChirpChannel_PgfHooks = AcceptChannel;
  SetPhotoChannel_PgfHooks = ComputedPhotoChannel;
  PhotometryUnit_PgfHooks = NoUnit;
  UpdatePGFPool_PgfHooks = RecordPool;
  UpdatePgfParamList_PgfHooks = RecordParamList;
  OsciToFront_PgfHooks = RecordOsci;
  ShowAnalysis_PgfHooks = RecordAnalysis;
  ListSwitch_PgfHooks = RecordSwitch;
  ExecSequence_PgfHooks = RecordExec;
  SetAutoSample_PgfHooks = NoAutoSample;
  SelectAnalysis_PgfHooks = KnownAnalysis;
  AnalysisExists_PgfHooks = KnownAnalysis;
  AnalysisMethods_PgfHooks.clear();
  DataFileOpen_PgfHooks = FileOpen;
  RefreshReplay_PgfHooks = NoRefresh;
  SetOutput_PgfHooks = NoOutput;
  ResetOutput_PgfHooks = RecordReset;
  TraceMathError_PgfHooks = KnownOptions;
  SetReplayLink_PgfHooks = RecordLink;
  Calls_PgfHooks.clear();
}
