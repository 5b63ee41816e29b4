// The configuration of the microscope, its file and the module's flags.
#include "secm/instrument/SECMGlobal.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/Bytes.h"
#include "core/IOBytes.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "platform/secm/MaxApi.h"
#include "state/Setup.h"
#include "window/TermIO.h"

// Keeps the record exactly the size of the file image, which is 504 bytes, so one copies into the
// other.
static_assert(sizeof(SECMHardware) == kHardwareBytes_SECMGlobal, "the record lies as the file does");

SECMHardware HW_SECMGlobal;
bool SECM_Demo_SECMGlobal = false;
bool DebugMode_SECMGlobal = false;
bool MaxDebug_SECMGlobal = false;
bool ComCheck_SECMGlobal = false;
bool IsThales_SECMGlobal = false;
int16_t SECMGlobalError_SECMGlobal = 0;
bool TipmiraIsActive_SECMGlobal = false;
bool GoBackWaiting_SECMGlobal = false;
bool RelaxPiezoIsRunning_SECMGlobal = false;
bool RT_Scan_IsRunning = false;
int32_t HandleCPU_SECMGlobal = 0;
int32_t HandleBuffer_SECMGlobal = 0;
int32_t HandleADBoard_SECMGlobal = 0;
int32_t HandleCounterBoard_SECMGlobal = 0;
int32_t HandleDABoard_SECMGlobal = 0;
int32_t HandleSFADBoard_SECMGlobal = 0;
SECMSettings SECMSettings_SECMGlobal;
bool SECMskipUpdate_SECMGlobal = false;
HPGLPoint_SECMGlobal HPGLPosition_SECMGlobal[kHPGLPoints_SECMGlobal];

