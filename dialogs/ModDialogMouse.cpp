/*
 * Converts the mouse position between the screen and the current drawing port, and warps the
 * pointer to a local point; without a port, positions stay global. It also chooses the drag
 * cursor, falling back to the cross cursor when the image cannot be shown.
 */
#include "dialogs/ModDialogMouse.h"

#include "platform/PCursor.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/Mouse.h"

void OpenMouseDevice_ModDialogMouse() { WMInitialize(); }

void GetMouseLocation_ModDialogMouse(int32_t& x, int32_t& y) {
  PPoint p = GetMouse_PEvents();
  if (PPort* port = GetPort_PDraw()) p = GlobalToLocal_PScreen(port, p);
  x = p.h;
  y = p.v;
}

void SetMouseLocation_ModDialogMouse(int32_t x, int32_t y) {
  PPoint p{x, y};
  if (PPort* port = GetPort_PDraw()) p = LocalToGlobal_PScreen(port, p);
  WarpTo(p.h, p.v);
}

void SetDragCursor_ModDialogMouse(bool pair, bool dark) {
  int32_t image = pair ? 5001 : 5000;
  if (dark) image -= 2;
  if (!ShowImage_PCursor(Cross_CursorShape, image)) SetCrossCursor_Mouse();
}
