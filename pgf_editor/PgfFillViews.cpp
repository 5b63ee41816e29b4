// The editor's three views: window sizes, hiding and showing items by
// moving them 10000 points to the right, and the places of the items the
// condensed view moves.
#include <cstdint>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfFillPrivate.h"
#include "state/Setup.h"

namespace {

// A rect whose left edge is at least this value counts as hidden. The full value is added, so the
// visible left edge comes back with % 10000.
constexpr int32_t kHideShift = 10000;

// Full-view places of the items the condensed view moves, in this order.
constexpr int32_t kStoredItems[6] = {135, 142, 143, 144, 145, 146};
// The full-view rect and text position of one item.
struct StoredPos {
  DialogRect rect;
  int32_t textX;
  int32_t baseline;
};
// Index k holds the data for item kStoredItems[k]; an item that is not defined gets an all-zero
// entry.
StoredPos stored[6] = {};
// Set once StoreItemPos_PgfFill has run. Until then the full view has nothing to restore and the
// condensed view takes the execute button's current width.
bool storedValid = false;

DialogRecord& D() { return Dialog_PgfDialog; }

// Every item slot of the vector, defined or not: the views move them all.
DialogItem* Slot(int32_t i) {
  DialogRecord& d = D();
  if (!d.items || i < 1 || i > d.itemCount) return nullptr;
  return d.items[i];
}

// A rect that is already hidden is left alone, so hiding twice does not shift it further. For
// example, left 120 and right 200 become 10120 and 10200.
void HideRect(DialogRect& r) {
  if (r.left >= kHideShift) return;
  const int16_t left = static_cast<int16_t>(r.left % kHideShift + kHideShift);
  r.right = static_cast<int16_t>(r.right + (left - r.left));
  r.left = left;
}

// Strips the shift and keeps the width: left 10120 and right 10200 become 120 and 200.
void ShowRect(DialogRect& r) {
  if (r.left < kHideShift) return;
  const int16_t left = static_cast<int16_t>(r.left % kHideShift);
  r.right = static_cast<int16_t>(r.right + (left - r.left));
  r.left = left;
}

// Also shifts a pane's inner rect and a check box's mark, so they stay with their item.
template <typename Proc>
void ForItemRects(int32_t first, int32_t last, Proc proc) {
  for (int32_t i = first; i <= last; ++i) {
    DialogItem* it = Slot(i);
    if (!it) continue;
    proc(it->rect);
    if (it->kind == Pane_ItemKind) proc(it->part.pane.inner);
    if (it->kind == CheckBox_ItemKind || it->kind == MultiCheck_ItemKind) proc(it->part.check.mark);
  }
}

void HideItems(int32_t first, int32_t last) { ForItemRects(first, last, HideRect); }
void ShowItems(int32_t first, int32_t last) { ForItemRects(first, last, ShowRect); }

// Shifts every rect in first..last by the difference between the new and old top and left, and
// does nothing when both differences are zero.
void MoveItems(int32_t first, int32_t last, int32_t newTop, int32_t oldTop, int32_t newLeft, int32_t oldLeft) {
  const int16_t dv = static_cast<int16_t>(newTop - oldTop);
  const int16_t dh = static_cast<int16_t>(newLeft - oldLeft);
  if (dv == 0 && dh == 0) return;
  ForItemRects(first, last, [dv, dh](DialogRect& r) {
    r.top = static_cast<int16_t>(r.top + dv);
    r.bottom = static_cast<int16_t>(r.bottom + dv);
    r.left = static_cast<int16_t>(r.left + dh);
    r.right = static_cast<int16_t>(r.right + dh);
  });
}

// Puts the six condensed-view items back at their stored full-view places and text positions.
void RestoreItemPos() {
  if (!storedValid) return;
  for (int32_t k = 0; k < 6; ++k) {
    DialogItem* it = Slot(kStoredItems[k]);
    if (!it) continue;
    it->rect = stored[k].rect;
    it->textX = static_cast<int16_t>(stored[k].textX);
    it->textBaseline = static_cast<int16_t>(stored[k].baseline);
  }
}

DialogRect RectOf(int32_t i) {
  DialogItem* it = Slot(i);
  return it ? it->rect : DialogRect{};
}

// The item's value is used as a bool flag, and only when it is set.
void SetPaneFlag(int32_t i, bool on) {
  DialogItem* it = Slot(i);
  if (it && it->value) *static_cast<bool*>(it->value) = on;
}

void SetStyle(int32_t i, uint8_t style) {
  if (DialogItem* it = Slot(i)) it->style = style;
}

// Moves item i so that its top-left corner becomes (top, left).
void MoveTo(int32_t first, int32_t last, int32_t anchor, int32_t top, int32_t left) {
  const DialogRect r = RectOf(anchor);
  MoveItems(first, last, top, r.top, left, r.left);
}

// Items 5 to 306 are hidden first, and then only the head, the segment columns and items 147 to
// 149 are shown again.
void CondensedLayout(const DialogRect& preview, int32_t T) {
  HideItems(5, 306);
  ShowItems(5, 20);
  ShowItems(33, 134);
  ShowItems(147, 149);
  const int32_t U = RectOf(kSegmentPanel_PgfFill).bottom;
  const int32_t V = RectOf(25).top;
  const int32_t W = RectOf(kPictMode_PgfFill).left % kHideShift;
  // The segment columns move later from T up to the top of item 25. O is therefore the segment
  // panel's bottom after that move.
  const int32_t O = U + V - T;
  // W drops the hide shift from the picture list's left edge, so the result holds whether or not
  // the list is hidden.
  MoveTo(145, 146, 146, O + 12, preview.right + W - preview.left + 8);
  MoveTo(143, 144, 144, RectOf(146).bottom + 8, RectOf(146).left);
  // Without "Auto Sample" the button goes below the sample interval.
  const bool autoSample = ItemOf_PgfFill(142) != nullptr;
  if (autoSample) MoveTo(142, 142, 142, RectOf(143).bottom + 1, RectOf(143).left);
  const int32_t above = autoSample ? 142 : 143;
  DialogItem* execute = Slot(kExecute_PgfFill);
  if (!execute) return;
  const DialogRect before = execute->rect;
  // The stored full-view width of item 135 is used when it exists, so repeated condensed layouts
  // compare against the same width.
  const int32_t storedWidth = storedValid ? stored[0].rect.right - stored[0].rect.left : before.right - before.left;
  MoveTo(kExecute_PgfFill, kExecute_PgfFill, kExecute_PgfFill, RectOf(above).bottom + 8,
         RectOf(above).left - storedWidth / 2);
  const int32_t width = before.right - before.left;
  const int32_t height = before.bottom - before.top;
  // Doubled once: a button that already is doubled stays so.
  if (width == storedWidth) {
    DialogRect& r = execute->rect;
    r.bottom = static_cast<int16_t>(r.bottom + height);
    r.right = static_cast<int16_t>(r.right + width);
    execute->textBaseline = static_cast<int16_t>(execute->textBaseline + height / 2);
    execute->textX = static_cast<int16_t>(execute->textX + width / 2);
  }
}

}  // namespace