namespace {

// The same text is used when the file will not open, when it reads short, and, with a reason
// appended, when it is implausible.
const char kReadError[] = "Error reading Tipmira Hardware file (Tipmira.config)";

// Moves a run of raw bytes unchanged, as used for reserved and slot fields.
void Bytes(int32_t offset, uint8_t* field, int32_t count) { ProcessPoly8_Bytes(offset, field, count); }

// One call per field at its file offset. Whether each call packs the record into the image or
// copies the image into the record is set beforehand by InitProcs_Bytes in
// ConvertHardware_SECMGlobal. The offsets cover 0 to 504 without gaps, the last field being 502
// plus 2.
void Fields(SECMHardware& h) {
  ProcessInt32_Bytes(0, h.Version);
  ProcessInt32_Bytes(4, h.Length);
  ProcessInt32_Bytes(8, h.ControllerVersion);
  ProcessInt32_Bytes(12, h.Reserved12);
  ProcessPoly8_Bytes(16, h.Name, 32);
  ProcessLReal_Bytes(48, h.ZPiezoRange);
  ProcessLReal_Bytes(56, h.ZPiezoVoltMin);
  ProcessLReal_Bytes(64, h.ZPiezoVoltMax);
  ProcessLReal_Bytes(72, h.XYPiezoRange);
  ProcessLReal_Bytes(80, h.XYPiezoVoltMin);
  ProcessLReal_Bytes(88, h.XYPiezoVoltMax);
  ProcessLReal_Bytes(96, h.XPiezoZeroVolt);
  ProcessLReal_Bytes(104, h.YPiezoZeroVolt);
  ProcessBool_Bytes(112, h.HasZPiezo);
  ProcessBool_Bytes(113, h.HasXYPiezo);
  Bytes(114, h.Reserved114, 7);
  Bytes(121, h.ModuleSlots, 6);
  ProcessBool_Bytes(127, h.UseLimits);
  ProcessInt32_Bytes(128, h.BaudRate);
  Bytes(132, h.Reserved132, 4);
  // The 4 by 2 limits go as 8 doubles in a row: X low, X high, Y low, and so on. The calibration
  // goes as 21 doubles, 3 blocks of 7.
  ProcessPoly64_Bytes(136, &h.AxisLimits[0][0], 8);
  ProcessPoly64_Bytes(200, h.AxisRange, 4);
  ProcessPoly64_Bytes(232, h.StepResolution, 4);
  ProcessLReal_Bytes(264, h.CounterResolution);
  ProcessPoly32_Bytes(272, h.AxisSign, 4);
  ProcessByte_Bytes(288, h.BoardNumber);
  ProcessByte_Bytes(289, h.SFScalingMode);
  ProcessBool_Bytes(290, h.HasXYMotors);
  ProcessByte_Bytes(291, h.Reserved291);
  ProcessBool_Bytes(292, h.HasFocusAxis);
  ProcessBool_Bytes(293, h.HasJoystick);
  ProcessBool_Bytes(294, h.HasAutoFocus);
  ProcessByte_Bytes(295, h.Reserved295);
  ProcessBool_Bytes(296, h.ShearForceEnabled);
  ProcessByte_Bytes(297, h.Reserved297);
  ProcessBool_Bytes(298, h.HasSVET);
  Bytes(299, h.Reserved299, 5);
  ProcessPoly64_Bytes(304, &h.SFCalibration[0][0], 21);
  ProcessByte_Bytes(472, h.PositionDecimals);
  ProcessBool_Bytes(473, h.HasLED);
  Bytes(474, h.Reserved474, 2);
  Bytes(476, h.ServoMode, 4);
  ProcessLReal_Bytes(480, h.Reserved480);
  ProcessLReal_Bytes(488, h.SFAmplitudeOffset);
  ProcessInt16_Bytes(496, h.PiezoDirX);
  ProcessInt16_Bytes(498, h.PiezoDirY);
  ProcessInt16_Bytes(500, h.PiezoDirZ);
  Bytes(502, h.Reserved502, 2);
}

void SetHardwareDefaults() { DefaultHardware_SECMGlobal(HW_SECMGlobal); }

// Prints head, the count in decimal and tail as one terminal line.
void WriteBytesLine(const char* head, int32_t bytes, const char* tail) {
  WriteString_TermIO(StrIn::C(head));
  WriteInt_TermIO(bytes, 10);
  WriteLine_TermIO(StrIn::C(tail));
}

// A record accepted from the file, brought in line with the axes fitted.
void Correct(SECMHardware& h) {
  // With UseLimits, each range is derived from its limits. For example, limits 0 and 25000 µm give
  // a range of 25000. This runs only on a record that passed Implausible, so the results are
  // finite.
  if (h.UseLimits)
    for (int i = 0; i < 4; ++i) h.AxisRange[i] = h.AxisLimits[i][1] - h.AxisLimits[i][0];
  if (!h.HasXYMotors) h.AxisRange[0] = h.AxisRange[1] = 0.0;
  if (!h.HasFocusAxis) {
    h.HasAutoFocus = false;
    h.AxisRange[3] = 0.0;
  }
}

// Why a record read whole cannot describe a microscope: a number that is not
// finite or lies beyond what the instrument can be. Null when there is none.
// Axes and piezos that are not fitted may hold 0; the values that stand for
// an axis without a limit (±1.0E+10 µm, a range of twice that) pass.
const char* Implausible(const SECMHardware& h) {
  // ±1.0E+10 µm marks an axis without a limit. A range may therefore reach twice that.
  constexpr double kNoLimit = 1.0e10;  // µm
  // About the largest float. Calibration values must lie within it.
  constexpr double kFloatMost = 3.4e38;
  auto within = [](double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; };
  auto volts = [&](double v) { return within(v, -1000.0, 1000.0); };
  // Checks run in order, and the first that fails is the one reported.
  if (h.ControllerVersion < 1 || h.ControllerVersion > 99) return "the controller version is not 1 to 99";
  // The lower bound of 1 applies only to a fitted piezo. An unfitted one may hold 0 or anything up
  // to 10000.
  if (!within(h.ZPiezoRange, h.HasZPiezo ? 1.0 : 0.0, 10000.0))
    return "the Z piezo range is not 1 to 10000 \xB5m";
  if (!within(h.XYPiezoRange, h.HasXYPiezo ? 1.0 : 0.0, 10000.0))
    return "the XY piezo range is not 1 to 10000 \xB5m";
  // Min below max is required only of a fitted piezo. All the voltages must be finite and within
  // ±1000 V either way.
  if (!volts(h.ZPiezoVoltMin) || !volts(h.ZPiezoVoltMax) || (h.HasZPiezo && !(h.ZPiezoVoltMin < h.ZPiezoVoltMax)))
    return "the Z piezo voltages are not a span within \xB1" "1000 V";
  if (!volts(h.XYPiezoVoltMin) || !volts(h.XYPiezoVoltMax) || !volts(h.XPiezoZeroVolt) ||
      !volts(h.YPiezoZeroVolt) || (h.HasXYPiezo && !(h.XYPiezoVoltMin < h.XYPiezoVoltMax)))
    return "the XY piezo voltages are not a span within \xB1" "1000 V";
  if (h.BaudRate < 1 || h.BaudRate > 10000000) return "the baud rate is not 1 to 10000000";
  const char* const limitText[4] = {"the X axis limits are not within \xB1" "1.0E+10 \xB5m",
                                    "the Y axis limits are not within \xB1" "1.0E+10 \xB5m",
                                    "the Z axis limits are not within \xB1" "1.0E+10 \xB5m",
                                    "the F axis limits are not within \xB1" "1.0E+10 \xB5m"};
  const char* const rangeText[4] = {"the X axis range is not 0 to 2.0E+10 \xB5m", "the Y axis range is not 0 to 2.0E+10 \xB5m",
                                    "the Z axis range is not 0 to 2.0E+10 \xB5m", "the F axis range is not 0 to 2.0E+10 \xB5m"};
  const char* const signText[4] = {"the X axis sign is not 1 or -1", "the Y axis sign is not 1 or -1",
                                   "the Z axis sign is not 1 or -1", "the F axis sign is not 1 or -1"};
  // Step resolutions lie in the order Z, Y, X, F.
  const char* const stepText[4] = {"the Z step is not 1.0E-6 to 1000 \xB5m", "the Y step is not 1.0E-6 to 1000 \xB5m",
                                   "the X step is not 1.0E-6 to 1000 \xB5m", "the F step is not 1.0E-6 to 1000 \xB5m"};
  // Limits, ranges and signs are in X, Y, Z, F order. Z is always checked, X and Y only with XY
  // motors, and F only with a focus axis. The range is taken from the limits when UseLimits is
  // set, just as Correct will take it.
  for (int i = 0; i < 4; ++i) {
    const bool fitted = i == 2 || (i < 2 && h.HasXYMotors) || (i == 3 && h.HasFocusAxis);
    if (!fitted) continue;
    const double low = h.AxisLimits[i][0], high = h.AxisLimits[i][1];
    if (!within(low, -kNoLimit, kNoLimit) || !within(high, -kNoLimit, kNoLimit)) return limitText[i];
    const double range = h.UseLimits ? high - low : h.AxisRange[i];
    if (!within(range, 0.0, 2.0 * kNoLimit)) return rangeText[i];
    if (h.AxisSign[i] != 1 && h.AxisSign[i] != -1) return signText[i];
  }
  for (int i = 0; i < 4; ++i) {
    // In step order Z, Y, X, F, index 0 is Z and always checked. Indexes 1 and 2 need XY motors,
    // and 3 needs the focus axis.
    const bool fitted = i == 0 || (i < 3 && h.HasXYMotors) || (i == 3 && h.HasFocusAxis);
    if (fitted && !within(h.StepResolution[i], 1.0e-6, 1000.0)) return stepText[i];
  }
  if (!within(h.CounterResolution, 1.0e-6, 1000.0)) return "the counter resolution is not 1.0E-6 to 1000 \xB5m";
  for (int16_t dir : {h.PiezoDirX, h.PiezoDirY, h.PiezoDirZ})
    if (dir < -1 || dir > 1) return "a piezo direction is not -1, 0 or 1";
  for (const auto& block : h.SFCalibration)
    for (double v : block)
      if (!within(v, -kFloatMost, kFloatMost)) return "a shear-force calibration value is not a number";
  if (!within(h.SFAmplitudeOffset, -100.0, 100.0)) return "the shear-force amplitude offset is not within \xB1" "100 V";
  // PositionDecimals is unsigned, so only the upper bound needs checking.
  if (h.PositionDecimals > 6) return "the position decimals are not 0 to 6";
  return nullptr;
}

}  // namespace

