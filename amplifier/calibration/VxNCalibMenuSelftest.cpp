// The self-test entries of the "Calibrate" menu: the full self test of one
// or all amplifiers (connections, the board's tests, the probe at each of
// its positions) with its status, saving the protocols written and
// printing a protocol file.
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/VexaNBase.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNCCTest.h"
#include "amplifier/calibration/VxNCalibMenu.h"
#include "amplifier/calibration/VxNTestExternal.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTestProbe.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "amplifier/calibration/VxNTester.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// The status of the last test run.
bool AmplifierOK = false, ProbeOK = false, ExternalOK = false;

// Wraps a std::string for calls that take StrIn; the string must outlive the call, because c_str()
// points into it.
StrIn S(const std::string& s) { return StrIn::C(s.c_str()); }

// strnlen stops at the buffer's end, so a char array without a terminating 0 still yields at most
// size characters.
std::string Text(const char* s, size_t size) { return std::string(s, strnlen(s, size)); }

// The name is built in a 128-byte buffer and cut at its first 0 or at its end.
std::string AmplName(bool withBoard, bool withProbe) {
  char name[128] = "";
  AppendAmplName_VxNCalibMenu(StrOut(name), withBoard, withProbe);
  return Text(name, sizeof name);
}

bool HasSelector() { return MaxSelectors_VxNBase > 0; }
int32_t Board() { return State_VxNTypes.Board; }
int32_t Position() { return State_VxNTypes.Selector; }

void WriteStatus(std::string& text, const char* label, bool ok) {
  text += label;
  text += "   ";
  text += ok ? "OK" : "NOT ok";
}

// Before any folder is known, the folder of a loaded scale file becomes the protocol folder. The
// name gets "-" and the 1-based board on a VexaNN and "_" and the selector position when there is
// a selector; for example folder "P/", board index 1 and position 3 give "P/Selftest-2_3.txt".
void GetProtocolName(std::string& name) {
  if (ProtocolPath_VxNCalibMenu[0] == 0 && ScaleFileLoaded_VxNInit)
    ExtractProtocolPath_VxNCalibMenu(StrIn::C(ScaleFileName_VxNInit));
  name = Text(ProtocolPath_VxNCalibMenu, sizeof ProtocolPath_VxNCalibMenu) + "Selftest";
  if (IsVexaNN_VxNBase) name += "-" + std::to_string(Board() + 1);
  if (HasSelector()) name += "_" + std::to_string(Position());
  name += ".txt";
}

// The single tests' records of a further probe position hold nothing.
void ClearSingleTests(VxNMuxResults& m, VxNResults& r) {
  // The mux record is reset as a whole; the results record is reset only in parts, so that its
  // identity and limits stay.
  m = VxNMuxResults{};
  const VxNResults empty{};
  // current monitor .. clipping, filter 2, integrator, stimulus path with
  // the current clamp, C-fast and C-slow: the fields from F1Transfer up to
  // RsFactor, in record order.
  char* from = reinterpret_cast<char*>(&r.F1Transfer);
  // A single memcpy over the byte span from F1Transfer to the end of RsFactor; this holds only
  // while these fields stay contiguous and in this order in VxNResults.
  char* to = reinterpret_cast<char*>(&r.RsFactor) + sizeof r.RsFactor;
  std::memcpy(from, reinterpret_cast<const char*>(&empty.F1Transfer), static_cast<size_t>(to - from));
  // The connection tests too: they test the board's cables once, at its
  // first position; left with the range file's limits and no values, they
  // would read as failed in the protocol of every further position.
  std::memcpy(r.External, empty.External, sizeof r.External);
  std::memcpy(r.SHTransfer, empty.SHTransfer, sizeof r.SHTransfer);
  std::memcpy(r.SHFeedThru, empty.SHFeedThru, sizeof r.SHFeedThru);
}

void DoPrintProtocolFile();
void WriteSomeProtocolFiles(bool all);

