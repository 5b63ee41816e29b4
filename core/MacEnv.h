// The application environment: the program's names and creator code, the
// command line, the terminate flag, the fatal exit and the set-up and
// shutdown of the program run.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/VelnorTypes.h"

using StartupProc = bool (*)();  // the edition's start procedure
using QuitProc = void (*)();
using DefineProgramProc = void (*)();

// The last event received (kind, message, time, mouse position, modifiers);
// written by the terminal's event reading, read by the mouse module.
struct SystemEvent {
  int16_t what;
  uint32_t message;
  uint32_t when;
  int16_t whereV;
  int16_t whereH;
  uint16_t modifiers;
};

constexpr int32_t kCommandLineHigh_MacEnv = 1023;

extern FourCharCode Creator_MacEnv;
extern char ShortName_MacEnv[40];
extern char LongName_MacEnv[40];
extern char Version_MacEnv[80];
extern StartupProc StartupProc_MacEnv;
extern QuitProc QuitProc_MacEnv;
// The quit of a termination signal (SIGTERM, SIGINT): the program ends
// without asking anything. The shell installs its quit; until then the
// terminate flag alone. QuitSignal_MacEnv is the signal it answers.
extern QuitProc SignalQuitProc_MacEnv;
extern int32_t QuitSignal_MacEnv;
// The arguments, each in double quotes, separated by ", ".
extern char CommandLine_MacEnv[1024];
extern bool Terminated_MacEnv;
extern double ScreenFactor_MacEnv;
extern double FontFactor_MacEnv;
extern double WinToMacScaling_MacEnv;
extern bool CombinedNames_MacEnv;
// Objects of the window layer, opaque here.
extern void* LogoWindowPtr_MacEnv;
extern bool LogoShown_MacEnv;
extern bool LogoSuppressed_MacEnv;
extern void* theMenuBar_MacEnv;
extern void* theWindowPtr_MacEnv;
extern SystemEvent theEvent_MacEnv;
extern bool gInBackground_MacEnv;
extern void* AdrNegOne_MacEnv;  // the place in front of all windows

// The edition definition of the application (its Define_Program). The core
// cannot call the application layer, so the executable installs it here
// before the program starts; Initialize_MacEnv calls it.
extern DefineProgramProc DefineProgramProc_MacEnv;

// Services of the layers above the core (graphics, menus, cursors, sound,
// file selection, the console's event reading) that the program run needs.
// The core cannot call those layers; the application installs them before
// the program starts. A NIL slot does nothing.
struct EnvironmentProcs {
  void (*initLayers)();          // module set-up of the graphics, menus and Notebook writer
  void (*initDialogs)();         // sound, dialog utilities, scroll bars, printing
  void (*initFileSelect)();
  void (*shutdownFileSelect)();
  void (*soundOff)();
  void (*waitOrWatchCursor)();
  void (*arrowCursor)();
  int32_t (*getCursorShape)();
  void (*setCursorShape)(int32_t shape);
  void (*waitButtonUp)();
  // The next event of the console terminal (waiting for it): its kind and
  // the window it concerns. FALSE when there is no console to read.
  bool (*input)(uint8_t& kind, void*& window);
  void (*flushEvents)();         // discards pending events
};
extern EnvironmentProcs Environment_MacEnv;

// Sets the terminate flag; stops nothing by itself.
void Terminate_MacEnv();
// A fatal condition: beeps and shows the message in an OK alert (nothing
// for an empty message), sets the terminate flag and returns.
void AlertAndExit_MacEnv(StrIn message);
// The command-line argument that ends with the key (case ignored), without
// its quotes. FALSE when there is none.
bool GetFromCommandLine_MacEnv(StrOut result, StrIn key);

// ---- high-level events ----------------------------------------------------------------
// The documents of an open-documents event: each path is appended to the
// command line in double quotes (after a comma when the line is not
// empty). Stops at the first entry that is no usable path (NIL, empty or
// longer than 255 bytes) and returns its error code; 0 when all were
// taken (also for an empty list).
int16_t OpenDocuments_MacEnv(const char* const* paths, int32_t count);
// Dispatches a high-level event of the window system by its code: quit
// calls QuitProc_MacEnv, open documents (which carry no document list on
// this platform) takes an empty list. Returns the handler's result; -1708
// for an event without a handler.
int16_t HighLevelEvent_MacEnv(uint32_t message);
// A termination signal (SIGTERM, or SIGINT from Ctrl+C) is a quit request
// that asks nothing. The signal handler only notes it (and makes the modal
// dialogs stop waiting, Ending_PModal); this hands a noted request to
// SignalQuitProc_MacEnv and tells whether there was one. The event loop's
// filter calls it on every pass.
bool PollQuitRequest_MacEnv();

// ---- logo and about window ------------------------------------------------------------------
// Shows the logo window (created in front when it does not exist, unless
// suppressed) with the message on its message line.
void ShowLogo_MacEnv(StrIn message);
// A progress mark on the message line of the shown logo window.
void MarkLogo_MacEnv(char mark);
// Shows the logo again with its last message, when it is shown.
void UpdateLogo_MacEnv();
void HideLogo_MacEnv();
void DisposeLogo_MacEnv();
// The logo window as about box, with an OK button, until the user clicks
// or types.
void AboutLogo_MacEnv();

void InitModule_MacEnv();
// The start-up sequence: environment defaults, library set-up, the edition
// definition, high-level events, menu bar, logo, console shell.
void Initialize_MacEnv();
// The shutdown sequence: after-procedures, sound off, heap released, logo
// disposed of, file selection shut down.
void Shutdown_MacEnv();
