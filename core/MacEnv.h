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

// Sets the terminate flag; stops nothing by itself.
void Terminate_MacEnv();
// A fatal condition: beeps and shows the message in an OK alert (nothing
// for an empty message), sets the terminate flag and returns.
void AlertAndExit_MacEnv(StrIn message);
// The command-line argument that ends with the key (case ignored), without
// its quotes. FALSE when there is none.
bool GetFromCommandLine_MacEnv(StrOut result, StrIn key);

void InitModule_MacEnv();
// The start-up sequence: environment defaults, library set-up, the edition
// definition.
void Initialize_MacEnv();
// The shutdown sequence: runs the after-procedure stack.
void Shutdown_MacEnv();
