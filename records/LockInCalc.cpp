/*
 * Keeps the lock-in settings inside the Setup settings and gives them their defaults, checks them
 * on start and reads or writes them in the settings file. Every entry point reaches the block
 * through L(). DoInitSettings_LockInCalc always resets the display ranges and trace-creation
 * flags, and with full also resets the identity, calibration and amplifier fields.
 * Initialize_LockInCalc keeps loaded settings only when the ID and amplifier type match, and
 * otherwise resets them. Program kinds 2 and 3 get their own calibration, mode and trace defaults.
 */
#include "records/LockInCalc.h"

#include <cstring>

#include "core/Strings.h"
#include "core/TextFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// The block the lock-in code works on. It stays NULL until InitModule_LockInCalc or the first L()
// call points it at Settings_Setup.LockIn.
LockInSettings* LockInPtr_LockInCalc = nullptr;
bool CalibrationFlag_LockInCalc = false;
uint8_t PLPhaseComp_LockInCalc = 2;
uint8_t ExecutionMode_LockInCalc = 0;
int32_t WaveCount_LockInCalc = 1;
bool MeasuredValid_LockInCalc = false;
bool CalculatedValid_LockInCalc = false;
bool PLValid_LockInCalc = false;
bool ExtendedFields_LockInCalc = false;
// Optional hook called by Initialize_LockInCalc with TRUE after a full reset and FALSE when the
// loaded settings are kept; NULL skips the call.
LockInBridgeProc InitializeBridge_LockInCalc = nullptr;

namespace {

bool initialized = false;

// Values of LockIn_Calibration and LockIn_LMode chosen for program kinds 2 and 3. Only under
// kManualCalibration does Initialize_LockInCalc keep LockIn_ParentTrace in the other kinds.
constexpr uint8_t kManualCalibration = 2;
constexpr uint8_t kSpectroscopyMode = 4;

// Kinds 2 and 3 choose the alternate defaults below and turn ExtendedFields_LockInCalc off.
bool ElectrochemistryEdition() { return ProgramKind_StimBase == 2 || ProgramKind_StimBase == 3; }

// The name of an amplifier kind as the configuration file writes it.
const char* AmplifierName(uint8_t kind) {
  // Every kind from 0 to 9 is listed, so only values above 9 reach the default and give
  // "Undefined". Kinds 0, 2 and 9 give an empty name.
  switch (kind) {
    case 1: return "StatoP1_USB";
    case 3: return "StatoK_USB";
    case 4: return "StatoK";
    case 5: return "StatoL_Remote";
    case 6: return "StatoL_Local";
    case 7: return "StatoC5";
    case 8: return "StatoC4";
    case 0: case 2: case 9: return "";
    default: return "Undefined";
  }
}

// Falls back to the Setup block so that a call made before InitModule_LockInCalc does not
// dereference NULL.
LockInSettings& L() {
  if (!LockInPtr_LockInCalc) LockInPtr_LockInCalc = &Settings_Setup.LockIn;
  return *LockInPtr_LockInCalc;
}

}  // namespace

