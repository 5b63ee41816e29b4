// The real-time programs: a scan mode's parameter set and start, the scan
// state, the state block, the data buffer, the measure mode, scaling of
// raw readings, the shear-force and controller-signal controls, versions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/LogUtil.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "platform/secm/MaxApi.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMGlobalLocal.h"
#include "secm/instrument/SECMHooks.h"
#include "window/TermIO.h"

// Programs the real-time board's utility and scan tasks. Do_Init_RT_Parameters writes one scan
// mode's parameters, clears the data buffer and calls the start procedures, and sets
// RT_Scan_IsRunning only when the scan task starts. Update_SECM_State copies the board's 40-byte
// state block into SECMState_SECMGlobal and derives the position of the axis that feeds the
// counter; the piezo and analog readers depend on that copy. ParU8/16/32 and ParFloat clamp each
// value into the parameter's width before writing and send NaN as 0. The remaining functions wrap
// a few board calls each for measure-mode scaling, buffer transfers, shear-force outputs,
// controller signals and versions, and in demo mode most of them return fixed values without
// touching the board.
SECMState SECMState_SECMGlobal;
// Held zero-based: Do_set_measure_mode stores mode - 1.
uint8_t measure_mode_SECMGlobal = 0;
// Rate of the last programmed loop in Hz; each Do_Init resets it to 0, and it stays 0 in demo
// mode.
double RTFrequency_SECMGlobal = 0.0;

namespace secm_local {

namespace {
// Out-of-range and NaN values are held inside the target range, so a later integer conversion
// never gets a value it cannot represent.
double Held(double value, double low, double high) {
  if (std::isnan(value)) return 0.0;
  return std::clamp(value, low, high);
}
}  // namespace

uint16_t ParU8(uint16_t task, uint16_t par, double value) {
  return max_write_par_uchar(HandleCPU_SECMGlobal, task, par, uint8_t(Held(value, 0, 255)));
}
uint16_t ParU16(uint16_t task, uint16_t par, double value) {
  return max_write_par_ushort(HandleCPU_SECMGlobal, task, par, uint16_t(Held(value, 0, 65535)));
}
// The range -2^31..2^32-1 lets both int32 and uint32 values through, with fractions truncated
// toward zero; for example -1 becomes 0xFFFFFFFF.
uint16_t ParU32(uint16_t task, uint16_t par, double value) {
  // Negative values go out as their two's complement.
  const double v = Held(std::trunc(value), -2147483648.0, 4294967295.0);
  const uint32_t word = v < 0 ? uint32_t(int32_t(v)) : uint32_t(v);
  return max_write_par_ulong(HandleCPU_SECMGlobal, task, par, word);
}
uint16_t ParBlock(uint16_t task, uint16_t par, const void* bytes, uint16_t count) {
  return max_write_par_block(HandleCPU_SECMGlobal, task, par, count, bytes);
}
uint16_t ParFloat(uint16_t task, uint16_t par, double value) {
  const float f = float(Held(value, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max()));
  return ParBlock(task, par, &f, 4);
}
// Rnd rounds halves away from zero and Trunc cuts toward zero; both saturate at the int32 limits,
// so Rnd(3e9) gives 2147483647.
int32_t Rnd(double value) { return int32_t(Held(std::round(value), -2147483648.0, 2147483647.0)); }
int32_t Trunc(double value) { return int32_t(Held(std::trunc(value), -2147483648.0, 2147483647.0)); }
uint16_t Proc(uint16_t task, uint16_t procedure) { return max_call_proc(HandleCPU_SECMGlobal, task, procedure); }

}  // namespace secm_local

using namespace secm_local;

