// Value dragging and item moving: a drag item's value follows the mouse
// (with an optional partner item along the other axis), and in
// configuration mode an item is moved or resized, with the items inside it
// or alone.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogMouse.h"
#include "dialogs/ModDialogParts.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "window/Graphics.h"
#include "window/Mouse.h"

using namespace moddialog;

namespace {

// Only these value types can be stepped by dragging; IncrementItemValue_57 leaves an item of any
// other type unchanged.
bool Stepped(ValueType t) {
  return t == LongReal_ValueType || t == Real_ValueType || t == LongInt_ValueType || t == ShortInt_ValueType ||
         t == Byte_ValueType || t == Boolean_ValueType;
}

// One step of a drag: the value changes, the client sees it at once.
void Drag_64(int32_t i, int32_t delta, int16_t& accumulated) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  // Item 0, a missing partner and a zero movement do nothing, so DragMenu_62 can call this for
  // both axes on every move.
  if (i < 1 || delta == 0 || !it) return;
  it->text[0] = 0;
  IncrementItemValue_57(i, accumulated, delta);
  ExecuteIfAllowed(d, i);
  // Executing the item can change the dialog's items, so it is looked up again before it is
  // updated and drawn.
  if (!(it = CurrentItem(i))) return;
  it->updateProc();
  it->drawProc(i);
}

struct Partner {
  int32_t item;
  RGBColour backColour;
  bool inverted;
};

}  // namespace

// Turns pixel movement into whole steps. accumulated keeps the pixels of this drag, clamped to the
// 16-bit range, and n is the number of pixelsPerStep boundaries the new total crosses. With 4
// pixels per step, accumulated 3 and delta 6 give old 0, sum 9 and n 2. Division truncates toward
// zero, so accumulated -3 and delta -2 give n -1.
void IncrementItemValue_57(int32_t i, int16_t& accumulated, int32_t delta) {
  DialogItem* it = CurrentItem(i);
  if (!it || !it->value || it->kind != Drag_ItemKind || !Stepped(it->valueType)) return;
  DragPart& g = it->part.drag;
  double v = ItemValueAsReal_ModDialogUt(*it);
  int32_t perStep = g.pixelsPerStep >= 1 ? g.pixelsPerStep : 1;
  int32_t old = accumulated / perStep;
  int32_t sum = std::clamp<int32_t>(int32_t(accumulated) + delta, INT16_MIN, INT16_MAX);
  accumulated = int16_t(sum);
  int32_t n = sum / perStep - old;
  if (n == 0) return;
  bool down = n < 0;
  // A state of 0 or above 3 starts afresh: the step size goes back to fineStep and the reset
  // distance becomes at least 20 steps.
  if (g.state == 0 || g.state > 3) {
    g.state = 1;
    g.currentStep = g.fineStep;
    if (g.resetDistance < 20) g.resetDistance = 20;
  }
  // State 1 takes the first direction (2 up, 3 down). Further steps the same way add to
  // g.accumulated until it reaches resetDistance, which puts the step size back to fineStep. A
  // turn multiplies the step size by stepFactor and starts counting again in the new direction.
  if (g.state == 1) {
    g.state = down ? 3 : 2;
    g.accumulated = 0;
  } else if ((g.state == 3) == down) {
    if (std::abs(int32_t(g.accumulated)) >= g.resetDistance) {
      g.currentStep = g.fineStep;
    } else {
      g.accumulated = int16_t(std::clamp<int32_t>(g.accumulated + n, INT16_MIN, INT16_MAX));
    }
  } else {
    g.currentStep *= g.stepFactor;
    g.accumulated = int16_t(std::clamp<int32_t>(n, INT16_MIN, INT16_MAX));
    g.state = down ? 3 : 2;
  }
  // A boolean changes only on a move of two or more steps at once: down sets 0 and up sets 1. A
  // single step leaves it as it is.
  if (it->valueType == Boolean_ValueType) {
    if (std::abs(n) > 1) *static_cast<uint8_t*>(it->value) = down ? 0 : 1;
    return;
  }
  // The change is the relative step times the value, but never smaller than step, times n. With v
  // 100, currentStep 0.01, step 0.5 and n 2 this is 2, giving 102; with v 10 it is 0.5 times 2,
  // giving 11.
  double h = std::max(std::fabs(v * g.currentStep), g.step) * n;
  if (g.currentStep < 0) h = -h;
  v = g.reversed ? v - h : v + h;
  // A value past a limit becomes the limit without rounding. A value inside the limits is rounded
  // to a multiple of step, unless the quotient leaves the 32-bit integer range.
  if (v < it->minimum) {
    v = it->minimum;
  } else if (v > it->maximum) {
    v = it->maximum;
  } else if (g.step != 0) {
    double q = v / g.step;
    if (std::fabs(q) <= 2147483647.0) v = std::round(q) * g.step;
  }
  SetItemValueFromReal_ModDialogUt(*it, v, false);  // booleans were stepped above
}