// Without full, only the write flag, Y ranges, trace-creation flags, reversal and skip values,
// phase range and averaging count go back to defaults; InitSettings_LockInCalc uses this form. The
// Vexa fields are never touched here.
void DoInitSettings_LockInCalc(bool full) {
  LockInSettings& s = L();
  const bool ec = ElectrochemistryEdition();
  if (full) {
    Assign_Strings(s.LockIn_ID, "LockIn2");
    Clear_Strings(s.LockIn_CalibSequence);
    s.LockIn_IntAttenuation = 1.0;
    s.LockIn_IntPhase = 0;
    s.LockIn_ManualPhaseShift = 0;
    s.LockIn_Cycle = 0;
    s.LockIn_Interval = 1.0;
    s.LockIn_SamplingOffset = 0;
    s.LockIn_ReadChannel = -1;
    s.LockIn_Calibration = ec ? kManualCalibration : 0;
    s.LockIn_LMode = ec ? kSpectroscopyMode : 0;
    // The type is taken from the active amplifier, so Initialize_LockInCalc's type check passes
    // next time. AmplName follows from it: for example, kind 4 gives "StatoK".
    s.LockIn_AmplType = Settings_Setup.ActiveAmpl;
    // All 16 bits set.
    s.LockIn_AmplifierSet = 0xFFFF;
    s.LockIn_ParentTrace = 0;
    s.LockIn_ManualAttenuation = 1.0;
    s.LockIn_TotPhaseShift = 0;
    // Here the total attenuation starts at 0, whereas a new series' parameter block starts with
    // 1.0.
    s.LockIn_TotAttenuation = 0;
    s.AmplSubKind = static_cast<uint8_t>(Settings_Setup.AmplVersion);
    Assign_Strings(s.AmplName, StrIn::C(AmplifierName(s.LockIn_AmplType)));
  }
  s.LockIn_WriteFlag = false;
  s.LockIn_YRange_CM = 4e-11;
  s.LockIn_YRange_GM = 4e-9;
  s.LockIn_YRange_GS = 4e-7;
  s.LockIn_YRange_RealY = 2e-7;
  s.LockIn_YRange_ImagY = 2e-7;
  s.LockIn_YRange_DC = 4e-9;
  s.LockIn_YRange_CV = 4e-11;
  s.LockIn_YRange_GP = 4e-7;
  s.LockIn_YRange_AdmitY = 2e-7;
  s.LockIn_YRange_RealZ = 1.0;
  s.LockIn_YRange_ImagZ = 1.0;
  s.LockIn_YRange_ImpZ = 1.0;
  s.LockIn_YRange_Phase = 180;
  // By default kinds other than 2 and 3 create only the CM trace, while kinds 2 and 3 create the
  // real and imaginary Y traces instead.
  s.LockIn_CreateCM = !ec;
  s.LockIn_CreateGM = false;
  s.LockIn_CreateGS = false;
  s.LockIn_CreateRealY = ec;
  s.LockIn_CreateImagY = ec;
  s.LockIn_CreateDC = false;
  s.LockIn_CreateAvg = false;
  s.LockIn_CreateCV = false;
  s.LockIn_CreateGP = false;
  s.LockIn_CreateAdmitY = false;
  s.LockIn_CreateRealZ = false;
  s.LockIn_CreateImagZ = false;
  s.LockIn_CreateImpZ = false;
  s.LockIn_CreatePhase = false;
  s.LockIn_Vrev = 0;
  s.LockIn_Skip = 0;
  s.LockIn_SetVrev = false;
  s.LockIn_SetSkip = false;
  s.LockIn_PhaseRange180 = ec;
  s.LockIn_PointsToAverage = 0;
}

void InitSettings_LockInCalc() { DoInitSettings_LockInCalc(false); }

// The guard makes repeated calls keep the current settings. The first call points the block at
// Setup, sets the module flags to their start values and does a full reset.
void InitModule_LockInCalc() {
  if (initialized) return;
  initialized = true;
  LockInPtr_LockInCalc = &Settings_Setup.LockIn;
  CalibrationFlag_LockInCalc = false;
  PLPhaseComp_LockInCalc = 2;
  ExecutionMode_LockInCalc = 0;
  WaveCount_LockInCalc = 1;
  MeasuredValid_LockInCalc = false;
  CalculatedValid_LockInCalc = false;
  PLValid_LockInCalc = false;
  ExtendedFields_LockInCalc = false;
  DoInitSettings_LockInCalc(true);
}