namespace {

constexpr uint16_t T16 = kUtilityTask_MaxApi, T18 = kScanTask_MaxApi;

const SECMHardware& H() { return HW_SECMGlobal; }

// Volts per position unit of the Z piezo; a zero range gives 0, which makes every derived
// microvolt parameter 0.
double K() { return H().ZPiezoRange != 0 ? (H().ZPiezoVoltMax - H().ZPiezoVoltMin) / H().ZPiezoRange : 0.0; }

// Count goes to scan parameter 6 and divider to parameter 8; the frequency uses the same clamped,
// truncated divider that ParU16 sends. Examples: 1189 and 1 give about 1000.2 Hz, 11892 and 1
// about 100.0 Hz, and a divider of 0 gives 0.
void Loop(uint16_t count, double divider) {
  ParU16(T18, 6, count);
  ParU16(T18, 8, divider);
  const double d = std::clamp(std::isnan(divider) ? 0.0 : std::trunc(divider), 0.0, 65535.0);
  RTFrequency_SECMGlobal = d > 0 ? 1.1892e6 / (count * d) : 0.0;
}

void ServoZ() { ASI_setServoAxis_SECMGlobal(6, 2); }

void Line(const char* text, double value) {
  WriteString_TermIO(StrIn::C(text));
  WriteRealFixed_TermIO(value, 0, 6);
  WriteLn_TermIO();
}

// Fewer than 2 samples count as 2; the divider of a line scan.
double LineDivider(double distance, double n, double rate) {
  // Step length / |rate| * 100, rounded. Example: distance 10, n 11, rate 10 gives step 1, so the
  // divider is 10. Callers handle a rate of 0.
  return std::round((distance / (n - 1.0)) / std::fabs(rate) * 100.0);
}

// Warns when the divider is below 1 (or NaN) for a non-zero distance, since ParU16 then sends 0.
void DividerWarning(double divider, double distance) {
  if (!(divider >= 1.0) && distance != 0)
    WriteLine_TermIO("WARNING: ST_par_off_sample_ext is 0 !! Please reduce speed or number of samples");
}

// A value of the measure mode (or of input) as AD volts.
double ADVolts(double value, int32_t input) { return adInput_to_Volts(value, input); }

}  // namespace

