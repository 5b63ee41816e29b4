/*
 * Brings the amplifier layer up and down: module start-up, interface start, a check for life of
 * each board, a finishing step and shutdown. The check starts the interface, activates the probe
 * selector, then walks the boards from 0, and on each one tests the mux-gain response, clipping
 * indicator, version, scale files and mux-gain plausibility before moving to the selector
 * positions and the next board, possibly into a second rack. Everything is shared through the
 * layer's globals and State_VxNTypes, and Error_VxNError carries each failure code out of the
 * helpers. The finishing step must follow the check: it fixes the board counts, forced versions
 * and per-board ADC assignments, then clears the error codes.
 */
#include "amplifier/VxNInit.h"

#include <cmath>
#include <cstring>

#include "amplifier/VexaNBase.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNCSlowFit.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInitLocal.h"
#include "amplifier/VxNMeasure.h"
#include "measure/SpectrumReal.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNScaleFiles.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSelector.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/Decode.h"
#include "core/OSLayer.h"
#include "core/TellTaleFile.h"
#include "daq/GLP.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "measure/ADMeasure.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// Board indexes run 0 to 7 over two racks; reaching 8 ends every board loop.
constexpr int32_t kNoBoard = 8;

// The interface counts as open when the Tanq status is nonzero; file loading and several finishing
// steps branch on it.
bool Open() { return Status_Tanq() != 0; }

bool Exists(const char* name) { return Exists_TellTaleFile(StrIn::C(name)); }

// Under GLP enforcement the cache settings are fixed and no switch file is read. Otherwise the
// Tanq cache stays on unless TanqCache.Off exists without TanqCache.On, and the write cache is on
// only when its switch file exists. The quadro switch only ever turns emulation on.
void ReadSwitches() {
  if (Enforce_GLP) {
    SetProperties_VelnorBoards(true, false);
    return;
  }
  const bool cache = Exists("TanqCache.On") || !Exists("TanqCache.Off");
  SetProperties_VelnorBoards(cache, Exists("VexaWriteCache.On"));
  DoDebug_VxNInit = Exists("VexaProtocol.On");
  if (Exists("VexaQuadro.On")) EmulateQuadro_VxNBase = true;
}

void LoadDefaults() {
  LoadDefaults_VxNScale();
  GetDefaultState_VxNPanel();
}

// A board counts as first-rack when the panel names it as its own board to set; this picks the
// first or second serial-number slot.
bool InFirstRack(int32_t board) { return GetBoardToSet_VxNPanel(board) == board; }

// Resets the per-start strings and flags, then starts the interface. The switches are read before
// the interface starts, so its cache properties are already chosen. Only the current rack's serial
// slot is cleared, so a serial already found for the other rack survives. A failed start leaves
// error 1.
bool DoInitInterface(uint8_t kind, uint8_t adBoard, bool reset) {
  SendToHardware_VxNSet = true;
  Error_VxNError = 0;
  // Strobe interval of 5 microseconds.
  StrobeInterval_VxNBase = 0.000005;
  std::memset(SerialNumber_VxNBase, 0, sizeof SerialNumber_VxNBase);
  std::memset(ExtEEPROMVersion1_VxNBase, 0, sizeof ExtEEPROMVersion1_VxNBase);
  std::memset(ExtEEPROMVersion2_VxNBase, 0, sizeof ExtEEPROMVersion2_VxNBase);
  if (InFirstRack(State_VxNTypes.Board))
    std::memset(SerialNumber1_VxNBase, 0, sizeof SerialNumber1_VxNBase);
  else
    std::memset(SerialNumber2_VxNBase, 0, sizeof SerialNumber2_VxNBase);
  ReadSwitches();
  if (!InitInterface_VxNAD(kind, adBoard, reset)) {
    Error_VxNError = 1;
    return false;
  }
  InitHardware_VxNInit();
  // Latches boards 0..3, or 0..7 when the second rack has boards, and sets each one's test DAC
  // path to 0.
  const int32_t last = SecondRackBoards_VxNBase > 0 ? 7 : 3;
  for (int32_t b = 0; b <= last; ++b) {
    SetVxNBoardLatch_VxNPanel(b);
    SetTestDacPath_VxNPanel(0);
  }
  // The loop leaves the last board latched; this latches the current board again so later writes
  // reach it.
  SetVxNBoardLatch_VxNPanel(State_VxNTypes.Board);
  return true;
}

// The cache is flushed first so a queued mux setting reaches the hardware before the ADC is read.
double ReadMux() {
  FlushCache_VelnorBoards();
  return ReadAdcReal_VxNAD(State_VxNTypes.MuxAdc, true);
}

