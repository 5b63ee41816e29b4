// The Markers window's actions on the marker tree of a data file: time
// texts in their three forms and the refusal of impossible ones, adding in
// time order, the arrows past the last marker, deleting, editing in a
// read-only file, the marker of a sweep and the sweep of a marker with its
// page.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "datafile/MarkerProcs.h"
#include "replay/MarkerDialog.h"
#include "tests/replay/OpsFixture.h"

namespace {

class MarkerDialogTest : public OpsFixture {
 protected:
  void SetUp() override {
    OpsFixture::SetUp();
    InitModule_MarkerDialog();
  }
  void TearDown() override {
    InitModule_MarkerDialog();
    OpsFixture::TearDown();
  }
  static void Add(RealTimeSeconds time, const char* text) {
    int32_t index = 0;
    char message[80] = "";
    ASSERT_TRUE(AddMarker_MarkerDialog(0, 0, time, StrIn::C(text), index, StrOut(message))) << message;
  }
  static std::string Shown() { return std::string(OldMarkerText_4); }
};

TEST_F(MarkerDialogTest, TimeTextsInTheirThreeFormsAndImpossibleOnes) {
  const RealTimeSeconds now = 1000.0;
  RealTimeSeconds a = 0, b = 0, c = 0;
  ASSERT_TRUE(TimeFromText_MarkerDialog("23-Nov-2021 14:30:00", now, a));
  ASSERT_TRUE(TimeFromText_MarkerDialog("2021/11/23 14:30:00", now, b));
  EXPECT_DOUBLE_EQ(a, b);
  char text[40] = "";
  TimeToText_MarkerDialog(a + 0.25, StrOut(text));
  EXPECT_EQ(std::string(text), "23-Nov-2021 14:30:00.250");
  ASSERT_TRUE(TimeFromText_MarkerDialog("14:30:00", now, c));
  EXPECT_DOUBLE_EQ(c - Midnight_RealTime(), 14.5 * 3600);
  ASSERT_TRUE(TimeFromText_MarkerDialog("  ", now, c));
  EXPECT_EQ(c, now);
  for (const char* bad : {"25:61:00", "-", "2021/13/40", "2021/02/29 10:00:00", "31-Foo-2021", "14:30", "abc",
                          "12:00:00 x", "99999999999:00:00"}) {
    c = -1;
    EXPECT_FALSE(TimeFromText_MarkerDialog(StrIn::C(bad), now, c)) << bad;
    EXPECT_EQ(c, -1) << bad;
  }
}

TEST_F(MarkerDialogTest, AddingKeepsTimeOrderAndARefusalAddsNothing) {
  Add(20, "b");
  Add(10, "a");
  Add(20, "c");  // after the one of the same time
  ASSERT_EQ(GetEntries_MarkerProcs(), 3);
  char text[81] = "";
  ASSERT_TRUE(GetMarkerText_MarkerProcs(2, StrOut(text)));
  EXPECT_NE(std::string(text).find("] c"), std::string::npos) << text;

  // From the window: a bad time is refused with the store unchanged.
  for (const char* bad : {"25:61:00", "-", "2021/13/40"}) {
    DataFixture::Forget();
    Assign_Strings(NewTimeText_MarkerDialog, StrIn::C(bad));
    Assign_Strings(NewMarkerText_3, "  note  ");
    AddFromWindow_MarkerDialog();
    EXPECT_EQ(GetEntries_MarkerProcs(), 3) << bad;
    EXPECT_FALSE(Questions().empty()) << bad;
  }
  Assign_Strings(NewTimeText_MarkerDialog, "2021/11/23 14:30:00");
  AddFromWindow_MarkerDialog();
  ASSERT_EQ(GetEntries_MarkerProcs(), 4);
  EXPECT_EQ(Shown(), "note");  // trimmed, and shown under "Edit Marker"
  EXPECT_EQ(OldMarkerIndex_5, 3);
  EXPECT_EQ(NewTimeText_MarkerDialog[0], 0);

  // A read-only file refuses with the store's message.
  t.Writable = false;
  DataFixture::Forget();
  AddFromWindow_MarkerDialog();
  EXPECT_EQ(GetEntries_MarkerProcs(), 4);
  EXPECT_TRUE(Alerted("Markers: adding failed, file is read-only"));
}

TEST_F(MarkerDialogTest, ArrowsGoPastTheLastAndDeleteShowsTheFollowingOne) {
  Add(10, "a");
  Add(20, "b");
  Add(30, "c");
  SelectMarker_MarkerDialog(2);
  Next_MarkerDialog();
  EXPECT_EQ(OldMarkerIndex_5, 3);
  EXPECT_EQ(Shown(), "- no marker -");
  Previous_MarkerDialog();
  EXPECT_EQ(Shown(), "c");
  SelectMarker_MarkerDialog(1);
  Delete_MarkerDialog();
  EXPECT_EQ(GetEntries_MarkerProcs(), 2);
  EXPECT_EQ(Shown(), "c");
  Delete_MarkerDialog();
  EXPECT_EQ(Shown(), "a");
  SelectMarker_MarkerDialog(-5);
  EXPECT_EQ(OldMarkerIndex_5, 0);

  // Editing in a read-only file alerts and keeps the marker.
  t.Writable = false;
  Assign_Strings(OldMarkerText_4, "changed");
  EditShown_MarkerDialog();
  EXPECT_TRUE(Alerted("Data file cannot be modified: It is \"read-only\"."));
  EXPECT_EQ(Shown(), "a");
  t.Writable = true;
  Assign_Strings(OldMarkerText_4, " changed ");
  EditShown_MarkerDialog();
  SelectMarker_MarkerDialog(0);
  EXPECT_EQ(Shown(), "changed");
}

TEST_F(MarkerDialogTest, PagesOfAMarkerInItsSweep) {
  EXPECT_NEAR(PageOfTime_MarkerDialog(102.5, 100.0, 1.0), 3.4, 1e-12);
  EXPECT_EQ(PageOfTime_MarkerDialog(100.05, 100.0, 1.0), 1.0);
  EXPECT_EQ(PageOfTime_MarkerDialog(99.0, 100.0, 1.0), 1.0);
  EXPECT_EQ(PageOfTime_MarkerDialog(105.0, 100.0, 0.0), 1.0);
}

TEST_F(MarkerDialogTest, ShowSweepAndShowMarkerFollowTheTimes) {
  // Two series of two sweeps of 0.1 s each, at 100 s, 101 s, 200 s, 201 s.
  SeriesRecord* a = AddSeries(group, 2, 1, [](int32_t, int32_t) { return std::vector<float>(1000, 1.0f); });
  SeriesRecord* b = AddSeries(group, 2, 1, [](int32_t, int32_t) { return std::vector<float>(1000, 2.0f); });
  const RealTimeSeconds starts[4] = {100, 101, 200, 201};
  SweepRecord* sweeps[4] = {SweepOf(a, 1), SweepOf(a, 2), SweepOf(b, 1), SweepOf(b, 2)};
  for (int32_t i = 0; i < 4; ++i) {
    sweeps[i]->SweepTime = starts[i];
    std::strcpy(TraceOf(i < 2 ? a : b, i % 2 + 1, 1)->XUnit, "s");
  }
  a->SeriesTime = 100;
  b->SeriesTime = 200;
  struct Case {
    RealTimeSeconds marker;
    SweepRecord* selected;
    bool alert;
  } cases[] = {{100.05, sweeps[0], false}, {150.0, sweeps[2], false}, {50.0, sweeps[0], false},
               {300.0, sweeps[3], true}};
  for (const Case& c : cases) {
    InitModule_MarkerDialog();
    void* marks = t.MarkerRoot;
    while (Entries_Tree(marks) > 0) DeleteMarker_MarkerProcs(0);
    Add(c.marker, "m");
    SelectMarker_MarkerDialog(0);
    DataFixture::Forget();
    Select(Group(1));
    MarkerToSweep_8();
    EXPECT_EQ(t.Target, static_cast<void*>(c.selected)) << c.marker;
    EXPECT_EQ(Alerted("No matching sweep found."), c.alert) << c.marker;
  }
  // The marker of the selected sweep, or the nearest before it.
  while (GetEntries_MarkerProcs() > 0) DeleteMarker_MarkerProcs(0);
  Add(100.05, "in first");
  Add(150.0, "between");
  Select(sweeps[2]);
  SweepToMarker_9();
  EXPECT_EQ(Shown(), "between");
  Select(sweeps[0]);
  SweepToMarker_9();
  EXPECT_EQ(Shown(), "in first");
  while (GetEntries_MarkerProcs() > 0) DeleteMarker_MarkerProcs(0);
  Add(500.0, "later");
  SweepToMarker_9();
  EXPECT_EQ(Shown(), "- no marker -");
}

}  // namespace
