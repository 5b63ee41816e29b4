// Hiding all windows behind one small window titled with the program name,
// and bringing them back as they were: clicking, moving, resizing or
// closing the small window restores them.
#pragma once
#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_IconWindow;
// TRUE between hiding and restoring.
extern bool WindowsHidden_IconWindow;

// What the icon window needs of the layers above: the menus brought up to
// date and the login lock (defaults: nothing, never locked).
struct IconWindowServices {
  void (*updateMenus)();
  bool (*isLocked)();
};
extern IconWindowServices Services_IconWindow;

// Builds the small window (hidden); FALSE when it cannot be built.
bool Initialize_IconWindow();
void HideAll_IconWindow();
void RestoreAll_IconWindow();
void Shutdown_IconWindow();
void InitModule_IconWindow();