void DebugValue(const char* label, double value, const char* unit) {
  if (!DoDebug_VxNInit) return;
  // Label, value in engineering notation and unit share one 64-character line.
  char line[64] = "";
  Assign_Strings(line, StrIn::C(label));
  Engineering_Decode(value, line, 10);
  Concat_Strings(line, StrIn::C(unit));
  WriteLine_TermIO(line);
}

bool HasChipSelectForEEPROM() {
  char line[128] = "";
  if (ReadFileVersion_VxNInit(line)) {
    const char letter = std::strlen(line) >= 7 ? line[6] : BoardVersion_VxNBase;
    return letter > 'D';
  }
  VxNState& s = State_VxNTypes;
  const int32_t mux = s.Mux;
  SetMux_VxNPanel(1);
  const double supply = ReadMux();
  SetMux_VxNPanel(mux);
  DebugValue("CSEEPROM: ", supply, "V");
  // Written as a negated range test so that a NaN reading also fails.
  if (!(std::fabs(supply) >= 4.0 && std::fabs(supply) <= 6.0)) return false;
  SetMux_VxNPanel(5);
  const double select = ReadMux();
  SetMux_VxNPanel(mux);
  return std::fabs(select) < 1.0;
}

// Measures the gain from the stimulus DAC to the mux ADC on mux input 10, then leaves the mux on
// input 5, not on the input it had before.
double GetMuxGain() {
  VxNState& s = State_VxNTypes;
  SetMux_VxNPanel(10);
  FlushCache_VelnorBoards();
  const double gain = std::fabs(Gain_VxNMeasure(s.StimDac, s.MuxAdc, 1.0, false, true));
  SetMux_VxNPanel(5);
  DebugValue("MuxGain:  ", gain, "");
  return gain;
}

// A gain that is not a number counts as no gain.
bool Responds(double gain) { return gain >= 0.1; }

// Right-aligns the label in 25 columns and prints the seconds since mark, then moves mark to now.
// A label of 10 characters gets 15 leading spaces; a label of 25 or more gets none.
void Timing(bool on, const char* label, double& mark) {
  if (!on) return;
  const double now = ElapsedSeconds();
  char line[80] = "";
  const int32_t pad = 25 - static_cast<int32_t>(std::strlen(label));
  for (int32_t i = 0; i < pad; ++i) Concat_Strings(line, StrIn::C(" "));
  Concat_Strings(line, StrIn::C(label));
  char number[32] = "";
  Engineering_Decode(now - mark, number, 0);
  Concat_Strings(line, StrIn::C(number));
  Concat_Strings(line, StrIn::C("s"));
  WriteLine_TermIO(line);
  mark = now;
}

// With no selectors this returns true at once and the search patterns stay as they are. Otherwise
// the patterns are set after either outcome, and a failure message starts with the
// initialization-failed prefix.
bool ActivateSelector(StrOut message, bool keepBoards) {
  if (MaxSelectors_VxNBase <= 0) return true;
  char text[256] = "";
  const bool ok = ActivateSelector_VxNSelector(text);
  if (ok) {
    ScaleFromDisk_VxNBase = true;
  } else {
    char m[256] = "VexaN initialization failed: ";
    Concat_Strings(m, StrIn::C(text));
    Assign_Strings(message, StrIn::C(m));
  }
  // These patterns replace the one-character-extension ones set at module start.
  Assign_Strings(ScaleSearch_VxNScaleFiles, StrIn::C("SC*.VX*"));
  Assign_Strings(CFastSearch_VxNScaleFiles, StrIn::C("CF*.VX*"));
  // Keeps the current position when boards are kept, else goes to position 1.
  SetSelector_VxNPanel(keepBoards ? State_VxNTypes.Selector : 1);
  return ok;
}

// Only the first error is kept: once firstError is nonzero, later codes and texts are dropped.
void SetFirstError(int32_t& firstError, StrOut message, int32_t code, const char* text) {
  if (firstError != 0) return;
  firstError = code;
  Assign_Strings(message, StrIn::C(text));
}

// Position 1 is covered by the caller's board loop; this walks positions 2 up to the selector
// count, never beyond 16, and returns to position 1. Scale files load per position only when
// requested, no error has occurred yet and the interface is open.
void InitializeSelectors(vxn_init::Check& c) {
  if (MaxSelectors_VxNBase < 2) return;
  for (int32_t p = 2; p <= MaxSelectors_VxNBase && p <= 16; ++p) {
    SetSelector_VxNPanel(p);
    if (c.loadScaleFiles && c.lastError == 0 && Open()) vxn_init::DoLoadScaleFiles(c);
    LoadTheState_VxNPanel();
  }
  SetSelector_VxNPanel(1);
}