void Do_Init_RT_Parameters_SECMGlobal(int32_t counterOffset, double increment, double slope, double distance,
                                      double rate, double level1, double level2, uint32_t samples, uint8_t input1,
                                      uint8_t input2, uint8_t input3, uint8_t mode) {
  Debug("Do_Init_RT_Parameters");
  // Traces and Z microvolts are read before the demo check; piezo_get_uvolts refreshes the state
  // block.
  const uint8_t traces = NumberOfTraces_SECMHooks();
  const int32_t zUV = piezo_get_uvolts(3);
  RTFrequency_SECMGlobal = 0.0;
  if (SECM_Demo_SECMGlobal) return;
  ParU32(T16, 32, samples);
  ParU32(T16, 44, zUV);
  ParU8(T18, 5, mode);
  ParU8(T16, 72, traces);
  // The first input is sent one-based; the second and third go as given.
  const uint8_t in1 = uint8_t(input1 + 1);
  ParBlock(T16, 73, &in1, 1);
  ParBlock(T16, 74, &input2, 1);
  ParBlock(T16, 75, &input3, 1);
  WriteToLogInt_LogUtil("Do_Init_RT_Parameters: NumberOfTraces", traces);
  WriteToLogInt_LogUtil("  first ", in1);
  WriteToLogInt_LogUtil("  second", input2);
  WriteToLogInt_LogUtil("  third ", input3);

  const double k = K(), dZ = H().PiezoDirZ;
  // Counter target = offset + start value, matching how the counter is loaded.
  const double T = double(counterOffset) + MaxCounterStart_SECMGlobal;
  double n = samples;
  const uint8_t regMode = GetRegulationMode_SECMHooks();
  const uint8_t regIdx = GetRegADIdx_SECMHooks();
  const int32_t measure = measure_mode_SECMGlobal;
  switch (mode) {
    case 0: case 4: {
      // One or no sample makes a line of one step; a rate of 0 no step.
      if (n < 2) n = 2;
      // Only mode 4 gets a per-step Z slope: slope times step length in microvolts, signed by the
      // Z direction. Example: slope 0.1, distance 10, n 11, k 0.1 gives 0.1*1*1e6*0.1 = 10000.
      if (mode == 4) ParU32(T16, 48, double(Rnd(slope * distance / (n - 1) * 1e6 * k)) * dZ);
      else ParU32(T16, 48, 0);
      const double divider = rate == 0 ? 0.0 : LineDivider(distance, n, rate);
      Loop(11982, divider);
      DividerWarning(divider, distance);
      ServoZ();
      break;
    }
    case 1:
      // Counter-driven mode: the slope is scaled by the counter resolution * 100, and the
      // increment is sent in thousandths.
      ParU32(T16, 48, double(Rnd(slope * H().CounterResolution * 100 * k * 1e6)) * dZ);
      ParU32(T16, 36, T);
      ParU32(T16, 40, Rnd(1000 * increment));
      Loop(1189, 1);
      break;
    case 2: case 3:
      if (n < 2) n = 2;
      // Older controllers run modes 2 and 3 as a timed line; newer ones switch the scan task to
      // mode 1 and run counter-driven, as in mode 1.
      if (H().ControllerVersion < 4) {
        ParU32(T16, 48, mode == 2 ? Rnd(slope * distance / (n - 1) * (-1e6 * k)) : 0);
        const double divider = rate == 0 ? 0.0 : LineDivider(distance, n, rate);
        Loop(11892, divider);
      } else {
        ParU8(T18, 5, 1);
        ParU32(T16, 48, mode == 2 ? Rnd(slope * H().CounterResolution * 100 * k * 1e6) : 0);
        ParU32(T16, 36, T);
        ParU32(T16, 40, Rnd(1000 * increment));
        Loop(1189, 1);
      }
      break;
    case 5: {
      // Both levels become microvolts of the measure-mode input; Z starts from its current
      // microvolts, with a per-loop step derived from the rate.
      const int32_t uv1 = adInput_to_microVolts(level1, measure), uv2 = adInput_to_microVolts(level2, measure);
      ParBlock(T16, 92, &uv1, 4);
      ParBlock(T16, 88, &uv2, 4);
      ParU32(T16, 36, zUV);
      ParU32(T16, 40, double(Rnd(k * rate / 100 * 1e6)) * dZ);
      Loop(11892, 1);
      ServoZ();
      break;
    }
    case 6: {
      ParU32(T16, 32, samples);
      // The break value is converted to AD volts only in regulation mode 3, and is sent as a
      // float.
      const double breakValue = regMode == 3 ? ADVolts(level1, GetRegulationInput_SECMHooks()) : level1;
      ParFloat(T16, 100, breakValue);
      ParU8(T16, 69, regMode);
      ParU8(T16, 70, regIdx);
      ParU32(T16, 40, Rnd(increment));
      // The loop divider is 1000 * rate, rounded.
      Loop(1189, std::round(1000 * rate));
      if (DebugMode_SECMGlobal) {
        WriteLine_TermIO("Scan mode 6: SF Approach");
        Line("BreakValue: ", level1);
        Line("RT_Increment: ", increment);
      }
      break;
    }
    // Relaxation mode used by piezo_z_relax: per-step Z from the slope, with the trace count
    // overwritten to 0.
    case 7:
      if (n < 2) n = 2;
      ParU32(T16, 48, Rnd(slope * dZ * k * 1e6));
      ParU8(T16, 72, 0);
      Loop(11892, 1);
      break;
    case 9: {
      ParU8(T16, 69, regMode);
      ParU8(T16, 70, regIdx);
      double s = slope, d = distance, l1 = level1, l2 = level2;
      // In regulation mode 3, all four values are converted to AD volts of the regulation input
      // before being sent as floats.
      if (regMode == 3) {
        s = ADVolts(s, regIdx);
        d = ADVolts(d, regIdx);
        l1 = ADVolts(l1, regIdx);
        l2 = ADVolts(l2, regIdx);
      }
      ParFloat(T16, 104, s / 1e5);
      ParFloat(T16, 100, d);
      ParFloat(T16, 112, l1);
      ParFloat(T16, 108, l2);
      Loop(11892, 1);
      break;
    }
    case 10:
      ParU32(T16, 36, counterOffset);
      ParU32(T16, 40, Rnd(increment));
      Loop(1189, std::round(1000 * rate));
      break;
    case 12: {
      const double breakValue = regMode == 3 ? ADVolts(level1, measure) : level1;
      // Pull-up = |rate| / 1000 * 5 position units in microvolts, signed by the Z direction.
      // Example: rate 100 and k 0.1 give 0.5*0.1*1e6 = 50000.
      const double pullup = double(Rnd(std::fabs(rate) / 1000 * 5 * 1e6 * k)) * dZ;
      ParFloat(T16, 100, breakValue);
      ParU8(T16, 69, regMode);
      ParU8(T16, 70, regIdx);
      ParU32(T16, 76, pullup);
      Loop(1189, 5);
      if (DebugMode_SECMGlobal) {
        WriteLine_TermIO("Scan mode 12: collision prevention");
        Line("BreakValue: ", level1);
        Line("pullupVoltage: ", pullup);
        Line("RT_Increment: ", increment);
      }
      break;
    }
    case 13: case 14: {
      if (n < 2) n = 2;
      // Mode 13 drives x and mode 14 drives y; scan parameter 29 selects the axis, and the start
      // value is that axis's current microvolts.
      const bool x = mode == 13;
      ParU8(T18, 29, x ? 0 : 1);
      ParU32(T16, 36, piezo_get_uvolts(x ? 1 : 2));
      ParU32(T16, 48, Rnd(slope * distance / (n - 1) * k * (-1e6)));
      ParU32(T16, 40, Rnd(distance / (n - 1) * k * (x ? H().PiezoDirX : H().PiezoDirY) * 1e6));
      // An interval under 1 ms (or NaN) returns before the program starts, leaving
      // RT_Scan_IsRunning unchanged.
      if (!(1000 * rate >= 1)) {
        WriteLine_TermIO("Tipmira Error: RT_Loop Interval is < 0 ms");
        return;
      }
      Loop(1189, std::round(1000 * rate));
      break;
    }
    case 15:
      ParU32(T16, 36, T);
      ParU32(T16, 40, Rnd(1000 * increment));
      Loop(11890, 1);
      break;
    default:
      OK_Alert("Tipmira: Unknown Scan Mode");
      break;
  }
  if (DebugMode_SECMGlobal) Line("RT Freq (Hz): ", RTFrequency_SECMGlobal);
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  // The utility start status is ignored; only a successful scan-task start marks the scan as
  // running.
  Proc(T16, 2);
  if (Proc(T18, 2) != 0) return;
  WriteToLogInt_LogUtil("RT Program started. ScanMode = ", mode);
  WriteToLogFixed_LogUtil("RT Freq. [Hz]: ", RTFrequency_SECMGlobal);
  RT_Scan_IsRunning = true;
}

