// Board kinds, opening, the self-test, closing and error texts.
#include "daq/Tanq.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "daq/ADTimerTask.h"
#include "daq/LoxarDInterface.h"
#include "daq/TanqDebug.h"
#include "daq/TanqDrivers.h"
#include "daq/TanqPrivate.h"
#include "daq/VelnorBoards.h"

// Index of the selected board kind, also used into kKinds. Kinds above 2 need no Tanq library, and
// Open_Tanq refuses kinds above 3. InitModule_Tanq resets it to LoxarD_BoardKind.
uint8_t ActiveBoard = 3;
// 0 while closed and 1 once Open_Tanq succeeds; Close_Tanq sets it back to 0, and
// SetBoardType_Tanq is refused while it is nonzero.
std::atomic<uint8_t> TanqState{0};
void* TanqData = nullptr;
// Status of the last driver call. Fail sets -1 for errors raised in this layer, and -3 makes
// ErrorLibLoaded report the library as not found.
std::atomic<int32_t> Result{0};
int32_t BoardNumber = 0;
int32_t RequestFifoLength = 0;
bool LoxarH_LibLoaded = false;
int32_t ActiveUnits = 1;
uint32_t MasterSerialNumber = 0;
uint32_t SlaveSerialNumber = 0;
bool Rack1IsLoxarH = false;
bool Rack2IsLoxarH = false;
int32_t LoxarH_SyncMode = 0;
bool LoxarH_ExtTriggerMode = false;
int32_t LCA_Mode = 0;
bool InternalScaling = false;
bool RemapAdc1 = false;
bool RemapAdc2 = false;
// Logical to physical channel numbers, identity unless RemapAdc interleaves a block of eight;
// AdcRanges holds one input range per ADC channel.
int16_t AdcMappings[22];
int16_t DacMappings[14];
int32_t AdcRanges[22];
bool UseSecondVexaPorts = false;
bool AllowImmediateRead = true;
bool AllowTimerTask = false;
int32_t CompressAverage = 1;
bool CallFlush = true;
GuardProc_Tanq GuardProc = nullptr;
// Defaults for the Loxar H digital ports; GetTanqHDigPorts replaces them from the library's
// offsets when that kind is selected.
int32_t LoxarH_DigOutFastPort = 8;
int32_t LoxarH_DigOutVexaPort = 9;
int32_t LoxarH_DigOutUserPort = 10;
int32_t LoxarH_DigInFastPort = 26;
int32_t LoxarH_DigInUserPort = 27;
int32_t LoxarH_DigInVexaPort = 28;
SpinProc_Tanq SpinCursorProc_Tanq = nullptr;

