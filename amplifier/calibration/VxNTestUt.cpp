/*
 * Keeps one results block per amplifier board and probe-selector index, made on first use from a
 * named record buffer. A module-level block serves as the fallback when a block cannot be made,
 * and holds the HF peak-deviation limits that each new block copies. The file also runs the
 * unit-identification loop dialog, which switches between racks and flashes the active unit's LED.
 * It builds the "External Test" cabling dialog from the lines CablingLines composes, and provides
 * a DAC sample-and-hold alert and protocol printing. InitModule_VxNTestUt must run before any
 * lookup, because it clears the table and points slot [0][0] at the module block;
 * Shutdown_VxNTestUt frees every made block and runs it again.
 */
#include "amplifier/calibration/VxNTestUt.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "core/Buffer.h"
#include "core/Load.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "daq/GLP.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "text/Printer.h"
#include "window/ANSIBase.h"
#include "window/Graphics.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// Null until IsAllocated_20 fills a slot; after InitModule_VxNTestUt, slot [0][0] is Results0_4
// itself rather than a buffer block.
VxNTestResults* AllResults_5[kBoards_VxNTestUt][kSelectors_VxNTestUt];
// Fallback block of SetResultsPointers_VxNTestUt; its HF MaxPeakDeviation for ranges 1 and 2 is
// copied into every block made later.
VxNTestResults Results0_4;
constexpr char kBufferName[] = "VexaResults";

// Out-of-range indices give FALSE without an alert, for example board 8 or index 16. An existing
// slot gives TRUE at once; otherwise one block is taken from the buffer. If allocation fails, the
// slot stays null, so a later call tries again.
bool IsAllocated_20(int32_t board, int32_t index) {
  if (board < 0 || board >= kBoards_VxNTestUt || index < 0 || index >= kSelectors_VxNTestUt) return false;
  if (AllResults_5[board][index] != nullptr) return true;
  BufferHandle buffer = Lookup_Buffer(kBufferName);
  // The buffer is made on first need under the fixed name, which is how Shutdown_VxNTestUt finds
  // it again.
  if (buffer == nullptr) buffer = Create_Buffer(kBufferName, RecordHeap_Buffer);
  void* block = nullptr;
  if (buffer != nullptr) Allocate_Buffer(buffer, static_cast<int32_t>(sizeof(VxNTestResults)), block);
  if (block == nullptr) {
    WriteAlertLine_TermIO("allocation error in VexaTest. ");
    return false;
  }
  VxNTestResults* r = static_cast<VxNTestResults*>(block);
  // Zeroing clears every result and the Copied flag before the limits are copied in.
  std::memset(r, 0, sizeof *r);
  r->Copied = false;
  // Only ranges 1 and 2 carry limits; range 0 stays zero.
  for (int32_t range = 1; range <= 2; ++range)
    r->HF.Range[range].MaxPeakDeviation = Results0_4.HF.Range[range].MaxPeakDeviation;
  AllResults_5[board][index] = r;
  return true;
}

// Maps the selector position to its index and makes the block if needed; a block whose allocation
// fails is skipped silently.
void CopyOneProtocol_21(int32_t board, int32_t position, const VxNMuxResults& mux, const VxNResults& results,
                        const VxNHFResults& hf) {
  const int32_t index = GetSelectorIndex_VxNSelect(position);
  if (!IsAllocated_20(board, index)) return;
  VxNTestResults* r = AllResults_5[board][index];
  // A block keeps the first parts it received; later calls leave it unchanged.
  if (r->Copied) return;
  // The parts may be this block's own: copy through a temporary.
  const VxNMuxResults m = mux;
  const VxNResults res = results;
  const VxNHFResults h = hf;
  r->Mux = m;
  r->Results = res;
  r->HF = h;
  r->Copied = true;
}

// ---- unit identification ----------------------------------------------------------------

