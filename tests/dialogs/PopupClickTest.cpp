// Pop-up lists under the user's mouse, through the event queue: a value
// list, a list with check entries and a list taller than the screen (its
// menu opens with another entry under the pointer). A plain click leaves
// the menu open and, with no further click, changes nothing; a click, then
// a click on an entry, chooses it; Escape or a click off the menu chooses
// nothing; a press dragged to an entry and released chooses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenDialogFixture.h"
#include "PopupGestures.h"
#include "dialogs/ModDialogPopup.h"

namespace {

using popup_gestures::Gesture;

class PopupClickTest : public OpenDialogFixture {};

TEST_F(PopupClickTest, AClickOpensTheListAndOnlyASecondClickChooses) {
  enum { kValues = 1, kChecks = 2, kLong = 3 };
  const struct {
    const char* list;
    int32_t item;
    int16_t entry;        // chosen
    uint8_t index;        // the variable after the choice
    uint16_t set;         // the check set after the choice
  } lists[] = {
      {"value list", kValues, 4, 3, 0x1},
      {"check list", kChecks, 6, 1, 0x1 | 0x2},  // "Check B" toggles bit 1, the choice stays
      {"list taller than the screen", kLong, 8, 7, 0x1},
  };
  for (const auto& l : lists) {
    for (Gesture g : {Gesture::Click, Gesture::ClickThenEntry, Gesture::ClickThenEscape, Gesture::ClickThenOutside,
                      Gesture::PressDragRelease}) {
      SCOPED_TRACE(std::string(l.list) + ": " + popup_gestures::Name(g));
      TestDialog& t = New("Lists");
      t.define = [](DialogRecord& d) {
        Define(d, kValues, List_ItemKind, "", 20, 20, 100, 18);
        Define(d, kChecks, List_ItemKind, "", 20, 60, 100, 18);
        Define(d, kLong, List_ItemKind, "", 20, 100, 100, 18);
        CreateMenuList_ModDialogUt(d, kValues, " ms");
        for (const char* e : {"1", "2", "5", "10", "20"}) AddListItem_ModDialogUt(d, kValues, StrIn::C(e));
        CreateMenuList_ModDialogUt(d, kChecks, "");
        for (const char* e : {"A", "B", "C", "D", "Check A", "Check B"}) AddListItem_ModDialogUt(d, kChecks, StrIn::C(e));
        CreateMenuList_ModDialogUt(d, kLong, "");
        for (int k = 1; k <= 80; ++k) AddListItem_ModDialogUt(d, kLong, StrIn::C(("Entry " + std::to_string(k)).c_str()));
      };
      ASSERT_TRUE(Open(t));
      uint8_t variable = 1;
      int executions = 0;
      static int* counting = nullptr;
      counting = &executions;
      Bind(t, l.item, &variable, [] { ++*counting; });
      ListPart& part = t.Item(l.item).part.list;
      if (l.item == kChecks) part.firstChecked = 5;
      *part.checkSet = 0x1;
      BringToFront_ModDialog(&t.record);

      popup_gestures::Post(t.record, l.item, g, l.entry);
      popup_gestures::Process(t.record);
      const bool chooses = g == Gesture::ClickThenEntry || g == Gesture::PressDragRelease;
      EXPECT_EQ(variable, chooses ? l.index : 1);
      EXPECT_EQ(*part.checkSet, chooses ? l.set : 0x1);
      EXPECT_EQ(LastSelectionMode_ModDialog, chooses ? 3 : 2);
      EXPECT_GT(executions, 0);  // the choice, or the cancel that undoes the previews
      EXPECT_EQ(MenuHookItem_ModDialogTools, 0);
      Shutdown_ModDialog(&t.record);
      ClearQueue_PEvents();
    }
  }
}

}  // namespace
