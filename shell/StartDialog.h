// The "Startup Selection" of a program start without a usable
// configuration: the potentiostat model, the AD/DA board, whether the
// board is used and, without it, the potentiostat's hardware version.
// "Continue" writes the choices into the settings and runs the
// initialisation chain; "Quit" ends the program. The window "Startup
// Selection" shows the choices and is the first window of the main loop.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The window (items 1 "Continue", 2 "Quit", 3 to 17 the potentiostat
// buttons, 19 to 24 the board buttons, 25 the check box, 26 the bus list,
// 27 the version list, 28 the heading).
extern DialogRecord Dialog_StartDialog;

// The check box "Activate AD/DA-board".
extern bool Activate_StartDialog;
// The initialisation chain that "Continue" runs (the shell's chain).
extern bool (*RunChain_StartDialog)(bool fromStartDialog);

// The opening: the window built and shown (nothing more when it cannot
// be), the check box from NoHardware, "ActiveAmpl" undefined, then the
// default choice "Stato K USB"; the window becomes the first dialog of the
// main loop. TRUE when the window is open.
bool StartMenu_StartDialog();
// A potentiostat button (3 to 17) chosen.
void DoSetAmplifier_8(int16_t button);
// A board button (19 to 24) chosen.
void SetADBoard_17(int16_t button);
// A version-list position (1 to 20) chosen.
void SetVersion_12(int16_t position);
// The potentiostat button that shows the configured choice.
int16_t AmplifierButton_StartDialog();
// The board button that is on, and whether the board buttons are enabled.
int16_t BoardButton_StartDialog();
bool BoardButtonsEnabled_StartDialog();
// The version list is shown, and a position of it is enabled.
bool VersionShown_StartDialog();
bool VersionEnabled_StartDialog(int16_t position);
// The list position of the configured kind and letter (1 when none matches).
int16_t UpdateVersion_11();
// "Continue": the choices written, the chain run; FALSE when it failed
// (the control status is then quit).
bool HandleDone_5();
// "Quit": the control status quit and the end of the event loop.
void Quit_StartDialog();
// Closes the window (at the end of the program and in tests).
void Shutdown_StartDialog();

void InitModule_StartDialog();
