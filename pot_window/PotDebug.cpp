/*
 * Routes the pot window's service-mode calls to the service table of the configured amplifier
 * family: ActiveAmpl 1 uses StatoP_PotDebug, 3 and 4 use StatoK_PotDebug, and other kinds have
 * none. Both tables start filled with do-nothing procedures and can be replaced as a whole. The
 * window calls, except AutoZero, Calibrate and InitAllModules, act only while the window's debug
 * mode is on.
 */
#include "pot_window/PotDebug.h"

#include "dialogs/ModDialogUt.h"
#include "pot_window/PotWindow.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
void Nothing() {}
}  // namespace

const PotServiceProcs None_PotDebug = {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing,
                                       Nothing, Nothing, Nothing, Nothing, Nothing};
PotServiceProcs StatoP_PotDebug = None_PotDebug;
PotServiceProcs StatoK_PotDebug = None_PotDebug;

namespace {

// The family's service module of the configured kind; NIL for kinds that
// have none.
PotServiceProcs* Family() {
  switch (Settings_Setup.ActiveAmpl) {
    case 1:
      return &StatoP_PotDebug;
    case 3:
    case 4:
      return &StatoK_PotDebug;
    default:
      return nullptr;
  }
}

bool DebugOn() { return Front_PotWindow.debugOn != nullptr && Front_PotWindow.debugOn(); }

// slot is a pointer to a member of the table; a NULL entry is skipped, since a replaced table need
// not fill every slot.
void Forward(void (*PotServiceProcs::*slot)()) {
  if (!DebugOn()) return;
  if (PotServiceProcs* f = Family(); f != nullptr && f->*slot != nullptr) (f->*slot)();
}

}  // namespace

// Only kinds 1 and 3, not 4, mark the test DAC usable, and they do so before the family fills its
// fields.
void FillItemFields_PotDebug() {
  PotServiceProcs* f = Family();
  if (f == nullptr) {
    // Kinds without a service part leave the mode off until it is set again.
    if (Front_PotWindow.setDebugOn) Front_PotWindow.setDebugOn(false);
    return;
  }
  if (!DebugOn()) return;
  const uint8_t kind = Settings_Setup.ActiveAmpl;
  if (kind == 1 || kind == 3) State_StimBase.TestDacUsable = true;
  if (f->fillItemFields) f->fillItemFields();
}

void SetHighColors_PotDebug() { Forward(&PotServiceProcs::setHighColors); }
void FillDragFields_PotDebug() { Forward(&PotServiceProcs::fillDragFields); }
void CreateMenuLists_PotDebug() { Forward(&PotServiceProcs::createMenuLists); }
void FillProcs_PotDebug() { Forward(&PotServiceProcs::fillProcs); }
// Nothing is forwarded while the dialog is closed, even with debug mode on.
void Update_PotDebug() {
  if (Dialog_PotBase.open) Forward(&PotServiceProcs::update);
}
void PeriodicTask_PotDebug() { Forward(&PotServiceProcs::periodicTask); }
void Shutdown_PotDebug() { Forward(&PotServiceProcs::shutdown); }

// Runs without the debug-mode check, for kinds 3 and 4 only.
void AutoZero_PotDebug() {
  const uint8_t kind = Settings_Setup.ActiveAmpl;
  if ((kind == 3 || kind == 4) && StatoK_PotDebug.autoZero) StatoK_PotDebug.autoZero();
}

void Calibrate_PotDebug() {
  if (PotServiceProcs* f = Family(); f != nullptr && f->calibrate) f->calibrate();
}

// Initialises both families whatever kind is configured, the K family first.
void InitAllModules_PotDebug() {
  if (StatoK_PotDebug.initModule) StatoK_PotDebug.initModule();
  if (StatoP_PotDebug.initModule) StatoP_PotDebug.initModule();
}
