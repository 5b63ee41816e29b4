/*
 * Draws a tree of records as columns of labelled boxes, one column per level, and moves a
 * selection through it by mouse, arrow, home, end and page events. Initialize_TreeUtil measures
 * the view's geometry from the window's text and decides which levels fit; InitSelect_TreeUtil
 * draws the first page and places the selection; Process_TreeUtil then turns each event into
 * selection steps, folds and redraws. Rows and row distances are counted from the tree itself, so
 * folded subtrees count as one row. All drawing state lives in the TreeView block, which is
 * allocated from a buffer created on first use and freed by Close_TreeUtil.
 */
#include "text/TreeUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "window/Graphics.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;
// Only Initialize_TreeUtil creates it, and Shutdown_TreeUtil deletes it; every view block is
// allocated from it.
BufferHandle heap = nullptr;  // "TreeHeapName", created on first use

enum Direction { kLeft, kRight, kUp, kDown };

// What one selection step did.
struct StepResult {
  // Both noFurther and moved false, with no other flag, means a mouse-driven step found the mouse
  // already in reach and stopped.
  bool noFurther = false;  // no record in that direction
  // Set before any scrolling; with scroll off the step returns here without moving.
  bool newPage = false;    // the target lies off the page
  bool hidden = false;     // a step right met hidden children
  bool moved = false;
};

// --- geometry -----------------------------------------------------------------

double XCoor(const TreeView* v, int32_t level) {
  // The first column gets an extra offset only when the view is scrolled right, leaving room for
  // the connector of levels off the page.
  return (v->leftmostShown != 0 ? v->firstColumnOffset : 0.0) + v->columnPitch * (level - v->leftmostShown);
}
// Row 1 sits at topRowPosition and each later row is rowPitch lower, so y falls as the row number
// grows.
double YCoor(const TreeView* v, int32_t row) { return v->topRowPosition - v->rowPitch * (row - 1); }
// A box spans from YCoor up to YCoor plus boxHeight, so this is its vertical centre, where
// connectors join.
double Middle(const TreeView* v, int32_t row) { return YCoor(v, row) + v->halfBoxHeight; }
// Where the vertical connector of the records of a level runs (and the
// symbols of their parents sit).
double ConnectorX(const TreeView* v, int32_t level) { return XCoor(v, level) - v->letterWidth; }

void Fore(TreeView* v, const RGBColour& c) { SetRGBForeColor_Graphics(v->window, c); }
void Back(TreeView* v, const RGBColour& c) { SetRGBBackColor_Graphics(v->window, c); }
void LineW(TreeView* v, double x1, double y1, double x2, double y2) { Line_Graphics(v->window, x1, y1, x2, y2); }

// Walks every ancestor, not only the parent, so a record under any folded ancestor counts as
// hidden.
bool AncestorHides(void* record) {
  for (void* p = GetParent_Tree(record); p; p = GetParent_Tree(p))
    if (!GetShowChildren_Tree(p)) return true;
  return false;
}

bool Visible(void* record) { return !AncestorHides(record); }

// --- rows ---------------------------------------------------------------------------

int32_t RowsAt(const TreeView* v, void* record, int32_t level, bool ancestorHides) {
  // Records right of the shown levels take no row of their own; their subtree shows as a symbol
  // beside the parent.
  if (level > v->rightmostShown) return 0;
  // A record on the last shown level, a folded one or one already hidden by an ancestor fills
  // exactly one row. Example: a record on level 1 with two shown leaf children on level 2,
  // rightmostShown 3, gives 1 + 1 = 2 rows.
  if (level == v->rightmostShown || ancestorHides || !GetShowChildren_Tree(record)) return 1;
  const int32_t n = Entries_Tree(record);
  // A leaf left of the shown levels has no box at all.
  if (n == 0) return level >= v->leftmostShown ? 1 : 0;
  int32_t sum = 0;
  for (int32_t i = 1; i <= n; ++i) sum += RowsAt(v, Get_Tree(record, i), level + 1, false);
  return sum;
}

// The rows the record takes in the current layout.
int32_t Rows(const TreeView* v, void* record) {
  return RowsAt(v, record, GetLevel_Tree(record), AncestorHides(record));
}

// --- same-level neighbours ----------------------------------------------------------