namespace tanq_layer {

namespace {

bool initialized = false;

// Set only by EnterPollingThread_Tanq and only for the calling thread; errors reported on such a
// thread are queued instead of written.
thread_local bool onPollingThread = false;
std::mutex pendingLock;
// Guarded by pendingLock; holds one queued error until HandOnThreadReports_Tanq passes it on.
char pendingError[256];
bool errorPending = false;

struct KindConstants {
  double tick;
  int32_t fifo;
};
// One entry per board kind 0 to 4: seconds per timer tick and the default FIFO length, which
// DoInitInterface can lower later.
constexpr KindConstants kKinds[5] = {
    {1.0e-6, 16383}, {1.25e-6, 262144}, {5.0e-6, 1048576}, {5.0e-6, 65536}, {5.0e-6, 65536}};

// Output ports follow as fast, Vexa, user and input ports as fast, user, Vexa. Offsets 26 and 8
// give inputs 26, 27, 28 and outputs 8, 9, 10.
void GetTanqHDigPorts() {
  int32_t in = 26, out = 8;
  LoxarH_GetDigChanOffsets(in, out);
  LoxarH_DigOutFastPort = out;
  LoxarH_DigOutVexaPort = out + 1;
  LoxarH_DigOutUserPort = out + 2;
  LoxarH_DigInFastPort = in;
  LoxarH_DigInUserPort = in + 1;
  LoxarH_DigInVexaPort = in + 2;
}

void DoRemapAdc(int32_t b) {
  // Interleaves a block of eight starting at b: logical b + i goes to b + kOrder[i], so with b =
  // 8, channel 9 reads physical 12 and channel 10 reads 9.
  static const int16_t kOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  for (int32_t i = 0; i < 8; ++i) AdcMappings[b + i] = static_cast<int16_t>(b + kOrder[i]);
}

// Resets every kind-dependent limit before the new kind is used; the voltage limits are 32767 /
// 3200, about 10.24 V. A kind above 4 falls back to kind 0 by calling itself. Scaling is set
// before the remap, and input ranges are cleared for every kind but Tanq-B.
void DoSetBoardType(uint8_t kind) {
  // Re-selecting Tanq-B keeps the logic mode chosen for it, so that the mode
  // reaches the board at the initialisation that follows.
  if (!(kind == TanqB_BoardKind && ActiveBoard == TanqB_BoardKind)) LCA_Mode = 0;
  ActiveBoard = kind;
  PipelineLength = 0;
  MaxInVolts_TanqBase = MaxOutVolts_TanqBase = 32767.0 / 3200.0;
  MinInVolts = MinOutVolts = -10.24;
  if (kind > 4) {
    DoSetBoardType(0);
    return;
  }
  SecPerTick = kKinds[kind].tick;
  FIFOLength_TanqBase = kKinds[kind].fifo;
  if (kind == LoxarH_BoardKind) GetTanqHDigPorts();
  ActiveUnits = 1;
  NumberDacChannels_TanqBase = 4;
  NumberAdcChannels_TanqBase = 8;
  NumberDigInChannels = 1;
  NumberDigOutChannels = 1;
  MinSamplingTime = 5.0e-6;
  MaxSamplingTime = 0.05;
  if (kind != TanqB_BoardKind)
    for (int32_t& r : AdcRanges) r = 0;
  SetScalingFactors();
  RemapAdc();
}

void ErrorLibLoaded(StrOut text) {
  // A Result of -3 is worded as library not found, any other value as not loaded.
  if (Result == -3)
    Assign_Strings(text, "Tanq Library not found. Please, check driver installation.");
  else
    Assign_Strings(text, "Tanq Library not loaded.");
}

bool LoadTanqLibrary() {
  // Only kinds 0 to 2 use the library, and it is loaded once until InitModule_Tanq clears
  // LoxarH_LibLoaded.
  if (ActiveBoard > 2 || LoxarH_LibLoaded) return true;
  Result = LoxarH_LoadLibrary();
  if (Result != 0) {
    ReportError();
    return false;
  }
  LoxarH_LibLoaded = true;
  return true;
}

// An all-ones serial or one whose upper 16 bits equal 840 marks a Loxar H rack; DoInitInterface
// writes "Tanq-H" for racks that fail this test.
bool IsLoxarH(uint32_t serial) { return serial == 0xFFFFFFFFu || (serial >> 16) == 840u; }

// Rounds half away from zero.
int32_t RoundTo(double x) { return static_cast<int32_t>(std::lround(x)); }

// Loxar D boards use the FPGA check only. For the others the minimum is v19x1 unless
// TanqVersion.On holds a number: 19.05 gives major 19 and minor 1905 - 1900 = 5. A version
// reported as -1 in either part passes the minimum test, and a major above 10000 is refused.
bool ValidVersion() {
  if (ActiveBoard == LoxarD_BoardKind) {
    char text[256];
    if (ValidateFpgaVersion_LoxarDInterface(text)) return true;
    Fail(text);
    return false;
  }
  int32_t major = 0, minor = 0;
  Result = LoxarH_GetDriverVersion(TanqData, major, minor);
  if (Result != 0) ReportError();
  int32_t minMajor = 19, minMinor = 1;
  if (Exists_TellTaleFile("TanqVersion.On")) {
    double x = Number_TellTaleFile("TanqVersion.On");
    minMajor = RoundTo(x);
    minMinor = RoundTo(100.0 * x) - 100 * RoundTo(x);
  }
  char text[256];
  bool below = major < minMajor || (major == minMajor && minor < minMinor);
  if (below && major != -1 && minor != -1) {
    Assign_Strings(text, "Tanq driver (v");
    Integer_Decode(major, text, 0);
    Concat_Strings(text, "x");
    Integer_Decode(minor, text, 0);
    Concat_Strings(text, ") must be at least v");
    Integer_Decode(minMajor, text, 0);
    Concat_Strings(text, "x");
    Integer_Decode(minMinor, text, 0);
    Concat_Strings(text, ".");
    Fail(text);
    return false;
  }
  if (major > 10000) {
    Assign_Strings(text, "Present Tanq driver (v");
    Integer_Decode(major, text, 0);
    Concat_Strings(text, "x");
    Integer_Decode(minor, text, 0);
    Concat_Strings(text, ") is incompatible. It cannot be newer than v");
    Integer_Decode(10000, text, 0);
    Concat_Strings(text, ".");
    Fail(text);
    return false;
  }
  return true;
}

// Opens, checks the version and initialises the selected kind, closing again on any failure. The
// FIFO length ends as the smaller of the kind's default and the board's, or of the board's and a
// requested length: a board with 262144 and a request of 65536 gives 65536.
bool DoInitInterface() {
  ErrorText_TanqBase[0] = '\0';
  DigitalOutState = 0;
  SequenceLength = -1;
  FIFOReset = false;
  int32_t fifo = FIFOLength_TanqBase;
  if (!Open_Tanq(true)) return false;
  if (!ValidVersion()) {
    Close_Tanq();
    return false;
  }
  switch (ActiveBoard) {
    case TanqA_BoardKind:
      Result = LoxarA_Initialize(TanqData);
      fifo = 16383;
      break;
    case TanqB_BoardKind:
      Result = LoxarB_Initialize(TanqData, LCA_Mode);
      if (Result == 0) fifo = LoxarB_GetFIFOSize(TanqData);
      break;
    case LoxarH_BoardKind:
      // Up to 11 tries 0.1 s apart, repeated only while the optical link is reported down.
      for (int32_t attempt = 0; attempt < 11; ++attempt) {
        Result = LoxarH_Initialize(TanqData, LoxarH_SyncMode, MasterSerialNumber, SlaveSerialNumber);
        if (Result != kLinkDown_TanqApi || attempt == 10) break;
        Pause(0.1);
      }
      if (Result == 0) {
        Rack1IsLoxarH = IsLoxarH(MasterSerialNumber);
        Rack2IsLoxarH = IsLoxarH(SlaveSerialNumber);
        Result = LoxarH_GetInfo(TanqData, fifo, NumberDacChannels_TanqBase, NumberAdcChannels_TanqBase, ActiveUnits);
        if (!Rack1IsLoxarH) WriteLine_Hooks("Rack 1 is Tanq-H");
        if (!Rack2IsLoxarH) WriteLine_Hooks("Rack 2 is Tanq-H");
        RemapAdc();
      }
      break;
    case LoxarD_BoardKind:
      Result = GetInfo_LoxarDInterface(fifo, NumberDacChannels_TanqBase, NumberAdcChannels_TanqBase, ActiveUnits);
      break;
    default:
      break;
  }
  if (Result == 0) {
    if (RequestFifoLength < 1)
      FIFOLength_TanqBase = FIFOLength_TanqBase < fifo ? FIFOLength_TanqBase : fifo;
    else
      FIFOLength_TanqBase = fifo < RequestFifoLength ? fifo : RequestFifoLength;
    return true;
  }
  // Result -1 means Fail has already reported the error.
  if (Result != -1) ReportError();
  Close_Tanq();
  return false;
}

// 0 the run did not start, 1 an impossible count, 2 the count does not
// rise within 1 s, 3 it rises.
int32_t TestFIFOCounter(int32_t units) {
  // The first positive count read is the reference, and a later larger one proves counting. Counts
  // above the FIFO length or below -(PipelineLength + 1) are impossible. Only result 3 halts the
  // run here; callers halt it otherwise.
  ForceHalt_Tanq();
  int16_t adCodes[2] = {0, static_cast<int16_t>(NumberAdcChannels_TanqBase / (ActiveUnits > 0 ? ActiveUnits : 1))};
  int16_t* adBuffers[2] = {nullptr, nullptr};
  double interval = 100.0e-6;
  bool immediate = false;
  if (!StartStimAndSample_Tanq(0, units > 1 ? 2 : 1, 0, 16000, 0, nullptr, adCodes, interval, nullptr, adBuffers,
                               immediate, true, false))
    return 0;
  double deadline = ElapsedSeconds() + 1.0;
  GetReadAvailable_Tanq();
  int32_t first = 0;
  for (;;) {
    SleepSeconds(0.001);
    int32_t n = GetReadAvailable_Tanq();
    if (n > FIFOLength_TanqBase || n < -(PipelineLength + 1)) return 1;
    if (n > 0) {
      if (first == 0) {
        first = n;
      } else if (n > first) {
        Halt_Tanq();
        return 3;
      }
    }
    if (ElapsedSeconds() > deadline) return 2;
  }
}

// One unit is tested first, then all units together when there are more. Every failure halts,
// closes the interface and leaves TanqState at 0. When the run did not start, the stored error is
// reported, with -1 set if the status is still 0.
bool BoardIsCounting() {
  int32_t c = TestFIFOCounter(1);
  switch (c) {
    case 1:
      Fail("illegal FIFO counter. Please, check power and connections.");
      break;
    case 2:
      Fail("not incrementing. Please, check power and connections.");
      break;
    case 3:
      if (ActiveUnits < 2 || TestFIFOCounter(ActiveUnits) == 3) return true;
      Fail(StrIn::C(ActiveBoard == LoxarD_BoardKind ? "- 2. unit not incrementing. Please, check SYNC connection."
                                                    : "- 2. unit not incrementing."));
      break;
    default:
      if (Result == 0) Result = -1;
      ReportError();
      break;
  }
  ForceHalt_Tanq();
  Close_Tanq();
  return false;
}

// Board numbers 0 to 2 are PCI and 3 onward USB, each counted modulo 3: board 4 appends "[USB-1]",
// matching the device number 65537 that Open_Tanq uses.
void AppendBoardNumber(StrOut text) {
  Concat_Strings(text, BoardNumber < 3 ? "[PCI-" : "[USB-");
  Integer_Decode(BoardNumber % 3, text, 0);
  Concat_Strings(text, "]");
}

}  // namespace

bool OnPollingThread() { return onPollingThread; }

bool IsTanqAB() { return ActiveBoard == TanqA_BoardKind || ActiveBoard == TanqB_BoardKind; }
bool IsSlotBoard() { return ActiveBoard == LoxarH_BoardKind || ActiveBoard == LoxarD_BoardKind; }

// InhibitFlush_Tanq skips exactly the next flush.
void FlushCache() {
  if (CallFlush)
    FlushCache_VelnorBoards();
  else
    CallFlush = true;
}

// On the main thread the text is prefixed with the board name, plus " error: " for kinds up to 3,
// kept in ErrorText_TanqBase and written through WriteError_Tanq.
void ReportErrorString(StrIn text) {
  if (onPollingThread) {
    // The first error of the thread is kept; the main thread reports it.
    std::lock_guard<std::mutex> l(pendingLock);
    if (!errorPending) {
      errorPending = true;
      Assign_Strings(StrOut(pendingError, 255), text);
    }
    return;
  }
  switch (ActiveBoard) {
    case TanqA_BoardKind:
      Assign_Strings(ErrorText_TanqBase, "Tanq-A");
      AppendBoardNumber(ErrorText_TanqBase);
      break;
    case TanqB_BoardKind:
      Assign_Strings(ErrorText_TanqBase, "Tanq-B");
      AppendBoardNumber(ErrorText_TanqBase);
      break;
    case LoxarH_BoardKind:
      Assign_Strings(ErrorText_TanqBase, "Loxar H");
      if (BoardNumber > 0) AppendBoardNumber(ErrorText_TanqBase);
      break;
    case LoxarD_BoardKind:
      Assign_Strings(ErrorText_TanqBase, "Loxar D");
      break;
    default:
      Assign_Strings(ErrorText_TanqBase, "Unknown AD/DA-board. ");
      break;
  }
  if (ActiveBoard <= 3) Concat_Strings(ErrorText_TanqBase, " error: ");
  Concat_Strings(ErrorText_TanqBase, text);
  WriteError_Tanq();
}

void Fail(StrIn text) {
  Result = -1;
  ReportErrorString(text);
}

void ReportError() {
  char text[256];
  text[0] = '\0';
  switch (ActiveBoard) {
    case TanqA_BoardKind:
    case TanqB_BoardKind:
      if (LoxarH_LibLoaded) {
        if (ActiveBoard == TanqA_BoardKind)
          LoxarA_GetStatusText(TanqData, Result, text, 255);
        else
          LoxarB_GetStatusText(TanqData, Result, text, 255);
        if (Result == 1) Concat_Strings(text, " Please, check power and connections.");
      } else {
        ErrorLibLoaded(text);
      }
      break;
    case LoxarH_BoardKind:
      if (!LoxarH_LibLoaded)
        ErrorLibLoaded(text);
      else if (Result == kLinkDown_TanqApi)
        Assign_Strings(text, "Optical link not working. Please, check power and connections.");
      else
        LoxarH_GetStatusText(TanqData, Result, text, 255);
      break;
    case LoxarD_BoardKind:
      // A Loxar D status of 4 produces no report.
      if (Result == 4) return;
      GetErrorText_LoxarDInterface(Result, text);
      break;
    default:
      Assign_Strings(text, "?");
      break;
  }
  ReportErrorString(text);
}

// Codes 0 to 7 go through DacMappings; the others pick a digital port, with 9 moving to the port 3
// higher while the second Vexa ports are in use. With default ports, code 9 gives 9 or 12 and
// unknown codes give the user port 10.
int32_t ConvertToTanqHDacValue(int32_t code) {
  if (code >= 0 && code <= 7) return DacMappings[code];
  switch (code) {
    case 9: return UseSecondVexaPorts ? LoxarH_DigOutVexaPort + 3 : LoxarH_DigOutVexaPort;
    case 11: return LoxarH_DigOutUserPort + 3;
    case 12: return LoxarH_DigOutVexaPort + 3;
    default: return LoxarH_DigOutUserPort;
  }
}

// Same pattern for inputs: 0 to 15 go through AdcMappings, and code 17 gives 28 or 31 with default
// ports.
int32_t ConvertToTanqHAdcValue(int32_t code) {
  if (code >= 0 && code <= 15) return AdcMappings[code];
  switch (code) {
    case 17: return UseSecondVexaPorts ? LoxarH_DigInVexaPort + 3 : LoxarH_DigInVexaPort;
    case 19: return LoxarH_DigInUserPort + 3;
    case 20: return LoxarH_DigInVexaPort + 3;
    default: return LoxarH_DigInUserPort;
  }
}

// Every channel starts at 3200 units per volt, which the Loxar D interface may replace; the input
// ranges are then applied to at most 22 channels.
void SetScalingFactors() {
  for (double& f : DacUnitsPerVolt_TanqBase) f = 3200.0;
  for (double& f : AdcUnitsPerVolt_TanqBase) f = 3200.0;
  if (ActiveBoard == LoxarD_BoardKind) SetScaling_LoxarDInterface(InternalScaling, DacUnitsPerVolt_TanqBase, AdcUnitsPerVolt_TanqBase);
  for (int32_t i = 0; i < NumberAdcChannels_TanqBase && i < 22; ++i) SetInputRange_Tanq(i, static_cast<uint8_t>(AdcRanges[i]));
}

// Mappings return to identity first, so turning a remap off takes effect; on Loxar H only racks
// identified as Loxar H are interleaved.
void RemapAdc() {
  for (int32_t i = 0; i < 14; ++i) DacMappings[i] = static_cast<int16_t>(i);
  for (int32_t i = 0; i < 22; ++i) AdcMappings[i] = static_cast<int16_t>(i);
  bool tanqB = ActiveBoard == TanqB_BoardKind, tanqH = ActiveBoard == LoxarH_BoardKind;
  if ((tanqB && RemapAdc1) || (tanqH && RemapAdc1 && Rack1IsLoxarH)) DoRemapAdc(0);
  if ((tanqB && RemapAdc2) || (tanqH && RemapAdc2 && Rack2IsLoxarH)) DoRemapAdc(8);
}

void Pause(double seconds) {
  // The spin-cursor hook runs only when SpinCursor is on and a hook is set.
  if (SpinCursor && SpinCursorProc_Tanq != nullptr) SpinCursorProc_Tanq();
  SleepSeconds(seconds);
}

}  // namespace tanq_layer

