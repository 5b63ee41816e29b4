// The AD and DA channel lists of every window that picks a channel: their
// entries in a fixed order (so that a stored position always means the
// same channel), renamed and enabled as the interface, the amplifier and
// the configuration change, and cleaned of the channels the interface
// lacks.
#include <cstdio>

#include "control/DialogUt.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Editions 0 and 1 list all lock-in results; the others six fewer.
bool AllLockIns() { return ProgramKind_StimBase <= 1; }
// Position of the first imaging entry in the extended AD list. The 16 AD entries, separators,
// 'off', Virtual, the digital word, 16 bits and 8 chirp entries bring the lock-ins to 50. With all
// 14 lock-ins the separator is 64 and imaging starts at 65; with 8 it starts at 59.
int32_t ImagingFirst() { return AllLockIns() ? 65 : 59; }

// Chirp names in list order; EnableChirpList_DialogUt addresses them as entries 41-48.
const char* const kChirp[8] = {"Chirp_Avg",     "Chirp_Phase",   "Chirp_Admit(Y)", "Chirp_Real(Y)",
                               "Chirp_Imag(Y)", "Chirp_Real(Z)", "Chirp_Imag(Z)",  "Chirp_Imp|Z|"};
const char* const kLockInShort[8] = {"LockIn_Avg",      "LockIn_Phase",   "LockIn_Real(Y)", "LockIn_Imag(Y)",
                                     "LockIn_Admit(Y)", "LockIn_Real(Z)", "LockIn_Imag(Z)", "LockIn_Imp|Z|"};
const char* const kLockInMore[6] = {"LockIn_CM", "LockIn_GM", "LockIn_GS", "LockIn_DC", "LockIn_CV", "LockIn_GP"};
const char* const kPhoto[5] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};
const char* const kImage[5] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};

void Add(DialogRecord& d, int32_t item, const char* text) { AddListItem_ModDialogUt(d, item, StrIn::C(text)); }
// Names are built in a 16-character buffer, which is enough for 'Dig-15'.
void AddNumbered(DialogRecord& d, int32_t item, const char* prefix, int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%d", prefix, static_cast<int>(n));
  Add(d, item, text);
}
void Rename(DialogRecord& d, int32_t item, int32_t entry, const char* prefix, int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%d", prefix, static_cast<int>(n));
  ChangeListText_ModDialogUt(d, item, entry, StrIn::C(text));
}
void Enable(DialogRecord& d, int32_t item, int32_t from, int32_t to, bool on) {
  for (int32_t j = from; j <= to; ++j) EnableItemInList_ModDialogUt(d, item, j, on);
}

}  // namespace

// Entries are always added in the same order. 'off' (entry 18) is added whenever extended holds,
// even when withOff is false, so later entries keep their positions; in that case it is disabled.
void AdcList_DialogUt(DialogRecord& d, int32_t item, bool withOff, bool extended) {
  CreateMenuList_ModDialogUt(d, item, "");
  for (int32_t i = 0; i < 16; ++i) AddNumbered(d, item, "AD-", i);
  if (!withOff && !extended) return;
  Add(d, item, "-");
  Add(d, item, "off");
  EnableItemInList_ModDialogUt(d, item, 18, withOff);
  if (!extended) return;
  for (const char* t : {"-", "Virtual", "-", "Dig-in (word)", "-"}) Add(d, item, t);
  for (int32_t i = 0; i < 16; ++i) AddNumbered(d, item, "Dig-", i);
  Add(d, item, "-");
  for (const char* t : kChirp) Add(d, item, t);
  Add(d, item, "-");
  for (const char* t : kLockInShort) Add(d, item, t);
  if (AllLockIns())
    for (const char* t : kLockInMore) Add(d, item, t);
  Add(d, item, "-");
  for (const char* t : kImage) Add(d, item, t);
  // The enabling steps run after all entries exist, because they address fixed positions.
  EnableLockInList_DialogUt(d, item);
  EnableChirpList_DialogUt(d, item);
  EnablePhotoList_DialogUt(d, item);
}

// Layout: DA-0..7 at 1-8, '-' and 'off' at 9-10, '-' at 11. With word, the digital word at 12 and
// a separator move the bits from 12-27 to 14-29, and Test-DA lands at 31. These are the positions
// UpdateDacMenu_DialogUt addresses.
void DacList_DialogUt(DialogRecord& d, int32_t item, bool withOff, bool extended, bool clearAll, bool word,
                      bool testDA) {
  CreateMenuList_ModDialogUt(d, item, "");
  for (int32_t i = 0; i < 8; ++i) AddNumbered(d, item, "DA-", i);
  if (withOff || extended) {
    Add(d, item, "-");
    Add(d, item, "off");
    EnableItemInList_ModDialogUt(d, item, 10, withOff);
  }
  if (!extended) return;
  Add(d, item, "-");
  if (word) {
    Add(d, item, "Dig-out (word)");
    Add(d, item, "-");
  }
  for (int32_t i = 0; i < 16; ++i) AddNumbered(d, item, "Dig-", i);
  if (clearAll) {
    Add(d, item, "Clear all");
  } else if (word && testDA && (State_StimBase.TestDacUsable || State_StimBase.AmplKind == 3)) {
    Add(d, item, "-");
    Add(d, item, "Test-DA");
  }
}

