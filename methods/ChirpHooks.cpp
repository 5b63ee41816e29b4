// The chirp module's places in the layers below: the checks and defaults
// of the stimulus check, the stimulus views, the template generator, the
// result traces' fields, the computation after each sweep and continuous
// sweep, and the settings section of the configuration file.
#include "acquisition/Continuous.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "config/SetupFile.h"
#include "datafile/DataHooks.h"
#include "datafile/StimHooks.h"
#include "methods/Chirp.h"
#include "methods/ChirpPgf.h"
#include "methods/ChirpPrivate.h"
#include "pgf_editor/PgfHooks.h"

namespace {

// The procedures held in each hook before installation; RemoveHooks_Chirp puts them back.
struct Previous {
  ChannelTestProc isChirpChannel;
  ChannelValueProc amplitude;
  TraceTestProc isChirpTrace;
  ChannelRuleTextProc validChannel;
  ChannelRuleProc checkChannel;
  ChannelDefaultsProc defaults;
  ChannelTest isQuadratic;
  ChirpTemplateProc_StimGen makeTemplate;
  void (*fillFields)(TraceRecord*, StimChannel*);
  bool (*computeSweep)(SeriesRecord*, SweepRecord*, Stimulation*);
  void (*computeContinuous)(SeriesRecord*, SweepRecord*, Stimulation*);
  SettingsSection_SetupFile section;
  ChannelCheckProc_PgfHooks pgfCheck;
  PlainProc_PgfHooks extension, cancel;
};
Previous previous{};
// Guards the capture so that a repeated install does not record this module's own procedures as
// the previous ones.
bool installed = false;
// A copy of the settings, saved and restored through KeepSection.
ChirpSettings kept{};

bool IsChirpChannel(const StimChannel* c) { return IsChirpChannel_Chirp(c); }
double Amplitude(StimChannel* c) { return GetAmplitude_Chirp(c); }
bool IsChirpTrace(const TraceRecord* t) { return IsChirpTrace_Chirp(t); }
// The bool argument of the hook is ignored.
bool ValidChannel(Stimulation* s, StimChannel* c, bool, StrOut text) { return ValidChirpChannel_Chirp(s, c, text); }
bool IsQuadratic(StimChannel* c) { return IsQuadratic_Chirp(c); }
// Chirp channels take their fields from the running acquisition's sweep and stimulus copy; any
// other channel goes to the procedure that was there before, if there was one.
void FillComputedFields(TraceRecord* trace, StimChannel* channel) {
  if (IsChirpChannel_Chirp(channel)) {
    FillTraceFields_Chirp(AqDescr_StimRun.Sweep, trace, AqDescr_StimRun.StimCopy);
    return;
  }
  if (previous.fillFields) previous.fillFields(trace, channel);
}
// Both acquisition hooks compute online; the continuous hook has no result to return, so the
// result is dropped.
bool ComputeSweep(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence) {
  return ComputeSweep_Chirp(series, sweep, sequence, false);
}
void ComputeContinuous(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence) {
  ComputeSweep_Chirp(series, sweep, sequence, false);
}
// FALSE saves the current settings into kept; TRUE brings the saved copy back.
void KeepSection(bool restore) {
  if (restore)
    ChirpSettings_Chirp = kept;
  else
    kept = ChirpSettings_Chirp;
}

}  // namespace

void InstallHooks_Chirp() {
  StimRunServices& s = Services_StimRun;
  StimRunSweepServices& w = SweepServices_StimRun;
  // The previous procedures are captured only on the first install; a later install just writes
  // this module's procedures again.
  if (!installed) {
    previous = {IsChirpChannel_StimHooks,
                GetChirpAmplitude_StimHooks,
                IsChirpTrace_DataHooks,
                ValidChirpChannel_StimCheckHooks,
                CheckChannel_Chirp_StimCheckHooks,
                GetStimDefaults_Chirp_StimCheckHooks,
                IsQuadratic_StimCheckHooks,
                MakeChirpTemplate_StimGen,
                s.FillComputedFields,
                w.ComputeChirp,
                Services_Continuous.ComputeChirp,
                Sections_SetupFile[Chirp_Section],
                CheckChirpChannel_PgfHooks,
                ChirpExtension_PgfHooks,
                CancelChirp_PgfHooks};
    installed = true;
  }
  IsChirpChannel_StimHooks = IsChirpChannel;
  GetChirpAmplitude_StimHooks = Amplitude;
  IsChirpTrace_DataHooks = IsChirpTrace;
  ValidChirpChannel_StimCheckHooks = ValidChannel;
  CheckChannel_Chirp_StimCheckHooks = CheckChannel_Chirp;
  GetStimDefaults_Chirp_StimCheckHooks = GetStimDefaults_Chirp;
  IsQuadratic_StimCheckHooks = IsQuadratic;
  MakeChirpTemplate_StimGen = MakeChirpTemplate_Chirp;
  s.FillComputedFields = FillComputedFields;
  w.ComputeChirp = ComputeSweep;
  Services_Continuous.ComputeChirp = ComputeContinuous;
  // The configuration file's chirp section is read and written by ProcessSettings_Chirp, with
  // KeepSection saving and restoring the settings.
  Sections_SetupFile[Chirp_Section] = SettingsSection_SetupFile{ProcessSettings_Chirp, KeepSection};
  CheckChirpChannel_PgfHooks = CheckChannel_Chirp;
  ChirpExtension_PgfHooks = PgfExtension_ChirpPgf;
  CancelChirp_PgfHooks = DoCancel_ChirpPgf;
}

void RemoveHooks_Chirp() {
  // Without an install there is nothing to restore. Clearing the flag first lets a later install
  // capture afresh.
  if (!installed) return;
  installed = false;
  IsChirpChannel_StimHooks = previous.isChirpChannel;
  GetChirpAmplitude_StimHooks = previous.amplitude;
  IsChirpTrace_DataHooks = previous.isChirpTrace;
  ValidChirpChannel_StimCheckHooks = previous.validChannel;
  CheckChannel_Chirp_StimCheckHooks = previous.checkChannel;
  GetStimDefaults_Chirp_StimCheckHooks = previous.defaults;
  IsQuadratic_StimCheckHooks = previous.isQuadratic;
  MakeChirpTemplate_StimGen = previous.makeTemplate;
  Services_StimRun.FillComputedFields = previous.fillFields;
  SweepServices_StimRun.ComputeChirp = previous.computeSweep;
  Services_Continuous.ComputeChirp = previous.computeContinuous;
  Sections_SetupFile[Chirp_Section] = previous.section;
  CheckChirpChannel_PgfHooks = previous.pgfCheck;
  ChirpExtension_PgfHooks = previous.extension;
  CancelChirp_PgfHooks = previous.cancel;
}
