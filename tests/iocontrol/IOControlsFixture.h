// The I/O Control window on the headless screen against the simulated
// Tanq-B interface (output k wired to input k): fresh settings, digitizer
// record and services per test, the window opened by the test.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/Digitizer.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/OpenDialogFixture.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "platform/tanq/TanqSim.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace iocontrol_test {
// Tests set this flag to pretend a gap-free run is under way; SetUp installs GapFree as the
// window's isAcquiringGapFree query and clears the flag before each test.
inline bool gapFree = false;
inline bool GapFree() { return gapFree; }
// Every word the simulated interface writes to digital port 0, in order; writes to other ports are
// dropped. Tests clear it and then check it is still empty to prove that nothing was put out.
inline std::vector<uint16_t> portWrites;
inline void CountWrites(int32_t port, uint16_t word) {
  if (port == 0) portWrites.push_back(word);
}
}  // namespace iocontrol_test

class IOControlsFixture : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    // mkdtemp fills in the XXXXXX in place, and the test then works inside that folder, so any
    // file the window writes lands there and TearDown deletes it.
    char pattern[] = "/tmp/iocontrolsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
    ASSERT_EQ(0, chdir(folder.c_str()));
    InitModule_IOControls();
    InitModule_Tanq();
    // These are saved before anything below changes them, so that TearDown can put back the global
    // settings, state and program kind for the next test.
    savedSettings = Settings_Setup;
    savedState = State_StimBase;
    savedKind = ProgramKind_StimBase;
    ProgramKind_StimBase = Galvora_ProgramKind;
    AmplOnly_StimBase = false;
    // The channel scales of 1.0 and holding values of 0 are set after InitModule_Digitizer, so
    // they override whatever it leaves.
    InitModule_Digitizer();
    for (auto& c : IO_Digitizer.Dac) {
      c.Scale = 1.0;
      c.Holding = 0.0;
    }
    for (auto& c : IO_Digitizer.Adc) c.Scale = 1.0;
    IO_Digitizer.IGainTable.Loaded = false;
    ProgramSettings& s = Settings_Setup;
    // Every line of the window starts hidden, so each test shows only the lines it checks.
    s.ShowDigIn = s.ShowDigOut = s.ShowDacs = false;
    s.ShowAdcs = 0;
    s.ShownValues = 0;
    s.SerialOn = 0;
    s.ShowSol = 0;
    s.SolBaseOn = false;
    s.OneDigBit = false;
    s.IOParamShow = true;
    s.IOParamLeft = 20;
    s.IOParamTop = 40;
    s.DialogFontSize = 10;
    for (ChannelParam* p : Params()) p->Show = false;
    State_StimBase.NoHardware = false;
    State_StimBase.Acquiring = false;
    State_StimBase.HardwareAccessAllowed = true;
    State_StimBase.MaxDigInBit = 15;
    // With output bits 0..7 the user owns the low byte, which the digital test sees as
    // LowMask_IOControls of 255.
    State_StimBase.MaxDigOutBit = 7;
    SingleBitEnabled_IOControls = true;
    // Services start from the defaults, and only the gap-free query is replaced.
    Services_IOControlHooks = DefaultServices_IOControlHooks;
    Services_IOControlHooks.isAcquiringGapFree = iocontrol_test::GapFree;
    iocontrol_test::gapFree = false;
    iocontrol_test::portWrites.clear();
    TanqSimConfig c;
    c.board = TanqB_TanqSim;
    c.cell.cm = 0.0;
    c.cell.rs = 1.0e6;
    c.cell.rm = 1.0e6;
    c.cell.gain = 2.0e6;
    Configure_TanqSim(c);
    ASSERT_TRUE(InitInterface_Tanq(TanqB_BoardKind)) << ErrorText_TanqBase;
    // The observer is registered once the interface is up; from here on, every port-0 write goes
    // into portWrites.
    SetDigitalObserver_TanqSim(iocontrol_test::CountWrites);
    DigitalOutState = 0;
    // Alert lines are told apart from plain lines by a leading "!".
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
    DefaultLines_Hooks.clear();
  }
  void TearDown() override {
    Shutdown_IOControls();
    SetDigitalObserver_TanqSim(nullptr);
    Shutdown_Tanq();
    Reset_TanqSim();
    Services_IOControlHooks = DefaultServices_IOControlHooks;
    Settings_Setup = savedSettings;
    State_StimBase = savedState;
    ProgramKind_StimBase = savedKind;
    // The test returns to the saved directory before removing the temporary folder, so the folder
    // is no longer the working directory when it is deleted.
    ASSERT_EQ(0, chdir(savedCwd));
    std::filesystem::remove_all(folder);
    OpenDialogFixture::TearDown();
  }

  // Collects every ChannelParam in the settings: the AdcTheo entries, thirteen named parameters
  // and the UserParam entries. SetUp uses it to hide them all.
  static std::vector<ChannelParam*> Params() {
    ProgramSettings& s = Settings_Setup;
    std::vector<ChannelParam*> all;
    for (auto& p : s.AdcTheo) all.push_back(&p);
    for (ChannelParam* p : {&s.IGain, &s.CSlow, &s.RSeries, &s.GLeak, &s.CellPotential, &s.Temperature, &s.RsValue,
                            &s.PipettePressure, &s.RMSNoise, &s.PipetteResistance, &s.SealResistance, &s.Bandwidth,
                            &s.LockInExtPhase}) {
      all.push_back(p);
    }
    for (auto& p : s.UserParam) all.push_back(&p);
    return all;
  }

  DialogRecord* Open() {
    if (!Initialize_IOControls()) return nullptr;
    Show_ModDialog(&Dialog_IOControls);
    BringToFront_ModDialog(&Dialog_IOControls);
    Update_ModDialog(&Dialog_IOControls);
    return &Dialog_IOControls;
  }
  // True only if the item list exists, the index is within itemCount and the item is defined, so
  // tests can ask about items that a given layout leaves out.
  static bool Has(int32_t i) {
    const DialogRecord& d = Dialog_IOControls;
    return d.items && i <= d.itemCount && d.items[i] && d.items[i]->defined;
  }
  static DialogItem& It(int32_t i) { return *Dialog_IOControls.items[i]; }
  template <typename T>
  static T& Var(int32_t i) {
    // The caller must name the type the item really holds, for example uint16_t for item 6 and
    // int32_t for item 7.
    return *static_cast<T*>(It(i).value);
  }
  // The item used as the framework uses it: mode 1 while it is dragged, 3
  // when the choice is final.
  static void Use(int32_t i, uint8_t mode) {
    // The current dialog pointer is restored afterwards. ConversionOK is set to true, meaning the
    // typed text counted as a valid number.
    DialogRecord* saved = DialogPtr_ModDialog;
    DialogPtr_ModDialog = &Dialog_IOControls;
    ActiveItem_ModDialogTools = i;
    ActiveSelectionMode_ModDialogTools = mode;
    ConversionOK_ModDialogTools = true;
    if (It(i).executeProc) It(i).executeProc();
    ActiveSelectionMode_ModDialogTools = 0;
    ActiveItem_ModDialogTools = 0;
    DialogPtr_ModDialog = saved;
  }
  static PPoint Centre(int32_t i) {
    const DialogRect& r = It(i).rect;
    PRect c = GetContentRect_PScreen(Dialog_IOControls.systemWindow);
    // Item rectangles are relative to the window's content, so the content origin is added. For
    // example, content left 100 and a rect from 10 to 30 give x = 120.
    return PPoint{c.left + (r.left + r.right) / 2, c.top + (r.top + r.bottom) / 2};
  }
  static void Click(int32_t i) {
    AdvanceFakeClock(1.0);  // never a double click
    PostClick_PEvents(Centre(i));
    DialogRecord* d = &Dialog_IOControls;
    // The loop runs at most 40 rounds so a stuck queue cannot hang the test, and it ends early
    // once the terminal has no event and the queue is empty.
    for (int n = 0; n < 40; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(d->terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      Process_ModDialog(d, kind, character, modifiers, nullptr);
    }
  }
  // Returns a copy, so a vector the test holds does not change when later lines arrive.
  static std::vector<std::string> Lines() { return DefaultLines_Hooks; }

  std::string folder;
  char savedCwd[4096] = {};
  ProgramSettings savedSettings{};
  StimBaseState savedState{};
  ProgramKind savedKind = 0;
};