char StartText_10[128];
// Texts handed to the loop dialog; Select_start_9 is rewritten by DecodeActiveRack_12 after every
// rack switch.
char AbortText_11[128];
char MessageText_12[128];
char Select_start_9[128];
// Earliest time of the next reselection; 0 lets the first FlashRackLED_11 call act at once.
RealTimeSeconds BlinkTime_8 = 0;
// Between two selections of the unit, its green LED flashes once.
constexpr double kBlinkInterval = 0.333;

// The wording depends on board kind and rack; for example, a LoxarD board on the second rack gives
// "The flashing green LED identifies the Slave Unit".
void DecodeActiveRack_12() {
  const uint8_t kind = GetBoardType_VxNAD();
  const bool second = IsSecondRack_VxNBase;
  const char* unit = kind == LoxarH_BoardKind   ? (second ? "2. Rack" : "1. Rack")
                     : kind == LoxarD_BoardKind ? (second ? "Slave Unit" : "Master Unit")
                                                : (second ? "2. Unit" : "1. Unit");
  std::snprintf(Select_start_9, sizeof Select_start_9, "The flashing green LED identifies the %s", unit);
}

// From the second rack it goes back to board 0; from the first rack it goes to the second rack's
// first board, numbered FirstRackBoards_VxNBase. Without a second rack, the board stays as it is
// and only the text is refreshed.
void ToggleRack_13() {
  if (IsSecondRack_VxNBase)
    SetVxNBoard_VxNPanel(0);
  else if (SecondRackBoards_VxNBase > 0)
    SetVxNBoard_VxNPanel(FirstRackBoards_VxNBase);
  DecodeActiveRack_12();
}

bool IdentifyStart_14() {
  ToggleRack_13();
  return true;
}

// The operator ends the identification with the abort button.
bool IdentifyDone_15() { return false; }

// Idle callback of the loop dialog; the board is reselected and the cache flushed at most once per
// kBlinkInterval, however often this is called.
void FlashRackLED_11() {
  const RealTimeSeconds now = GetTime_RealTime();
  if (now > BlinkTime_8) {
    SetVxNBoard_VxNPanel(State_VxNTypes.Board);
    FlushCache_VelnorBoards();
    BlinkTime_8 = now + kBlinkInterval;
  }
  SetWatchCursor_Mouse();
}

// ---- the external test's cabling dialog -----------------------------------------------------

constexpr int32_t kDone = 1;
constexpr int32_t kCancel = 2;
constexpr int32_t kInstruction = 3;
constexpr int32_t kFirstLine = 4;
constexpr int32_t kExternalTestItems = 8;
constexpr int32_t kWidth = 340;
constexpr int32_t kHeight = 180;
constexpr int32_t kLineHeight = 18;

DialogRecord Dialog_6;
// One more than the highest item number, so items 1..8 fit.
DialogItem* ItemVector_7[kExternalTestItems + 1];
// Stays TRUE unless HandleDone_16 runs, so any other end of the dialog counts as a cancel.
bool cancelled_ = true;
// Five lines of up to 39 characters each; a line left empty is skipped by FillDialog_19.
char lines_[5][40];

void HandleDone_16() {
  cancelled_ = false;
  Dialog_6.done = true;
  Dialog_6.shutDown = false;
}

void HandleCancel_17() {
  cancelled_ = true;
  Dialog_6.done = true;
  Dialog_6.shutDown = true;
}