// Tests the active board at its current position and, with all, the probe at every further
// selector position. It returns FALSE when the user aborts or the result blocks cannot be had, and
// sets AmplifierOK, ProbeOK and ExternalOK as it goes.
bool TestOneBoard(bool all, int32_t& connectionErrors) {
  connectionErrors = 0;
  if (!SetResultsAndReadProtocol_VxNCalibMenu()) return false;
  VxNResults& r = *Results_VxNCalibMenu;
  VxNMuxResults& m = *MuxTest_VxNCalibMenu;
  // On a Quadro the connection alerts and the external tests are skipped, so connectionErrors
  // stays 0 and the loop below ends after one pass.
  const bool quadro = r.Quadro;
  const bool execute = ExecuteTests_VxNTestUt();
  ExternalOK = true;
  for (;;) {
    if (!quadro && !TestAlert_VxNTestUt(140, 100)) return false;
    SetWaitCursor_Mouse();
    SetCFastHigh_VxNPanel(false);
    SetVrefX2_VxNPanel(false);
    UpdateAll_VxNCalibMenu();
    // TestErrors_Protocol is zeroed before each group of tests, so each count read afterwards
    // belongs to that group alone.
    TestErrors_Protocol = 0;
    Mux_VxNTester(m.Mux, true);
    TestErrors_Protocol = 0;
    r.Tested = true;
    if (execute && !quadro) {
      External_VxNTestExternal(r);
      if (!TestDacSH_Alert_VxNTestUt()) return false;
      TestDacSH_VxNTestExternal(r);
    }
    connectionErrors = TestErrors_Protocol;
    ExternalOK = connectionErrors == 0;
    TestErrors_Protocol = 0;
    if (connectionErrors == 0) break;
    // Choice 1 aborts the run and choice 2 continues with ExternalOK left FALSE; any other choice
    // repeats the connection tests from the top of the loop.
    const int16_t choice =
        Choice_Alert(StrIn::C("Connection test failed:"), StrIn::C("Abort"), StrIn::C("Continue"), StrIn::C("Repeat"), 3);
    if (choice == 1) return false;
    if (choice == 2) {
      UpdateAll_VxNCalibMenu();
      break;
    }
  }
  if (!quadro) {
    Beep_Alert();
    OK_Alert(StrIn::C("Please, remove now all BNC-cables."));
  }
  TestErrors_Protocol = 0;
  ProbeOK = true;
  // Only when bit value 256 of the hardware version is set do the CC tracking test and the request
  // for the 10 MOhm resistor run.
  const bool tracking = (HardwareVersion_VxNBase & 256u) != 0;
  if (execute) {
    Mux_VxNTester(m.Mux, true);
    CurrentMonitor_VxNTester(r);
    Filter2_VxNTester(r);
    Integrator_VxNTester(r);
    StimulusPath_VxNTester(r);
    CFastAndSlow_VxNTester(r);
    if (tracking) {
      CCTrack_VxNCCTest(r);
      if (!Request10MOhmResistor_VxNTestProbe()) return false;
    }
    CCTest_VxNTester(r);
    if (!All_VxNTestProbe(r, false, true, !tracking, !all)) {
      ProbeOK = false;
      if (Aborted_TestBase) return false;
    }
  }
  // AmplifierOK reflects only the tests at the first position; the further positions below change
  // ProbeOK alone.
  AmplifierOK = TestErrors_Protocol == 0;
  // Further positions are tested only for a run on all amplifiers with more than one selector
  // position; the selector then steps from the current position up to MaxSelectors_VxNBase.
  if (!all || MaxSelectors_VxNBase <= 1) return true;
  TestErrors_Protocol = 0;
  while (Position() < MaxSelectors_VxNBase) {
    SetSelector_VxNPanel(Position() + 1);
    if (!SetResultsAndReadProtocol_VxNCalibMenu()) return false;
    VxNResults& further = *Results_VxNCalibMenu;
    further.Tested = true;
    ClearSingleTests(*MuxTest_VxNCalibMenu, further);
    if (ExecuteTests_VxNTestUt() && !All_VxNTestProbe(further, false, true, true, !all)) {
      ProbeOK = false;
      if (Aborted_TestBase) return false;
    }
  }
  // Errors counted at any further position mark the probe as failed, even when no single
  // All_VxNTestProbe call returned FALSE.
  if (TestErrors_Protocol > 0) ProbeOK = false;
  return true;
}

