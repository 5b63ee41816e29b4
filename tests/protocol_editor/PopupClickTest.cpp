// The Protocol Editor's pop-up lists under the user's mouse, through the
// event queue: a plain click on "Insert After" or "Insert Before" (whose
// menu opens with some other entry under the pointer) or on a value list of
// the event pane changes nothing; a click, then a click on an entry,
// chooses the entry; Escape or a click off the menu chooses nothing; a
// press dragged to an entry and released chooses it.
#include <functional>
#include <string>

#include "EditorWindowFixture.h"
#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "tests/dialogs/PopupGestures.h"

namespace {

using popup_gestures::Gesture;

const char kPool[] =
    "PROTOCOL-FILE 9\n"
    "\n"
    "PROTOCOL  \"IV\"\n"
    "Beep                             ( 0.000s)\n";

constexpr int32_t kWaitType = 66;   // the Wait pane's "Wait Type"
constexpr int16_t kWaitEntry = 15;  // "   Wait" in the insert lists

class PopupClickTest : public EditorWindowFixture {};

// The events of the protocol by kind, for a comparison.
std::string Events() {
  std::string out;
  for (int32_t k = 1; k <= Entries_Tree(Protocol_ProtBase); ++k)
    out += std::to_string(static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, k))->kind) + " ";
  return out;
}

TEST_F(PopupClickTest, AClickOpensTheListAndOnlyASecondClickChooses) {
  const std::string pool = Write("pool.pro", kPool);
  const std::string beep = std::to_string(int(Beep_EventKind)) + " ";
  const std::string wait = std::to_string(int(Wait_EventKind)) + " ";
  const struct {
    const char* list;
    int32_t item;
    int16_t entry;
    std::function<void()> setUp;  // brings the list up
    std::function<std::string()> state;
    std::string chosen;  // the state after the entry was chosen
  } lists[] = {
      {"Insert After", InsertAfter_ProtFill, kWaitEntry, [] {}, Events, beep + wait},
      {"Insert Before", InsertBefore_ProtFill, kWaitEntry, [] {}, Events, wait + beep},
      {"Wait Type", kWaitType, 4,  // "Key"
       [] { Choose(InsertAfter_ProtFill, kWaitEntry - 1); },
       [] { return std::to_string(*static_cast<uint8_t*>(It(kWaitType)->value)); }, "3"},
  };
  for (const auto& l : lists) {
    for (Gesture g : {Gesture::Click, Gesture::ClickThenEntry, Gesture::ClickThenEscape, Gesture::ClickThenOutside,
                      Gesture::PressDragRelease}) {
      SCOPED_TRACE(std::string(l.list) + ": " + popup_gestures::Name(g));
      Open(pool);
      BringToFront_ModDialog(&D());
      l.setUp();
      ASSERT_FALSE(It(l.item)->hidden);
      const std::string before = l.state();
      popup_gestures::Post(D(), l.item, g, l.entry);
      popup_gestures::Process(D());
      const bool chooses = g == Gesture::ClickThenEntry || g == Gesture::PressDragRelease;
      EXPECT_EQ(l.state(), chooses ? l.chosen : before);
      EXPECT_EQ(MenuHookItem_ModDialogTools, 0);
      ClearQueue_PEvents();
      Shutdown_ProtDialog();
    }
  }
}

}  // namespace
