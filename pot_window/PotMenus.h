// The potentiostat's menu in the menu bar: how potentials are referenced in
// displayed data, the update delay of the live displays, stimulus ranging
// of a Stato P, re-initialising and calibrating the potentiostat, the
// impedance calibration, the scale source of a Stato K, joining and
// splitting Loxar D units, and an alert with the head's version and options.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The menu (0 while it does not exist) and its item numbers (0: not made).
extern int32_t AmplMenu_2;
extern int32_t ECorrectionItem_3, ECorrFromDataItem_4, BatchCommItem_5, UpdateDelayItem_6, StimRangingItem_7,
    InitializeItem_8, CalibrateItem_9, CalibrateEISItem_10, ScaleFromEEPROMItem_11, ScaleFromDiskItem_12,
    JoinUnitsItem_13, SplitUnitsItem_14, VersionInfoItem_15;

// What the menu reaches of later parts; the defaults do nothing.
struct PotMenusServices {
  void (*calibrateEIS)();           // the impedance calibration
  void (*activateBatchComm)();      // batch control switched by "BatchCommKind"
  void (*flushTraces)();            // the oscilloscope redraws its traces
};
extern PotMenusServices Services_PotMenus;
extern const PotMenusServices DefaultServices_PotMenus;

void Install_PotMenus();
void Update_PotMenus();
void UpdateInfo_PotMenus();
void GetVersionInfo_PotMenus(StrOut text);
void Shutdown_PotMenus();
void InitModule_PotMenus();