// Loaded settings survive only when the ID is one of the accepted ones and they were saved for the
// active amplifier type. For example, settings saved for amplifier 4 while amplifier 7 is active
// are fully reset, and the bridge hook gets TRUE.
void Initialize_LockInCalc(bool /*fromConfiguration*/) {
  LockInSettings& s = L();
  // One extra zeroed byte turns the copy into a NUL-terminated string for strcmp.
  char id[sizeof s.LockIn_ID + 1] = {};
  std::memcpy(id, s.LockIn_ID, sizeof s.LockIn_ID);  // the loaded ID need not end in NUL
  // The settings file keeps at most 7 characters of the 8-character ID, so
  // "LOCK9.15" comes back from it as "LOCK9.1": both stand for that ID.
  const bool knownId = std::strcmp(id, "LockIn2") == 0 || std::strcmp(id, "LOCK9.15") == 0 ||
                       std::strcmp(id, "LOCK9.1") == 0;
  if (knownId && s.LockIn_AmplType == Settings_Setup.ActiveAmpl) {
    if (InitializeBridge_LockInCalc) InitializeBridge_LockInCalc(false);
    // A zero or negative manual attenuation left in the settings becomes 1.0.
    if (s.LockIn_ManualAttenuation <= 0) s.LockIn_ManualAttenuation = 1.0;
  } else {
    DoInitSettings_LockInCalc(true);
    if (InitializeBridge_LockInCalc) InitializeBridge_LockInCalc(true);
  }
  // This step runs on both paths, so it also decides the parent trace after a reset.
  if (ElectrochemistryEdition()) {
    ExtendedFields_LockInCalc = false;
  } else {
    ExtendedFields_LockInCalc = true;
    if (s.LockIn_Calibration != kManualCalibration) s.LockIn_ParentTrace = 0;
  }
}

