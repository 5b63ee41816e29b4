// The one way from the potentiostat window and front end to the service
// parts of the two families: each procedure forwards to the service module
// of the configured family, most of them only in the service mode.
#pragma once

// The procedures of one family's service module; the families fill them
// from their own initialisers. Every default does nothing (no service items).
struct PotServiceProcs {
  void (*initModule)();
  void (*fillItemFields)();
  void (*setHighColors)();
  void (*fillDragFields)();
  void (*createMenuLists)();
  void (*fillProcs)();
  void (*update)();
  void (*periodicTask)();
  void (*shutdown)();
  void (*autoZero)();
  void (*calibrate)();
};
extern PotServiceProcs StatoP_PotDebug;
extern PotServiceProcs StatoK_PotDebug;
extern const PotServiceProcs None_PotDebug;

void FillItemFields_PotDebug();
void SetHighColors_PotDebug();
void FillDragFields_PotDebug();
void CreateMenuLists_PotDebug();
void FillProcs_PotDebug();
void Update_PotDebug();
void PeriodicTask_PotDebug();
void Shutdown_PotDebug();
void AutoZero_PotDebug();
void Calibrate_PotDebug();
void InitAllModules_PotDebug();