void DoStopScanTask_SECMGlobal() {
  Debug("Call SCAN_TASK_SCAN");
  if (SECM_Demo_SECMGlobal) return;
  WriteToLog_LogUtil("ScanTask was stopped");
  Proc(T18, 3);
  RT_Scan_IsRunning = false;
}

// Scan parameter 4; it stays 0 in demo mode and is logged on every call.
uint8_t GetScanState_SECMGlobal() {
  uint8_t state = 0;
  if (!SECM_Demo_SECMGlobal) max_read_par_uchar(HandleCPU_SECMGlobal, T18, 4, state);
  if (MaxDebug_SECMGlobal) {
    WriteString_TermIO("max: GetScanState = ");
    WriteInt_TermIO(state, 0);
    WriteLn_TermIO();
  }
  WriteToLogInt_LogUtil(" SECMGlobal.GetScanState: ", state);
  return state;
}

void Update_SECM_State_SECMGlobal() {
  // A recorded error blocks every later refresh; nothing here clears it.
  if (SECMGlobalError_SECMGlobal != 0) {
    WriteString_TermIO("SECMGlobalError: ");
    WriteInt_TermIO(SECMGlobalError_SECMGlobal, 0);
    WriteLn_TermIO();
    return;
  }
  if (SECM_Demo_SECMGlobal) return;
  // While a scan runs, the refresh procedure is skipped and the block is read as the real-time
  // program leaves it. A failed procedure sets error 1, but this call still reads the block.
  if (!RT_Scan_IsRunning) {
    const uint16_t status = Proc(T16, 26);
    if (status != 0) {
      WriteString_TermIO("Tipmira: procedure call \"Update SECM State\"");
      WriteInt_TermIO(status, 6);
      WriteLn_TermIO();
      SECMGlobalError_SECMGlobal = 1;
    }
  }
  uint8_t block[40];
  const uint16_t status = max_get_data(HandleCPU_SECMGlobal, T16, 0, 40, block);
  if (status != 0) {
    WriteString_TermIO("Tipmira: Error reading SECM state");
    WriteInt_TermIO(status, 6);
    WriteLn_TermIO();
    SECMGlobalError_SECMGlobal = 2;
    return;
  }
  // Copies the raw 40 bytes into SECMState_SECMGlobal, so that struct's field layout must match
  // the block.
  std::memcpy(&SECMState_SECMGlobal, block, sizeof block);
  const int a = counter_input_SECMGlobal;
  if (a < 0 || a > 2) {
    WriteString_TermIO("Invalid counter_input: ");
    WriteInt_TermIO(a, 0);
    WriteLn_TermIO();
    return;
  }
  const double counts = double(int64_t(SECMState_SECMGlobal.counter) - MaxCounterStart_SECMGlobal);
  // Inverse of motor_sync_counter. Example: resolution 0.1 and counter start + 125 give 12.5,
  // stored in xx, yy or zz according to the counter input.
  const double p = H().AxisSign[a] * ASI_EncoderDir_SECMGlobal * counts * H().CounterResolution;
  (a == 0 ? motor_xxpos_SECMGlobal : a == 1 ? motor_yypos_SECMGlobal : motor_zzpos_SECMGlobal) = p;
}

