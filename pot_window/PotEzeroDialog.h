// The "Zero Potential (E-zero)" window: the potential of the reference
// electrode against the hydrogen electrode, typed in (manual input, in mV)
// or taken from the table of reference electrodes, on the scale of the
// normal hydrogen electrode (pH 0) or of the relative one at a pH (0.0592 V
// per pH unit at 298 K), with one user-defined electrode. "Done" puts the
// values into the live potentiostat state and both channel copies and, when
// asked, the electrode into the series comment.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

// The reference electrode codes: 0 to 9 the table's electrodes, 10 the
// user's.
using RefElectrode = uint8_t;
enum : RefElectrode {
  HgHgKClSat_RefElectrode = 0,
  HgHgKCl10_RefElectrode = 1,
  HgHgKCl01_RefElectrode = 2,
  AgAgKClSat_RefElectrode = 3,
  AgAgKCl10_RefElectrode = 4,
  AgAgKCl01_RefElectrode = 5,
  HgHgKSOSat_RefElectrode = 6,
  HgHgKSO05_RefElectrode = 7,
  HgHgNaOH10_RefElectrode = 8,
  HgHgNaOH01_RefElectrode = 9,
  User_RefElectrode = 10,
};

constexpr int32_t kItems_PotEzeroDialog = 57;
// Items a test or a macro addresses.
enum : int32_t {
  Done_PotEzeroDialog = 1,
  Cancel_PotEzeroDialog = 2,
  WindowSwitch_PotEzeroDialog = 3,
  Undo_PotEzeroDialog = 4,
  AddToComment_PotEzeroDialog = 5,
  Ezero_PotEzeroDialog = 6,  // "mV"
  PH_PotEzeroDialog = 7,
  ManualInput_PotEzeroDialog = 9,
  RefPot_PotEzeroDialog = 11,
  NormElectr_PotEzeroDialog = 12,
  RelElectr_PotEzeroDialog = 13,
  FirstRow_PotEzeroDialog = 14,  // + 4 x code: the row's radio button
  UserPot_PotEzeroDialog = 56,
  UserName_PotEzeroDialog = 57,
};

extern DialogRecord Dialog_PotEzeroDialog;

void InitModule_PotEzeroDialog();
// Builds the window (hidden); FALSE when the record or the window cannot
// be made.
bool InitDialog_PotEzeroDialog();
void Show_PotEzeroDialog();
void Shutdown_PotEzeroDialog();
// pH, E-zero, relative mode, E-zero mode and electrode of the settings into
// the live state and both channel copies; the oscilloscope title follows.
void CopyToStKStates_PotEzeroDialog();
// The electrode's name (empty while the window is not built, and for codes
// above 12).
void DecodeRefElectrode_PotEzeroDialog(uint8_t code, StrOut text);
// The electrode into the series comment, when the settings ask for it.
void EzeroToComment_PotEzeroDialog();