using namespace tanq_layer;

uint8_t SetBoardType_Tanq(uint8_t kind) {
  // While the interface is open the board kind cannot change, and the current state is returned
  // instead of 0.
  if (TanqState != 0) return TanqState;
  DoSetBoardType(kind);
  return 0;
}

uint8_t GetBoardType_Tanq() { return ActiveBoard; }
void SetBoardNumber_Tanq(int32_t n) { BoardNumber = n; }
void SetFIFOLength_Tanq(int32_t n) { RequestFifoLength = n; }

// Only Tanq-B takes a mode. 1 and 2 are stored; anything else resets it to 0 and returns true only
// for 0. The mode reaches the board at the next initialisation.
bool SetBoardMode_Tanq(uint8_t mode) {
  if (ActiveBoard != TanqB_BoardKind) return false;
  if (mode == 1 || mode == 2) {
    LCA_Mode = mode;
    return true;
  }
  LCA_Mode = 0;
  return mode == 0;
}

void Set_LoxarH_Options_Tanq(int32_t options) {
  // Bit 1 chooses sync mode 1 and wins over bit 2 (mode 2); bit 4 turns on external trigger.
  // Options 6 give sync mode 2 with external trigger.
  LoxarH_SyncMode = (options & 1) ? 1 : (options & 2) ? 2 : 0;
  LoxarH_ExtTriggerMode = (options & 4) != 0;
}

