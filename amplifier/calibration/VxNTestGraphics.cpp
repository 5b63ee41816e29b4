#include "amplifier/calibration/VxNTestGraphics.h"

#include "measure/TestIO.h"
#include "window/ANSIBase.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"

namespace {

// The test window is never opened in this program: every query works on
// the flags, and the Notebook's keys steer the tests.
bool dialogOpen = false;

// The pending input of the open control dialog.
void NextInput() {}

}  // namespace

void InitModule_VxNTestGraphics() { dialogOpen = false; }

bool DialogOpen_VxNTestGraphics() { return dialogOpen; }

bool DoAbort_VxNTestGraphics() {
  NextInput();
  return Aborted_TestBase;
}

bool DoStop_VxNTestGraphics() {
  NextInput();
  return Stopped_TestBase;
}

bool DoContinue_VxNTestGraphics() {
  NextInput();
  return Continue_TestBase;
}

bool GeneratorOn_VxNTestGraphics() {
  NextInput();
  return GeneratorOn_TestBase;
}

bool DoRepeat_VxNTestGraphics() {
  NextInput();
  if (!Repeat_TestBase) return false;
  Repeat_TestBase = false;
  return true;
}

void Activate_VxNTestGraphics(bool, bool, bool, bool, bool) {
  if (!dialogOpen) return;
}

void WaitForInput_VxNTestGraphics() {
  if (!dialogOpen) return;
}

bool Abort_VxNTestGraphics(bool wait) {
  if (dialogOpen) {
    if (wait) {
      Activate_VxNTestGraphics(false, false, true, false, false);
      WaitForInput_VxNTestGraphics();
      Activate_VxNTestGraphics(false, false, false, false, false);
    }
    return DoAbort_VxNTestGraphics();
  }
  if (Aborted_TestBase) return true;
  Stopped_TestBase = Continue_TestBase = Repeat_TestBase = false;
  Terminal* notebook = ListConsole_EditState;
  uint8_t kind = 0, character = 0, modifiers = 0;
  if (notebook == nullptr || !NextEvent_ANSITerm(notebook, kind, character, modifiers)) return false;
  if (kind != Character_KeyKind) return false;
  if (character == 2 || character == 'Q' || character == 'q') {
    Aborted_TestBase = true;
    return true;
  }
  if (character == 'S' || character == 's')
    Stopped_TestBase = true;
  else
    Continue_TestBase = true;
  return false;
}

void Wait_VxNTestGraphics() {
  if (!Pausing_TestBase) return;
  Activate_VxNTestGraphics(false, false, true, false, false);
  WaitForInput_VxNTestGraphics();
  Activate_VxNTestGraphics(false, false, false, false, false);
}
