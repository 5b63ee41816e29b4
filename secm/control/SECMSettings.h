// The microscope's Settings window ("Tipmira: Settings"): the notes on the
// medium and materials, tip diameter, RG value, HP-GL scaling, template
// resolution, default speed and the motor start positions of the settings
// record; the pause of the periodic refresh, the motor position correction
// and the LED; "GetPos" takes the present motor positions as start
// positions. Built once when the microscope is installed; closing hides it.
// The same module writes the hardware listing when the microscope is
// installed.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_SECMSettings;

// Item numbers of the window.
enum : int32_t {
  Medium_SECMSettings = 1,
  TipMaterial_SECMSettings = 3,
  SampleMaterial_SECMSettings = 5,
  TipDiameter_SECMSettings = 7,
  RGValue_SECMSettings = 11,
  HPGLScale_SECMSettings = 14,
  TemplateRes_SECMSettings = 16,
  StartPosXH_SECMSettings = 17,
  StartPosZH_SECMSettings = 19,
  StartPosFH_SECMSettings = 20,
  StartPosX_SECMSettings = 21,
  StartPosY_SECMSettings = 22,
  StartPosZ_SECMSettings = 23,
  StartPosF_SECMSettings = 24,
  PosCorrection_SECMSettings = 26,
  DefaultSpeed_SECMSettings = 27,
  GetPos_SECMSettings = 29,
  LedLight_SECMSettings = 31,
  PauseBoard_SECMSettings = 32,
  kItems_SECMSettings = 32
};

// Clears the window's record.
void InitModule_SECMSettings();
// Creates the window (TRUE at once when it exists); FALSE with the alert
// "Cannot setup SECM: Settings Dialog" or "Cannot initialize SECM Settings".
bool InitDialog_SECMSettings();
// Closes the window for good.
void Shutdown_SECMSettings();
// Loads the hardware configuration and lists it in the Notebook; FALSE
// (nothing listed) when it cannot be loaded.
bool LoadHardwareSettings_SECMSettings();
// "GetPos": the present motor positions as start positions.
void GetPosition_SECMSettings();