void SetSecondVexaPort_Tanq(bool on) {
  // Cached values are flushed before the port choice changes.
  if (on == UseSecondVexaPorts) return;
  FlushCache();
  UseSecondVexaPorts = on;
}

void SetRemap_Tanq(bool remap1, bool remap2) {
  RemapAdc1 = remap1;
  RemapAdc2 = remap2;
  RemapAdc();
}

void EnableScaling_Tanq(bool on) {
  FlushCache();
  InternalScaling = on;
  SetScalingFactors();
}

bool ScalingIsEnabled_Tanq() { return InternalScaling; }

// Closes any open interface, reads the tell-tale overrides, opens and initialises the board and
// checks its counter before scaling and zeroing the DACs. Every failure closes the interface, so
// the result is simply whether it stays open.
bool InitInterface_Tanq(uint8_t kind) {
  if (TanqState != 0) Shutdown_Tanq();
  ClearCache_VelnorBoards();
  SetSecondVexaPort_Tanq(false);
  DoSetBoardType(kind);
  AllowImmediateRead = !Exists_TellTaleFile("TanqImmediateRead.Off");
  AllowTimerTask = !Exists_TellTaleFile("TanqAllowTimerTask.Off");
  if (Exists_TellTaleFile("TanqSync.On")) Set_LoxarH_Options_Tanq(RoundTo(Number_TellTaleFile("TanqSync.On")));
  if (Exists_TellTaleFile("TanqPCI_No.On")) BoardNumber = RoundTo(Number_TellTaleFile("TanqPCI_No.On"));
  if (Exists_TellTaleFile("TanqAqAvMax.On")) CompressAverage = RoundTo(Number_TellTaleFile("TanqAqAvMax.On"));
  Activate_TanqDebug();
  // Values below 1 from TanqAqAvMax.On become 1.
  if (CompressAverage < 1) CompressAverage = 1;
  if (DoInitInterface() && BoardIsCounting()) {
    SetScalingFactors();
    ZeroDacs_Tanq();
    if (ActiveBoard == TanqB_BoardKind) {
      Result = LoxarB_SetExternalTriggerMode(TanqData, true, true);
      if (Result != 0) ReportError();
    }
  }
  return TanqState == 1;
}