// Processes every field under its key in a fixed order. The result is FALSE when
// ErrorNumber_TextFile is non-zero afterwards. AmplSubKind and AmplName are not stored here; they
// come only from a full reset.
bool LoadAndStoreParams_LockInCalc(bool /*write*/) {
  // The direction is the one of the settings-file run that is open.
  LockInSettings& s = L();
  // Values are matched by these key strings, so renaming a key leaves that field unread from
  // existing settings files.
  ProcessString_TextFile("LockIn_ID", s.LockIn_ID);
  ProcessString_TextFile("LockIn_CalibSequence", s.LockIn_CalibSequence);
  ProcessLongReal_TextFile("LockIn_IntAttenuation", s.LockIn_IntAttenuation);
  ProcessLongReal_TextFile("LockIn_IntPhase", s.LockIn_IntPhase);
  ProcessLongReal_TextFile("LockIn_ManualPhaseShift", s.LockIn_ManualPhaseShift);
  ProcessLongReal_TextFile("LockIn_Cycle", s.LockIn_Cycle);
  ProcessLongReal_TextFile("LockIn_Interval", s.LockIn_Interval);
  ProcessLongReal_TextFile("LockIn_SamplingOffset", s.LockIn_SamplingOffset);
  ProcessInt32_TextFile("LockIn_ReadChannel", s.LockIn_ReadChannel);
  ProcessBool_TextFile("LockIn_WriteFlag", s.LockIn_WriteFlag);
  ProcessByte_TextFile("LockIn_Calibration", s.LockIn_Calibration);
  ProcessByte_TextFile("LockIn_LMode", s.LockIn_LMode);
  ProcessByte_TextFile("LockIn_AmplType", s.LockIn_AmplType);
  ProcessLongReal_TextFile("LockIn_VexaF2Bandw", s.LockIn_VexaF2Bandw);
  ProcessLongReal_TextFile("LockIn_VexaF2Freq", s.LockIn_VexaF2Freq);
  ProcessBool_TextFile("LockIn_VexaStimFiltOn", s.LockIn_VexaStimFiltOn);
  ProcessOrdOfChar_TextFile("LockIn_VexaAmpl", s.LockIn_VexaAmpl);
  ProcessOrdOfChar_TextFile("LockIn_VexaF2Resp", s.LockIn_VexaF2Resp);
  ProcessOrdOfChar_TextFile("LockIn_VexaF1", s.LockIn_VexaF1);
  ProcessOrdOfChar_TextFile("LockIn_VexaMux", s.LockIn_VexaMux);
  ProcessOrdOfChar_TextFile("LockIn_VexaGain", s.LockIn_VexaGain);
  ProcessLongReal_TextFile("LockIn_YRange_CM", s.LockIn_YRange_CM);
  ProcessLongReal_TextFile("LockIn_YRange_GM", s.LockIn_YRange_GM);
  ProcessLongReal_TextFile("LockIn_YRange_GS", s.LockIn_YRange_GS);
  ProcessLongReal_TextFile("LockIn_YRange_RealY", s.LockIn_YRange_RealY);
  ProcessLongReal_TextFile("LockIn_YRange_ImagY", s.LockIn_YRange_ImagY);
  ProcessLongReal_TextFile("LockIn_YRange_DC", s.LockIn_YRange_DC);
  ProcessLongReal_TextFile("LockIn_YRange_CV", s.LockIn_YRange_CV);
  ProcessLongReal_TextFile("LockIn_YRange_GP", s.LockIn_YRange_GP);
  ProcessLongReal_TextFile("LockIn_YRange_AdmitY", s.LockIn_YRange_AdmitY);
  ProcessLongReal_TextFile("LockIn_YRange_RealZ", s.LockIn_YRange_RealZ);
  ProcessLongReal_TextFile("LockIn_YRange_ImagZ", s.LockIn_YRange_ImagZ);
  ProcessLongReal_TextFile("LockIn_YRange_ImpZ", s.LockIn_YRange_ImpZ);
  ProcessLongReal_TextFile("LockIn_YRange_Phase", s.LockIn_YRange_Phase);
  ProcessBool_TextFile("LockIn_CreateCM", s.LockIn_CreateCM);
  ProcessBool_TextFile("LockIn_CreateGM", s.LockIn_CreateGM);
  ProcessBool_TextFile("LockIn_CreateGS", s.LockIn_CreateGS);
  ProcessBool_TextFile("LockIn_CreateRealY", s.LockIn_CreateRealY);
  ProcessBool_TextFile("LockIn_CreateImagY", s.LockIn_CreateImagY);
  ProcessBool_TextFile("LockIn_CreateDC", s.LockIn_CreateDC);
  ProcessBool_TextFile("LockIn_CreateAvg", s.LockIn_CreateAvg);
  ProcessBool_TextFile("LockIn_CreateCV", s.LockIn_CreateCV);
  ProcessBool_TextFile("LockIn_CreateGP", s.LockIn_CreateGP);
  ProcessBool_TextFile("LockIn_CreateAdmitY", s.LockIn_CreateAdmitY);
  ProcessBool_TextFile("LockIn_CreateRealZ", s.LockIn_CreateRealZ);
  ProcessBool_TextFile("LockIn_CreateImagZ", s.LockIn_CreateImagZ);
  ProcessBool_TextFile("LockIn_CreateImpZ", s.LockIn_CreateImpZ);
  ProcessBool_TextFile("LockIn_CreatePhase", s.LockIn_CreatePhase);
  // A 16-bit set; the full reset writes all bits.
  ProcessSet16_TextFile("LockIn_AmplifierSet", s.LockIn_AmplifierSet);
  ProcessLongReal_TextFile("LockIn_Vrev", s.LockIn_Vrev);
  ProcessInt16_TextFile("LockIn_Skip", s.LockIn_Skip);
  ProcessBool_TextFile("LockIn_SetVrev", s.LockIn_SetVrev);
  ProcessBool_TextFile("LockIn_SetSkip", s.LockIn_SetSkip);
  ProcessBool_TextFile("LockIn_PhaseRange180", s.LockIn_PhaseRange180);
  ProcessOrdOfChar_TextFile("LockIn_ParentTrace", s.LockIn_ParentTrace);
  ProcessLongReal_TextFile("LockIn_ManualAttenuation", s.LockIn_ManualAttenuation);
  ProcessLongReal_TextFile("LockIn_TotPhaseShift", s.LockIn_TotPhaseShift);
  ProcessLongReal_TextFile("LockIn_TotAttenuation", s.LockIn_TotAttenuation);
  ProcessInt16_TextFile("LockIn_PointsToAverage", s.LockIn_PointsToAverage);
  return ErrorNumber_TextFile == 0;
}

// Same call under the name the settings code uses; the write flag is passed on unchanged.
bool ProcessSettings_LockIn(bool write) { return LoadAndStoreParams_LockInCalc(write); }
