// What the "Color Selection" and "Line Colors" windows share: a window of
// buttons, each showing a colour of the settings; clicking one opens the
// colour picker on it. "Done" (Return) and "Undo" (Escape) are the window's
// own procedures, and the close box does what "Done" does. Nothing here
// reaches the settings: the window's procedures decide when the colours go
// there.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "platform/PTypes.h"

struct ColorWindow {
  DialogRecord* dialog;
  const char* name;        // the window's ID name and its layout's
  const char* failure;     // the alert when the window cannot be built
  int32_t done, undo;      // the items of "Done" and "Undo"
  int32_t items;           // the highest item number
  // The colour behind an item; nullptr for items that carry none.
  RGBColour* (*setting)(int32_t item);
  DialogProc fill;         // lays the items out
  DialogProc load;         // the buttons' colours from the settings
  DialogProc doneProc;
  DialogProc undoProc;
  // After the picker changed an item's colour (nullptr: nothing more).
  void (*picked)(int32_t item);
  // Item procedures of the window's own further buttons (nullptr: none).
  DialogProc wire;
  // Procedures of the window that call Pick_ColorWindow and
  // Activate_ColorWindow with this record, and its close query.
  DialogProc pickProc;
  DialogProc activateProc;
  ItemQueryProc closeQuery;
};

// Builds the window once; TRUE when it is built.
bool Build_ColorWindow(const ColorWindow& w);
// Opens the window when it is not open, brings it to the front and redraws
// it, or alerts the failure.
void Select_ColorWindow(const ColorWindow& w);
// The colour picker on the active item.
void Pick_ColorWindow(const ColorWindow& w);
// The buttons' colours into the settings, then every window told (broadcast).
void Store_ColorWindow(const ColorWindow& w, int32_t broadcast);
// The buttons' colours from the settings when the window comes to the front.
void Activate_ColorWindow(const ColorWindow& w);
void Shutdown_ColorWindow(const ColorWindow& w);
void InitModule_ColorWindow(const ColorWindow& w);
