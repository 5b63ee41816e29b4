// Trace kinds and channel lists: the names of each class, the slots a
// kind finds, target identifiers, and the AD and DA lists in their fixed
// order with their updates.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "acquisition/Digitizer.h"
#include "control/DialogUt.h"
#include "daq/TanqBase.h"
#include "datafile/Pulsed.h"
#include "dialogs/OpenDialogFixture.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Opens test dialogs through OpenDialogFixture and keeps copies of the global settings, stimulus
// state, program kind and AD channel count. TearDown puts those copies back, so no test's changes
// to these globals reach the next test.
class DialogUtTracesTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    // The modules start (once) before their state is kept: kept before, it
    // would be put back as it was before their start, which a later start
    // never repeats.
    InitModule_Digitizer();
    savedSettings = Settings_Setup;
    savedBase = State_StimBase;
    savedKind = ProgramKind_StimBase;
    savedAdc = NumberAdcChannels_TanqBase;
    // Settings are reset only after the copies are taken. TearDown therefore restores what the
    // process held before this test, not these defaults.
    InitSettings_SetupProcs(false);
    // The AD list and its menu mapping depend on the program kind. The long-list test later sets
    // it to 0 and gets 69 entries instead of 63.
    ProgramKind_StimBase = Galvora_ProgramKind;
    // A program run before may have left channel 2 active.
    State_StimBase.ActiveAmplIndex = 0;
    // With one amplifier board, name (1, 2) is "-". The naming test raises this to 2 to get
    // "Emon-2" for (1, 3).
    Settings_Setup.AmplBoards = 1;
    Settings_Setup.Probes = 1;
  }
  // The global copies are restored before the base fixture's own teardown runs.
  void TearDown() override {
    Settings_Setup = savedSettings;
    State_StimBase = savedBase;
    ProgramKind_StimBase = savedKind;
    NumberAdcChannels_TanqBase = savedAdc;
    OpenDialogFixture::TearDown();
  }
  // The buffer starts empty and StrOut gets 63 of its 64 bytes. The terminator always fits, and
  // the result is "" when nothing is written.
  static std::string Name(TraceKindClass kind, int32_t n) {
    char name[64] = "";
    TcKind_to_String_DialogUt(kind, n, StrOut(name, 63));
    return name;
  }
  // A dialog with one list item built by build.
  std::vector<std::pair<std::string, bool>> Entries(void (*build)(DialogRecord&)) {
    // Each call gets a distinct dialog name, "Lists0", "Lists1" and so on. A std::list never moves
    // its elements, so the c_str pointer of an earlier name stays valid as names are added.
    names.push_back("Lists" + std::to_string(names.size()));
    TestDialog& t = New(names.back().c_str());
    // The lambda captures only this, so the builder is kept in a member that define reads when
    // Open builds the dialog. The tests pass captureless lambdas, which convert to this function
    // pointer.
    builder = build;
    t.define = [this](DialogRecord& d) {
      Define(d, 1, List_ItemKind, "", 20, 20, 100, 20);
      builder(d);
    };
    EXPECT_TRUE(Open(t));
    std::vector<std::pair<std::string, bool>> result;
    // Item 1 is the list defined above. Without it, or without a menu, the result is empty, so the
    // size assertions fail instead of dereferencing null.
    const DialogItem* it = t.record.items[1];
    if (it == nullptr || it->part.list.menu == nullptr) return result;
    for (const auto& e : it->part.list.menu->entries) {
      char text[64] = "";
      // List texts are read by a 1-based position. Entry k of the menu is fetched as j = k + 1,
      // while its enabled flag comes straight from the menu entry.
      const int32_t j = int32_t(result.size()) + 1;
      GetListText_ModDialogUt(t.record, 1, j, StrOut(text, 63));
      result.emplace_back(text, e.enabled);
    }
    return result;
  }
  void (*builder)(DialogRecord&) = nullptr;
  std::list<std::string> names;
  ProgramSettings savedSettings{};
  StimBaseState savedBase{};
  ProgramKind savedKind = 0;
  int32_t savedAdc = 0;
};