// Tanq-A and B need a zeroed driver structure of the size the library reports, freed again if
// opening fails. Loxar H opening is retried up to 11 times 0.1 s apart. Board numbers 3 and up
// become USB device numbers 65536 + n - 3.
bool Open_Tanq(bool report) {
  if (!LoadTanqLibrary()) return false;
  int32_t size = 0;
  if (ActiveBoard == TanqA_BoardKind) size = LoxarA_GetStructureSize();
  if (ActiveBoard == TanqB_BoardKind) size = LoxarB_GetStructureSize();
  if (ActiveBoard > 3) {
    Fail("?");
    return false;
  }
  bool owned = false;
  if (size > 0) {
    TanqData = std::calloc(1, static_cast<size_t>(size));
    if (TanqData == nullptr) {
      Fail("memory allocation failed.");
      return false;
    }
    owned = true;
  }
  switch (ActiveBoard) {
    case TanqA_BoardKind:
    case TanqB_BoardKind: {
      int32_t device = BoardNumber < 3 ? BoardNumber : 65536 + BoardNumber - 3;
      Result = ActiveBoard == TanqA_BoardKind ? LoxarA_Open(TanqData, device) : LoxarB_Open(TanqData, device);
      break;
    }
    case LoxarH_BoardKind:
      if (RequestFifoLength > 0) LoxarH_SetFifoSize(RequestFifoLength);
      for (int32_t attempt = 0; attempt < 11; ++attempt) {
        Result = LoxarH_OpenDevice(TanqData, BoardNumber);
        if (Result == 0 || attempt == 10) break;
        Pause(0.1);
      }
      break;
    default:
      // The requested length is replaced by the one the Loxar D interface returns.
      if (RequestFifoLength > 0) RequestFifoLength = SetFIFOLength_LoxarDInterface(RequestFifoLength);
      Result = Open_LoxarDInterface(0, 3);
      break;
  }
  if (Result == 0) {
    TanqState = 1;
    return true;
  }
  if (report) ReportError();
  if (owned) std::free(TanqData);
  TanqData = nullptr;
  return false;
}

