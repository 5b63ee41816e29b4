// The dialogs of the amplifier's external tests, run headless as the
// operator meets them: the "External Test" cabling dialog and the
// identification of the active unit by its flashing LED on the simulated
// rack. The operator acts whenever the program waits for input (each wait
// of the program's clock), as a person at the keyboard would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "amplifier/calibration/VxNTestUt.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/head/VexaNHeadSim.h"
#include "platform/tanq/TanqSim.h"

namespace {

// The operator: called on every wait of the program for input.
std::function<void()> user;
void (*fakeSleep)(double) = nullptr;
double giveUp = 0;  // a dialog still open then is ended: no test waits forever
void SleepWithUser(double deadline) {
  if (user) user();
  if (ElapsedSeconds() > giveUp) {
    ADD_FAILURE() << "a dialog did not end";
    Terminate_MacEnv();
  }
  fakeSleep(deadline);
}

// A key typed and not yet read.
bool KeyWaiting() {
  PEvent e;
  return EventAvail_PEvents(Mask_PEvents(KeyDown_PEvents), e);
}

DialogRecord* Named(const char* name) {
  DialogRecord* d = nullptr;
  WindowNameToDialogPtr_ModDialogLoop(StrIn::C(name), d);
  return d;
}

std::string Text(const DialogItem& it) {
  return it.kind == Text_ItemKind && it.value ? static_cast<const char*>(it.value) : it.text;
}

void Click(DialogRecord& d, int32_t i) {
  const PRect content = GetContentRect_PScreen(d.systemWindow);
  const DialogRect& r = d.items[i]->rect;
  PostClick_PEvents(PPoint{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2});
}

class VxNTestUtDialogTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_LoopDialog();
    InitModule_Tanq();
    InitModule_VelnorBoards();
    InitModule_VxNBase();
    InitModule_VxNSet();
    LoadDefaults_VxNScale();
    InitModule_VxNPanel();
    InitModule_VxNSelect();
    InitModule_VxNTestUt();
    ClockSource c = CurrentClockSource();
    fakeSleep = c.sleepUntil;
    c.sleepUntil = SleepWithUser;
    SetClockSource(c);
    user = nullptr;
    giveUp = ElapsedSeconds() + 60;
  }
  void TearDown() override {
    user = nullptr;
    ClockSource c = CurrentClockSource();
    c.sleepUntil = fakeSleep;
    SetClockSource(c);
    Shutdown_VxNTestUt();
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    Shutdown_Tanq();
    Reset_TanqSim();
    OpenDialogFixture::TearDown();
  }
  // An amplifier of the given kind whose first rack has `first` boards and
  // second rack `second`; `board` is the live one.
  static void Amplifier(uint8_t kind, int32_t first, int32_t second, int32_t board, uint8_t selector) {
    AmplKind_VxNBase = kind;
    VxNBoards_VxNBase = first + second;
    FirstRackBoards_VxNBase = first;
    SecondRackBoards_VxNBase = second;
    IsVexaNN_VxNBase = first + second > 1;
    IsSecondRack_VxNBase = second > 0 && board >= first;
    State_VxNTypes.Board = static_cast<uint8_t>(board);
    State_VxNTypes.Selector = selector;
  }
  // The interface open on the simulated board with a rack of boards on
  // the amplifier's command port; board 0 live.
  static void Rack(TanqSimBoard sim, uint8_t kind, int32_t boards, int32_t first, int32_t second) {
    TanqSimConfig c;
    c.board = sim;
    Configure_TanqSim(c);
    ASSERT_TRUE(InitInterface_Tanq(kind));
    Attach_VexaNHeadSim(1, std::vector<char>(static_cast<size_t>(boards), 'T'));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    Amplifier(5, first, second, 0, 0);
    ADBoard_VxNBase = kind;
    BoardVersion_VxNBase = 'T';
    GetDefaultState_VxNPanel();
    LoadTheState_VxNPanel();
  }
  // The latch words the rack has taken so far.
  static int32_t Latches() {
    int32_t n = 0;
    for (uint16_t w : Words_VexaNHeadSim()) n += ((w >> 8) & 0x3F) == 46;
    return n;
  }
};