// Searches the subtree of x (pre-order, forwards or backwards) for the first
// record on level; the rows of the subtrees passed over are added to d.
// With visibleOnly, folded records are passed over as a whole.
void* Descend(const TreeView* v, void* x, int32_t level, bool forward, bool visibleOnly, int32_t& d) {
  // A record on the sought level or deeper ends the search; the caller uses it as the neighbour.
  if (GetLevel_Tree(x) >= level) return x;
  const int32_t n = Entries_Tree(x);
  // Subtrees with no entries, or folded ones in the visible search, are skipped whole and their
  // rows added to the distance.
  if (n == 0 || (visibleOnly && !GetShowChildren_Tree(x))) {
    d += Rows(v, x);
    return nullptr;
  }
  for (int32_t k = 0; k < n; ++k) {
    // Backwards the children are taken from the last, so the first record found is the nearest one
    // above.
    void* found = Descend(v, Get_Tree(x, forward ? k + 1 : n - k), level, forward, visibleOnly, d);
    if (found) return found;
  }
  return nullptr;
}

// The next (previous) record on the level of record and its row distance d.
// The visible variant passes over folded subtrees (each one row) and starts
// a search from a hidden record at its nearest visible ancestor.
void* Neighbour(const TreeView* v, void* record, bool forward, bool visibleOnly, int32_t& d) {
  // d is reset first, so a failed search returns a distance of 0.
  d = 0;
  if (!record) return nullptr;
  const int32_t level = GetLevel_Tree(record);
  void* cur = record;
  if (visibleOnly)
    while (GetParent_Tree(cur) && !Visible(cur)) cur = GetParent_Tree(cur);
  // Forwards, the distance starts with the rows the starting record itself takes.
  if (forward) d += Rows(v, cur);
  int32_t lv = GetLevel_Tree(cur);
  for (;;) {
    void* next = forward ? GetNextNode_Tree(cur, lv) : GetLastNode_Tree(cur, lv);
    if (!next) return nullptr;
    void* found = Descend(v, next, level, forward, visibleOnly, d);
    if (found) {
      // Backwards, the found record's own rows complete the distance from its top row to the
      // starting row.
      if (!forward) d += Rows(v, found);
      return found;
    }
    cur = next;
    lv = GetLevel_Tree(cur);
  }
}

// --- drawing ------------------------------------------------------------------------

void DrawBox(TreeView* v, void* record, int32_t level, int32_t row, bool selected) {
  if (!record) return;
  // Lets RedrawTop and InitSelect_TreeUtil learn which row a record landed on during a redraw.
  if (record == v->recordToLocate) v->locatedRow = row;
  char label[kLabelHigh_TreeUtil + 1] = {};
  char count[kLabelHigh_TreeUtil + 1] = {};
  bool special = false;
  if (v->labelProc) v->labelProc(record, level, v->userData, StrOut(label), StrOut(count), special);
  const double x0 = XCoor(v, level);
  const double y0 = YCoor(v, row);
  const double mid = y0 + v->halfBoxHeight;
  if (level > 0) {
    // With no count from the label procedure, the record's entry number in its parent is shown,
    // after a space.
    if (Length_Strings(count) == 0) {
      Assign_Strings(count, " ");
      Integer_Decode(GetEntry_Tree(record), count, 0);
    }
    Fore(v, v->lineColour);
    LineW(v, x0 - v->letterWidth, mid, x0, mid);
  } else {
    Clear_Strings(count);
  }
  const double countWidth = TextWidth_Graphics(v->window, count);
  int32_t length = Length_Strings(label);
  // The label loses characters from its end until it fits beside the count and a half-letter
  // margin; at least one character is kept.
  while (length > 1 && TextWidth_Graphics(v->window, label) > v->boxWidth - countWidth - v->halfLetter)
    label[--length] = 0;

  // Records the label procedure flags as special get fixed blue or red instead of the view's
  // colours.
  const RGBColour fill = special ? (selected ? Blue_Graphics : Red_Graphics)
                                 : (selected ? v->selectedColour : v->boxColour);
  Fore(v, fill);
  const double x1 = x0 + v->boxWidth;
  const double yBottom = y0 - 1.4 * v->pixelHeight;
  const double yTop = y0 + v->boxHeight;
  FilledRectangle_Graphics(v->window, x0, yBottom, x1, yTop);
  if (GetMark_Tree(record)) SetInvertedText_Graphics(v->window, true);
  Fore(v, v->textColour);
  Back(v, White_Graphics);
  // On a one-bit screen unselected boxes are white on white, so they get an outline.
  if (v->monochrome && !selected) Rectangle_Graphics(v->window, x0, yBottom, x1, yTop);
  const double base = y0 + v->baselineOffset;
  if (length > 0) Text_Graphics(v->window, x0 + v->halfLetter, base, label);
  if (Length_Strings(count) > 0) Text_Graphics(v->window, x1 - v->halfLetter - countWidth, base, count);
  SetInvertedText_Graphics(v->window, false);
  Fore(v, v->lineColour);
  // Leaves the line and background colours set, which the connector drawing after a box relies on.
  Back(v, v->backgroundColour);
}