// Only Tanq-A and B structures were allocated by Open_Tanq, so only they are freed; the state
// always ends at 0.
void Close_Tanq() {
  switch (ActiveBoard) {
    case TanqA_BoardKind:
    case TanqB_BoardKind:
      if (TanqData != nullptr) {
        if (ActiveBoard == TanqA_BoardKind)
          LoxarA_Close(TanqData);
        else
          LoxarB_Close(TanqData);
        std::free(TanqData);
      }
      break;
    case LoxarH_BoardKind:
      if (TanqData != nullptr) LoxarH_CloseDevice(TanqData);
      break;
    case LoxarD_BoardKind:
      Close_LoxarDInterface();
      break;
    default:
      break;
  }
  TanqData = nullptr;
  TanqState = 0;
}

// The guard procedure is dropped first. Halting and zeroing the DACs happen only while the board
// is open, before it is closed and the helper modules are released.
void Shutdown_Tanq() {
  GuardProc = nullptr;
  ClearCache_VelnorBoards();
  if (TanqState != 0) {
    ForceHalt_Tanq();
    ZeroDacs_Tanq();
  }
  Close_Tanq();
  DeleteFifoBuffer();
  Shutdown_LoxarDInterface();
  Shutdown_ADTimerTask();
  Shutdown_TanqDebug();
  TanqState = 0;
}