// Runs the self test of the active board and shows its status. After a failed status it offers to
// save the protocols and to print them. ResetVexaN_VxNCalibMenu runs after each completed or
// aborted test, but not when preparing or the remove-and-shield request already gave up.
bool DoTestAll(bool all) {
  WriteLn_TermIO();
  if (!PrepareVexaN_VxNCalibMenu(false)) return false;
  if (!RequestRemoveAndShield_VxNTestProbe(true, all)) return false;
  Shutdown_VxNTestGraphics();
  ClearScreen_TestIO();
  const std::string name = AmplName(true, !all);
  WriteLine_TermIO(S("Testing the " + name + " ..."));
  int32_t connectionErrors = 0;
  const bool ok = TestOneBoard(all, connectionErrors);
  SetArrowCursor_Mouse();
  if (ok) {
    WriteLn_TermIO();
    // Results_VxNCalibMenu is checked for NIL before use.
    const bool quadro = Results_VxNCalibMenu != nullptr && Results_VxNCalibMenu->Quadro;
    std::string message = "Status of " + name + ":";
    message += LF_Alert;
    WriteStatus(message, "    Amplifier:  ", AmplifierOK);
    message += LF_Alert;
    WriteStatus(message, "    Probe:  ", ProbeOK);
    if (!quadro) {
      message += LF_Alert;
      WriteStatus(message, "    Connections:  ", ExternalOK);
    }
    // On a Quadro the connection status is neither shown nor needed for the plain OK message.
    if (AmplifierOK && ProbeOK && (ExternalOK || quadro)) {
      Choice_Alert(S(message), StrIn::C(""), StrIn::C(""), StrIn::C("Ok"), 3);
    } else {
      message += LF_Alert;
      message += "Please, print now the protocol file(s), then keep them for the service of the amplifier.";
      Choice_Alert(S(message), StrIn::C(""), StrIn::C(""), StrIn::C("Ok"), 3);
      WriteSomeProtocolFiles(all);
      UpdateAll_VxNCalibMenu();
      if (YesNo_Alert(StrIn::C("Do you want to print it now?"), true)) DoPrintProtocolFile();
    }
  } else {
    WriteLine_TermIO(StrIn::C("   ... Aborted."));
  }
  ResetVexaN_VxNCalibMenu(all, true);
  return ok;
}

// With all, each position's name is rebuilt from ProtocolPath_VxNCalibMenu; without all, the
// user's file name is written for the active position only. The loop stops at the last selector
// position or at the first failed write.
void WriteOneProtocolFile(std::string& name, bool all) {
  for (;;) {
    if (all) GetProtocolName(name);
    VxNMuxResults* m = nullptr;
    VxNResults* r = nullptr;
    VxNHFResults* hf = nullptr;
    if (!SetResultsPointers_VxNTestUt(static_cast<uint8_t>(Board()), static_cast<uint8_t>(Position()), m, r, hf))
      return;
    if (r->Tested) {
      if (!WriteProtocol_VxNProtocol(S(name), *m, *r, false, true, false, false, false, 0)) return;
    } else {
      std::string text = "Amplifier " + Text(r->Title, sizeof r->Title);
      if (IsVexaNN_VxNBase) text += "-" + std::to_string(Board() + 1);
      if (HasSelector()) text += "_" + std::to_string(Position());
      text += " was not tested.";
      WriteAlertLine_TermIO(S(text));
      if (!all) OK_Alert(S(text));
    }
    // Without all only one position is handled; with all, the selector advances until
    // MaxSelectors_VxNBase.
    if (!all || !HasSelector() || Position() >= MaxSelectors_VxNBase) return;
    SetSelector_VxNPanel(Position() + 1);
  }
}

// Board and position are saved here and restored at the end, whatever was written.
void WriteSomeProtocolFiles(bool all) {
  const int32_t board = Board(), position = Position();
  std::string name;
  bool chosen = false;
  // With all the user chooses the folder, which becomes ProtocolPath_VxNCalibMenu, and writing
  // starts at board 0, position 1. Otherwise the chosen file's folder becomes the protocol folder.
  if (all) {
    SetVexaBoard_VxNCalibMenu(0);
    if (HasSelector()) SetSelector_VxNPanel(1);
    char path[256];
    std::snprintf(path, sizeof path, "%s", ProtocolPath_VxNCalibMenu);
    chosen = Select_FileSelect(StrOut(path), StrIn::C("*.TXT"), 0, StrIn::C("Path for Protocol files to write:"));
    if (chosen) std::snprintf(ProtocolPath_VxNCalibMenu, sizeof ProtocolPath_VxNCalibMenu, "%s", path);
  } else {
    GetProtocolName(name);
    char path[256];
    std::snprintf(path, sizeof path, "%s", name.c_str());
    chosen = Select_FileSelect(StrOut(path), StrIn::C("*.TXT"), 2, StrIn::C("Protocol file to write:"));
    if (chosen) {
      name = Text(path, sizeof path);
      ExtractProtocolPath_VxNCalibMenu(StrIn::C(path));
    }
  }
  if (chosen) {
    WriteOneProtocolFile(name, all);
    // Boards are visited in index order after board 0 until VxNBoards_VxNBase is reached.
    while (all && Board() + 1 < VxNBoards_VxNBase) {
      SetVexaBoard_VxNCalibMenu(Board() + 1);
      // Every board's protocols start at its first probe position.
      if (HasSelector()) SetSelector_VxNPanel(1);
      WriteOneProtocolFile(name, all);
    }
  }
  if (Board() != board) SetVexaBoard_VxNCalibMenu(board);
  if (HasSelector() && Position() != position) SetSelector_VxNPanel(position);
}