// The triangle beside a record with children: pointing down when they are
// shown, right when hidden.
void DrawSymbol(TreeView* v, double x, double y, bool shown) {
  const double hw = v->symbolHalfWidth, hh = v->symbolHalfHeight;
  const double pw = v->pixelWidth, ph = v->pixelHeight;
  // Clears the symbol's square first so a line already drawn through it does not show inside the
  // triangle.
  Fore(v, v->backgroundColour);
  FilledRectangle_Graphics(v->window, x - hw, y - hh, x + hw, y + hh);
  Fore(v, v->lineColour);
  if (shown) {
    const double yb = y + hh - ph, xl = x - hw - pw, xr = x + hw + pw, ya = y - 2 * ph;
    LineW(v, xl, yb, xr, yb);
    LineW(v, xr, yb, x, ya);
    LineW(v, x, ya, xl, yb);
  } else {
    const double xb = x - hw + 2 * pw;
    LineW(v, xb, y + hh, xb, y - hh);
    LineW(v, xb, y - hh, xb + hw, y);
    LineW(v, xb + hw, y, xb, y + hh);
  }
}

void DrawSubtree(TreeView* v, void* record, int32_t level) {
  // Each call draws the record's box on drawingRow and leaves drawingRow on the row after its
  // subtree.
  if (!record || level > v->rightmostShown) return;
  const int32_t row = v->drawingRow;
  DrawBox(v, record, level, row, false);
  const int32_t n = Entries_Tree(record);
  if (n == 0) {
    ++v->drawingRow;
    return;
  }
  const double mid = Middle(v, row);
  const double right = XCoor(v, level) + v->boxWidth;
  const double cx = ConnectorX(v, level + 1);
  const bool shown = GetShowChildren_Tree(record);
  Fore(v, v->lineColour);
  // On the last shown level children cannot be drawn; a symbol still shows them when the right
  // limit allows a step further.
  if (level >= v->rightmostShown) {
    const bool belowLimit = level < v->rightLimit;
    LineW(v, right, mid, cx + ((belowLimit && shown) ? v->letterWidth : 0.0), mid);
    if (belowLimit) DrawSymbol(v, cx, mid, shown);
    ++v->drawingRow;
    return;
  }
  LineW(v, right, mid, cx, mid);
  DrawSymbol(v, cx, mid, shown);
  if (!shown) {
    ++v->drawingRow;
    return;
  }
  int32_t previousRow = row;
  // Children are drawn until the page's rows run out; the first child shares the parent's row.
  for (int32_t i = 1; i <= n && v->drawingRow <= v->rowsPerPage; ++i) {
    if (i > 1) {
      Fore(v, v->lineColour);
      // The level's vertical connector runs from the previous child's middle down to the next
      // child's row.
      LineW(v, cx, Middle(v, previousRow), cx, Middle(v, v->drawingRow));
    }
    previousRow = v->drawingRow;
    DrawSubtree(v, Get_Tree(record, i), level + 1);
    // When the page ends with children left, the connector is carried to y 0 so it leaves the
    // page.
    if (i < n && v->drawingRow >= v->rowsPerPage) {
      Fore(v, v->lineColour);
      LineW(v, cx, Middle(v, previousRow), cx, 0.0);
    }
  }
}