// Runs a value drag on item while the button is down. Vertical movement steps verticalItem and,
// when horizontalItem is at least 1, horizontal movement steps horizontalItem. The mouse is put
// back on an anchor after each movement, so each reading is a fresh offset from that anchor.
void DragMenu_62(int32_t item, int32_t horizontalItem, int32_t verticalItem) {
  DialogRecord* d = DialogPtr_ModDialog;
  if (!d || !d->open || !CurrentItem(item)) return;
  GraphPortSave port;
  if (!SetPort_Graphics(d->window, port)) return;
  OpenMouseDevice_ModDialogMouse();
  // With a dark highlight colour the partners are drawn inverted, and the drag cursor is chosen to
  // match.
  bool dark = ColorLessThanThreshold_Graphics(HiliteColor_Graphics);
  BackPat_PDraw(White_PTypes);
  SetDragCursor_ModDialogMouse(horizontalItem >= 1, dark);
  int32_t startX = 0, startY = 0;
  GetMouseLocation_ModDialogMouse(startX, startY);
  int16_t accumulatedH = 0, accumulatedV = 0;
  // DrawDropShadow_ModDialogIcons checks for mode 1, together with the active item, to frame that
  // item in red; mode 3 is set below when the drag ends.
  ActiveSelectionMode_ModDialogTools = 1;

  // Each partner's background and inversion are kept and replaced by the highlight colour while
  // the drag runs. A missing partner is set to 0 and skipped here and when restoring.
  Partner partners[2] = {{horizontalItem, {}, false}, {verticalItem, {}, false}};
  for (Partner& p : partners) {
    DialogItem* it = p.item >= 1 ? CurrentItem(p.item) : nullptr;
    if (!it) {
      p.item = 0;
      continue;
    }
    p.backColour = it->backColour;
    p.inverted = it->inverted;
    it->backColour = HiliteColor_Graphics;
    it->inverted = dark;
    it->updateProc();
    if ((it = CurrentItem(p.item))) it->drawProc(p.item);
  }
  d->editItem = int16_t(verticalItem);

  const DialogRect r = CurrentItem(item)->rect;
  int32_t anchorY = (int32_t(r.top) + r.bottom) / 2;
  int32_t middle = (int32_t(r.left) + r.right) / 2;
  // Without a horizontal partner the anchor goes to the side edge of the item on which the press
  // was made.
  int32_t anchorX = horizontalItem >= 1 ? middle : (startX < middle ? r.left : r.right);
  SetMouseLocation_ModDialogMouse(anchorX, anchorY);

  while (!AbortAction_ModDialog && StillDown_PEvents()) {
    int32_t x = 0, y = 0;
    GetMouseLocation_ModDialogMouse(x, y);
    // dy is positive when the mouse moves up. Horizontal movement alone is ignored when there is
    // no horizontal partner.
    int32_t dx = x - anchorX, dy = anchorY - y;
    if (dy != 0 || (dx != 0 && horizontalItem >= 1)) {
      SetMouseLocation_ModDialogMouse(anchorX, anchorY);
      Drag_64(horizontalItem, dx, accumulatedH);
      Drag_64(verticalItem, dy, accumulatedV);
      ForceUpdate_ModDialog(d);
    }
    if (DialogItem* it = CurrentItem(item)) it->loopProc(item);
    IdleFilter(d);
    FlushDialogs();
    // The periodic work must leave the dragged dialog alone; if it did
    // not, the drag ends here.
    if (!d->open) {
      EndPort_Graphics(nullptr, port);
      return;
    }
    MousePass();
  }

  ActiveSelectionMode_ModDialogTools = 3;
  // Partners get their colours back, are executed and recorded, and are then drawn or erased
  // according to visibility. The loop stops if this closes the dialog or removes the item.
  for (const Partner& p : partners) {
    DialogItem* it = p.item >= 1 ? CurrentItem(p.item) : nullptr;
    if (!it) continue;
    it->inverted = p.inverted;
    it->backColour = p.backColour;
    ExecuteIfAllowed(d, p.item);
    RecordProc_ModDialogTools(DialogPtr_ModDialog, p.item);
    if (!d->open || !(it = CurrentItem(p.item))) break;
    it->updateProc();
    if (!(it = CurrentItem(p.item))) continue;
    if (IsVisible_ModDialog(d, p.item)) {
      it->drawProc(p.item);
    } else {
      DoEraseItem_58(p.item);
    }
    // Setting a running drag's state back to 1 makes the next drag choose its direction anew while
    // keeping the current step size.
    if (it->kind == Drag_ItemKind && it->part.drag.state != 0) it->part.drag.state = 1;
  }
  if (d->open) {
    if (DialogItem* it = CurrentItem(item)) it->drawProc(item);
    SetMouseLocation_ModDialogMouse(startX, startY);
  }
  SetArrowCursor_Mouse();
  EndPort_Graphics(d->open ? d->window : nullptr, port);
}