// FALSE when there is no next board.
bool ActivateNextBoard(vxn_init::Check& c, int32_t& board, bool allowSecondRack) {
  ++board;
  if (board >= kNoBoard) return false;
  bool tried = false;
  // Passing the counted boards means trying a second rack. That needs an AD board above 1 and
  // either more than 8 ADC channels or quadro emulation. Otherwise the second-rack count is
  // cleared. When the trial is allowed, one second-rack board is counted provisionally and the
  // remap is applied before the board is selected.
  if (board >= VxNBoards_VxNBase) {
    if (ADBoard_VxNBase <= 1 || (NumberAdcChannels_TanqBase <= 8 && !EmulateQuadro_VxNBase)) {
      SecondRackBoards_VxNBase = 0;
      return false;
    }
    if (!allowSecondRack || IsSecondRack_VxNBase) return false;
    SecondRackBoards_VxNBase = 1;
    RemapRack2_VxNBase = ADBoard_VxNBase == 2;
    ++VxNBoards_VxNBase;
    SetRemap_Tanq(RemapRack1_VxNBase, RemapRack2_VxNBase);
    tried = true;
  }
  SetVxNBoard_VxNPanel(board);
  FillAdcAndDac_VxNPanel(State_VxNTypes);
  // The panel accepted the board. For a trial board the count is lowered while the mux gain is
  // probed and raised again only when the board responds. A silent board undoes the second rack:
  // counts, remap and selection go back to board 0, and the external EEPROM text read then goes
  // into the second version slot.
  if (State_VxNTypes.Board == board) {
    LoadTheState_VxNPanel();
    if (!tried) return true;
    --VxNBoards_VxNBase;
    if (MuxGainResponding_VxNInit()) {
      ++VxNBoards_VxNBase;
      return true;
    }
    SecondRackBoards_VxNBase = 0;
    RemapRack2_VxNBase = false;
    SetRemap_Tanq(RemapRack1_VxNBase, RemapRack2_VxNBase);
    SetVxNBoard_VxNPanel(0);
    char text[64] = "";
    if (ReadExtEEPROM_VxNInit(text, true, false)) Assign_Strings(ExtEEPROMVersion2_VxNBase, StrIn::C(text));
    return false;
  }
  // The panel refused the board, so any provisional count is taken back and error 27 is recorded.
  if (tried) {
    --VxNBoards_VxNBase;
    SecondRackBoards_VxNBase = 0;
  }
  Error_VxNError = 27;
  c.lastError = 27;
  SetFirstError(c.firstError, c.message, 27, "VexaN malfunction: amplifier board cannot be selected.");
  return false;
}

// Both names are cleared first, since the default builders replace only the file-name part; the
// C-fast name is derived from the new scale name.
void DefaultNames() {
  Clear_Strings(ScaleFileName_VxNInit);
  DefaultScaleName_VxNInit(ScaleFileName_VxNInit, false);
  Clear_Strings(CFastFileName_VxNInit);
  DefaultCFastName_VxNInit(CFastFileName_VxNInit, StrIn::C(ScaleFileName_VxNInit), false);
}

}  // namespace

char ScaleFileName_VxNInit[256] = "";
char CFastFileName_VxNInit[256] = "";
uint8_t FileBuffer_VxNInit[kFileBufferSize_VxNInit];

