// The photometry module in the layers below it.
#include <algorithm>

#include "acquisition/Continuous.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "config/SetupFile.h"
#include "control/DialogUt.h"
#include "pgf_editor/PgfHooks.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "protocol_editor/ProtDialog.h"
#include "state/Setup.h"

namespace {

PhotoParams kept = {};
void Keep(bool restore) {
  if (restore) Settings_Setup.Photo = kept;
  else kept = Settings_Setup.Photo;
}

bool ProcessSection(bool) { return ProcessSettings_Photometry(); }

bool CheckPhotoChannel(Stimulation* sequence, StimChannel* channel, bool checkProperties, StrOut text) {
  return ValidPhotoChannel_Photometry(sequence, channel, checkProperties, text);
}

bool IsComputedKind(const StimChannel* c) { return c && (c->PhotoIndex % 10 == 4 || c->PhotoIndex % 10 == 5); }

// After a sweep every trace of a photometry or imaging channel is computed
// over the whole sweep.
void SweepTrace(Stimulation* sequence, StimChannel* channel, SeriesRecord* series, SweepRecord* sweep,
                TraceRecord* trace, int32_t count) {
  if (!IsPhotoChannel_Photometry(channel) && !IsImagingChannel_Photometry(channel)) return;
  ComputePhotoTraces_Photometry(sequence, channel, series, sweep, trace, count, true);
}

// During continuous acquisition: the chunk's new points of W1..W3, the
// continuation of ratio and calcium.
void ChunkTrace(Stimulation* sequence, StimChannel* channel, SeriesRecord* series, SweepRecord* sweep,
                TraceRecord* trace, int32_t& count) {
  const bool photo = IsPhotoChannel_Photometry(channel) || IsImagingChannel_Photometry(channel);
  if (IsComputedKind(channel)) count = 0;
  if (!photo) {
    if (trace && trace->SourceKind == 4) count = 0;
    return;
  }
  ComputePhotoTraces_Photometry(sequence, channel, series, sweep, trace, count, true);
}

bool SetPhotoChannel(Stimulation* sequence, StimChannel* channel, int32_t kind, bool warn) {
  return SetPhotoChannel_Photometry(sequence, channel, kind, warn);
}

}  // namespace

void InstallHooks_Photometry() {
  InitModule_Photometry();
  // The layers' own first start puts their defaults in; it must not come
  // after ours.
  InitModule_StimRun();
  InitModule_StimCheckHooks();
  InitModule_StimGen();
  InitModule_PgfHooks();
  InitModule_SetupFile();
  Sections_SetupFile[Photometry_Section] = SettingsSection_SetupFile{ProcessSection, Keep};
  WavelengthToVolts_StimGen = WavelengthToVolts_Photometry;
  GetResting_StimCheckHooks = GetResting_Photometry;
  RestingWavelength_PgfHooks = GetResting_Photometry;
  PhotometryUnit_PgfHooks = GetUnit_Photometry;
  LightSourceHasRest_ProtDialog = HasResting_Photometry;
  LightSourceHasShutter_ProtDialog = HasShutter_Photometry;
  LightSourceHasSpeed_ProtDialog = HasSpeed_Photometry;
  // The channels of the stimulus.
  ValidStimChannel_StimCheckHooks = ValidStimChannel_Photometry;
  ValidPhotoChannel_StimCheckHooks = CheckPhotoChannel;
  Services_StimRun.AdjustStimulus = AdjustStimulus_Photometry;
  SetPhotoChannel_PgfHooks = SetPhotoChannel;
  // The traces.
  Services_StimRun.FillPhotometryFields = FillTraceFields_Photometry;
  SweepServices_StimRun.PhotometryTrace = SweepTrace;
  Services_Continuous.PhotometryChunk = ChunkTrace;
  PhotoName_DialogUt = GetName_Photometry;
}