// Redraws the whole view from start, which becomes the top record after
// climbing to the rightmost level shown and, while it is a first child
// right of the leftmost level shown, to its parent (they share row 1).
// Walks the records that start a subtree of their own and draws each with
// its connector; records left of the shown levels are replaced by their
// first descendant on the leftmost level shown. Stops at the page's end.
// FALSE, and the window unchanged, when start lies left of the leftmost
// level shown without a descendant there.
bool Redraw(TreeView* v, void* start) {
  if (!start) return false;
  void* s = start;
  int32_t level = GetLevel_Tree(s);
  // A start right of the shown levels is replaced by its ancestor on the rightmost shown level.
  while (level > v->rightmostShown && GetParent_Tree(s)) {
    s = GetParent_Tree(s);
    --level;
  }
  // A first child shares its parent's row, so the climb keeps going to the record whose row it
  // really is.
  while (level > v->leftmostShown && GetEntry_Tree(s) == 1 && GetParent_Tree(s)) {
    s = GetParent_Tree(s);
    --level;
  }
  void* cur = s;
  // A start left of the shown levels must have a descendant on the leftmost shown level, or
  // nothing could be drawn.
  if (level < v->leftmostShown && !FirstOnLevel_Tree(cur, v->leftmostShown)) {
    WriteAlertLine_TermIO("No visible descendants");
    return false;
  }
  v->topRecord = s;
  v->drawingRow = 1;
  Back(v, v->backgroundColour);
  ClearWindow_Graphics(v->window);

  const bool firstChild = GetParent_Tree(s) && GetEntry_Tree(s) == 1;
  // A first child's connector starts at its parent's row middle; otherwise it starts above row 1,
  // from beyond the page.
  double savedStart = firstChild ? Middle(v, 1) : YCoor(v, 1) + 1.28 * v->boxHeight;
  int32_t curLevel = level;
  if (curLevel < v->leftmostShown) {
    curLevel = v->leftmostShown;
    savedStart = Middle(v, 1);
  }
  // For each level, the y where its vertical connector last ended; the next sibling on that level
  // continues the line from there.
  double lastHeight[MaxLevels_Tree + 1];
  for (double& h : lastHeight) h = savedStart;
  auto heightOf = [&](int32_t lv) -> double& { return lastHeight[std::clamp(lv, 0, MaxLevels_Tree)]; };

  while (cur) {
    const int32_t row = v->drawingRow;
    if (curLevel > 0) {
      const double cx = ConnectorX(v, curLevel);
      double& last = heightOf(curLevel);
      Fore(v, v->lineColour);
      // A later sibling extends its level's connector down to its own row; a first child only
      // draws a short tick at the saved height.
      if (GetEntry_Tree(cur) > 1) {
        LineW(v, cx, last, cx, Middle(v, row));
        last = Middle(v, row);
      } else {
        LineW(v, cx - v->halfLetter, last, cx, last);
      }
    }
    DrawSubtree(v, cur, curLevel);
    // DrawSubtree stopped at the page's end; a parent with later children gets its connector
    // carried to y 0.
    if (v->drawingRow > v->rowsPerPage) {
      void* parent = GetParent_Tree(cur);
      if (parent && GetEntry_Tree(cur) < Entries_Tree(parent)) {
        const double cx = ConnectorX(v, curLevel);
        Fore(v, v->lineColour);
        LineW(v, cx, Middle(v, row), cx, 0.0);
      }
      break;
    }
    // The next record that starts a subtree of its own.
    int32_t nextLevel = curLevel;
    void* next = GetNextNode_Tree(cur, nextLevel);
    bool descended = false;
    // Records left of the shown levels are passed over until one has a descendant on the leftmost
    // shown level, where drawing resumes.
    while (next && nextLevel < v->leftmostShown) {
      void* found = next;
      if (FirstOnLevel_Tree(found, v->leftmostShown)) {
        next = found;
        nextLevel = v->leftmostShown;
        savedStart = Middle(v, v->drawingRow);
        heightOf(nextLevel) = savedStart;
        descended = true;
        break;
      }
      next = GetNextNode_Tree(next, nextLevel);
    }
    // Climbing back to a shallower level restarts that level's connector at the saved start
    // height.
    if (next && !descended && nextLevel < curLevel) heightOf(nextLevel) = savedStart;
    cur = next;
    curLevel = nextLevel;
  }
  return true;
}

// Redraws from the top record after a fold or unfold and highlights the
// selection again; a selection pushed off the page starts a new page.
void RedrawTop(TreeView* v, void* selected) {
  v->recordToLocate = selected;
  v->locatedRow = 0;
  // A failed redraw leaves the view and the selection row as they were.
  if (!Redraw(v, v->topRecord)) return;
  if (v->locatedRow > 0) {
    v->selectedRow = v->locatedRow;
  } else if (Redraw(v, selected)) {
    v->selectedRow = 1;
  }
  DrawBox(v, selected, v->selectedLevel, v->selectedRow, true);
}

// --- selection steps ----------------------------------------------------------------