// Names are reset to AD-n and all 16 entries enabled first, so monitor labels from an earlier
// setting don't remain. The monitor labels then go on the configured inputs (CurrentIn 2 labels
// entry 3); out-of-range inputs are ignored. The amplifier hook runs last.
void UpdateAdcMenu_DialogUt(DialogRecord& d, int32_t item, bool redraw, bool noMonitors, bool amplifierFlag) {
  for (int32_t i = 0; i < 16; ++i) Rename(d, item, i + 1, "AD-", i);
  Enable(d, item, 1, 16, true);
  const ProgramSettings& s = Settings_Setup;
  if (!noMonitors && ProgramKind_StimBase <= 2) {
    const bool edition2 = ProgramKind_StimBase == Galvora_ProgramKind;
    if (s.CurrentIn >= 0 && s.CurrentIn < 16) ChangeListText_ModDialogUt(d, item, s.CurrentIn + 1, "I-mon");
    if (s.VoltageIn >= 0 && s.VoltageIn < 16)
      ChangeListText_ModDialogUt(d, item, s.VoltageIn + 1, StrIn::C(edition2 ? "E-mon" : "V-mon"));
  }
  Amplifier_DialogUt.updateAdcMenu(&d, item, amplifierFlag);
  if (redraw) UpdateItem_ModDialog(&d, item);
}

void UpdateDacMenu_DialogUt(DialogRecord& d, int32_t item, bool redraw, bool noStimulus, bool trigger, bool digital,
                            bool word, bool amplifierFlag) {
  for (int32_t i = 0; i < 8; ++i) Rename(d, item, i + 1, "DA-", i);
  Enable(d, item, 1, 8, true);
  // Position of Dig-0 as laid out by DacList_DialogUt: 14 with the word entry, 12 without.
  const int32_t firstBit = word ? 14 : 12;
  if (digital) {
    for (int32_t k = 0; k < 16; ++k) {
      Rename(d, item, firstBit + k, "Dig-", k);
      // Only bits up to MaxDigOutBit stay enabled; e.g. 7 enables Dig-0 .. Dig-7.
      EnableItemInList_ModDialogUt(d, item, firstBit + k, k <= State_StimBase.MaxDigOutBit);
    }
  }
  EnableItemInList_ModDialogUt(d, item, 31, State_StimBase.TestDacUsable);
  const ProgramSettings& s = Settings_Setup;
  if (!noStimulus && ProgramKind_StimBase <= 2) {
    if (s.HoldOut >= 0 && s.HoldOut < 8) ChangeListText_ModDialogUt(d, item, s.HoldOut + 1, "Stim-out");
    if (trigger && s.TestTrigMode != 0) {
      // Mode 3 names a digital bit: TestTrigBit 2 with word gives entry 16. Other modes name a DA
      // channel: TestTrigChannel 1 gives entry 2.
      const int32_t entry = s.TestTrigMode == 3 ? s.TestTrigBit + firstBit : s.TestTrigChannel + 1;
      ChangeListText_ModDialogUt(d, item, entry, "Trig-out");
    }
  }
  Amplifier_DialogUt.updateDacMenu(&d, item, amplifierFlag);
  if (redraw) UpdateItem_ModDialog(&d, item);
}

void CleanAdcMenu_DialogUt(DialogRecord& d, int32_t item) {
  // Removes AD entries from 16 downward while they lie above the channel count, e.g. 8 channels
  // removes 16 .. 9. Working from the end keeps each next index pointing at the intended entry.
  for (int32_t j = 16; j > NumberAdcChannels_TanqBase && j >= 1; --j) RemoveItemFromList_ModDialogUt(d, item, j);
}

void CleanDacMenu_DialogUt(DialogRecord& d, int32_t item, bool disableStimulus) {
  for (int32_t j = 8; j > NumberDacChannels_TanqBase && j >= 1; --j) RemoveItemFromList_ModDialogUt(d, item, j);
  if (disableStimulus) Amplifier_DialogUt.disableStimDacs(&d, item);
}

void EnableLockInList_DialogUt(DialogRecord& d, int32_t item) {
  const ProgramSettings& s = Settings_Setup;
  const ProgramKind k = ProgramKind_StimBase;
  // Editions up to 1 have the 14 lock-in entries 50-63: 58-61 only for modes 1-3, and 62-63 only
  // for mode 3. Editions 2 and 3 have 8 entries at 50-57; later editions are left as they are.
  if (k <= 1) {
    Enable(d, item, 50, 63, s.LockInOn);
    if (s.LockInOn) {
      const int32_t mode = s.LockIn.LockIn_LMode;
      Enable(d, item, 58, 61, mode >= 1 && mode <= 3);
      Enable(d, item, 62, 63, mode == 3);
    }
  } else if (k <= 3) {
    Enable(d, item, 50, 57, s.LockInOn);
  }
}

void EnableChirpList_DialogUt(DialogRecord& d, int32_t item) { Enable(d, item, 41, 48, Settings_Setup.SpectroscopyOn); }

// When PhotoKind is above 0, the five imaging entries get the Photo_ names and are enabled;
// otherwise they show the Image_ names and are disabled.
void EnablePhotoList_DialogUt(DialogRecord& d, int32_t item) {
  const bool photo = Settings_Setup.PhotoKind > 0;
  const int32_t first = ImagingFirst();
  for (int32_t i = 0; i < 5; ++i) {
    ChangeListText_ModDialogUt(d, item, first + i, StrIn::C(photo ? kPhoto[i] : kImage[i]));
    EnableItemInList_ModDialogUt(d, item, first + i, photo);
  }
}

// Maps a position in the short lock-in layout to the full layout by adding 6 from 57 up, e.g. 59,
// the first imaging entry, becomes 65. With all lock-ins the positions are the same.
int32_t MenuSelectionToAdcList_DialogUt(uint8_t selection) {
  if (!AllLockIns() && selection >= 57) return selection + 6;
  return selection;
}
