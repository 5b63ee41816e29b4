// Hiding all windows behind one small window titled with the program name,
// and bringing them back.
#pragma once

extern bool WindowsHidden_IconWindow;

// Builds the small window; FALSE when it cannot be built.
bool Initialize_IconWindow();
void HideAll_IconWindow();
void RestoreAll_IconWindow();
void Shutdown_IconWindow();
void InitModule_IconWindow();