StepResult Step(TreeView* v, void*& selected, Direction direction, bool byMouse, double mouse, bool scroll) {
  StepResult r;
  if (!selected) {
    r.noFurther = true;
    return r;
  }
  // Works from the stored selected row and level, which must match the selection's box on screen.
  const int32_t level = v->selectedLevel;
  const int32_t row = v->selectedRow;
  void* target = nullptr;
  int32_t newLevel = level;
  switch (direction) {
    case kLeft: {
      // A mouse step left stops once the selected column's left edge is at or left of the mouse.
      if (byMouse && XCoor(v, level) <= mouse) return r;
      void* parent = GetParent_Tree(selected);
      if (!parent || level <= v->leftLimit) {
        r.noFurther = true;
        return r;
      }
      newLevel = level - 1;
      if (newLevel < v->leftmostShown) {
        r.newPage = true;
        // With scroll off the selection stays put, so the caller can decide when to scroll.
        if (!scroll) return r;
        // Scrolling shifts the shown levels one column left and redraws with the parent at row 1.
        --v->leftmostShown;
        --v->rightmostShown;
        Redraw(v, parent);
        v->newRow = 1;
      } else {
        DrawBox(v, selected, level, row, false);
        int32_t newRow = row;
        // The parent's row is the selected row less the rows of each earlier sibling. Example: the
        // third child on row 5, whose siblings take 2 and 1 rows, gives row 2.
        for (int32_t i = 1; i < GetEntry_Tree(selected); ++i) newRow -= Rows(v, Get_Tree(parent, i));
        // A parent above the page top starts a new page on row 1.
        if (newRow < 1) {
          Redraw(v, parent);
          newRow = 1;
        }
        v->newRow = newRow;
      }
      target = parent;
      break;
    }
    case kRight: {
      if (byMouse && mouse <= XCoor(v, level) + v->columnPitch) return r;
      // A folded record has no visible child to step to; hidden tells Click to try another row.
      if (!GetShowChildren_Tree(selected)) {
        r.hidden = true;
        return r;
      }
      void* child = Get_Tree(selected, 1);
      if (!child || level >= v->rightLimit) {
        r.noFurther = true;
        return r;
      }
      newLevel = level + 1;
      if (newLevel > v->rightmostShown) {
        r.newPage = true;
        if (!scroll) return r;
        ++v->leftmostShown;
        ++v->rightmostShown;
        Redraw(v, child);
        v->newRow = 1;
      } else {
        DrawBox(v, selected, level, row, false);
        // The first child shares its parent's row.
        v->newRow = row;
      }
      target = child;
      break;
    }
    case kUp:
    case kDown: {
      const bool up = direction == kUp;
      // A mouse step stops once the mouse lies within the selected box's height range.
      if (byMouse && (up ? mouse <= YCoor(v, row) + v->boxHeight : mouse >= YCoor(v, row))) return r;
      int32_t d = 0;
      void* t = Neighbour(v, selected, !up, true, d);
      if (!t) {
        r.noFurther = true;
        return r;
      }
      // Going down, a target on the page's last row already counts as off the page.
      const bool offPage = up ? row - d < 1 : row + d >= v->rowsPerPage;
      if (offPage) {
        r.newPage = true;
        if (!scroll) return r;
        Redraw(v, t);
        v->newRow = 1;
      } else {
        DrawBox(v, selected, level, row, false);
        v->newRow = up ? row - d : row + d;
      }
      target = t;
      break;
    }
  }
  // Every successful step ends here: the new record, row and level are stored together and the new
  // box is drawn selected.
  selected = target;
  v->selectedRow = v->newRow;
  v->selectedLevel = newLevel;
  DrawBox(v, selected, newLevel, v->selectedRow, true);
  r.moved = true;
  return r;
}

Direction VerticalTowards(const TreeView* v, double y) {
  // The mouse above the selected box's top edge means up; anything else, including inside the box,
  // means down.
  return y > YCoor(v, v->selectedRow) + v->boxHeight ? kUp : kDown;
}

void VerticalWalk(TreeView* v, void*& selected, Direction direction, double y, bool scroll) {
  for (;;) {
    // Upward walks stop at row 1 rather than scroll.
    if (direction == kUp && v->selectedRow <= 1) return;
    StepResult r = Step(v, selected, direction, true, y, scroll);
    if (r.noFurther || !r.moved || r.newPage) return;
  }
}

void Toggle(void* record) { SetShowChildren_Tree(record, !GetShowChildren_Tree(record)); }