// Clears the loaded flags and file names and starts each module in a fixed order. Defaults are
// loaded only after every module has started, and then the AD-board corrections are fetched into
// the ADMeasure globals.
void InitAllModules_VxNInit() {
  ScaleFileLoaded_VxNInit = false;
  CFastFileLoaded_VxNInit = false;
  Clear_Strings(ScaleFileName_VxNInit);
  Clear_Strings(CFastFileName_VxNInit);
  Assign_Strings(ScaleSearch_VxNScaleFiles, StrIn::C("SC*.VX?"));
  Assign_Strings(CFastSearch_VxNScaleFiles, StrIn::C("CF*.VX?"));
  InitModule_VxNCSlowFit();
  InitModule_Tanq();
  InitModule_ADMeasure();
  InitModule_SpectrumReal();
  InitModule_VelnorBoards();
  InitModule_VelnorEEPROM();
  InitModule_VxNBase();
  InitModule_VxNSelect();
  InitModule_VxNSet();
  InitModule_VxNPanel();
  InitModule_VxNAuto();
  LoadDefaults();
  GetCorrections_VxNAD(ADBoard_VxNBase, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                       OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
}

void InitHardware_VxNInit() {
  // The caller's timed-switch setting is put back after the state write.
  const bool timed = TimedRangeSwitch_VxNBase;
  TimedRangeSwitch_VxNBase = false;
  LoadTheState_VxNPanel();
  TimedRangeSwitch_VxNBase = timed;
}

bool InitInterface_VxNInit(uint8_t kind, uint8_t adBoard) { return DoInitInterface(kind, adBoard, true); }

// Marks the state as quadro and decides the chip select, which then chooses where the board
// version comes from. A board before 'E' that gives no gain is tried once more in multi-board mode
// and stays multi-board only if it then responds. The result requires a response, plus the chip
// select from 'E' on or its absence before. A responding 'C' board with a chip select therefore
// fails. Failure leaves error 5; success selects the board again.
bool MuxGainResponding_VxNInit() {
  VxNState& s = State_VxNTypes;
  s.IsQuadro = true;
  ChipSelectForEEPROM_VxNInit = HasChipSelectForEEPROM();
  if (ChipSelectForEEPROM_VxNInit)
    BoardVersion_VxNBase = ADBoardToVersion_VxNInit();
  else
    UseSelectProc_VxNBase = false;
  s.BoardVersion = BoardVersion_VxNBase;
  FillAdcAndDac_VxNPanel(s);
  bool responding = Responds(GetMuxGain());
  if (!responding && BoardVersion_VxNBase < 'E') {
    IsVexaNN_VxNBase = true;
    s.MultiBoard = true;
    FillAdcAndDac_VxNPanel(s);
    responding = Responds(GetMuxGain());
    if (!responding) IsVexaNN_VxNBase = false;
  }
  s.MultiBoard = IsVexaNN_VxNBase;
  FillAdcAndDac_VxNPanel(s);
  const bool ok = BoardVersion_VxNBase >= 'E' ? responding && ChipSelectForEEPROM_VxNInit
                                              : responding && !ChipSelectForEEPROM_VxNInit;
  if (ok)
    SetVxNBoard_VxNPanel(s.Board);
  else
    Error_VxNError = 5;
  return ok;
}

bool MuxGainOK_VxNInit() {
  const double g = GetMuxGain();
  // The plausibility window of 0.8 to 1.2 is much tighter than the 0.1 response floor; NaN fails.
  return g >= 0.8 && g <= 1.2;
}

// Zero stimulus, lowest range and gain, then a 50 ms wait. A board still clipping gets one more 50
// ms wait before the indicator counts as stuck.
bool TestClipping_VxNInit() {
  VxNState& s = State_VxNTypes;
  SetDacReal_VxNAD(s.StimDac, 0.0, false);
  SetRange_VxNPanel(0);
  SetGain_VxNPanel(0);
  Wait_VelnorBoards(0.05);
  if (!IsClipping_VxNPanel()) return true;
  Wait_VelnorBoards(0.05);
  return !IsClipping_VxNPanel();
}

int32_t DoInitializeAndCheckForLife_VxNInit(StrOut message, int32_t& firstError, int32_t& lastError, uint8_t kind,
                                            bool keepBoards, bool allowSecondRack, bool resetInterface,
                                            bool loadScaleFiles, LoadFileProc_VxNInit loadScale,
                                            LoadFileProc_VxNInit loadCFast) {
  VxNState& s = State_VxNTypes;
  const bool wasOpen = Open();
  SetWaitCursor_Mouse();
  // For kind 1 the type is set with AD board 2 in place of the actual one.
  SetVexaType_VxNAD(kind, kind == 1 ? 2 : ADBoard_VxNBase);
  MapMuxAdc_VxNPanel(true);
  // A fresh interface gets 2 s before any board is touched.
  if (!wasOpen) Wait_VelnorBoards(2.0);
  firstError = 0;
  lastError = 0;
  // A mapped active board forces the single-board path without an interface reset.
  if (MapActiveBoard_VxNBase != 0) {
    keepBoards = true;
    resetInterface = false;
  }
  int32_t board = 0;
  // Keeping boards checks only the current board. Otherwise the counts drop to one first-rack
  // board and the scan starts at board 0.
  if (keepBoards) {
    board = s.Board;
    FillAdcAndDac_VxNPanel(s);
  } else {
    FirstRackBoards_VxNBase = 1;
    SecondRackBoards_VxNBase = 0;
    IsSecondRack_VxNBase = false;
    AllowSecondRack_VxNBase = allowSecondRack;
    std::memset(ExtEEPROMVersion1_VxNBase, 0, sizeof ExtEEPROMVersion1_VxNBase);
    std::memset(ExtEEPROMVersion2_VxNBase, 0, sizeof ExtEEPROMVersion2_VxNBase);
  }
  SetVxNBoard_VxNPanel(board);
  LoadDefaults();
  Assign_Strings(message, StrIn::C("VexaN initialized."));
  const bool timing = Exists("TanqTest.On");
  const double start = ElapsedSeconds();
  double mark = start;
  if (timing) WriteLine_TermIO(StrIn::C("Vexa-initialization timing:"));
  // The interface starts with the stored kind and AD board, not the kind argument. On failure
  // defaults are written to the hardware and the error text is returned.
  if (!DoInitInterface(AmplKind_VxNBase, ADBoard_VxNBase, resetInterface)) {
    lastError = Error_VxNError;
    char m[256] = "VexaN initialization failed: ";
    ErrorText_VxNInit(m);
    Assign_Strings(message, StrIn::C(m));
    LoadDefaults();
    InitHardware_VxNInit();
    return lastError;
  }
  Timing(timing, "init AD-board: ", mark);
  if (!ActivateSelector(message, keepBoards)) {
    lastError = 28;
    return lastError;
  }
  // The check bundles the caller's message and codes, so loaders and helpers update them directly.
  vxn_init::Check c{message, firstError, lastError, loadScaleFiles, loadScale, loadCFast};
  for (;;) {
    Wait_VelnorBoards(1.0);
    const bool firstRack = InFirstRack(board);
    // A board that gives no gain does not stop the walk; only its code and the first message are
    // recorded.
    if (!MuxGainResponding_VxNInit()) {
      lastError = Error_VxNError;
      if (firstError == 0) {
        firstError = 5;
        char m[256] = "VexaN NOT responding! Please, check ";
        if (TrivoActive_VxNBase && ADBoard_VxNBase == 0 && !IsVexaNN_VxNBase)
          Concat_Strings(m, StrIn::C("VexaN and Trivo"));
        Concat_Strings(m, StrIn::C(" power and connections."));
        Assign_Strings(message, StrIn::C(m));
      }
    }
    Timing(timing, "mux gain: ", mark);
    Wait_VelnorBoards(0.1);
    if (!TestClipping_VxNInit()) {
      Error_VxNError = 26;
      lastError = 26;
      SetFirstError(firstError, message, 26, "VexaN clipping indicator cannot be cleared.");
    }
    Timing(timing, "test clipping: ", mark);
    // A failed version read is the only per-board failure that ends the check. Its message
    // overwrites any earlier one, and codes 11, 14 and 7 choose the text.
    if (!GetVersion_VxNInit()) {
      lastError = Error_VxNError;
      if (Error_VxNError == 11) {
        Assign_Strings(message, StrIn::C("Cannot read from VexaN! Please, check power and connections."));
      } else {
        char m[256] = "VexaN: Error reading board version - ";
        Concat_Strings(m, StrIn::C(Error_VxNError == 14  ? " unknown version"
                                   : Error_VxNError == 7 ? " version string faulty"
                                                         : " unknown error"));
        Assign_Strings(message, StrIn::C(m));
      }
      LoadDefaults();
      InitHardware_VxNInit();
      return lastError;
    }
    Timing(timing, "GetVersion: ", mark);
    // Default names are rebuilt for each board before its files load.
    DefaultNames();
    if (loadScaleFiles && lastError == 0 && Open()) vxn_init::DoLoadScaleFiles(c);
    InitHardware_VxNInit();
    Timing(timing, "init hardware: ", mark);
    Wait_VelnorBoards(1.0);
    // Plausibility is judged only after the hardware write and a 1 s settle.
    if (!MuxGainOK_VxNInit()) {
      Error_VxNError = 6;
      lastError = 6;
      SetFirstError(firstError, message, 6, "VexaN malfunction: Mux-gain is unreasonable.");
    }
    Wait_VelnorBoards(0.1);
    // Each rack keeps the first serial number found on it.
    if (firstRack) {
      if (SerialNumber1_VxNBase[0] == 0) Assign_Strings(SerialNumber1_VxNBase, StrIn::C(SerialNumber_VxNBase));
    } else if (SerialNumber2_VxNBase[0] == 0) {
      Assign_Strings(SerialNumber2_VxNBase, StrIn::C(SerialNumber_VxNBase));
    }
    // Kept boards end after one pass; otherwise the selector positions come next, then the next
    // board.
    if (keepBoards) break;
    InitializeSelectors(c);
    if (!ActivateNextBoard(c, board, AllowSecondRack_VxNBase)) break;
  }
  // Ends on the kept board, or on board 0 after a full scan.
  SetVxNBoard_VxNPanel(keepBoards ? s.Board : 0);
  if (timing) {
    // Resetting mark to start makes the last line the total time.
    mark = start;
    Timing(true, "total: ", mark);
  }
  return lastError;
}

// With the version unknown (0), the kind comes from the AD board: 3 gives 5, 2 gives 3, 1 gives 4,
// and any other board keeps the kind. Kind 2 keeps "VexaN". For example, AD board 2 with version 0
// turns "VexaN initialized." into kind 3's title followed by " initialized.".
void ReplaceAmplType_VxNInit(StrOut message) {
  if (BoardVersion_VxNBase == 0) {
    const uint8_t k = ADBoard_VxNBase == 3 ? 5 : ADBoard_VxNBase == 2 ? 3 : ADBoard_VxNBase == 1 ? 4 : AmplKind_VxNBase;
    AmplKind_VxNBase = k;
    std::memset(Title_VxNBase, 0, sizeof Title_VxNBase);
    GetName_VxNBase(k, Title_VxNBase);
  }
  if (AmplKind_VxNBase == 2) return;
  const int32_t at = Search_Strings(message, StrIn::C("VexaN"), 0);
  if (at < 0) return;
  DelString_Strings(message, at, 5);
  Insert_Strings(message, StrIn::C(Title_VxNBase), at);
}

int32_t InitializeAndCheckForLife_VxNInit(StrOut message, int32_t& firstError, int32_t& lastError, uint8_t kind,
                                          bool keepBoards, bool allowSecondRack, bool loadScaleFiles,
                                          LoadFileProc_VxNInit loadScale, LoadFileProc_VxNInit loadCFast) {
  // Always resets the interface; the error codes reach the caller through the reference arguments.
  DoInitializeAndCheckForLife_VxNInit(message, firstError, lastError, kind, keepBoards, allowSecondRack, true,
                                      loadScaleFiles, loadScale, loadCFast);
  ReplaceAmplType_VxNInit(message);
  // Finishes with the values the check found, not given ones.
  FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
  return lastError;
}

// With takeGiven and a letter, the given counts are clamped: a rack of 4 is quadro and more than
// one board is multi-board. For example, 6 and -1 become 4 and 0. The serial number then comes
// from the start of the file version line, as much as the six-character StrOut takes.
void FinishInitialization_VxNInit(bool takeGiven, char letter, int32_t firstRackBoards, int32_t secondRackBoards) {
  VxNState& s = State_VxNTypes;
  const int32_t remembered = s.Board;
  char force = 0;
  if (takeGiven && letter != 0) {
    if (firstRackBoards < 1) firstRackBoards = 1;
    if (firstRackBoards > 4) firstRackBoards = 4;
    if (secondRackBoards < 0) secondRackBoards = 0;
    if (secondRackBoards > 4) secondRackBoards = 4;
    BoardVersion_VxNBase = letter;
    FirstRackBoards_VxNBase = firstRackBoards;
    SecondRackBoards_VxNBase = secondRackBoards;
    QuadroRack1_VxNBase = firstRackBoards == 4;
    QuadroRack2_VxNBase = secondRackBoards == 4;
    VxNBoards_VxNBase = firstRackBoards + secondRackBoards;
    IsVexaNN_VxNBase = VxNBoards_VxNBase > 1;
    s.IsQuadro = IsQuadro_VxNPanel();
    char line[128] = "";
    if (ReadFileVersion_VxNInit(line)) {
      char serial[16] = "";
      Assign_Strings(StrOut(serial, 6), StrIn::C(line));
      Assign_Strings(SerialNumber_VxNBase, StrIn::C(serial));
      std::memset(Scale_VxNScale.SerialNumber, 0, sizeof Scale_VxNScale.SerialNumber);
      std::memcpy(Scale_VxNScale.SerialNumber, serial, std::strlen(serial));
    }
    force = letter;
  }
  // Without an open interface, a second rack implies 8 DAC and 16 ADC channels and its remap.
  if (!Open()) {
    if (SecondRackBoards_VxNBase > 0) {
      NumberDacChannels_TanqBase = 8;
      NumberAdcChannels_TanqBase = 16;
      IsVexaNN_VxNBase = VxNBoards_VxNBase > 1;
      s.MultiBoard = IsVexaNN_VxNBase;
      RemapRack2_VxNBase = ADBoard_VxNBase == 2;
      SetRemap_Tanq(RemapRack1_VxNBase, RemapRack2_VxNBase);
    }
    SetInitParameters_VxNAD();
  }
  uint16_t mask = 0;
  // The VxNCCHigh.On switch forces 'Z' over any given letter, but only when 'Z' maps to a hardware
  // version.
  if (Exists("VxNCCHigh.On") && BoardVersionToHardwareVersion_VxNInit('Z', mask)) force = 'Z';
  if (force != 0) {
    // Letter and option mask change together, and only when the forced letter maps.
    if (BoardVersionToHardwareVersion_VxNInit(force, mask)) {
      HardwareVersion_VxNBase = mask;
      BoardVersion_VxNBase = force;
    }
    const char l = BoardVersion_VxNBase;
    // Boards A, B and P carry no serial number.
    if (l == 'A' || l == 'B' || l == 'P') {
      std::memset(SerialNumber_VxNBase, 0, sizeof SerialNumber_VxNBase);
      std::memset(Scale_VxNScale.SerialNumber, 0, sizeof Scale_VxNScale.SerialNumber);
    }
    // The forced state is written before and after selecting each board. For 'Z', CC range 1 is
    // set with gentle switching off, then gentle switching is put back.
    for (int32_t b = 0; b < VxNBoards_VxNBase && b < kNoBoard; ++b) {
      ForceState_VxNInit(HardwareVersion_VxNBase, BoardVersion_VxNBase);
      SetVxNBoard_VxNPanel(b);
      ForceState_VxNInit(HardwareVersion_VxNBase, BoardVersion_VxNBase);
      if (!Open()) InitHardware_VxNInit();
      if (BoardVersion_VxNBase == 'Z') {
        const bool gentle = GentleCCSwitch_VexaNBase;
        GentleCCSwitch_VexaNBase = false;
        SetCCRange_VxNPanel(1, true);
        GentleCCSwitch_VexaNBase = gentle;
      }
    }
  }
  if (AmplKind_VxNBase == 2 && IsVexaNN_VxNBase && !TrivoActive_VxNBase) MaxDigBitOut_VxNBase = 7;
  // Each board is reset and written, then its IMon ADC goes into both slots. The VMon ADC is
  // stored only with an internal VMon, else -2.
  for (int32_t b = 0; b < VxNBoards_VxNBase && b < kNoBoard; ++b) {
    CopyVxNBaseFields_VxNPanel();
    SetVxNBoard_VxNPanel(b);
    Reset_VxNPanel();
    LoadTheState_VxNPanel();
    BoardState_VxNBase.IMonAdc1 = s.IMonAdc;
    BoardState_VxNBase.IMonAdc3 = s.IMonAdc;
    BoardState_VxNBase.VMonAdc = s.HasInternalVmon ? s.VMonAdc : -2;
  }
  // A single board is already the current one; with more, the board selected before finishing is
  // restored.
  if (VxNBoards_VxNBase > 1) SetVxNBoard_VxNPanel(remembered);
  if (!Open()) {
    char ignored[256] = "";
    ActivateSelector(ignored, true);
  }
  FlushCache_VelnorBoards();
  // Both error codes are cleared, so failures inside finishing are not reported.
  Error_VxNError = 0;
  Error_VelnorEEPROM = 0;
}

// Walks the boards from 0 without trying a second rack. Unlike the check, files load on every
// board whether or not the interface is open, and the default names are set once before the first
// board.
int32_t LoadScaleFiles_VxNInit(StrOut message, int32_t& firstError, int32_t& lastError,
                               LoadFileProc_VxNInit loadScale, LoadFileProc_VxNInit loadCFast) {
  SetVxNBoard_VxNPanel(0);
  DefaultNames();
  firstError = 0;
  lastError = 0;
  Assign_Strings(message, StrIn::C("Scale files loaded."));
  vxn_init::Check c{message, firstError, lastError, true, loadScale, loadCFast};
  int32_t board = 0;
  for (;;) {
    vxn_init::DoLoadScaleFiles(c);
    LoadTheState_VxNPanel();
    InitializeSelectors(c);
    if (!ActivateNextBoard(c, board, false)) break;
  }
  ReplaceAmplType_VxNInit(message);
  SetVxNBoard_VxNPanel(0);
  return lastError;
}

bool InitializeInterface_VxNInit(uint8_t kind, uint8_t adBoard, bool allowSecondRack) {
  VxNState& s = State_VxNTypes;
  BoardVersion_VxNBase = 0;
  std::memset(ExtEEPROMVersion1_VxNBase, 0, sizeof ExtEEPROMVersion1_VxNBase);
  std::memset(ExtEEPROMVersion2_VxNBase, 0, sizeof ExtEEPROMVersion2_VxNBase);
  // Taken before the interface start, which may change the AD-board number.
  const bool loxar = ADBoard_VxNBase > 1;
  if (!InitInterface_VxNAD(kind, adBoard, true)) return false;
  MapMuxAdc_VxNPanel(true);
  const uint8_t a = ADBoard_VxNBase;
  // Same mapping as ReplaceAmplType_VxNInit, except that the fallback kind is 2.
  const uint8_t probeKind = a == 3 ? 5 : a == 2 ? 3 : a == 1 ? 4 : 2;
  AmplKind_VxNBase = probeKind;
  s.AmplKind = probeKind;
  BoardVersion_VxNBase = ADBoardToVersion_VxNInit();
  s.BoardVersion = BoardVersion_VxNBase;
  FillAdcAndDac_VxNPanel(s);
  // The chip-select probe needs its mux settings sent to the hardware, so sending is forced on and
  // put back afterwards.
  const bool send = SendToHardware_VxNSet;
  SendToHardware_VxNSet = true;
  const bool isVexaT = HasChipSelectForEEPROM();
  SendToHardware_VxNSet = send;
  bool started = true;
  bool checked = false;
  // A board with a chip select gets a full check under the probe kind, without an interface reset
  // or file loading. A failed check restarts the interface, and that restart decides the result; a
  // passed one copies the serial numbers into the version slots.
  if (isVexaT) {
    char ignored[256] = "";
    int32_t first = 0, last = 0;
    if (DoInitializeAndCheckForLife_VxNInit(ignored, first, last, probeKind, false, allowSecondRack, false, false,
                                            nullptr, nullptr) != 0) {
      started = InitInterface_VxNAD(kind, adBoard, true);
    } else {
      checked = true;
      Assign_Strings(ExtEEPROMVersion1_VxNBase, StrIn::C(SerialNumber1_VxNBase));
      if (SerialNumber2_VxNBase[0] != 0)
        Assign_Strings(ExtEEPROMVersion2_VxNBase, StrIn::C(SerialNumber2_VxNBase));
    }
  }
  // Without a passed check the requested kind returns and multi-board mode is off.
  if (!checked) {
    AmplKind_VxNBase = kind;
    s.AmplKind = kind;
    IsVexaNN_VxNBase = false;
    s.MultiBoard = false;
  }
  // For a Loxar board, a first success fills the first slot and letter, and a second call may fill
  // the second slot and override the letter. Otherwise one more call is made and its text is
  // dropped.
  if (loxar && !checked) {
    char text[64] = "";
    char letter = 0;
    if (IsLoxarBoard_VxNInit(text, letter, false, false)) {
      Assign_Strings(ExtEEPROMVersion1_VxNBase, StrIn::C(text));
      BoardVersion_VxNBase = letter;
      Clear_Strings(text);
      if (IsLoxarBoard_VxNInit(text, letter, true, true)) {
        Assign_Strings(ExtEEPROMVersion2_VxNBase, StrIn::C(text));
        BoardVersion_VxNBase = letter;
      }
    } else {
      IsLoxarBoard_VxNInit(text, letter, false, true);
    }
  }
  FlushCache_VelnorBoards();
  return started;
}

void CopySafeState_VxNInit(VxNState& state) {
  state = State_VxNTypes;
  state.VHold = 0.0;
  state.Mode = 1;
  state.RsOn = false;
  state.TestDacPath = 0;
  state.Mux = 5;
}

void Shutdown_VxNInit() {
  // Boards go to mode 1 from last to first, only when the layer was initialized; the AD shutdown
  // always runs.
  if (Initialized_VxNBase) {
    for (int32_t b = VxNBoards_VxNBase - 1; b >= 0; --b) {
      SetVxNBoard_VxNPanel(b);
      SetMode_VxNPanel(1);
    }
    Initialized_VxNBase = false;
  }
  Shutdown_VxNAD();
  // The command-word cache is this layer's choice; a head driven next in
  // the same process (after a hardware restart) must get its words when
  // they are sent, not at some later flush.
  SetProperties_VelnorBoards(false, false);
}