uint8_t Status_Tanq() { return TanqState; }
int32_t GetLastError_Tanq() { return Result; }
int32_t GetActiveUnits_Tanq() { return ActiveUnits; }

// Returns false for a rack identified as Loxar H; otherwise gives the last six decimal digits of
// its serial.
bool GetTanqHSerialNumber_Tanq(bool slave, StrOut text) {
  Clear_Strings(text);
  if (slave ? Rack2IsLoxarH : Rack1IsLoxarH) return false;
  Cardinal_Decode((slave ? SlaveSerialNumber : MasterSerialNumber) % 1000000u, text, 6);
  return true;
}

void WriteError_Tanq() {
  if (WriteToTermIO) WriteAlertLine_Hooks(ErrorText_TanqBase);
}

void ConcatErrorText_Tanq(StrOut text) { Concat_Strings(text, ErrorText_TanqBase); }
void InhibitFlush_Tanq() { CallFlush = false; }

void EnterPollingThread_Tanq() {
  onPollingThread = true;
  DeferOnThisThread_TanqDebug();
}

// The queued error is copied out under the lock and reported after the lock is released; called on
// a polling thread, the report would be queued again.
void HandOnThreadReports_Tanq() {
  char text[256];
  bool pending;
  {
    std::lock_guard<std::mutex> l(pendingLock);
    pending = errorPending;
    errorPending = false;
    if (pending) Assign_Strings(text, pendingError);
  }
  if (pending) ReportErrorString(text);
  Drain_TanqDebug();
}