// The selection walks to the box under the mouse, then folds, unfolds,
// marks or unmarks it.
bool Click(TreeView* v, void*& selected, bool expand, bool mark, bool unmark) {
  double x = 0, y = 0;
  uint16_t buttons = 0;
  // No mouse event, or no selection, leaves everything as it was.
  if (!ReadEvent_Mouse(v->window, v->window, x, y, buttons)) return false;
  if (!selected) return false;

  if (x > XCoor(v, v->selectedLevel) + v->columnPitch) {
    // Where a record has no way right (hidden children, or none), single
    // steps towards the mouse's row look for one that has. These go in one
    // direction only, so that they cannot swing back and forth between two
    // rows around a click in the gap between them.
    const Direction vertical = VerticalTowards(v, y);
    StepResult last;
    for (;;) {
      last = Step(v, selected, kRight, true, x, false);
      if (last.hidden || last.noFurther) {
        // A vertical step that cannot move ends the search for a record with a way right.
        if (!Step(v, selected, vertical, true, y, false).moved) break;
        continue;
      }
      if (!last.moved) break;
    }
    // Scrolling is withheld while the last right step still needs a new page, so that step scrolls
    // only once, after the row is found.
    VerticalWalk(v, selected, VerticalTowards(v, y), y, !last.newPage);
    if (last.newPage) Step(v, selected, kRight, false, 0, true);
  } else if (x < XCoor(v, v->selectedLevel)) {
    bool newPage = false;
    for (;;) {
      // Left steps scroll; once a page has changed the vertical walk is skipped, as the mouse no
      // longer matches the rows.
      StepResult r = Step(v, selected, kLeft, true, x, true);
      if (r.noFurther || !r.moved) break;
      if (r.newPage) {
        newPage = true;
        break;
      }
    }
    if (!newPage) VerticalWalk(v, selected, VerticalTowards(v, y), y, false);
  } else {
    VerticalWalk(v, selected, VerticalTowards(v, y), y, true);
  }
  if (!selected) return false;

  // A click on the symbols of a level folds or unfolds and never marks.
  bool symbolHit = false;
  for (int32_t lv = v->leftmostShown; lv <= v->rightmostShown; ++lv) {
    // The symbols of a level's children lie at its connector x, XCoor plus columnPitch less
    // letterWidth; the click must be within 1.6 half letters of it.
    if (std::fabs(x - (XCoor(v, lv) + v->columnPitch - v->letterWidth)) > 1.6 * v->halfLetter) continue;
    // A first child shares its parent's row, so a click on that row's symbol moves the selection
    // to the parent, whose symbol it is.
    if (v->selectedLevel == lv + 1 && GetEntry_Tree(selected) == 1 && GetParent_Tree(selected)) {
      DrawBox(v, selected, v->selectedLevel, v->selectedRow, false);
      selected = GetParent_Tree(selected);
      --v->selectedLevel;
      DrawBox(v, selected, v->selectedLevel, v->selectedRow, true);
    }
    if (v->selectedLevel == lv && std::fabs(y - Middle(v, v->selectedRow)) <= v->halfBoxHeight) {
      symbolHit = true;
      if (Entries_Tree(selected) > 0) {
        Toggle(selected);
        RedrawTop(v, selected);
      }
    }
    // Only the first level whose symbol column is near the mouse is checked.
    break;
  }

  if (!symbolHit) {
    if (expand) {
      Toggle(selected);
      RedrawTop(v, selected);
      // After unfolding, the selection steps into the first child.
      if (GetShowChildren_Tree(selected)) Step(v, selected, kRight, false, 0, true);
    } else if (mark) {
      SetMark_Tree(selected, true);
    } else if (unmark) {
      SetMark_Tree(selected, false);
    }
  }
  DrawBox(v, selected, v->selectedLevel, v->selectedRow, true);
  return true;
}

bool Arrow(TreeView* v, void*& selected, Direction direction, bool expand) {
  if (!selected) return false;
  if (expand) {
    // With expand, a step right first unfolds a folded selection so the child can be reached.
    if (direction == kRight && !GetShowChildren_Tree(selected)) {
      SetShowChildren_Tree(selected, true);
      RedrawTop(v, selected);
    } else if (direction == kUp || direction == kDown) {
      int32_t d = 0;
      void* n = Neighbour(v, selected, direction == kDown, false, d);
      void* parent = GetParent_Tree(n);
      // A vertical step onto a record whose parent is folded unfolds that parent first.
      if (parent && !GetShowChildren_Tree(parent)) {
        SetShowChildren_Tree(parent, true);
        RedrawTop(v, selected);
      }
    }
  }
  Step(v, selected, direction, false, 0, true);
  // With expand, a step left folds the record reached, which is the former selection's parent.
  if (expand && direction == kLeft && GetShowChildren_Tree(selected)) {
    SetShowChildren_Tree(selected, false);
    RedrawTop(v, selected);
  }
  return true;
}

// Home and end: the first (last) record of the selected level in the whole
// tree, selected on row 1 of a new page.
bool HomeEnd(TreeView* v, void*& selected, bool home) {
  if (!selected) return false;
  void* r = selected;
  while (GetParent_Tree(r)) r = GetParent_Tree(r);
  const bool found = home ? FirstOnLevel_Tree(r, v->selectedLevel) : LastOnLevel_Tree(r, v->selectedLevel);
  // Without a record on the selected level in the whole tree, the selection stays where it was.
  if (!found) r = selected;
  selected = r;
  Redraw(v, r);
  v->selectedRow = 1;
  // The level is read back from the record, as the search may not end on the selected level.
  v->selectedLevel = GetLevel_Tree(r);
  DrawBox(v, selected, v->selectedLevel, 1, true);
  return true;
}