void DefaultHardware_SECMGlobal(SECMHardware& h) {
  // Everything is zeroed first, so any field not set below is 0. That includes the piezo volt
  // minimums, the low axis limits and UseLimits. The axis ranges are X 25000, Y 25000, Z 50000 and
  // F 30000 µm, with Y's sign -1.
  std::memset(&h, 0, sizeof h);
  h.Version = kHardwareVersion_SECMGlobal;
  h.Length = kHardwareBytes_SECMGlobal;
  h.ControllerVersion = 6;
  h.Reserved12 = 15;
  std::strcpy(h.Name, "SECM Demo mode");
  h.ZPiezoRange = 100.0;
  h.ZPiezoVoltMax = 10.0;
  h.XYPiezoRange = 100.0;
  h.XYPiezoVoltMax = 10.0;
  h.XPiezoZeroVolt = 1.0;
  h.YPiezoZeroVolt = 1.0;
  h.HasZPiezo = true;
  h.HasXYPiezo = true;
  const uint8_t slots[6] = {1, 2, 3, 4, 0, 0};
  std::memcpy(h.ModuleSlots, slots, sizeof slots);
  h.BaudRate = 38400;
  const double range[4] = {25000.0, 25000.0, 50000.0, 30000.0};
  for (int i = 0; i < 4; ++i) {
    h.AxisLimits[i][1] = range[i];
    h.AxisRange[i] = range[i];
    h.StepResolution[i] = 0.0025;
    h.AxisSign[i] = i == 1 ? -1 : 1;
    h.ServoMode[i] = 2;
  }
  h.CounterResolution = 0.0025;
  h.HasXYMotors = true;
  h.Reserved291 = 1;
  h.HasJoystick = true;
  h.ShearForceEnabled = true;
  h.Reserved297 = 1;
  h.HasSVET = true;
  h.PositionDecimals = 2;
  h.HasLED = true;
  h.Reserved480 = 1.0;
}

