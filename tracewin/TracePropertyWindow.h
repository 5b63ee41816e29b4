// The "Trace Properties" window: one row per shown trace and per trace
// buffer, with check boxes and lists that edit the slot's "DrawKind" word
// and each buffer's "TBufScale" tie, Extend buttons that copy slot 1's
// setting to the other slots, and Repaint, which makes the settings take
// effect. The settings and their edits live in datafile/TraceProperty;
// this module is the window over them.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// Item numbers. Per-slot items: first + slot - 1.
enum : int32_t {
  DoneItem_TraceProperty = 1,
  RepaintItem_TraceProperty = 2,
  ExtendShowItem_TraceProperty = 3,  // 3..8 in the order of ExtendKind_TraceProperty
  ShowItem_TraceProperty = 9,        // slots 1..36
  VectorItem_TraceProperty = 45,     // slots 1..36
  MarkerItem_TraceProperty = 81,     // slots 1..36
  RefCorrItem_TraceProperty = 117,   // slots 1..32
  CenterItem_TraceProperty = 149,    // slots 1..32
  TBufferItem_TraceProperty = 181,   // slots 1..32
  TBufScaleItem_TraceProperty = 213, // buffers 1..4
  LabelItem_TraceProperty = 217,     // slots 1..36
  CopyToAllItem_TraceProperty = 253,
  WindowSwitchItem_TraceProperty = 254,
  ItemCount_TraceProperty = 254,
};

// What the window needs of layers above it. Each does nothing until its
// owner installs it.
struct TracePropertyServices {
  // Updates the menus and redraws the last sweep in the Oscilloscope.
  void (*repaint)(bool reload);
  // Brings the Oscilloscope window to the front when it is open.
  void (*oscilloscopeToFront)();
  // The Edit menu of a window without text editing: Copy as picture, no Paste.
  void (*disableEditMenu)();
  // The window-switch list: fills list item `item`; runs the chosen entry.
  void (*createSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t entry);
  // The program's colours and the dialog font applied to the dialog.
  void (*applyColours)(DialogRecord& dialog);
  void (*applyFont)(DialogRecord& dialog);
};
extern TracePropertyServices Services_TraceProperty;

// Clears the dialog record (the settings module's initialiser runs first).
void InitModule_TracePropertyWindow();
// Builds the window hidden; beep and "Trace properties dialog not
// initialized!" when it cannot be opened.
void Initialize_TraceProperty();
// Refills the items from the settings and brings the window forward.
void Show_TraceProperty();
// Closes the window for good.
void Shutdown_TraceProperty();

// The dialog record (NIL before Initialize_TraceProperty and after
// Shutdown_TraceProperty) and whether a setting was changed since the
// last repaint.
DialogRecord* Dialog_TraceProperty();
bool Modified_TraceProperty();
// The Repaint button: the settings take effect and the items are refilled.
void Repaint_TraceProperty();
