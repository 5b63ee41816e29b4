// The photometry module in the layers below it.
#include <algorithm>

#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "config/SetupFile.h"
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
}
