// The microscope's settings: their defaults and the "SECM_" keys of the
// configuration file, followed by the constant-distance and autofocus keys.
#include <cstring>

#include "core/TextFile.h"
#include "secm/control/SECMAutoFocus.h"
#include "secm/control/SECMLeast.h"
#include "secm/control/SECMShearForce.h"
#include "secm/control/SECMProcs.h"
#include "secm/instrument/SECMGlobal.h"
#include "state/Setup.h"

// Writes the default of every field this function lists into the shared settings record, then ends
// with the constant-distance defaults. The medium and material texts are not set here.
void SetInitSettings_SECMProcs() {
  SECMSettings& s = SECMSettings_SECMGlobal;
  // The three notes keep what was entered.
  s.tip_diameter = 1e-5;
  s.sample_diameter = 0.0005;
  s.RG_value = 10.0;
  s.HPGLScale = 1.0;
  s.MinIncrement = 5.0;
  // All four user start positions begin at zero.
  s.XX_UserStartPos = s.YY_UserStartPos = s.ZZ_UserStartPos = s.FF_UserStartPos = 0.0;
  s.DefaultSpeed = 500.0;
  // Every controller signal starts off. Signal 0 also chooses the divisor that FrequencyToVolts
  // applies.
  for (bool& signal : s.ControllerSignals) signal = false;
  s.LedLight = true;
  // Left and top positions and the shown flag of each microscope window. Only the
  // constant-distance window also keeps a height.
  s.SECMMotorsLeft = 6;
  s.SECMMotorsTop = 400;
  s.SECMMotorsShow = true;
  s.SECMPositionLeft = 502;
  s.SECMPositionTop = 400;
  s.SECMPositionShow = false;
  s.SECMAutoFocusLeft = 502;
  s.SECMAutoFocusTop = 400;
  s.SECMAutoFocusShow = false;
  s.SECMSFLeft = 502;
  s.SECMSFTop = 400;
  s.SECMSFHeight = 0;
  s.SECMSFShow = false;
  s.SECMScanLeft = 6;
  s.SECMScanTop = 556;
  s.SECMScanShow = true;
  s.SECMCorrection = false;
  s.SECMPosRange = 0.0005;
  s.SECMPosOverlay = true;
  s.SECMPosLabelling = 2;
  // The constant-distance defaults come last, so its tables are reset whenever the microscope
  // defaults are.
  SetInitSettings_SECMShearForce();
}

// Returns TRUE at once, touching nothing, when the setup has no SECM. The write flag is used only
// by the two modules called at the end.
bool ProcessSettings_SECMProcs(bool write) {
  if (!Settings_Setup.SECM) return true;
  SECMSettings& s = SECMSettings_SECMGlobal;
  // The texts always end inside their arrays, whatever a file held.
  s.medium[sizeof s.medium - 1] = 0;
  s.tip_material[sizeof s.tip_material - 1] = 0;
  s.sample_material[sizeof s.sample_material - 1] = 0;
  // The version text lives only in this local buffer. Whatever the file gives for SECM_Version is
  // not kept in the settings record.
  char version[16] = "SECM_v1x0";
  ProcessString_TextFile("SECM_Version", version);
  ProcessString_TextFile("SECM_medium", s.medium);
  ProcessString_TextFile("SECM_tip_material", s.tip_material);
  ProcessString_TextFile("SECM_sample_material", s.sample_material);
  ProcessLongReal_TextFile("SECM_tip_diameter", s.tip_diameter);
  ProcessLongReal_TextFile("SECM_sample_diameter", s.sample_diameter);
  ProcessLongReal_TextFile("SECM_RG_value", s.RG_value);
  ProcessLongReal_TextFile("SECM_HPGLScale", s.HPGLScale);
  ProcessLongReal_TextFile("SECM_MinIncrement", s.MinIncrement);
  ProcessLongReal_TextFile("SECM_XX_UserStartPos", s.XX_UserStartPos);
  ProcessLongReal_TextFile("SECM_YY_UserStartPos", s.YY_UserStartPos);
  ProcessLongReal_TextFile("SECM_ZZ_UserStartPos", s.ZZ_UserStartPos);
  ProcessLongReal_TextFile("SECM_FF_UserStartPos", s.FF_UserStartPos);
  ProcessLongReal_TextFile("SECM_DefaultSpeed", s.DefaultSpeed);
  ProcessBool_TextFile("SECM_LedLight", s.LedLight);
  ProcessInt16_TextFile("SECM_SECMMotorsLeft", s.SECMMotorsLeft);
  ProcessInt16_TextFile("SECM_SECMMotorsTop", s.SECMMotorsTop);
  ProcessBool_TextFile("SECM_SECMMotorsShow", s.SECMMotorsShow);
  ProcessInt16_TextFile("SECM_SECMScanLeft", s.SECMScanLeft);
  ProcessInt16_TextFile("SECM_SECMScanTop", s.SECMScanTop);
  ProcessBool_TextFile("SECM_SECMScanShow", s.SECMScanShow);
  ProcessBool_TextFile("SECM_SECMCorrection", s.SECMCorrection);
  ProcessInt16_TextFile("SECM_SECMPositionLeft", s.SECMPositionLeft);
  ProcessInt16_TextFile("SECM_SECMPositionTop", s.SECMPositionTop);
  ProcessBool_TextFile("SECM_SECMPositionShow", s.SECMPositionShow);
  ProcessInt16_TextFile("SECM_SECMAutoFocusLeft", s.SECMAutoFocusLeft);
  ProcessInt16_TextFile("SECM_SECMAutoFocusTop", s.SECMAutoFocusTop);
  ProcessBool_TextFile("SECM_SECMAutoFocusShow", s.SECMAutoFocusShow);
  ProcessInt16_TextFile("SECM_SECMSFLeft", s.SECMSFLeft);
  ProcessInt16_TextFile("SECM_SECMSFTop", s.SECMSFTop);
  ProcessInt16_TextFile("SECM_SECMSFHeight", s.SECMSFHeight);
  ProcessBool_TextFile("SECM_SECMSFShow", s.SECMSFShow);
  ProcessLongReal_TextFile("SECM_SECMPosRange", s.SECMPosRange);
  ProcessByte_TextFile("SECM_SECMPosLabelling", s.SECMPosLabelling);
  ProcessBool_TextFile("SECM_SECMPosOverlay", s.SECMPosOverlay);
  // Terminated again after the key calls, because a string read from the file may have filled its
  // array.
  s.medium[sizeof s.medium - 1] = 0;
  s.tip_material[sizeof s.tip_material - 1] = 0;
  s.sample_material[sizeof s.sample_material - 1] = 0;
  // The constant-distance keys follow the SECM_ keys, and the autofocus keys follow those.
  ProcessSettings_SECMShearForce(write);
  ProcessSettings_SECMAutoFocus(write);
  // The result reflects only the text file's error number. The two calls just made have no part in
  // it.
  return ErrorNumber_TextFile == 0;
}