// The connections to make, by amplifier kind and the boards of the active
// rack; a board in the second rack uses the upper DA and AD channels.
void CablingLines() {
  // Lines that no branch below writes must stay empty.
  std::memset(lines_, 0, sizeof lines_);
  const int32_t board = State_VxNTypes.Board;
  const int32_t inRack = GetBoardToSet_VxNPanel(board);
  // The board is in the second rack when its in-rack number is below its global number. For
  // example, board 5 with in-rack number 1 uses DA 4 and up and AD 8 and up.
  const bool second = inRack < board;
  const int32_t da = second ? 4 : 0;
  const int32_t ad = second ? 8 : 0;
  const int32_t boards = GetActiveVxNBoards_VxNPanel();
  auto line = [](int32_t i, const char* prefix, int32_t number, const char* suffix) {
    std::snprintf(lines_[i], sizeof lines_[i], "%s%d%s", prefix, static_cast<int>(number), suffix);
  };
  // Amplifier kind 2 gives five lines for one board and three for two or more. Other kinds give
  // five, three or two lines for one, two or three boards; any other board count leaves every line
  // empty.
  if (AmplKind_VxNBase == 2) {
    if (boards == 1) {
      line(0, "Dac-", da + 0, " to Test Input");
      line(1, "Dac-", da + 1, " to Stim Input");
      line(2, "Adc-", ad + 0, " to V-Monitor");
      line(3, "Adc-", ad + 1, " to FILTER-1");
      line(4, "Adc-", ad + 2, " to FILTER-2");
    } else if (boards >= 2) {
      // The test inputs of a rack's boards hang on its first three DAs;
      // the fourth drives the common stimulus input.
      const int32_t n = inRack < 0 ? 0 : inRack > 2 ? 2 : inRack;
      line(0, "Dac-", da + n, " to Test Input");
      line(1, "Dac-", da + 3, " to Stim Input");
      line(2, "Adc-", ad + 6, " to FILTER-1");
    }
  } else if (boards == 1) {
    line(0, "Dac-", da + 0, " to Ext. Stim. Input CC");
    line(1, "Dac-", da + 1, " to Ext. Stim. Input VC");
    line(2, "Adc-", ad + 0, " to V-Monitor");
    line(3, "Adc-", ad + 1, " to FILTER-1");
    line(4, "Adc-", ad + 2, " to FILTER-2");
  } else if (boards == 2) {
    line(0, "Dac-", da + 1, " to Ext. Stim. Input CC");
    line(1, "Dac-", da + 0, " to Ext. Stim. Input VC");
    line(2, "Adc-", ad + 0, " to FILTER-1");
  } else if (boards == 3) {
    line(0, "Dac-", da + 0, " to Ext. Stim. Input VC");
    line(1, "Adc-", ad + 0, " to FILTER-1");
  }
}

// Every item is 16 high; only buttons, drag items and lists become executable.
void FillTextField_18(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
                      int32_t width) {
  FillTextField_ModDialogUt(Dialog_6, i, kind, StrIn::C(name), false, StrIn::C(text), left, bottom, width, 16);
  if (kind == Button_ItemKind || kind == Drag_ItemKind || kind == List_ItemKind)
    Dialog_6.items[i]->executable = true;
}

// The buttons sit at bottom 170. Each non-empty line moves down 18, so three lines land at 48, 66
// and 84 with no gaps, while the item number keeps the line's own index.
void FillDialog_19() {
  if (!Dialog_6.items) return;
  FillTextField_18(kDone, Button_ItemKind, "Done", "Done", kWidth - 100, kHeight - 10, 80);
  FillTextField_18(kCancel, Button_ItemKind, "Cancel", "Cancel", kWidth - 200, kHeight - 10, 80);
  FillTextField_18(kInstruction, Text_ItemKind, "Instruction", "Connect:", 20, 30, 100);
  int32_t bottom = 30;
  for (int32_t i = 0; i < 5; ++i) {
    if (lines_[i][0] == 0) continue;
    bottom += kLineHeight;
    char name[8];
    std::snprintf(name, sizeof name, "Line%d", static_cast<int>(i + 1));
    FillTextField_18(kFirstLine + i, Text_ItemKind, name, lines_[i], 40, bottom, 280);
  }
}

}  // namespace