bool Page(TreeView* v, void*& selected, bool down) {
  if (!selected) return false;
  // Going down the count starts at the selected row, so a page step lands about one page below;
  // going up it starts at 1.
  int32_t counter = down ? v->selectedRow : 1;
  void* r = selected;
  // Row distances from same-level neighbours add up until a page's worth of rows is covered or the
  // tree ends.
  while (counter < v->rowsPerPage) {
    int32_t d = 0;
    void* n = Neighbour(v, r, down, false, d);
    if (!n) break;
    r = n;
    counter += d;
  }
  selected = r;
  Redraw(v, r);
  v->selectedRow = 1;
  DrawBox(v, selected, v->selectedLevel, 1, true);
  return true;
}

}  // namespace

void InitModule_TreeUtil() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_Buffer();
  InitModule_Tree();
  InitModule_Graphics();
  InitModule_TermIO();
  InitModule_Mouse();
  // The heap is only created when the first view is allocated.
  heap = nullptr;
}

void Shutdown_TreeUtil() {
  if (heap) Delete_Buffer(heap);
  heap = nullptr;
}

bool Initialize_TreeUtil(TreeView*& view, int32_t leftLevel, int32_t rightLevel, GraphicsWindow* window,
                         TreeLabelProc labelProc, void* userData, const RGBColour& boxColour,
                         const RGBColour& selectedColour, const RGBColour& lineColour,
                         const RGBColour& backgroundColour) {
  InitModule_TreeUtil();
  // An existing view is set up again in place; only a NIL view gets a new block.
  if (!view) {
    if (!heap) heap = Create_Buffer("TreeHeapName", RecordHeap_Buffer);
    if (!heap) return false;
    void* block = nullptr;
    Allocate_Buffer(heap, int32_t(sizeof(TreeView)), block);
    if (!block) return false;
    // A new block starts all zero, so its pointers are NIL until set below.
    std::memset(block, 0, sizeof(TreeView));
    view = static_cast<TreeView*>(block);
  }
  TreeView* v = view;
  SetScaling_Graphics(window, 0, 0.08, 1, 1);
  v->pixelWidth = v->pixelHeight = 0;
  GetResolution_Graphics(window, v->pixelWidth, v->pixelHeight);

  v->initialised = false;
  v->selectedRow = v->newRow = v->locatedRow = 1;
  v->recordToLocate = nullptr;
  v->topRecord = nullptr;
  v->window = window;
  v->labelProc = labelProc;
  v->userData = userData;
  // Negative left levels are raised to 0.
  v->leftLimit = std::max(leftLevel, 0);
  v->rightLimit = rightLevel;
  // A column for a negative level could never hold a record.
  v->leftmostShown = v->leftLimit;
  v->selectedLevel = 0;

  const double ascent = TextHeight_Graphics(window);
  // The label and count widths are those of sample strings, scaled by the screen factor.
  v->labelWidth = TextWidth_Graphics(window, "Sweep  ") * ScreenFactor_MacEnv;
  v->countWidth = TextWidth_Graphics(window, "999") * ScreenFactor_MacEnv;
  v->baselineOffset = 0.29 * ascent;
  v->letterWidth = TextWidth_Graphics(window, "m");
  v->halfLetter = 0.5 * v->letterWidth;
  v->boxWidth = v->labelWidth + v->countWidth + v->letterWidth + v->halfLetter;
  v->boxHeight = 1.39 * ascent;
  v->halfBoxHeight = 0.5 * v->boxHeight;
  v->firstColumnOffset = v->letterWidth + v->halfLetter;
  v->rowPitch = 1.28 * v->boxHeight;
  v->topRowPosition = 1 - 0.95 * v->rowPitch;
  v->symbolHalfWidth = 0.9 * v->halfLetter;
  v->symbolHalfHeight = 0.3 * v->boxHeight;
  v->columnPitch = v->boxWidth + v->letterWidth + 2 * v->halfLetter;
  const bool measurable = std::isfinite(v->boxWidth) && std::isfinite(v->rowPitch) && v->boxWidth > 0 &&
                          v->rowPitch > 0 && v->letterWidth > 0;
  // Rows that fit in 0.95 of the height, plus one; example: rowPitch 0.1 gives 9 + 1 = 10.
  // Unmeasurable text leaves a single row.
  v->rowsPerPage = measurable ? int32_t(std::min(0.95 / v->rowPitch, 1.0e6)) + 1 : 1;

  v->textColour = Black_Graphics;
  v->monochrome = GetBitplanes_Graphics(window) < 2;
  // With fewer than two bit planes the given colours are replaced by black and white.
  if (v->monochrome) {
    v->boxColour = White_Graphics;
    v->selectedColour = Black_Graphics;
    v->lineColour = Black_Graphics;
    v->backgroundColour = White_Graphics;
  } else {
    v->boxColour = boxColour;
    v->selectedColour = selectedColour;
    v->lineColour = lineColour;
    v->backgroundColour = backgroundColour;
  }

  // The most columns that fit: counting down from all levels, the first n
  // with n * (box width + letter width) <= 1 - letter width + box width / 2.
  const double room = 1 - v->letterWidth + 0.5 * v->boxWidth;
  const double columnWidth = v->boxWidth + v->letterWidth;
  // The count starts at every level from the left limit to the right level, and is capped at the
  // estimate from room, so the loop below runs few times.
  int64_t n = measurable ? int64_t(rightLevel) - v->leftLimit + 1 : 0;
  if (measurable && room > 0) n = std::min<int64_t>(n, int64_t(room / columnWidth) + 1);
  while (n > 0 && double(n) * columnWidth > room) --n;
  if (n <= 0) {
    WriteAlertLine_TermIO("Window too small !!!");
    return false;
  }
  // The shown levels start at the left limit and span the columns that fit.
  v->rightmostShown = int32_t(v->leftmostShown + n - 1);
  v->initialised = true;
  return true;
}

