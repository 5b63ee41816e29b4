// The program's event loop. The application starts it once with its first
// window and its global event filter (Execute_ModDialogLoop) and it runs
// until the program terminates. Each pass reads one event from the active
// terminal (waiting at most one tick of the window system, so an idle loop
// makes about 60 passes a second), passes it, or an idle pass (kind 0)
// when there was none, through the global filter, which drives all
// periodic work, and then hands it to the Notebook window or to the dialog
// whose window it concerns.
//
// Long work elsewhere keeps the program alive with Poll_ModDialogLoop,
// which runs a pass at most every poll increment (0.1 s unless set).
// ModalDialog_ModDialogLoop and ModalPoll_ModDialogLoop run nested loops.
// The module also answers update requests of the windows the framework
// knows, closes the front window and holds the order in which the
// framework's modules are set up and shut down.
//
// Running the loop from a test: DoPoll_ModDialogLoop runs exactly one
// pass; Execute_ModDialogLoop and ModalDialog_ModDialogLoop run until the
// caller's stop flag is set (a test's global filter may count passes or
// test a condition and set it). Events come from the platform's queue
// (PostKey_PEvents and friends); a pass with no event waits one tick on
// the program's clock, which a fake clock passes at once.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

struct PWindow;

// ---- module state ----------------------------------------------------------------------

extern Terminal* ActiveTerminal_5;       // the terminal whose events the loop reads
// The dialog that owns the active terminal; NIL when the Notebook or no
// dialog is active. The list head until the loop starts.
extern DialogRecord* ActiveDialogPtr_6;
extern double PollIncrement_4;           // least time between two passes of Poll_ModDialogLoop
extern double PollTime_3;                // program time from which Poll_ModDialogLoop may run a pass
// Key log: every event is written to the Notebook and window updates are
// logged; set from the tell-tale file "WriteKey.On" when the loop starts.
extern bool DoProtocol_2;
// UpdateKnownWindow_ModDialogLoop may redraw windows outside the loop.
extern bool AllowAsyncUpdates_ModDialogLoop;

// ---- services of the Notebook window, the text windows and the logo -----------------------
// Installed by the modules that provide them. Until then they do nothing
// (updateTextWindow answers FALSE). The Notebook's terminal is
// ListConsole_EditState (window/EditState.h).
struct LoopServiceProcs {
  void (*notebookEvent)(uint8_t kind, uint8_t character, uint8_t modifiers);  // the Notebook handles an event
  void (*notebookDeactivate)();  // its cursor is switched off
  void (*notebookClose)();       // the Notebook window is hidden
  void (*notebookUpdate)();      // redrawn when visible
  // A text window of the text layer redrawn inside its update; FALSE when
  // the window is none of the text layer's.
  bool (*updateTextWindow)(PWindow* window);
  void (*hideLogo)();
  void (*updateLogo)();  // redraws the logo window
};
extern LoopServiceProcs Services_ModDialogLoop;

// ---- the loop ----------------------------------------------------------------------------

// Installs filter as the global event filter (NIL: the do-nothing filter),
// makes terminal and dialog the active ones, reads the key-log switch,
// hides the logo window, brings dialog (when not NIL) to the front and the
// program's display in front of the desktop with the keyboard, and runs
// passes with the wait flag TRUE until, after a pass, stop is TRUE
// or the program has terminated.
void Execute_ModDialogLoop(Terminal* terminal, DialogRecord* dialog, EventFilterProc filter, bool& stop);
// One pass; TRUE when an event was read.
bool DoPoll_ModDialogLoop(bool wait);
// For long work: nothing but a look at the clock until the poll time has
// come. Then a pass (wait flag FALSE) when an event waits, its result
// returned; otherwise an idle call of the global filter and FALSE, the
// poll time left as it is (so that each further call passes the filter
// until the next pass).
bool Poll_ModDialogLoop();
// An idle event (kind 0, wait flag FALSE) through the global filter with
// the active terminal and dialog. Fits as an item's loop procedure.
void CallGlobalFilter_ModDialogLoop(int32_t ignored);
// Sets the poll increment and the poll time to now + seconds.
void SetPollIncrement_ModDialogLoop(double seconds);

// Runs passes with the dialog active until it is done, stop is TRUE or the
// program terminates, then gives the previous active terminal and dialog
// back. Nothing for a dialog that is not open.
void ModalDialog_ModDialogLoop(DialogRecord* dialog, bool& stop);
// Runs the dialog alone on its own terminal: its done and shutDown
// cleared and it redrawn, then each round one event of its terminal is
// processed by the dialog core (without the dialog's key procedures), proc
// runs, and with filter the global filter gets the event (wait flag TRUE);
// until the program terminates or the dialog is done. Nothing for a dialog
// that is not open.
void ModalPoll_ModDialogLoop(DialogRecord* dialog, DialogProc proc, bool filter);
// Brings the dialog to the front and makes it (and its terminal) the
// active one, activated; FALSE when it cannot be brought to the front.
bool ForceActive_ModDialogLoop(DialogRecord* dialog);

// ---- windows -----------------------------------------------------------------------------

// While asynchronous updates are allowed: redraws a dialog's window, a
// text window (FALSE for the Notebook's, whose redraw is its own) or the
// logo window inside its update; FALSE for other windows and NIL.
bool UpdateKnownWindow_ModDialogLoop(PWindow* window);
// The same for the window of the current event (for update events of
// windows other than the dialog being processed).
bool UpdateBackground_ModDialogLoop();
// Redraws every open dialog, then the Notebook window.
void UpdateAll_ModDialogLoop();
// Marks the whole content of every visible window for an update, so that
// the loop's next passes draw each window, in front or behind, through its
// own update: for the end of a phase (the start) whose steps drew windows
// in states that later steps changed.
void InvalidateVisible_ModDialogLoop();
void ForAllDo_ModDialogLoop(void (*proc)(DialogRecord* dialog));
// The newest open dialog whose name equals name (letter case ignored);
// FALSE and NIL when there is none.
bool WindowNameToDialogPtr_ModDialogLoop(StrIn name, DialogRecord*& dialog);
// Closes the front window when it is an open dialog (which may refuse) or
// the Notebook window; other windows are left alone.
void CloseFrontWindow_ModDialogLoop();
// Marks every open dialog done and shut down and sets the program's
// terminate flag, which ends every loop after its current pass.
void Terminate_ModDialogLoop();

// ---- set-up ---------------------------------------------------------------------------------

// The module's own start values (once).
void InitModule_ModDialogLoop();
// Sets up the dialog framework: this module's state (reset on every
// call), then the byte-order fields, the dialog core, the macro tools,
// the input dialogs and the help dialog, and the other framework modules
// the program's dialogs rely on.
void InitAllModules_ModDialogLoop();
// Stops a running macro recording, shuts down every open dialog (newest
// first), then the help dialog.
void ShutAllModules_ModDialogLoop();
