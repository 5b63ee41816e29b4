/*
 * Checks how ShowMethodEvent_ProtFill shows one method event's parameters, either in the editor
 * (items 337..445 at base 337) or in a separate method window (base 10). At base 10, editor number
 * n is window item n − 327. Make resets the fixture's event, fills the method defaults and returns
 * its typed parameters; the tests change those fields and then call the show procedure. The tests
 * check which rows end up visible, enabled or bound, and which derived values appear, case by
 * case.
 */
#include <gtest/gtest.h>

#include "PaneFixture.h"
#include "protocols/ProtMethodParams.h"

namespace {

class ShowMethodEventTest : public PaneFixture {
 protected:
  // Returns a reference into the fixture's event, so it stays valid for the test; every call wipes
  // the previous parameters.
  template <typename T>
  T& Make(EventKind kind) {
    event = ProtocolEvent{};
    event.kind = kind;
    FillMethodDefaults_ProtMethodParams(&event, 2);
    return Params_ProtBase<T>(&event);
  }
  // Visible items of the method window by editor number.
  std::vector<int> Shown(DialogRecord& d, int base) {
    // Maps each editor number n to dialog item n − 337 + base; numbers past itemCount are skipped,
    // and an item counts only when it is defined and not hidden.
    std::vector<int> v;
    for (int n = 337; n <= 445; ++n) {
      int i = n - 337 + base;
      if (i <= d.itemCount && d.items[i]->defined && !d.items[i]->hidden) v.push_back(n);
    }
    return v;
  }
  // The event the dialog items get bound to; it lives as long as the fixture.
  ProtocolEvent event{};
};

TEST_F(ShowMethodEventTest, CursorRowsFollowAnalysisKind) {
  BuildMethodWindow();
  SqrVoltammParams& p = Make<SqrVoltammParams>(SqrVoltamm_EventKind);
  struct Case {
    uint8_t kind;
    int first;  // first visible editor number
  } cases[] = {{0, 343}, {1, 343}, {2, 340}, {3, 337}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    p.analysisKind = c.kind;
    ShowMethodEvent_ProtFill(method, 10, &event, false);
    std::vector<int> shown = Shown(method, 10);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), c.first);
    EXPECT_EQ(shown.back(), 376);
    EXPECT_EQ(method.items[342 - 327]->hidden, c.kind < 2);  // "Cursor-1" label
    EXPECT_EQ(method.items[339 - 327]->hidden, c.kind < 3);  // "Cursor-2" label
  }
}

TEST_F(ShowMethodEventTest, SquareWaveOwnValuesAndGreyedTraces) {
  BuildEditorPanes();
  SqrVoltammParams& p = Make<SqrVoltammParams>(SqrVoltamm_EventKind);
  p.tau = 0.5;
  p.startPot = 0.0;
  p.endPot = 0.5;
  p.scanRate = 0.1;
  p.cycles = 3;
  ShowMethodEvent_ProtFill(editor, 337, &event, true);
  // From tau 0.5, start 0, end 0.5, scan rate 0.1 and 3 cycles, the shown derived values are 2.0,
  // 0.05 and 15.0.
  EXPECT_DOUBLE_EQ(ItemValueAsReal_ModDialogUt(*editor.items[350]), 2.0);
  EXPECT_DOUBLE_EQ(ItemValueAsReal_ModDialogUt(*editor.items[351]), 0.05);
  EXPECT_DOUBLE_EQ(ItemValueAsReal_ModDialogUt(*editor.items[365]), 15.0);
  // Item 344 points straight at the start potential field, so editing it writes into the event.
  EXPECT_EQ(editor.items[344]->value, &p.startPot);
  EXPECT_EQ(editor.items[356]->value, &editor.items[356]->ownValue);  // never defined, never bound
  // Rows 359 and 360 are greyed for these parameters, while 354 stays enabled.
  EXPECT_FALSE(editor.items[359]->enabled);
  EXPECT_FALSE(editor.items[360]->enabled);
  EXPECT_TRUE(editor.items[354]->enabled);
  // Other panes are hidden.
  EXPECT_TRUE(editor.items[380]->hidden);
  EXPECT_TRUE(editor.items[411]->hidden);
}

TEST_F(ShowMethodEventTest, CVTotalAndEnabling) {
  BuildMethodWindow();
  CVParams& p = Make<CVParams>(CV_EventKind);
  p.useEInit = true;
  ShowMethodEvent_ProtFill(method, 10, &event, false);
  // With useEInit on, the total time shows the placeholder "--:--:--".
  EXPECT_STREQ(method.items[397 - 327]->text, "--:--:--");
  EXPECT_FALSE(method.items[380 - 327]->enabled);
  EXPECT_FALSE(method.items[392 - 327]->enabled);
  EXPECT_FALSE(method.items[384 - 327]->enabled);  // one cycle
  EXPECT_EQ(Shown(method, 10).front(), 380);
  EXPECT_EQ(Shown(method, 10).back(), 410);
}

TEST_F(ShowMethodEventTest, EISFrequenciesPerDecadeIndex) {
  BuildMethodWindow();
  EISParams& p = Make<EISParams>(EIS_EventKind);
  p.freqPerDec = 3;
  ShowMethodEvent_ProtFill(method, 10, &event, false);
  // The shown value is an index: 3 per decade shows 3, and 100 shows 6.
  EXPECT_EQ(ItemValueAsReal_ModDialogUt(*method.items[413 - 327]), 3);
  p.freqPerDec = 100;
  ShowMethodEvent_ProtFill(method, 10, &event, false);
  EXPECT_EQ(ItemValueAsReal_ModDialogUt(*method.items[413 - 327]), 6);
  EXPECT_NE(std::string(method.items[422 - 327]->text), "");
}

TEST_F(ShowMethodEventTest, ThalesEventModeHidesRowsInEditorOnly) {
  BuildEditorPanes();
  BuildMethodWindow();
  ThalesEISParams& p = Make<ThalesEISParams>(ThalesEIS_EventKind);
  // Event mode 1 hides every row except 430 in the editor, but the method window still shows 16
  // rows.
  p.eventMode = 1;
  ShowMethodEvent_ProtFill(editor, 337, &event, true);
  EXPECT_EQ(Shown(editor, 337), std::vector<int>{430});
  ShowMethodEvent_ProtFill(method, 10, &event, false);
  EXPECT_EQ(Shown(method, 10).size(), 16u);
  p.eventMode = 0;
  p.ampl = 0.01;
  ShowMethodEvent_ProtFill(editor, 337, &event, true);
  EXPECT_EQ(Shown(editor, 337).size(), 16u);
  // The shown value times the item's scale gives 10, so 0.01 is displayed as 10.
  EXPECT_DOUBLE_EQ(ItemValueAsReal_ModDialogUt(*editor.items[438]) * editor.items[438]->scale, 10.0);
  // No event: every pane hidden.
  ShowMethodEvent_ProtFill(editor, 337, nullptr, true);
  EXPECT_TRUE(Shown(editor, 337).empty());
}

}  // namespace
