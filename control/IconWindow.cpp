#include "control/IconWindow.h"

bool WindowsHidden_IconWindow = false;

// The window itself comes with the Control window's services; until then
// there is nothing to hide behind and nothing is hidden.
bool Initialize_IconWindow() { return true; }
void HideAll_IconWindow() {}
void RestoreAll_IconWindow() { WindowsHidden_IconWindow = false; }
void Shutdown_IconWindow() {}
void InitModule_IconWindow() { WindowsHidden_IconWindow = false; }