void ConvertHardware_SECMGlobal(uint8_t* image, SECMHardware& hardware, bool toFile) {
  // A null image does nothing. When writing, the image is zeroed before the fields are packed.
  if (image == nullptr) return;
  if (toFile) std::memset(image, 0, kHardwareBytes_SECMGlobal);
  InitProcs_Bytes(image, toFile ? PackMode_Bytes : CopyMode_Bytes);
  Fields(hardware);
  // The byte procedures are pointed back at no image once the pass is done.
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
}

bool LoadSECMHardware_SECMGlobal() {
  // Demo mode never looks for the file.
  if (SECM_Demo_SECMGlobal) {
    SetHardwareDefaults();
    return true;
  }
  const std::string name = std::string(Settings_Setup.CommonPath) + "Tipmira.config";
  IOHandle file;
  if (!Open_IOBytes(StrIn::C(name.c_str()), nullptr, IORead, file)) {
    IOError_Alert(kReadError);
    // Only a file that cannot be opened turns demo mode on. A file that opens but is refused
    // leaves demo mode as it was and returns false with the defaults.
    SECM_Demo_SECMGlobal = true;
    SetHardwareDefaults();
    return false;
  }
  uint8_t image[kHardwareBytes_SECMGlobal] = {};
  int32_t count = kHardwareBytes_SECMGlobal;
  // count comes back as the bytes actually read. Anything short of 504 is refused.
  const bool read = Read_IOBytes(file, count, image) && count == kHardwareBytes_SECMGlobal;
  if (!read) IOError_Alert(kReadError);
  Close_IOBytes(file);
  bool accepted = false;
  SECMHardware record;
  // The record is zeroed, so nothing depends on stack contents if conversion is skipped.
  std::memset(&record, 0, sizeof record);
  if (read) {
    ConvertHardware_SECMGlobal(image, record, false);
    if (record.Version != kHardwareVersion_SECMGlobal) {
      OK_Alert("Incompatible version of Tipmira Hardware configuration file!");
    } else if (record.Length != kHardwareBytes_SECMGlobal) {
      OK_Alert("Configuration file of incompatible length!");
      WriteLine_TermIO("WARNING: Tipmira configuration file of incompatible length: ");
      WriteBytesLine("Read: ", record.Length, " bytes.");
      // Here count is 504, since the read succeeded only with a full count.
      WriteBytesLine("Expected: ", count, " bytes");
    } else if (const char* why = Implausible(record)) {
      // Refused as a damaged file is, saying which number is wrong.
      Beep_Alert();
      OK_Alert(StrIn::C((std::string(kReadError) + ": " + why).c_str()));
    } else {
      accepted = true;
    }
  }
  // Any refusal leaves the defaults in HW_SECMGlobal and returns false.
  if (!accepted) {
    SetHardwareDefaults();
    return false;
  }
  // The file's name may fill all 32 bytes, so the last byte is forced to NUL.
  record.Name[sizeof record.Name - 1] = '\0';
  Correct(record);
  // HW_SECMGlobal is replaced only by an accepted, corrected record.
  HW_SECMGlobal = record;
  return true;
}