// Creates the buffer, sends its id to the given utility parameter, then calls procedure 14.
// Returns the creation status or the parameter-write status; a failure of procedure 14 is only
// printed.
int32_t create_data_buffer_SECMGlobal(int32_t& buffer, int32_t size, uint16_t parameter) {
  Debug("create_data_buffer");
  if (SECM_Demo_SECMGlobal) return 0;
  const uint16_t layout[4] = {1, 1, 0, 0};
  int32_t status = max_create_buffer(HandleCPU_SECMGlobal, layout, size, buffer);
  uint32_t id = 0;
  if (status == 0 && max_get_buffer_id(buffer, id) == 0) {
    status = ParU32(T16, parameter, id);
    if (Proc(T16, 14) != 0) WriteLine_TermIO("Tipmira: procedure call \"Get Buffer Handle\" failed");
  }
  return status;
}

void clear_data_buffer_SECMGlobal(int32_t buffer) {
  Debug("clear_data_buffer");
  if (!SECM_Demo_SECMGlobal && max_clear_buffer(buffer) != 0) WriteLine_TermIO("Tipmira: Error clearing data buffer");
}

// The library fills waiting before second; in demo mode they are 20 and 100.
void Do_get_buffer_status_SECMGlobal(int32_t buffer, int32_t& second, int32_t& waiting) {
  if (SECM_Demo_SECMGlobal) {
    waiting = 20;
    second = 100;
    return;
  }
  max_get_buffer_status(buffer, waiting, second);
}

int32_t get_data_buffer_SECMGlobal(int32_t bytes, void* destination, int32_t room) {
  Debug("get_data_buffer");
  if (destination == nullptr || room <= 0 || bytes <= 0) return 0;
  // Whole triples, never more than the caller holds.
  const int32_t fit = room / 12 * 12;
  if (SECM_Demo_SECMGlobal) {
    // Demo mode rounds bytes/12 to the nearest whole number: 18 bytes give 2 records, capped at
    // fit.
    const int32_t n = std::min(int32_t(std::lround(bytes / 12.0)) * 12, fit);
    std::memset(destination, 0, size_t(n));
    return n;
  }
  int32_t asked = std::min(bytes / 12 * 12, fit);
  if (asked <= 0) return 0;
  const int32_t want = asked;
  if (max_get_buffer(HandleBuffer_SECMGlobal, 0, asked, destination) != 0) {
    WriteLine_TermIO("Tipmira: error reading buffer");
    return 0;
  }
  // Keeps the returned byte count within what was asked for, even if the library changed asked.
  return std::clamp(asked, 0, want);
}

