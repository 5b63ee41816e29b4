#include "shell/ExecCellora.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/SetupStore.h"
#include "core/MacEnv.h"
#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "shell/Cellora.h"
#include "shell/HookCensus.h"
#include "shell/MainMenus.h"
#include "shell/SimulatedHardware.h"
#include "state/Setup.h"
#include "window/TermIO.h"

void (*IdleHook_ExecCellora)() = nullptr;

namespace {

bool initialized = false;

// Idle passes after which a run without a user takes its snapshot and quits.
// An idle pass comes only once the queue is empty, so the first one finds
// the windows drawn; waiting for more passes only adds the idle waits.
constexpr int32_t kSettlePasses = 1;
int32_t idlePasses = 0;
bool scriptDone = false;

// The folder the process started in: the program makes its own folder the
// current one while it starts, and a relative snapshot name must still land
// where the user who typed it stands.
const std::string StartFolder = [] {
  std::error_code ec;
  return std::filesystem::current_path(ec).string();
}();

std::string FromStartFolder(const char* path) {
  if (path[0] == '/' || StartFolder.empty()) return path;
  return (std::filesystem::path(StartFolder) / path).string();
}

// GALVORA_AUTOQUIT set and not "0".
bool AutoQuit() {
  const char* quit = std::getenv("GALVORA_AUTOQUIT");
  return quit && quit[0] != 0 && quit[0] != '0';
}

// A quit that the program refuses (its question cancelled, or an alert
// that could not be shown) is asked for again a few times; then a run
// without a user ends without asking, so that it never runs on unattended.
// A retry comes after some idle passes or some time, whichever is first:
// on a display the event wait sleeps, and idle passes come seldom there.
constexpr int32_t kQuitRetryPasses = 20;
constexpr double kQuitRetrySeconds = 1.0;
constexpr int32_t kQuitAttempts = 3;
int32_t quitAttempts = 0;
int32_t passesSinceQuit = 0;
double quitAskedAt = 0.0;

void RequestQuit() {
  ++quitAttempts;
  passesSinceQuit = 0;
  quitAskedAt = Now_PClock();
  // Nobody answers the quit's questions: their default buttons do, on a
  // display as without one.
  Unattended_PModal = true;
  PostKey_PEvents('q', 0, CmdKey_PEvents);
}

void RetryQuit() {
  if (quitAttempts == 0) return;
  if (++passesSinceQuit < kQuitRetryPasses && Now_PClock() - quitAskedAt < kQuitRetrySeconds) return;
  if (quitAttempts < kQuitAttempts) {
    RequestQuit();
    return;
  }
  quitAttempts = 0;
  const char* line = "GALVORA_AUTOQUIT: the quit was refused 3 times; the program ends without asking again.";
  WriteLine_TermIO(StrIn::C(line));
  std::fprintf(stderr, "%s\n", line);
  Terminate_MainMenus();
}

// A run without a user: once the program has settled, the snapshot, then
// the Quit menu key.
void Idle() {
  if (IdleHook_ExecCellora) IdleHook_ExecCellora();
  if (scriptDone) {
    RetryQuit();
    return;
  }
  if (++idlePasses < kSettlePasses) return;
  scriptDone = true;
  // The program is up: what the environment named and the configuration
  // overrules is said now, where the user sees it.
  Report_SimulatedHardware();
  WriteIfAsked_HookCensus();
  if (const char* path = std::getenv("GALVORA_SNAPSHOT")) {
    Present_PBackend();
    if (!WritePresentedPNG_PBackend(FromStartFolder(path).c_str()))
      WriteLine_TermIO("The snapshot could not be written.");
  }
  if (AutoQuit()) RequestQuit();
}

bool Start(ProgramKind kind, bool amplOnly) {
  InitModule_ExecCellora();
  idlePasses = 0;
  scriptDone = false;
  quitAttempts = 0;
  passesSinceQuit = 0;
  Unattended_PModal = false;
  IdleProc_Cellora = Idle;
  if (Kind_PBackend() == Headless_PBackend && !AutoQuit())
    std::fprintf(stderr, "Galvora runs without a display (headless) until it gets SIGTERM or Ctrl+C; "
                         "GALVORA_AUTOQUIT=1 makes it quit by itself once it is up.\n");
  // The settings are stored by the quit question (MainMenus); a start that
  // never reached the main loop stores nothing.
  const bool loaded = Run_Cellora(kind, amplOnly);
  Unattended_PModal = false;
  Terminated_MacEnv = true;
  return loaded;
}

}  // namespace

bool StartCellora_ExecCellora() { return Start(0, false); }
bool StartCurvora_ExecCellora() { return Start(1, false); }
bool StartGalvora_ExecCellora() { return Start(2, false); }
bool StartPlotora_ExecCellora() { return Start(3, false); }
bool StartClampora_ExecCellora() { return Start(0, true); }
bool StartGorvane_ExecCellora() { return Start(2, true); }

void InitModule_ExecCellora() {
  if (initialized) return;
  initialized = true;
  InitModule_MacEnv();
  InitModule_Cellora();
}