bool ShearforceActive_SECMGlobal() {
  // Slot 4 holds the shear-force AD board, where 0 means none. Both the slot and the enable flag
  // are required.
  return HW_SECMGlobal.ModuleSlots[4] != 0 && HW_SECMGlobal.ShearForceEnabled;
}

// Returns the module to zero state: flags, board handles, settings, the hardware record and the
// state block. Motor and counter variables are reset as well. HW_SECMGlobal stays all zero until
// LoadSECMHardware_SECMGlobal fills it.
void InitModule_SECMGlobal() {
  TipmiraIsActive_SECMGlobal = false;
  DebugMode_SECMGlobal = false;
  MaxDebug_SECMGlobal = false;
  ComCheck_SECMGlobal = false;
  IsThales_SECMGlobal = false;
  RelaxPiezoIsRunning_SECMGlobal = false;
  GoBackWaiting_SECMGlobal = false;
  SECM_Demo_SECMGlobal = false;
  SECMGlobalError_SECMGlobal = 0;
  RT_Scan_IsRunning = false;
  SECMskipUpdate_SECMGlobal = false;
  HandleCPU_SECMGlobal = HandleBuffer_SECMGlobal = HandleADBoard_SECMGlobal = 0;
  HandleCounterBoard_SECMGlobal = HandleDABoard_SECMGlobal = HandleSFADBoard_SECMGlobal = 0;
  std::memset(&SECMSettings_SECMGlobal, 0, sizeof SECMSettings_SECMGlobal);
  std::memset(&HW_SECMGlobal, 0, sizeof HW_SECMGlobal);
  motor_init_vars_SECMGlobal();
  zzpos_offset_SECMGlobal = 0.0;
  JoystickIsActive_SECMGlobal = false;
  LastSpeedRead_SECMGlobal = false;
  counter_input_SECMGlobal = 0;
  ASI_EncoderDir_SECMGlobal = 1.0;
  MaxCounterStart_SECMGlobal = 2000000000;
  relax_end_pos_SECMGlobal = 0.0;
  MerkTime_SECMGlobal = 0.0;
  std::memset(&SECMState_SECMGlobal, 0, sizeof SECMState_SECMGlobal);
  measure_mode_SECMGlobal = 0;
  RTFrequency_SECMGlobal = 0.0;
}

void MAX_Exit_Library_SECMGlobal() {
  if (MaxDebug_SECMGlobal) WriteLine_TermIO("max: max_exit_lib");
  // In demo mode the library is not closed. Otherwise a nonzero result from max_exit_lib raises an
  // alert.
  if (!SECM_Demo_SECMGlobal && max_exit_lib() != 0) OK_Alert("Error: max_exit_lib");
}