// Imports are set up once; the layer's state is set anew on every call.
void InitModule_Tanq() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Decode();
    InitModule_Hooks();
    InitModule_RealTime();
    InitModule_TellTaleFile();
    InitModule_TanqBase();
  } else if (TanqState != 0 || TanqData != nullptr) {
    // A second start of the modules in one process while the interface is
    // open: closed as at the program's end, or the reset below would drop
    // the board's structure, its buffers and the open device.
    Shutdown_Tanq();
  }
  InitModule_TanqDebug();
  InitModule_ADTimerTask();
  InitModule_VelnorBoards();
  InitModule_LoxarDInterface();
  TanqData = nullptr;
  LoxarH_LibLoaded = false;
  // Defaults are set first, so that DoSetBoardType(LoxarD_BoardKind) at the end derives the
  // kind-dependent limits from them.
  ActiveBoard = LoxarD_BoardKind;
  TanqState = 0;
  ErrorText_TanqBase[0] = '\0';
  Result = 0;
  LCA_Mode = 0;
  ActiveUnits = 1;
  ActiveDacChannels = 1;
  ActiveAdcChannels = 1;
  ActiveDacWriteChan = 0;
  ActiveAdcReadChan = 0;
  CompressAverage = 1;
  Compression = 1;
  WriteToTermIO = true;
  SpinCursor = false;
  GuardProc = nullptr;
  FifoCache = nullptr;
  FifoSamples = 0;
  RequestFifoLength = 0;
  BoardNumber = 0;
  RemapAdc1 = RemapAdc2 = false;
  UseTimerThread = false;
  UseSecondVexaPorts = false;
  LoxarH_SyncMode = 0;
  LoxarH_ExtTriggerMode = false;
  AllowImmediateRead = true;
  CallFlush = true;
  WaitingForTrigger = false;
  Rack1IsLoxarH = Rack2IsLoxarH = false;
  InternalScaling = false;
  AllowTimerTask = false;
  for (int32_t& r : AdcRanges) r = 0;
  RemapAdc();
  DoSetBoardType(LoxarD_BoardKind);
}
