#include "core/MacEnv.h"

#include <cstring>

#include "core/Buffer.h"
#include "core/EncodeUt.h"
#include "core/Hooks.h"
#include "core/IOFiles.h"
#include "core/LogUtil.h"
#include "core/OSLayer.h"
#include "core/Platform.h"
#include "core/RealTime.h"
#include "core/UserQueue.h"
#include "numerics/LongMath.h"

FourCharCode Creator_MacEnv = 0;
char ShortName_MacEnv[40] = "";
char LongName_MacEnv[40] = "";
char Version_MacEnv[80] = "";
StartupProc StartupProc_MacEnv = nullptr;
QuitProc QuitProc_MacEnv = Terminate_MacEnv;
char CommandLine_MacEnv[1024] = "";
bool Terminated_MacEnv = false;
double ScreenFactor_MacEnv = 1.0;
double FontFactor_MacEnv = 1.0;
double WinToMacScaling_MacEnv = 1.0;
bool CombinedNames_MacEnv = false;
void* LogoWindowPtr_MacEnv = nullptr;
bool LogoShown_MacEnv = false;
bool LogoSuppressed_MacEnv = false;
void* theMenuBar_MacEnv = nullptr;
void* theWindowPtr_MacEnv = nullptr;
SystemEvent theEvent_MacEnv = {};
bool gInBackground_MacEnv = false;
void* AdrNegOne_MacEnv = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
DefineProgramProc DefineProgramProc_MacEnv = nullptr;

namespace {
char LogoMessage_2[80] = "";
bool initialized = false;

constexpr int32_t kWorkHigh = 255;

// Scans the command line for the argument whose closing quote lies at
// `end` (the position just behind an occurrence of the key). TRUE with
// the argument in result when there is one.
bool ScanArgument(int32_t end, StrOut result) {
  char work[kWorkHigh + 1];
  bool inQuotes = false;
  int32_t i = 0;
  int32_t j = 0;
  for (;;) {
    char c = CommandLine_MacEnv[i];
    work[j] = c;
    if (c == '"') {
      if (inQuotes && i == end) {
        work[j] = 0;
        Assign_Strings(result, work);
        return true;
      }
      inQuotes = !inQuotes;
      j = -1;
    } else if ((c == ',' || c == ' ') && !inQuotes) {
      if (i == end) {
        work[j] = 0;
        Assign_Strings(result, work);
        return true;
      }
      // Past the key: it ended inside an argument, not at its end.
      if (i > end) return false;
      j = -1;
    } else if (c == 0) {
      if (!inQuotes && i == end) {
        Assign_Strings(result, work);
        return true;
      }
      return false;
    }
    ++i;
    ++j;
    if (i >= kCommandLineHigh_MacEnv || j >= kWorkHigh) return false;
  }
}
}  // namespace

void Terminate_MacEnv() { Terminated_MacEnv = true; }

void AlertAndExit_MacEnv(StrIn message) {
  if (Length_Strings(message) > 0) {
    char text[256];
    Assign_Strings(text, message);
    // Until the alert layer installs its procedures: the system beep and
    // the OK alert hook (which records the message).
    Sys_Beep(1);
    OKAlert_Hooks(text);
  }
  Terminate_MacEnv();
}

bool GetFromCommandLine_MacEnv(StrOut result, StrIn key) {
  int32_t keyLength = Length_Strings(key);
  if (keyLength <= 0) return false;
  // Every occurrence of the key is tried, so that a key that also occurs
  // inside an earlier argument does not hide the argument it ends.
  int32_t pos = SearchCap_Strings(CommandLine_MacEnv, key, 0);
  while (pos >= 0) {
    if (ScanArgument(pos + keyLength, result)) return true;
    pos = SearchCap_Strings(CommandLine_MacEnv, key, pos + 1);
  }
  return false;
}

void InitModule_MacEnv() {
  if (initialized) return;
  initialized = true;
  // The imports that exist so far, in their order; the window, menu, sound
  // and console modules join as they are written.
  InitModule_Platform();
  InitModule_Hooks();
  InitModule_VelnorTypes();
  InitModule_Buffer();
  InitModule_EncodeUt();
  InitModule_LongMath();
  InitModule_LogUtil();
  InitModule_RealTime();
  InitModule_Strings();
  InitModule_UserQueue();
  InitModule_IOFiles();
}

void Initialize_MacEnv() {
  // Environment defaults.
  CombinedNames_MacEnv = false;
  WinToMacScaling_MacEnv = 1.0;
  theWindowPtr_MacEnv = nullptr;
  LogoWindowPtr_MacEnv = nullptr;
  QuitProc_MacEnv = Terminate_MacEnv;
  Terminated_MacEnv = false;
  gInBackground_MacEnv = false;
  LogoSuppressed_MacEnv = false;
  LogoShown_MacEnv = false;
  ScreenFactor_MacEnv = WinToMacScaling_MacEnv;
  FontFactor_MacEnv = 1.0;
  AdrNegOne_MacEnv = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  LogoMessage_2[0] = 0;
  // Library set-up (the modules of it that exist so far).
  InitModule_VelnorTypes();
  InitModule_UserQueue();
  InitModule_Buffer();
  InitModule_EncodeUt();
  InitModule_RealTime();
  InitModule_LogUtil();
  // The edition: creator code, names, start procedure, heap defaults.
  if (DefineProgramProc_MacEnv != nullptr) DefineProgramProc_MacEnv();
}

void Shutdown_MacEnv() { ExecuteAfterStack_UserQueue(); }