bool InitSelect_TreeUtil(TreeView* view, void*& top, void*& selected) {
  // Requires a view that Initialize_TreeUtil set up and a top record; top then becomes the record
  // actually drawn at row 1.
  if (!view || !view->initialised || !top) return false;
  view->recordToLocate = selected;
  view->locatedRow = 0;
  if (!Redraw(view, top)) return false;
  top = view->topRecord;
  if (selected && view->locatedRow > 0) {
    view->selectedRow = view->locatedRow;
  } else {
    // The record on row 1: the top record, or its first descendant on the
    // leftmost level shown.
    void* first = view->topRecord;
    // Moves first to its first descendant on the leftmost shown level when there is one.
    FirstOnLevel_Tree(first, view->leftmostShown);
    selected = first;
    view->selectedRow = 1;
  }
  // The level is read from the record, so any later step starts from its real column.
  view->selectedLevel = GetLevel_Tree(selected);
  DrawBox(view, selected, view->selectedLevel, view->selectedRow, true);
  return true;
}

bool Process_TreeUtil(TreeView* view, void*& top, void*& selected, int32_t eventCode, bool expand, bool mark,
                      bool unmark) {
  if (!view || !view->initialised) return false;
  bool handled = false;
  switch (eventCode) {
    case MouseClick_TreeUtil: handled = Click(view, selected, expand, mark, unmark); break;
    case Up_TreeUtil: handled = Arrow(view, selected, kUp, expand); break;
    case Down_TreeUtil: handled = Arrow(view, selected, kDown, expand); break;
    case Left_TreeUtil: handled = Arrow(view, selected, kLeft, expand); break;
    case Right_TreeUtil: handled = Arrow(view, selected, kRight, expand); break;
    case Home_TreeUtil: handled = HomeEnd(view, selected, true); break;
    case End_TreeUtil: handled = HomeEnd(view, selected, false); break;
    case PageUp_TreeUtil: handled = Page(view, selected, false); break;
    case PageDown_TreeUtil: handled = Page(view, selected, true); break;
    case RedrawSelection_TreeUtil:
      if (selected) {
        DrawBox(view, selected, view->selectedLevel, view->selectedRow, true);
        handled = true;
      }
      break;
    default: break;
  }
  // Every event, handled or not, hands back the record now drawn at row 1.
  top = view->topRecord;
  return handled;
}

// A NIL view gives -1 for either level.
int32_t GetLeftLevel_TreeUtil(TreeView* view) { return view ? view->leftLimit : -1; }
int32_t GetRightLevel_TreeUtil(TreeView* view) { return view ? view->rightLimit : -1; }

void Close_TreeUtil(TreeView*& view) {
  // The block is returned to the heap and the caller's pointer cleared, so a later
  // Initialize_TreeUtil allocates a new one.
  if (view && heap) {
    void* block = view;
    Deallocate_Buffer(heap, int32_t(sizeof(TreeView)), block);
  }
  view = nullptr;
}