// Toggling the rack changes the selected board, so the board is restored after the dialog whatever
// its outcome.
bool IdentifyActiveRack_VxNTestUt() {
  if (Status_Tanq() < 1) return false;
  const int32_t saved = State_VxNTypes.Board;
  BlinkTime_8 = 0;
  DecodeActiveRack_12();
  Assign_Strings(StartText_10, "Next");
  Assign_Strings(AbortText_11, "Continue");
  Assign_Strings(MessageText_12, "Click on CONTINUE when the active unit is identified");
  bool aborted = true;
  const bool shown = Show_LoopDialog("Identify Amplifier Unit", IdentifyStart_14, ToggleRack_13,
                                     [] { return true; }, IdentifyDone_15, FlashRackLED_11, Select_start_9,
                                     Select_start_9, StartText_10, AbortText_11, MessageText_12, MessageText_12,
                                     aborted, false);
  SetVxNBoard_VxNPanel(saved);
  return shown && !aborted;
}

// The dialog record is cleared first, even on the early return for four active boards. The
// identification result is ignored, and the cursor shape is saved so it can be restored at the
// end.
bool TestAlert_VxNTestUt(int32_t x, int32_t y) {
  ClearRecord_ModDialogUt(Dialog_6);
  if (GetActiveVxNBoards_VxNPanel() == 4) return true;
  if (SecondRackBoards_VxNBase > 0) IdentifyActiveRack_VxNTestUt();
  const CursorShape cursor = GetCursorShape_Mouse();
  const VxNState& s = State_VxNTypes;
  std::string title = "External Test";
  // For example, board 1 with selector 3 gives "External Test: 2. Amplifier, 3. Probe".
  if (IsVexaNN_VxNBase) title += ": " + std::to_string(s.Board + 1) + ". Amplifier";
  if (s.Selector != 0) title += ", " + std::to_string(s.Selector) + ". Probe";
  if (title.size() > 80) title.resize(80);
  // The lines must exist before the dialog opens, because FillDialog_19 reads them.
  CablingLines();
  if (!InitializeRecord_ModDialogUt(Dialog_6, ItemVector_7, kExternalTestItems, false, false,
                                    StrIn::C(title.c_str()), "ExternalTest", Helvetica_Graphics, 12,
                                    kExternalTestItems, x, y + kHeight, kWidth, kHeight, 0))
    return false;
  // A dialog that fails to initialize or is not open is shut down before returning FALSE.
  if (!Initialize_ModDialog(&Dialog_6, 3, FillDialog_19, nullptr, false, false, true, true, true, "ExternalTest") ||
      !Dialog_6.open) {
    Shutdown_ModDialog(&Dialog_6);
    return false;
  }
  // Return triggers Done and Escape triggers Cancel.
  SetCommandKey_ModDialogUt(Dialog_6, kDone, Character_KeyKind, 13, 0, true, true);
  SetCommandKey_ModDialogUt(Dialog_6, kCancel, Character_KeyKind, 27, 0, true, true);
  FillProcField_ModDialogUt(Dialog_6, kDone, nullptr, HandleDone_16, nullptr);
  FillProcField_ModDialogUt(Dialog_6, kCancel, nullptr, HandleCancel_17, nullptr);
  cancelled_ = true;  // also when the program ends while the dialog runs
  SetArrowCursor_Mouse();
  Update_ModDialog(&Dialog_6);
  Beep_Alert();
  ModalPoll_ModDialogLoop(&Dialog_6, nullptr, false);
  Shutdown_ModDialog(&Dialog_6);
  SetCursorShape_Mouse(cursor);
  // Only HandleDone_16 clears the flag, so a window closed any other way reports FALSE.
  return !cancelled_;
}

bool ExecuteTests_VxNTestUt() {
  if (Check_GLP) return true;
  return !Exists_TellTaleFile("VexaTest.Off");
}