// Prints the chosen file for position 1, then the files for the further positions by their built
// names; the first failure ends the printing. Only the selector position is restored, not the
// board.
void DoPrintProtocolFile() {
  const int32_t position = Position();
  if (HasSelector()) SetSelector_VxNPanel(1);
  std::string name;
  GetProtocolName(name);
  char path[256];
  std::snprintf(path, sizeof path, "%s", name.c_str());
  if (Select_FileSelect(StrOut(path), StrIn::C("*.TXT"), 1, StrIn::C("Protocol file to print:"))) {
    VxNMuxResults* m = nullptr;
    VxNResults* r = nullptr;
    VxNHFResults* hf = nullptr;
    if (SetResultsPointers_VxNTestUt(static_cast<uint8_t>(Board()), static_cast<uint8_t>(Position()), m, r, hf) &&
        PrintProtocolFile_VxNTestUt(StrIn::C(path)) && HasSelector()) {
      while (Position() < MaxSelectors_VxNBase) {
        SetSelector_VxNPanel(Position() + 1);
        if (!SetResultsPointers_VxNTestUt(static_cast<uint8_t>(Board()), static_cast<uint8_t>(Position()), m, r, hf))
          break;
        GetProtocolName(name);
        if (!PrintProtocolFile_VxNTestUt(S(name))) break;
      }
    }
  }
  if (HasSelector() && Position() != position) SetSelector_VxNPanel(position);
}

}  // namespace

// Background processing is switched off for the run and restored afterwards. The run is bracketed
// by SetStart_VxNTester and SetEnd_VxNTester.
void TestAll_VxNCalibMenu() {
  const bool background = BackgroundEnabled_VexaNBase;
  const int32_t board = Board(), position = Position();
  bool all = false;
  if (!AllSelector_VxNCalibMenu(StrIn::C("Test"), StrIn::C("4 min"), all)) return;
  BackgroundEnabled_VexaNBase = false;
  RunBracket_VxNTester bracket{};
  SetStart_VxNTester(bracket);
  // A run on all amplifiers starts at position 1. The next line moves to the next board only while
  // each board's test succeeded, so an abort skips the remaining boards.
  if (all && HasSelector()) SetSelector_VxNPanel(1);
  while (DoTestAll(all) && all && Board() + 1 < VxNBoards_VxNBase) SetVexaBoard_VxNCalibMenu(Board() + 1);
  // The board and position active before the run are restored.
  if (Board() != board) SetVexaBoard_VxNCalibMenu(board);
  if (HasSelector() && Position() != position) SetSelector_VxNPanel(position);
  BackgroundEnabled_VexaNBase = background;
  UpdateAll_VxNCalibMenu();
  SetEnd_VxNTester(bracket);
  if (Sync_GUI_ToAmplProc != nullptr) Sync_GUI_ToAmplProc();
  SetArrowCursor_Mouse();
}

void WriteAllProtocolFiles_VxNCalibMenu() {
  bool all = false;
  // The question is asked only when there are several boards or a selector; otherwise only the
  // active amplifier is written.
  if (IsVexaNN_VxNBase || HasSelector()) {
    Beep_Alert();
    const int16_t choice = Choice_Alert(StrIn::C("Write protocol(s) of all or active amplifier/probe only:"),
                                        StrIn::C("Cancel"), StrIn::C("Active Only"), StrIn::C("All"), 3);
    if (choice == 1) return;
    // Choice 3 ("All") writes every board and position; choice 2 writes the active one.
    all = choice == 3;
  }
  RunBracket_VxNTester bracket{};
  SetStart_VxNTester(bracket);
  WriteSomeProtocolFiles(all);
  SetEnd_VxNTester(bracket);
}

// Printing runs inside the same start and end bracket as a test run.
void PrintProtocolFile_VxNCalibMenu() {
  RunBracket_VxNTester bracket{};
  SetStart_VxNTester(bracket);
  DoPrintProtocolFile();
  SetEnd_VxNTester(bracket);
}
