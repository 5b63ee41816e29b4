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
#include "photometry/PhotometryParamsWindow.h"
#include "photometry/PhotometryWindow.h"
#include "protocols/ProtRunProcs.h"
#include "config_window/SetupHandlers.h"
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

// After a sweep every trace of a photometry or imaging channel is computed
// over the whole sweep.
void SweepTrace(Stimulation* sequence, StimChannel* channel, SeriesRecord* series, SweepRecord* sweep,
                TraceRecord* trace, int32_t count) {
  if (!IsPhotoChannel_Photometry(channel) && !IsImagingChannel_Photometry(channel)) return;
  ComputePhotoTraces_Photometry(sequence, channel, series, sweep, trace, count, true);
}

// The chunk's points of a recorded trace of the continuous run whose
// channel has the photo kind (imaging: whose trace kind is traceKind).
const float* ChunkOf(int32_t kind, int32_t traceKind, int32_t& points) {
  ContinuousRun& r = Run_Continuous;
  for (int32_t k = 0; k < kEntries_Continuous - 1 && r.Traces[k]; ++k) {
    TraceRecord* t = r.Traces[k];
    const bool match = traceKind > 0 ? IsImagingTrace_Photometry(t) && t->SourceChannel == traceKind
                                     : r.AdSources[k] && r.AdSources[k]->PhotoIndex == kind;
    if (!match) continue;
    const int32_t i = TraceIndex_Continuous(t);
    points = i > 0 ? r.ChunkPoints[i] : 0;
    return i > 0 ? r.ChunkData[i] : nullptr;
  }
  points = 0;
  return nullptr;
}

// During continuous acquisition, chunk by chunk: W1..W3 lose their
// backgrounds, ratio and calcium follow from this chunk's W1 and W2.
void ChunkTrace(Stimulation*, StimChannel* channel, SeriesRecord* series, SweepRecord*, TraceRecord* trace,
                float* data, int32_t& count) {
  const bool imaging = IsImagingChannel_Photometry(channel);
  if (!IsPhotoChannel_Photometry(channel) && !imaging) {
    if (trace && trace->SourceKind == 4) count = 0;
    return;
  }
  const int32_t index = channel->PhotoIndex - (imaging ? 11 : 1);
  const PhotoParams& p = *Params_Photometry;
  if (index <= 2) {
    const double background = index == 0 ? p.Background1 : index == 1 ? p.Background2 : p.Background3;
    for (int32_t i = 0; data && i < count; ++i) data[i] = float(data[i] - background);
    StoreParams_70(series);
    return;
  }
  const int32_t base = imaging ? ((trace->SourceChannel - 31) / 5) * 5 + 31 : 0;
  int32_t n1 = 0, n2 = 0;
  const float* w1 = ChunkOf(1, base, n1);
  const float* w2 = ChunkOf(2, imaging ? base + 1 : 0, n2);
  count = 0;
  if (!data || !w1 || !w2) return;
  count = std::min(n1, n2);
  if (index == 3) {
    for (int32_t i = 0; i < count; ++i) data[i] = float(double(w1[i]) / double(w2[i]));
  } else {
    ComputeCa_69(w1, w2, data, count);
  }
  StoreParams_70(series);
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
  // The window and the protocols' event.
  ModuleServices_SetupDialog.deactivatePhotometry = Deactivate_Photometry;
  ModuleServices_SetupDialog.configurePhotometry = Configure_Photometry;
  PhotometryExtension_PgfHooks = Show_PhotometryPgf;
  CancelPhotometry_PgfHooks = DoCancel_PhotometryPgf;
  ExecutePhotometry_ProtRunProcs = [](ProtocolEvent* event) {
    ExecuteEvent_Photometry(event);
    return true;
  };
  InstallImagingHooks_Photometry();
}