// Uses the same second-rack DA and AD offsets as CablingLines; TRUE only when the alert returns
// choice 2.
bool TestDacSH_Alert_VxNTestUt() {
  if (AmplKind_VxNBase != 3 && AmplKind_VxNBase != 4) return true;
  const int32_t board = State_VxNTypes.Board;
  const bool second = GetBoardToSet_VxNPanel(board) < board;
  char text[80];
  std::snprintf(text, sizeof text, "Connect: Dac-%d to Adc-%d", second ? 4 : 0, second ? 8 : 0);
  Beep_Alert();
  return Choice_Alert(StrIn::C(text), "Cancel", "Done", "", 2) == 2;
}

// The temporary buffer is deleted on every path once made; a load error alerts and prints nothing.
bool PrintProtocolFile_VxNTestUt(StrIn fileName) {
  BufferHandle buffer = Create_Buffer("Protocol.tmp", TextLines_Buffer);
  if (buffer == nullptr) {
    OK_Alert("Unable to create protocol buffer.");
    return false;
  }
  bool printed = false;
  if (Text_Load(fileName, nullptr, buffer, 256, false) != 0) {
    IOError_Alert("Error while loading protocol");
  } else if (NewJob_Printer()) {
    PrintBuffer_Printer(buffer, Defaults_Printer.textFont, Defaults_Printer.textSize);
    CloseJob_Printer();
    printed = true;
  }
  Delete_Buffer(buffer);
  return printed;
}

// The pointers are valid on either result; on FALSE they lead into Results0_4. For example, board
// 9 gives FALSE and the module block.
bool SetResultsPointers_VxNTestUt(uint8_t board, uint8_t position, VxNMuxResults*& mux, VxNResults*& results,
                                  VxNHFResults*& hf) {
  const int32_t index = GetSelectorIndex_VxNSelect(position);
  VxNTestResults* r = &Results0_4;
  const bool ok = IsAllocated_20(board, index);
  if (ok) r = AllResults_5[board][index];
  mux = &r->Mux;
  results = &r->Results;
  hf = &r->HF;
  return ok;
}

// Boards are limited by both the configured count and the table size; without selectors only
// position 0 is copied, otherwise positions 1 to MaxSelectors_VxNBase.
void CopyProtocols_VxNTestUt(const VxNMuxResults& mux, const VxNResults& results, const VxNHFResults& hf) {
  for (int32_t board = 0; board < VxNBoards_VxNBase && board < kBoards_VxNTestUt; ++board) {
    if (MaxSelectors_VxNBase <= 0) {
      CopyOneProtocol_21(board, 0, mux, results, hf);
      continue;
    }
    for (int32_t position = 1; position <= MaxSelectors_VxNBase; ++position)
      CopyOneProtocol_21(board, position, mux, results, hf);
  }
}

// The limits are set before any block is made, so blocks made later inherit them. If position 0
// maps to index 0, the pointers lead into Results0_4 itself.
bool InitAllResults_VxNTestUt(double peakMedium, double peakHigh, VxNMuxResults*& mux, VxNResults*& results,
                              VxNHFResults*& hf) {
  Results0_4.HF.Range[1].MaxPeakDeviation = peakMedium;
  Results0_4.HF.Range[2].MaxPeakDeviation = peakHigh;
  Results0_4.Copied = false;
  return SetResultsPointers_VxNTestUt(0, 0, mux, results, hf);
}

// Drops the pointers without freeing them and zeroes the module block, limits included.
void InitModule_VxNTestUt() {
  std::memset(AllResults_5, 0, sizeof AllResults_5);
  std::memset(&Results0_4, 0, sizeof Results0_4);
  AllResults_5[0][0] = &Results0_4;
}

// Deleting the buffer frees every block at once; the table is then cleared so no pointer into a
// freed block remains.
void Shutdown_VxNTestUt() {
  BufferHandle buffer = Lookup_Buffer(kBufferName);
  if (buffer != nullptr) Delete_Buffer(buffer);
  InitModule_VxNTestUt();
}