double read_buffer_SECMGlobal(int32_t buffer, int32_t index) {
  float v = 0;
  if (SECM_Demo_SECMGlobal) return 0.0;
  int32_t bytes = 4;
  if (max_get_buffer(buffer, index, bytes, &v) != 0) WriteLine_TermIO("Tipmira: Error reading data buffer");
  return v;
}

int32_t write_data_buffer_SECMGlobal(int32_t buffer, float value) {
  if (SECM_Demo_SECMGlobal) return 0;
  int32_t bytes = 4;
  return max_set_buffer(buffer, 0, bytes, &value);
}

int32_t read_data_buffer_SECMGlobal(int32_t buffer, int32_t count, float* destination) {
  if (SECM_Demo_SECMGlobal || destination == nullptr || count <= 0) return 0;
  int32_t bytes = count * 4;
  return max_get_buffer(buffer, 0, bytes, destination);
}

// Like read_buffer_SECMGlobal, but returns the raw int32 at the index.
int32_t xpos_read_buffer_SECMGlobal(int32_t buffer, int32_t index) {
  int32_t v = 0;
  if (SECM_Demo_SECMGlobal) return 0;
  int32_t bytes = 4;
  if (max_get_buffer(buffer, index, bytes, &v) != 0) WriteLine_TermIO("Tipmira: Error reading data buffer (XXpos)");
  return v;
}

// Does nothing without a CPU handle. Modes outside 1..6 keep the previous mode; a valid mode is
// stored zero-based and sent as one byte.
void Do_set_measure_mode_SECMGlobal(int32_t mode) {
  if (HandleCPU_SECMGlobal == 0) return;
  Debug("Do_set_measure_mode");
  if (mode < 1 || mode > 6) {
    WriteString_TermIO("Unknown_MeasureMode : ");
    WriteInt_TermIO(mode, 0);
    WriteLn_TermIO();
    return;
  }
  measure_mode_SECMGlobal = uint8_t(mode - 1);
  if (!SECM_Demo_SECMGlobal && ParBlock(T16, 52, &measure_mode_SECMGlobal, 1) != 0)
    WriteLine_TermIO("Tipmira: Error writing measure_mode");
}

// Kinds 0..3 get divider 1 and kinds 4..7 divider 10, with the channel from the table and code
// kind + 1. Example: kind 5 gives 10, 1 and 6.
bool measure_mode_to_tcount_SECMGlobal(int32_t kind, int32_t& divider, int32_t& channel, int32_t& code) {
  static const int32_t channels[8] = {0, 2, 1, 3, 0, 1, 2, 3};
  if (kind < 0 || kind > 7) return false;
  divider = kind < 4 ? 1 : 10;
  channel = channels[kind];
  code = kind + 1;
  return true;
}

// Inverse of adInput_to_Volts: divides by the gain or scale, then adds the offset the hook leaves
// in its argument. Input 6 treats raw as Z microvolts and returns the position times 1e-6. An
// unknown input returns 0 without the offset.
double scale_RT_value_SECMGlobal(double raw, int32_t input) {
  double scale = 0, offset = 0, value = 0;
  switch (input) {
    case 0: value = raw / GetIGainDisk_SECMHooks(scale, offset); break;
    case 1: value = raw / GetIGainRing_SECMHooks(scale, offset); break;
    case 2: value = raw / GetVScaleDisk_SECMHooks(scale, offset); break;
    case 3: value = raw / GetVScaleRing_SECMHooks(scale, offset); break;
    case 4: case 5: value = raw; break;
    case 6: value = uV_to_piezopos(raw) * 1e-6; break;
    default:
      WriteString_TermIO("Unknown Input Mode : ");
      WriteInt_TermIO(input, 0);
      WriteLn_TermIO();
      return 0.0;
  }
  return value + offset;
}

double getScaledRegInput_SECMGlobal(int32_t input) {
  return scale_RT_value_SECMGlobal(SECMState_SECMGlobal.regInput, input);
}