// What the operator saw in the cabling dialog and how it was answered.
struct Seen {
  std::string title;
  std::vector<std::string> items;  // "name: text" of items 3 on
  int32_t width = 0, height = 0;
};

TEST_F(VxNTestUtDialogTest, TheCablingDialogListsTheConnectionsOfTheLiveBoard) {
  struct Case {
    uint8_t kind;
    int32_t first, second, board;
    uint8_t selector;
    std::string title;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {2, 1, 0, 0, 0, "External Test",
       {"Line1: Dac-0 to Test Input", "Line2: Dac-1 to Stim Input", "Line3: Adc-0 to V-Monitor",
        "Line4: Adc-1 to FILTER-1", "Line5: Adc-2 to FILTER-2"}},
      {2, 3, 0, 1, 3, "External Test: 2. Amplifier, 3. Probe",
       {"Line1: Dac-1 to Test Input", "Line2: Dac-3 to Stim Input", "Line3: Adc-6 to FILTER-1"}},
      // A board of the second rack: the upper channels.
      {2, 2, 2, 3, 0, "External Test: 4. Amplifier",
       {"Line1: Dac-5 to Test Input", "Line2: Dac-7 to Stim Input", "Line3: Adc-14 to FILTER-1"}},
      {5, 1, 0, 0, 0, "External Test",
       {"Line1: Dac-0 to Ext. Stim. Input CC", "Line2: Dac-1 to Ext. Stim. Input VC", "Line3: Adc-0 to V-Monitor",
        "Line4: Adc-1 to FILTER-1", "Line5: Adc-2 to FILTER-2"}},
      {3, 2, 0, 0, 0, "External Test: 1. Amplifier",
       {"Line1: Dac-1 to Ext. Stim. Input CC", "Line2: Dac-0 to Ext. Stim. Input VC", "Line3: Adc-0 to FILTER-1"}},
      {4, 1, 1, 1, 0, "External Test: 2. Amplifier",
       {"Line1: Dac-4 to Ext. Stim. Input CC", "Line2: Dac-5 to Ext. Stim. Input VC", "Line3: Adc-8 to V-Monitor",
        "Line4: Adc-9 to FILTER-1", "Line5: Adc-10 to FILTER-2"}},
      {5, 3, 0, 2, 0, "External Test: 3. Amplifier",
       {"Line1: Dac-0 to Ext. Stim. Input VC", "Line2: Adc-0 to FILTER-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Amplifier(c.kind, c.first, c.second, c.board, c.selector);
    Seen seen;
    user = [&] {
      DialogRecord* d = Named("ExternalTest");
      if (d == nullptr || !seen.title.empty()) return;
      seen.title = GetTitle_PScreen(d->systemWindow);
      const PRect r = GetContentRect_PScreen(d->systemWindow);
      seen.width = r.right - r.left;
      seen.height = r.bottom - r.top;
      for (int32_t i = 4; i <= d->itemCount; ++i)
        if (d->items[i] && d->items[i]->defined)
          seen.items.push_back(std::string(d->items[i]->itemName) + ": " + Text(*d->items[i]));
      EXPECT_EQ(Text(*d->items[3]), "Connect:");
      PostKey_PEvents(13);  // Return: Done
    };
    // The interface is closed: a second rack's identification gives way at once.
    EXPECT_TRUE(TestAlert_VxNTestUt(140, 100));
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.items, c.lines);
    EXPECT_EQ(seen.width, 340);
    EXPECT_EQ(seen.height, 180);
    EXPECT_EQ(Named("ExternalTest"), nullptr);  // closed after the answer
  }
}

TEST_F(VxNTestUtDialogTest, DoneGoesOnCancelStopsAndAFullRackNeedsNoCabling) {
  Amplifier(5, 1, 0, 0, 0);
  struct Answer {
    const char* how;
    bool result;
  };
  for (const Answer& a : {Answer{"Return", true}, Answer{"Escape", false}, Answer{"click Done", true},
                          Answer{"click Cancel", false}}) {
    SCOPED_TRACE(a.how);
    bool answered = false;
    user = [&] {
      DialogRecord* d = Named("ExternalTest");
      if (d == nullptr || answered) return;
      answered = true;
      const std::string how = a.how;
      if (how == "Return") PostKey_PEvents(13);
      if (how == "Escape") PostKey_PEvents(27);
      if (how == "click Done") Click(*d, 1);
      if (how == "click Cancel") Click(*d, 2);
    };
    EXPECT_EQ(TestAlert_VxNTestUt(140, 100), a.result);
    EXPECT_TRUE(answered);
  }
  // Four boards in the active rack: nothing to connect by hand.
  Amplifier(2, 4, 0, 1, 0);
  bool shown = false;
  user = [&] { shown |= Named("ExternalTest") != nullptr; };
  EXPECT_TRUE(TestAlert_VxNTestUt(140, 100));
  EXPECT_FALSE(shown);
}

TEST_F(VxNTestUtDialogTest, TheActiveUnitsLedFlashesThreeTimesASecondUntilContinue) {
  // Closed interface: nothing to identify.
  bool shown = false;
  user = [&] { shown |= Named("LoopDialog") != nullptr; };
  EXPECT_FALSE(IdentifyActiveRack_VxNTestUt());
  EXPECT_FALSE(shown);

  Rack(TanqB_TanqSim, TanqB_BoardKind, 2, 2, 0);
  SetVxNBoard_VxNPanel(1);
  std::vector<double> flashes;
  std::string text, title;
  int32_t latches = Latches();
  double start = -1;
  user = [&] {
    DialogRecord* d = Named("LoopDialog");
    if (d == nullptr) return;
    const double now = ElapsedSeconds();
    if (start < 0) {
      start = now;
      title = GetTitle_PScreen(d->systemWindow);
      text = Text(*d->items[3]);
    }
    const int32_t n = Latches();
    // The words of one selection leave within a millisecond.
    if (n != latches && (flashes.empty() || now - flashes.back() > 0.01)) flashes.push_back(now);
    latches = n;
    if (now - start > 3.0 && !d->done && !KeyWaiting()) PostKey_PEvents(27);  // "Continue"
  };
  // Ended through "Continue", which counts as cancelled.
  EXPECT_FALSE(IdentifyActiveRack_VxNTestUt());
  EXPECT_EQ(title, "Identify Amplifier Unit");
  EXPECT_EQ(text, "The flashing green LED identifies the 1. Unit");
  ASSERT_GE(flashes.size(), 9u);
  for (size_t i = 1; i < flashes.size(); ++i) {
    EXPECT_GE(flashes[i] - flashes[i - 1], 0.333) << i;
    EXPECT_LE(flashes[i] - flashes[i - 1], 0.333 + 2.0 / 60) << i;
  }
  EXPECT_EQ(State_VxNTypes.Board, 1);  // the live board again
  EXPECT_EQ(Named("LoopDialog"), nullptr);
}

TEST_F(VxNTestUtDialogTest, NextSwitchesBetweenTheRacks) {
  // A Loxar H interface with one board in each rack.
  Rack(TanqH_TanqSim, LoxarH_BoardKind, 2, 1, 1);
  const std::string lead = "The flashing green LED identifies the ";
  std::vector<std::string> texts;
  std::vector<bool> second;
  int32_t step = 0;
  double pressed = 0;
  user = [&] {
    DialogRecord* d = Named("LoopDialog");
    // Each press is taken, and done with, before the next look: the
    // rack's switching waits below a tick of the dialog's loop.
    const double now = ElapsedSeconds();
    if (d == nullptr || d->done || KeyWaiting() || step == 3 || now < pressed + 1.0 / 60) return;
    texts.push_back(Text(*d->items[3]));
    second.push_back(IsSecondRack_VxNBase);
    pressed = now;
    PostKey_PEvents(++step < 3 ? 13 : 27);  // "Next" twice, then "Continue"
  };
  EXPECT_FALSE(IdentifyActiveRack_VxNTestUt());
  EXPECT_EQ(texts, (std::vector<std::string>{lead + "1. Rack", lead + "2. Rack", lead + "1. Rack"}));
  EXPECT_EQ(second, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(State_VxNTypes.Board, 0);
}

}  // namespace
