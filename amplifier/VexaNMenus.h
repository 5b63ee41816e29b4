// The amplifier menu of a Vexa amplifier ("AmplMenu"): toggles, settings
// dialogues, the C-fast mode submenu, re-initialisation, joining and
// splitting Loxar D units, and the "Info" item with the hardware options
// window; the one-line version text of the amplifier.
#pragma once
#include <cstdint>

#include "core/Strings.h"

extern int32_t VexaNMenu_VexaNMenus;  // 0: not installed

// Item numbers of the menu, counted from 1 with the separators; 0 absent.
struct VexaNMenuItems {
  int32_t batchControl, background, cfastMode, cfastRange, vrefX2, logTracking, autoCSlow, autoRsComp, timeouts,
      monitorRefresh, searchDelay, pulseInterval, calibrate, initialize, join, split, info;
  int32_t cfastMenu;  // submenu "CFastMode", 0 none
};
extern VexaNMenuItems Items_VexaNMenus;

void Install_VexaNMenus(StrIn title, uint8_t amplKind, bool background, bool monitorRefresh, bool searchDelay,
                        bool pulseInterval, bool calibration, bool initialize, bool batchControl);
void UpdateMenu_VexaNMenus();
void Shutdown_VexaNMenus();
void InitModule_VexaNMenus();
// The big alert with model, versions, interface, serials and options.
void ShowHardwareOptions_VexaNMenus();
// The four texts the hardware options window shows (closed up).
void HardwareOptionTexts_VexaNMenus(StrOut l1, StrOut l2, StrOut l3, StrOut l4);
void GetVersionInfo_VexaNMenus(StrOut text);
void AppendInterfaceName_VexaNMenus(StrOut text);
void ToggleCFastRange_VexaNMenus();
void ToggleVrefX2_VexaNMenus();
void SetRmembDelay_VexaNMenus();
