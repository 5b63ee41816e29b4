// The editor's layout: which items exist per edition, the event list's
// font metrics, the shared items' places and WindowSwitch out of sight.
#include <set>
#include <string>

#include "PaneFixture.h"

// Fixture that builds the Protocol Editor's dialog under chosen settings and inspects the result
// through the editorItems table.
class ProtFillLayoutTest : public PaneFixture {
 protected:
  // Writes the edition, list font size and pane size into the globals before PrepareEditor, so
  // that FillDialog_ProtFill lays the dialog out from them. A failing ASSERT returns only from
  // this helper, and the calling test then goes on.
  void Layout(uint8_t edition, int16_t fontSize = 9, int16_t width = 620, int16_t height = 446) {
    ProgramKind_StimBase = edition;
    Settings_Setup.ProtListFontSize = fontSize;
    Settings_Setup.ProtWidth = width;
    Settings_Setup.ProtHeight = height;
    ASSERT_TRUE(PrepareEditor());
    FillDialog_ProtFill();
  }
  // Discards the editor and clears its record so the next Layout in the same test starts from an
  // empty dialog; every loop that calls Layout more than once calls this between rounds.
  void Reset() {
    Discard(editor);
    ClearRecord_ModDialogUt(editor);
  }
  // An item counts only when its slot is non-null and marked defined, so empty slots read as
  // absent.
  bool Defined(int i) { return editorItems[i] && editorItems[i]->defined; }
  // Counts defined items over the inclusive range from..to; each bool adds 0 or 1.
  int DefinedIn(int from, int to) {
    int n = 0;
    for (int i = from; i <= to; ++i) n += Defined(i);
    return n;
  }
};

TEST_F(ProtFillLayoutTest, ItemsPerEdition) {
  const struct {
    uint8_t edition;
    int shared, methods;
    bool blocking;
  } cases[] = {{2, 58, 1, false}, {3, 58, 0, false}, {0, 60, 1, true}};
  for (const auto& c : cases) {
    Layout(c.edition);
    // The edition is streamed as int because a uint8_t would print as a character.
    EXPECT_EQ(DefinedIn(1, 48) + DefinedIn(446, 458), c.shared) << int(c.edition);
    EXPECT_FALSE(Defined(29));
    EXPECT_FALSE(Defined(254));
    EXPECT_EQ(DefinedIn(337, 445) > 0, c.methods == 1) << int(c.edition);
    EXPECT_EQ(Defined(32), c.blocking);
    EXPECT_EQ(Defined(45), c.blocking);
    std::set<std::string> names;
    // No two defined items may share a name; set::insert reports a repeat through .second, and the
    // message names it.
    for (int i = 1; i <= kEditorItems; ++i) {
      if (!Defined(i)) continue;
      EXPECT_TRUE(names.insert(editorItems[i]->itemName).second) << editorItems[i]->itemName;
    }
    Reset();
  }
}

TEST_F(ProtFillLayoutTest, ListFontAndSharedPlaces) {
  const struct {
    int16_t size, baseline, spacing;
  } fonts[] = {{9, 11, 11}, {12, 14, 15}};
  for (const auto& f : fonts) {
    Layout(2, f.size);
    const DialogItem& list = *editorItems[List_ProtFill];
    EXPECT_EQ(list.textBaseline, f.baseline);
    EXPECT_EQ(list.lineSpacing, f.spacing);
    EXPECT_EQ(list.size, f.size);
    EXPECT_EQ(list.alignment, Left_Alignment);
    Reset();
  }

  Layout(2);
  // Expected rectangles for edition 2 at the default 620 by 446 pane; items 41 and 458 carry
  // negative coordinates, which puts them left of the visible area.
  const struct {
    int item, left, top, right, bottom;
  } places[] = {
      {1, 4, 24, 283, 426},     {21, 2, 430, 57, 444},     {22, 118, 430, 193, 444},  {4, 53, 5, 120, 19},
      {15, 460, 4, 477, 20},    {3, 548, 5, 583, 19},      {25, 487, 27, 609, 41},    {35, 519, 103, 615, 117},
      {446, 309, 141, 619, 390}, {453, 288, 24, 303, 132}, {454, 394, 394, 617, 408}, {41, -92, 80, -4, 94},
      {458, -450, 427, -310, 441},
  };
  for (const auto& p : places) {
    const DialogRect& r = editorItems[p.item]->rect;
    EXPECT_EQ(r.left, p.left) << p.item;
    EXPECT_EQ(r.top, p.top) << p.item;
    EXPECT_EQ(r.right, p.right) << p.item;
    EXPECT_EQ(r.bottom, p.bottom) << p.item;
  }
  EXPECT_EQ(editorItems[5]->alignment, Right_Alignment);
  EXPECT_EQ(editorItems[21]->style, 1);
  EXPECT_EQ(std::string(editorItems[44]->text), "Running ...");
}

TEST_F(ProtFillLayoutTest, DegenerateSettingsDoNotBreak) {
  // Zero font size and a zero pane still produce item 1, and the list's line spacing comes out as
  // 0.
  Layout(2, 0, 0, 0);
  EXPECT_TRUE(Defined(1));
  EXPECT_EQ(editorItems[List_ProtFill]->lineSpacing, 0);
  Reset();
  // Even on a 2000 by 1500 pane, item 458 ends left of x = 0, so it stays hidden however wide the
  // pane is.
  Layout(2, 9, 2000, 1500);
  EXPECT_LT(editorItems[458]->rect.right, 0);
}