// Needs controller version 6 or higher and a signal of 0..5; the new state is recorded in the
// settings even in demo mode.
void Controller_SetSignal_SECMGlobal(int32_t signal, bool on) {
  if (H().ControllerVersion < 6 || signal < 0 || signal > 5) return;
  if (MaxDebug_SECMGlobal) {
    WriteString_TermIO("max: controller_set_signal ");
    WriteInt_TermIO(signal, 0);
    WriteLn_TermIO();
  }
  if (!SECM_Demo_SECMGlobal) {
    ParU8(T16, 116, signal);
    ParU8(T16, 117, on ? 1 : 0);
    Proc(T16, 28);
  }
  SECMSettings_SECMGlobal.ControllerSignals[signal] = on;
}

// Sends the SF scaling mode first, then the seven values as floats to their fixed data offsets, in
// order.
void Update_Calibration_SECMGlobal(const double c[7]) {
  if (SECM_Demo_SECMGlobal || c == nullptr) return;
  ParU8(T16, 86, H().SFScalingMode);
  const int32_t offsets[7] = {94, 98, 114, 118, 82, 86, 78};
  for (int i = 0; i < 7; ++i) {
    const float f = float(c[i]);
    max_set_data(HandleCPU_SECMGlobal, T16, offsets[i], 4, &f);
  }
}

void SF_set_reset_trigger_SECMGlobal(bool on) {
  Debug("motor_set_ttl");
  if (SECM_Demo_SECMGlobal) return;
  const uint16_t v = on ? 255 : 0;
  // On and off are sent as a 16-bit 255 or 0, then the procedure applies them.
  max_set_data(HandleCPU_SECMGlobal, T16, 54, 2, &v);
  Proc(T16, 13);
}

void SF_set_trigger_SECMGlobal(bool on) {
  Debug("motor_set_SF_trigger");
  if (SECM_Demo_SECMGlobal) return;
  const uint16_t v = on ? 255 : 0;
  max_set_data(HandleCPU_SECMGlobal, T16, 72, 2, &v);
  Proc(T16, 27);
}

void SF_set_scaling_mode_SECMGlobal(uint8_t mode) {
  if (ParU8(T16, 86, mode) != 0) WriteLine_TermIO("Tipmira: Error writing SF scaling mode");
}

void SF_set_approach_state_SECMGlobal(uint8_t state) {
  if (ParU8(T16, 68, state) != 0) WriteLine_TermIO("Tipmira: Error writing approach_state");
}

uint8_t SF_get_approach_state_SECMGlobal() {
  // Demo mode reports 2; a failed read gives 0.
  if (SECM_Demo_SECMGlobal) return 2;
  uint8_t state = 0;
  if (max_read_par_uchar(HandleCPU_SECMGlobal, T16, 68, state) != 0) return 0;
  return state;
}

namespace {
// Selector 0 sets the frequency and 1 the amplitude; the volts go out as truncated microvolts,
// applied by procedure 18.
void SFOutput(uint16_t selector, double volts, const char* error) {
  const int32_t value = Trunc(volts * 1e6);
  uint16_t status = ParBlock(T16, 58, &selector, 2);
  status = uint16_t(status + ParBlock(T16, 60, &value, 4));
  status = uint16_t(status + Proc(T16, 18));
  if (status != 0) WriteLine_TermIO(StrIn::C(error));
}
}  // namespace

void SF_set_freq_volt_SECMGlobal(double volts) {
  if (SECM_Demo_SECMGlobal) return;
  SFOutput(0, volts, "Tipmira: Error setting ShearForce frequency");
}

void SF_set_ampl_volt_SECMGlobal(double volts) {
  if (SECM_Demo_SECMGlobal) return;
  // Controllers 6+ set the amplitude by a text command: volts plus the configured offset, times 10
  // when controller signal 1 is on. Example: 0.5 + 0.1 with the signal on gives 6.000.
  if (H().ControllerVersion >= 6) {
    double v = volts + H().SFAmplitudeOffset;
    if (SECMSettings_SECMGlobal.ControllerSignals[1]) v *= 10.0;
    Send_String_SECMGlobal(("WRDAC x = " + Fixed(v, 10, 3)).c_str(), true);
  } else {
    SFOutput(1, volts, "Tipmira: Error setting ShearForce amplitude");
  }
}