// Only the cartoon view (1) is narrower; every other value gives the full width.
int32_t DialogWidth_PgfFill() { return Settings_Setup.PgfViewKind == 1 ? 345 : 604; }

// View 1 is the cartoon, view 2 the condensed view, and any other value the full view.
int32_t DialogHeight_PgfFill() {
  switch (Settings_Setup.PgfViewKind) {
    case 1:
      return 130;
    case 2:
      return 286;
    default:
      return 531;
  }
}

// Call this while the items are at their full-view places, because RestoreItemPos copies these
// values back.
void StoreItemPos_PgfFill() {
  if (!D().items) return;
  for (int32_t k = 0; k < 6; ++k) {
    DialogItem* it = Slot(kStoredItems[k]);
    stored[k] = it ? StoredPos{it->rect, it->textX, it->textBaseline} : StoredPos{};
  }
  storedValid = true;
}

void ShowViewItems_PgfFill(bool full, bool condensed, bool cartoon, bool resize) {
  if (!D().items) return;
  // Every pane style is cleared, and only the chosen pane is marked below.
  for (int32_t i = kFullPane_PgfFill; i <= kCartoonPane_PgfFill; ++i) SetStyle(i, 0);
  int8_t view = 0;
  int32_t pane = kFullPane_PgfFill;
  if (cartoon) {
    view = 1;
    pane = kCartoonPane_PgfFill;
  } else if (condensed) {
    view = 2;
    pane = kCondensedPane_PgfFill;
  } else {
    // With neither of the other views requested, the full view is forced.
    full = true;
  }
  Settings_Setup.PgfViewKind = view;
  SetStyle(pane, 1);
  SetPaneFlag(kFullPane_PgfFill, full);
  SetPaneFlag(kCondensedPane_PgfFill, condensed);
  SetPaneFlag(kCartoonPane_PgfFill, cartoon);

  const DialogRect preview = RectOf(kPreview_PgfFill);
  const int32_t T = RectOf(kSegmentPanel_PgfFill).top;
  int32_t Ts = T, Tp = preview.top, Lp = preview.left;
  if (view == 1) {
    // Every item from 5 up is hidden, and the preview is placed 4 points below and 4 points right
    // of the full pane.
    HideItems(5, 306);
    const DialogRect p1 = RectOf(kFullPane_PgfFill);
    Tp = p1.bottom + 4;
    Lp = p1.left % kHideShift + 4;
  } else if (view == 2) {
    CondensedLayout(preview, T);
    Ts = RectOf(25).top;
    const int32_t O = RectOf(kSegmentPanel_PgfFill).bottom + RectOf(25).top - T;
    Tp = O + 4;
    Lp = RectOf(kPictMode_PgfFill).left % kHideShift;
  } else {
    ShowItems(5, 306);
    // Read after ShowItems, so item 305's bottom is its visible place.
    const int32_t U = RectOf(305).bottom;
    const DialogRect pict = RectOf(kPictMode_PgfFill);
    RestoreItemPos();
    Ts = U + 3;
    Tp = pict.bottom + 3;
    Lp = pict.left;
  }
  // The segment columns and items 147 to 149 move from their current top T to Ts.
  MoveItems(33, 134, Ts, T, 0, 0);
  MoveItems(147, 149, Ts, T, 0, 0);

  // The preview is moved only when its place changes. Its window is created again when the dialog
  // is open and the item is defined.
  if (preview.top != Tp || preview.left != Lp) {
    if (DialogItem* it = Slot(kPreview_PgfFill)) {
      MoveItems(kPreview_PgfFill, kPreview_PgfFill, Tp, preview.top, Lp, preview.left);
      if (D().open && it->defined) CreateItemWindow_ModDialogUt(D(), kPreview_PgfFill);
    }
  }
  if (resize && D().open) {
    // Sets the window to the size of the view just stored in "PgfViewKind".
    SetWindowPos_ModDialog(&D(), -1, -1, DialogHeight_PgfFill(), DialogWidth_PgfFill());
    Update_ModDialog(&D());
  }
}