// Each row gives a kind, an index and the expected name. Indices with no name give "-". A negative
// index is printed as a signed number after the prefix, so (2, -5) gives "Adc-" followed by "-5".
TEST_F(DialogUtTracesTest, EachClassNamesItsIndices) {
  struct Row {
    TraceKindClass kind;
    int32_t n;
    const char* name;
  };
  const Row rows[] = {
      {0, 0, "Trace 1"},         {1, 0, "I-mon"},           {1, 1, "E-mon"},
      {1, 2, "-"},               {2, 3, "Adc-3"},           {2, 18, "MuxAdc"},
      {2, 21, "MuxAdc2"},        {2, 17, "Adc-17"},         {3, 1, "Leak_E-mon"},
      {3, 2, "Leak_Single-1"},   {4, 0, "Dig-in (word)"},   {4, 1, "Dig-in 0"},
      {5, 0, "Virtual-1"},       {6, 10, "LockIn_Phase"},   {6, 14, "-"},
      {7, 0, "Chirp_Avg"},       {8, 4, "Photo_Ca"},        {9, 29, "Image_Ca_6"},
      {9, 7, "Image_W3_2"},      {10, 4, "-"},              {11, 3, "E-mean"},
      {12, 0, "-"},              {2, -5, "Adc--5"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.name, Name(r.kind, r.n)) << int(r.kind) << " " << r.n;
  // With two boards, (1, 3) names the second board's monitor "Emon-2", while (3, 4) still gives
  // "Leak_Single-1".
  Settings_Setup.AmplBoards = 2;
  EXPECT_EQ("Emon-2", Name(1, 3));
  EXPECT_EQ("Leak_Single-1", Name(3, 4));
}

TEST_F(DialogUtTracesTest, SlotsOfKindsAndTargetIdentifiers) {
  Settings_Setup.ShownTraces = 4;
  // Each slot s gets plain kind 0 with enumerator s - 1. Slot 34 thus holds number 33, which is
  // why GetTraceIndex_DialogUt(0, 33, 0) returns 34.
  for (int32_t s = 0; s < kSlots_Setup; ++s) Settings_Setup.TcKind[s] = 0, Settings_Setup.TcEnumerator[s] = int16_t(s - 1);
  Settings_Setup.TcKind[2] = 1;
  Settings_Setup.TcEnumerator[2] = 1;
  // Slot 2 is the only kind-1 slot, with enumerator 1, so it is found directly.
  EXPECT_EQ(2, GetTraceIndex_DialogUt(1, 1, 0));
  EXPECT_EQ(1, GetTraceIndex_DialogUt(1, 0, 0));  // the plain slot of the fallback
  // With 9 as the third argument, no slot is found and the result is -1.
  EXPECT_EQ(-1, GetTraceIndex_DialogUt(1, 0, 9));
  EXPECT_EQ(34, GetTraceIndex_DialogUt(0, 33, 0));
  State_StimBase.ActiveAmplIndex = 0;
  // With amplifier 0 active, the potential (false) maps to slot 2, the kind-1 slot set above. The
  // current (true) maps to slot 1, the plain slot holding number 0.
  EXPECT_EQ(2, AmplTrace_to_TraceID_DialogUt(7, false));
  EXPECT_EQ(1, AmplTrace_to_TraceID_DialogUt(7, true));

  GroupRecord g{};
  SeriesRecord s{};
  SweepRecord w{};
  TraceRecord t{};
  g.GroupCount = 1, s.SeriesCount = 3, w.SweepCount = 12, t.TraceCount = 2;
  char text[64] = "";
  AppendTargetID_DialogUt(StrOut(text, 63), &g, &s, &w, &t);
  EXPECT_STREQ("1_3_12_2", text);
  // The append writes after any existing text, so the buffer is cleared first. With no series
  // record, only the group count "1" is written.
  text[0] = '\0';
  AppendTargetID_DialogUt(StrOut(text, 63), &g, nullptr, &w, &t);
  EXPECT_STREQ("1", text);
}

// A trace takes the slot of its kind, else the plain slot of its number;
// its number (stored with it) stays.
TEST_F(DialogUtTracesTest, ATraceTakesTheSlotOfItsKindElseOfItsNumber) {
  struct Case {
    const char* what;
    bool monitorSlots;  // slots 1 and 2 show I-mon and E-mon
    TraceKindClass kind;
    int32_t index, number, slot;
  };
  // Each case gives the kind, the index, the number, and the slot the trace should take. The
  // voltammetry result, kind 11, has no slot of its kind, so number 5 falls to plain slot 5, which
  // holds enumerator 4.
  const Case cases[] = {
      {"the potential alone, plain slots", false, 1, 1, 1, 1},
      {"the potential alone, monitor slots", true, 1, 1, 1, 2},
      {"the current, monitor slots", true, 1, 0, 1, 1},
      {"a voltammetry result numbered 5", false, 11, 2, 5, 5},
      {"AD trace 3, monitor slots", true, 2, 3, 3, 3},
  };
  Settings_Setup.ShownTraces = 8;
  for (const Case& c : cases) {
    // The slots are reset for every case, so one case's monitor layout never carries into the
    // next.
    for (int32_t s = 0; s < kSlots_Setup; ++s) Settings_Setup.TcKind[s] = 0, Settings_Setup.TcEnumerator[s] = int16_t(s - 1);
    if (c.monitorSlots) {
      Settings_Setup.TcKind[1] = Settings_Setup.TcKind[2] = 1;
      Settings_Setup.TcEnumerator[1] = 0;
      Settings_Setup.TcEnumerator[2] = 1;
    }
    TraceRecord t{};
    t.TraceKind = c.kind;
    t.TraceKindNumber = c.index;
    t.TraceCount = c.number;
    Trace_to_TcKind_DialogUt(nullptr, nullptr, &t, nullptr, false);
    EXPECT_EQ(c.slot, t.TraceID) << c.what;
    EXPECT_EQ(c.number, t.TraceCount) << c.what;
    // For amplifier traces, the id from the amplifier mapping must match the one Trace_to_TcKind
    // stored. Index 0 is the current, so it passes true.
    if (c.kind == 1) { EXPECT_EQ(c.slot, AmplTrace_to_TraceID_DialogUt(0, c.index == 0)) << c.what; }
  }
}

TEST_F(DialogUtTracesTest, TheFullAdListOfThisEditionHas63EntriesAndMapsToTheReferenceLayout) {
  Settings_Setup.LockInOn = false;
  Settings_Setup.PhotoKind = 0;
  const auto e = Entries([](DialogRecord& d) { AdcList_DialogUt(d, 1, true, true); });
  ASSERT_EQ(63u, e.size());
  EXPECT_EQ("AD-0", e[0].first);
  EXPECT_EQ("off", e[17].first);
  EXPECT_TRUE(e[17].second);
  EXPECT_EQ("LockIn_Avg", e[49].first);
  EXPECT_FALSE(e[49].second);
  EXPECT_EQ("-", e[57].first);
  EXPECT_EQ("Image_W1", e[58].first);
  EXPECT_FALSE(e[58].second);
  // In this edition, selections up to 56 map to themselves, while 58 maps to 64. That gap of six
  // matches 69 entries minus 63. Under program kind 0, 58 stays 58.
  EXPECT_EQ(56, MenuSelectionToAdcList_DialogUt(56));
  EXPECT_EQ(64, MenuSelectionToAdcList_DialogUt(58));
  ProgramKind_StimBase = 0;
  EXPECT_EQ(58, MenuSelectionToAdcList_DialogUt(58));
  EXPECT_EQ(69u, Entries([](DialogRecord& d) { AdcList_DialogUt(d, 1, true, true); }).size());
  // With both flags false, the list has 16 entries. With only the second flag set, entry 17 is
  // disabled, while the full list shows it as an enabled "off".
  const auto plain = Entries([](DialogRecord& d) { AdcList_DialogUt(d, 1, false, false); });
  EXPECT_EQ(16u, plain.size());
  const auto extendedOnly = Entries([](DialogRecord& d) { AdcList_DialogUt(d, 1, false, true); });
  EXPECT_FALSE(extendedOnly[17].second);
}

TEST_F(DialogUtTracesTest, DigitalBitsBeyondTheInterfaceAreDisabledAndMonitorsNamed) {
  State_StimBase.MaxDigOutBit = 13;
  Settings_Setup.HoldOut = 2;
  Settings_Setup.TestTrigMode = 0;
  const auto e = Entries([](DialogRecord& d) {
    DacList_DialogUt(d, 1, true, true, false, true, true);
    UpdateDacMenu_DialogUt(d, 1, false, false, true, true, true, false);
  });
  ASSERT_GE(e.size(), 29u);
  EXPECT_EQ("Stim-out", e[2].first);
  // The digital bits start at entry 13. With MaxDigOutBit 13, entry 26 is "Dig-13" and enabled,
  // and the entries after it are disabled.
  EXPECT_EQ("Dig-13", e[13 + 13].first);
  EXPECT_TRUE(e[13 + 13].second);
  EXPECT_FALSE(e[13 + 14].second);
  EXPECT_FALSE(e[13 + 15].second);
  for (const auto& x : e) EXPECT_NE("Trig-out", x.first);
  const auto clear = Entries([](DialogRecord& d) { DacList_DialogUt(d, 1, true, true, true, true, true); });
  for (const auto& x : clear) EXPECT_NE("Test-DA", x.first);

  // With 8 AD channels, the cleaned menu has 10 entries: I-mon and E-mon first, "AD-7" at 7 and
  // "off" last.
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  NumberAdcChannels_TanqBase = 8;
  const auto a = Entries([](DialogRecord& d) {
    AdcList_DialogUt(d, 1, true, false);
    UpdateAdcMenu_DialogUt(d, 1, false, false, false);
    CleanAdcMenu_DialogUt(d, 1);
  });
  ASSERT_EQ(10u, a.size());
  EXPECT_EQ("I-mon", a[0].first);
  EXPECT_EQ("E-mon", a[1].first);
  EXPECT_EQ("AD-7", a[7].first);
  EXPECT_EQ("off", a[9].first);
}

}  // namespace
