/*
 * Checks the numeric input dialogs for one, two and four values, driven by the modal fixture's
 * typed keys, posted events and scripted answers. The tests cover range checks for each value
 * type, restoring values when the dialog is cancelled, and reuse of the hidden dialog between
 * calls. They also check that the front window and drawing port come back afterwards.
 */
#include "dialogs/InputDialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ModalFixture.h"
#include "core/OSLayer.h"
#include "platform/PDraw.h"

namespace {

class InputDialogTest : public ModalFixture {
 protected:
  void SetUp() override {
    ModalFixture::SetUp();
    InitModule_InputDialog();
  }
  // Queues an answer that presses item 1 after putting each text into the item whose number is
  // paired with it. Field items here are 6 and 8.
  static void Answer(std::vector<std::pair<int16_t, std::string>> texts) {
    PScriptedAnswer a;
    a.item = 1;
    a.texts = std::move(texts);
    QueueAnswer_PModal(a);
  }
};

TEST_F(InputDialogTest, ShortIntRefusesOutOfRangeAndKeepsTheOldValue) {
  int16_t value = 12;
  uint32_t beeps = SysBeepCount();
  Type("32768");  // replaces the selected "12"
  // Return submits 32768, which does not fit in 16 bits, so the dialog beeps and stays open.
  // Escape then cancels it.
  PostKey_PEvents(13);
  PostKey_PEvents(27);
  EXPECT_FALSE(One_InputDialog("Segments", "count", &value, ShortInt_InputDialog));
  EXPECT_EQ(value, 12);
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  // The field shows the old value at first.
  EXPECT_EQ(Last().fields, std::vector<std::string>{"12"});
  // After the refusal the whole field is selected, so typing replaces it.
  Type("32768");
  // The first Return is refused again. The -32768 typed after it fits and is stored.
  PostKey_PEvents(13);
  Type("-32768");
  PostKey_PEvents(13);
  EXPECT_TRUE(One_InputDialog("Segments", "count", &value, ShortInt_InputDialog));
  EXPECT_EQ(value, -32768);
}

TEST_F(InputDialogTest, EntriesAreStoredOnlyWhereTheTypeHoldsThem) {
  struct Case {
    uint8_t type;
    const char* entry;
    bool stored;
    double expected;
  };
  // Type 4 is outside the four known types, so the call fails and its value is not compared. The
  // "m" and "k" suffixes scale by 0.001 and 1000, as 5m and 2.5k show.
  const Case cases[] = {
      {ShortInt_InputDialog, "32767", true, 32767},   {ShortInt_InputDialog, "-32769", false, 0},
      {LongInt_InputDialog, "2147483647", true, 2147483647.0}, {LongInt_InputDialog, "abc", false, 0},
      {Real_InputDialog, "1e39", false, 0},           {Real_InputDialog, "3.4e38", true, 3.4e38},
      {LongReal_InputDialog, "1e39", true, 1e39},     {LongReal_InputDialog, "5m", true, 0.005},
      {LongReal_InputDialog, "2.5k", true, 2500},     {4, "1", false, 0},
  };
  for (const Case& c : cases) {
    union {
      int16_t s;
      int32_t l;
      float f;
      double d;
      uint8_t bytes[8];
    } v{};
    v.d = 0;
    Answer({{6, c.entry}});
    bool ok = One_InputDialog("Value", "x", &v, c.type);
    EXPECT_EQ(ok, c.stored) << c.entry;
    // Reads the union member that matches the case's type.
    double got = c.type == ShortInt_InputDialog  ? v.s
                 : c.type == LongInt_InputDialog ? v.l
                 : c.type == Real_InputDialog    ? double(v.f)
                                                 : v.d;
    if (c.type == Real_InputDialog) {
      EXPECT_FLOAT_EQ(float(got), float(c.stored ? c.expected : 0.0)) << c.entry;
    } else if (c.type <= LongReal_InputDialog) {
      EXPECT_DOUBLE_EQ(got, c.stored ? c.expected : 0.0) << c.entry;
    }
  }
}

TEST_F(InputDialogTest, CancelAfterAPartialStoreRestoresEveryValue) {
  // Static because the beep callback is a lambda without captures, which must convert to a plain
  // function pointer.
  static int32_t* first = nullptr;
  static int32_t seenAtBeep = 0;
  int32_t a = 1;
  double b = 2.0;
  first = &a;
  BeepProc savedBeep = SysBeepProc;
  // Records a at the moment the second field is refused, proving the first field had already been
  // stored.
  SysBeepProc = [](int16_t) { seenAtBeep = *first; };
  Answer({{6, "100"}, {8, "not a number"}});
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(Two_InputDialog("Scale", "factor", &a, LongInt_InputDialog, "offset", &b, LongReal_InputDialog));
  SysBeepProc = savedBeep;
  EXPECT_EQ(seenAtBeep, 100);
  // Cancel puts back both values, including the one already stored.
  EXPECT_EQ(a, 1);
  EXPECT_DOUBLE_EQ(b, 2.0);
}

TEST_F(InputDialogTest, SecondCallReusesTheHiddenDialogWithNewTexts) {
  int32_t n = 5;
  ASSERT_TRUE(One_InputDialog("First", "alpha", &n, LongInt_InputDialog));
  // After the call the dialog stays allocated but hidden, and the next call reuses it.
  PDialog* kept = OptionsDPtr1_4;
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(IsVisible_PScreen(DialogWindow_PModal(kept)));
  n = 6;
  ASSERT_TRUE(One_InputDialog("Second", "beta", &n, LongInt_InputDialog));
  EXPECT_EQ(OptionsDPtr1_4, kept);
  // Layout 2010 is used for one value and 2013 for four.
  EXPECT_EQ(Last().layout, 2010);
  EXPECT_EQ(Last().texts, (std::vector<std::string>{"Second", "beta"}));
  EXPECT_EQ(Last().fields, std::vector<std::string>{"6"});
  // A screen set up anew takes the window; the next call makes it again.
  Start_PBackend(Headless_PBackend, 800, 600);
  ASSERT_TRUE(One_InputDialog("Third", "gamma", &n, LongInt_InputDialog));
  EXPECT_TRUE(IsDialog_PModal(OptionsDPtr1_4));
}

TEST_F(InputDialogTest, FourFieldsShowEveryLabelAndRoundTripTheirValues) {
  int16_t s = -3;
  int32_t l = 70000;
  float f = 2.5f;
  double d = 1.25e-6;
  PWindow* before = NewWindow_PScreen(MakeRect_PTypes(10, 40, 200, 200), "Before", true, Document_PScreen, true,
                                      true, nullptr);
  SetPort_PDraw(GetWindowPort_PScreen(before));
  ASSERT_TRUE(Four_InputDialog("Range", "a", &s, ShortInt_InputDialog, "b", &l, LongInt_InputDialog, "c", &f,
                               Real_InputDialog, "d", &d, LongReal_InputDialog));
  EXPECT_EQ(Last().layout, 2013);
  EXPECT_EQ(Last().texts, (std::vector<std::string>{"Range", "a", "b", "c", "d"}));
  ASSERT_EQ(Last().fields.size(), 4u);
  EXPECT_EQ(Last().fields[0], "-3");
  EXPECT_EQ(Last().fields[1], "70000");
  // The float's text is ten characters wide.
  EXPECT_EQ(Last().fields[2].size(), 10u);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(l, 70000);
  EXPECT_FLOAT_EQ(f, 2.5f);
  EXPECT_NEAR(d, 1.25e-6, 1e-12);
  // The dialog leaves the previously front window and its port as they were.
  EXPECT_EQ(FrontWindow_PScreen(), before);
  EXPECT_EQ(GetPort_PDraw(), GetWindowPort_PScreen(before));
}

TEST_F(InputDialogTest, NilAddressShowsNothing) {
  int32_t a = 0;
  // A null address for any value makes the call fail before a dialog is shown.
  EXPECT_FALSE(Two_InputDialog("T", "a", &a, LongInt_InputDialog, "b", nullptr, LongInt_InputDialog));
  EXPECT_TRUE(Appeared_PModal().empty());
}

}  // namespace