void SF_get_LockIn_SECMGlobal(double& first, double& second) {
  Update_SECM_State_SECMGlobal();
  first = SECMState_SECMGlobal.lockIn1;
  second = SECMState_SECMGlobal.lockIn2;
}

void SF_get_approach_data_SECMGlobal(double& z, double& signal) {
  Debug("Get_SF_Approach_Data");
  z = piezo_get_z_pos_SECMGlobal();
  // piezo_get_z_pos refreshes the state block just before, so the one-sample analog read uses
  // current data.
  signal = analog_read_volt_SECMGlobal(1);
}

int32_t SF_get_cycleCount_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return 0;
  uint16_t count = 0;
  if (max_get_data(HandleCPU_SECMGlobal, T16, 46, 2, &count) != 0)
    WriteLine_TermIO("Tipmira: Error reading sf_cycleCount");
  return count;
}

uint16_t RT_setRegAD_SECMGlobal(uint8_t index) { return ParU8(T16, 70, index); }

uint16_t Set_LED_SECMGlobal(bool on) {
  if (DebugMode_SECMGlobal) WriteLine_TermIO("max: set LED");
  return on ? max_led_on(HandleCPU_SECMGlobal) : max_led_off(HandleCPU_SECMGlobal);
}

void Wait_SECMGlobal(double seconds) { Wait_VelnorBoards(seconds); }

// Level 1 is true when trigger is 1, level 2 or more when it is 0, and a non-positive level is
// false. Reads the last block without refreshing.
bool Get_trigger_state_SECMGlobal(int32_t level) {
  if (level <= 0) return false;
  return level == 1 ? SECMState_SECMGlobal.trigger == 1 : SECMState_SECMGlobal.trigger == 0;
}

int32_t Get_RT_Error_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return 0;
  uint8_t v = 0;
  max_read_par_uchar(HandleCPU_SECMGlobal, T16, 4, v);
  return v;
}

void RT_write_data_SECMGlobal(uint16_t task, int32_t offset, int32_t length, const void* data) {
  Debug("RT_write_data");
  if (SECM_Demo_SECMGlobal) return;
  max_set_data(HandleCPU_SECMGlobal, task, offset, length, data);
}

namespace {
// Only the status of the minor read decides the result; in demo mode it returns true and leaves
// both outputs untouched.
bool Versions(uint16_t task, uint16_t minorPar, int32_t& major, int32_t& minor) {
  if (SECM_Demo_SECMGlobal) return true;
  uint8_t a = 0, b = 0;
  max_read_par_uchar(HandleCPU_SECMGlobal, task, 0, a);
  const bool ok = max_read_par_uchar(HandleCPU_SECMGlobal, task, minorPar, b) == 0;
  major = a;
  minor = b;
  return ok;
}
}  // namespace

bool Get_RT_Util_Version_SECMGlobal(int32_t& major, int32_t& minor) { return Versions(T16, 30, major, minor); }
bool Get_RT_Scan_Version_SECMGlobal(int32_t& major, int32_t& minor) { return Versions(T18, 14, major, minor); }

bool Write_hw_version_to_RT_SECMGlobal() {
  Debug("Write_hw_version_to_RT");
  if (SECM_Demo_SECMGlobal) return true;
  // Sends the same controller version to both tasks; the summed status must be 0.
  uint16_t status = ParU16(T18, 26, H().ControllerVersion);
  status = uint16_t(status + ParU16(T16, 2, H().ControllerVersion));
  return status == 0;
}

bool Write_slot_info_to_RT_SECMGlobal() {
  Debug("Write_slot_info_to_RT");
  if (SECM_Demo_SECMGlobal) return true;
  uint16_t status = 0;
  const uint16_t pars[6] = {16, 18, 20, 22, 24, 26};
  // Statuses are OR'd, so any failed slot write makes the result false.
  for (int i = 0; i < 6; ++i) status = uint16_t(status | ParU16(T16, pars[i], H().ModuleSlots[i]));
  return status == 0;
}