// Brings an item's inner geometry along after the caller has set its new rect. A pane's inner rect
// (unless it is empty, top equal to bottom) or a check mark shifts by dx, dy, clamped to 16 bits.
// Then the dialog's item procedure runs, and offscreen and graphics-window items get their windows
// made again.
void SetNewItemSize_69(int32_t i, int32_t dx, int32_t dy) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!it) return;
  auto shift = [dx, dy](DialogRect& r) {
    r.left = Clamp16(double(r.left) + dx);
    r.right = Clamp16(double(r.right) + dx);
    r.top = Clamp16(double(r.top) + dy);
    r.bottom = Clamp16(double(r.bottom) + dy);
  };
  if (it->kind == Pane_ItemKind && it->part.pane.inner.top != it->part.pane.inner.bottom) {
    shift(it->part.pane.inner);
  } else if (it->kind == CheckBox_ItemKind || it->kind == MultiCheck_ItemKind) {
    shift(it->part.check.mark);
  }
  d->itemProc(i);
  if ((it = CurrentItem(i)) && (it->kind == Offscreen_ItemKind || it->kind == GWindow_ItemKind)) {
    CreateItemWindow_ModDialogUt(*d, i);
  }
}

// Drags a gray XOR outline of item i from point: a press in the bottom-right grip resizes, any
// other press moves. The result is applied only when it differs from the old rect and Option is
// held at the release.
void DragItem_70(int32_t i, PPoint& point, bool withContents) {
  DialogRecord* d = DialogPtr_ModDialog;
  DialogItem* it = CurrentItem(i);
  if (!d || !d->open || !it || !d->items[0]) return;
  GraphPortSave port;
  if (!SetPort_Graphics(d->window, port)) return;
  UpdateWindowPosition_ModDialogUt(*d);
  const DialogRect area = d->items[0]->rect;
  const PRect old = ToRect(it->rect);
  const int32_t width = old.right - old.left, height = old.bottom - old.top;
  // The grip is 8 pixels in each direction, or 4 when that side is under 24 pixels.
  int32_t gripH = width < 24 ? 4 : 8, gripV = height < 24 ? 4 : 8;
  bool resize = PtInRect_PTypes(point, MakeRect_PTypes(old.right - gripH, old.bottom - gripV, old.right, old.bottom));

  PenState_ModDialogIcons pen = SavePen_ModDialogIcons();
  PenMode_PDraw(PatXor_PDraw);
  PenPat_PDraw(Gray_PTypes);
  PenSize_PDraw(1, 1);
  PRect r = old;
  // XOR drawing: framing the same rect a second time erases it, so each move frames the old
  // outline and then the new one.
  FrameRect_PDraw(r);
  PPoint last = point;
  // The position is read before the button, so that the last movement
  // before the release counts.
  for (;;) {
    int32_t x = 0, y = 0;
    GetMouseLocation_ModDialogMouse(x, y);
    if (x != last.h || y != last.v) {
      last = PPoint{x, y};
      FrameRect_PDraw(r);
      int32_t dx = x - point.h, dy = y - point.v;
      if (resize) {
        r = MakeRect_PTypes(old.left, old.top, old.right + dx, old.bottom + dy);
      } else {
        // A move keeps the outline's top-left inside the window area (items[0]) and, where the
        // item fits, its right and bottom edges too. A resize is not limited.
        int32_t left = std::clamp<int32_t>(old.left + dx, 0, std::max<int32_t>(0, area.right - width));
        int32_t top = std::clamp<int32_t>(old.top + dy, 0, std::max<int32_t>(0, area.bottom - height));
        r = MakeRect_PTypes(left, top, left + width, top + height);
      }
      FrameRect_PDraw(r);
      ForceUpdate_Graphics(d->window);
    }
    if (AbortAction_ModDialog || !StillDown_PEvents()) break;
    MousePass();
  }
  FrameRect_PDraw(r);
  RestorePen_ModDialogIcons(pen);
  ForceUpdate_Graphics(d->window);
  bool option = (KeyDown_ModDialog() & Option_Modifier) != 0;
  if (r == old || !option) {
    EndPort_Graphics(d->window, port);
    return;
  }
  // A resize keeps the top-left, so dx and dy are 0 and neither inner parts nor contained items
  // move.
  int32_t dx = r.left - old.left, dy = r.top - old.top;
  DoEraseItem_58(i);
  it->rect = DialogRect{Clamp16(r.top), Clamp16(r.left), Clamp16(r.bottom), Clamp16(r.right)};
  SetNewItemSize_69(i, dx, dy);
  if (withContents) {
    // Contents are the items lying wholly within the old rect grown by 2 pixels on each side; each
    // one moves by the same offset.
    PRect group = InsetRect_PTypes(old, -2, -2);
    for (int32_t k = 1; k <= d->itemCount; ++k) {
      DialogItem* other = CurrentItem(k);
      if (k == i || !other) continue;
      PRect o = ToRect(other->rect);
      bool inside = PtInRect_PTypes(PPoint{o.left, o.top}, group) && PtInRect_PTypes(PPoint{o.right, o.bottom}, group);
      if (!inside) continue;
      DoEraseItem_58(k);
      DialogRect& m = other->rect;
      m = DialogRect{Clamp16(double(m.top) + dy), Clamp16(double(m.left) + dx), Clamp16(double(m.bottom) + dy),
                     Clamp16(double(m.right) + dx)};
      SetNewItemSize_69(k, dx, dy);
    }
  }
  EndPort_Graphics(d->window, port);
  DoUpdate_66(d, true);
}
