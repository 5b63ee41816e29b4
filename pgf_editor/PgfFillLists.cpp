// The entries of the editor's pop-up lists and their updates.
#include <cstring>
#include <string>

#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfFillPrivate.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Builds the entries of the editor's pop-up lists, then enables, disables or renames single
// entries when the configuration or the pool changes. The updates address entries by their 1-based
// position, so they rely on the exact order in which the builders below add entries.
// CreateMenuLists_PgfFill must therefore run before any update, and it ends by calling
// UpdateVxNLists_PgfFill. Each helper first checks that the item is a list, so item numbers the
// dialog lacks are skipped. StimIDList sets this offset to 1 for program kind 3 and to 2
// otherwise, and both stimulus-to-DA updates read it.
int32_t StimIDItemsOffset_PgfFill = 2;

namespace {

DialogRecord& D() { return Dialog_PgfDialog; }

// True only for a defined item of plain or framed list kind. Every helper below goes through this
// test, so calls on other kinds or on absent items do nothing.
bool IsList(int32_t i) {
  DialogItem* it = ItemOf_PgfFill(i);
  return it && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind);
}

void CreateMenuList(int32_t item, const char* title) {
  if (IsList(item)) CreateMenuList_ModDialogUt(D(), item, StrIn::C(title));
}

void AddListItem(int32_t item, const std::string& text) {
  if (IsList(item)) AddListItem_ModDialogUt(D(), item, StrIn::C(text.c_str()));
}

void Enable(int32_t item, int32_t entry, bool on) {
  if (IsList(item)) EnableItemInList_ModDialogUt(D(), item, entry, on);
}

void Rename(int32_t item, int32_t entry, const char* text) {
  if (IsList(item)) ChangeListText_ModDialogUt(D(), item, entry, StrIn::C(text));
}

// Redraws only when the caller asks, the item is a list and the dialog's window is open.
void Redraw(int32_t item, bool redraw) {
  if (redraw && IsList(item) && D().open) UpdateItem_ModDialog(&D(), item);
}

// Counts the list's entries, giving 0 when the item or its menu is absent. It is used to learn
// whether an optional trailing entry was added.
int32_t Entries(int32_t item) {
  DialogItem* it = ItemOf_PgfFill(item);
  return it && it->part.list.menu ? static_cast<int32_t>(it->part.list.menu->entries.size()) : 0;
}

// Adds one entry per number, last included: ("DA-", 0, 7) adds the eight entries DA-0 to DA-7.
// Nothing is added when first is greater than last.
void AddNumbered(int32_t item, const char* stem, int32_t first, int32_t last) {
  for (int32_t k = first; k <= last; ++k) AddListItem(item, stem + std::to_string(k));
}

// Program kinds up to 1 get the six older lock-in entries and the "relative to Holding" wording.
bool Edition01() { return ProgramKind_StimBase <= 1; }

// The entries the shell's channel list builders give with the editor's
// flags.
void DacList(int32_t item) {
  // The updates rely on this layout. DA-0 to DA-7 are entries 1 to 8, and the fixed entries fill 9
  // to 13. Dig-0 to Dig-15 are entries 14 to 29, and when added, the separator is 30 and Test-DA
  // is 31.
  AddNumbered(item, "DA-", 0, 7);
  AddListItem(item, "-");
  AddListItem(item, "off");
  AddListItem(item, "-");
  AddListItem(item, "Dig-out (word)");
  AddListItem(item, "-");
  AddNumbered(item, "Dig-", 0, 15);
  if (State_StimBase.AllowTestDac || State_StimBase.AmplKind == 3) {
    AddListItem(item, "-");
    AddListItem(item, "Test-DA");
  }
}

constexpr const char* kChirpNames[8] = {"Chirp_Avg",     "Chirp_Phase",   "Chirp_Admit(Y)", "Chirp_Real(Y)",
                                        "Chirp_Imag(Y)", "Chirp_Real(Z)", "Chirp_Imag(Z)",  "Chirp_Imp|Z|"};
constexpr const char* kLockInNames[8] = {"LockIn_Avg",      "LockIn_Phase",   "LockIn_Real(Y)", "LockIn_Imag(Y)",
                                         "LockIn_Admit(Y)", "LockIn_Real(Z)", "LockIn_Imag(Z)", "LockIn_Imp|Z|"};
constexpr const char* kOldLockInNames[6] = {"LockIn_CM", "LockIn_GM", "LockIn_GS",
                                            "LockIn_DC", "LockIn_CV", "LockIn_GP"};
constexpr const char* kImageNames[5] = {"Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};
constexpr const char* kPhotoNames[5] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R", "Photo_Ca"};

// The updates rely on this layout. AD-0 to AD-15 are entries 1 to 16 and the seven fixed entries
// are 17 to 23. Dig-0 to Dig-15 are 24 to 39, then a separator at 40 and the chirp names at 41 to
// 48. After a separator at 49, the lock-in names are 50 to 57, plus the old names at 58 to 63 for
// kinds up to 1. A separator and the five image names follow.
void AdcList(int32_t item) {
  AddNumbered(item, "AD-", 0, 15);
  for (const char* e : {"-", "off", "-", "Virtual", "-", "Dig-in (word)", "-"}) AddListItem(item, e);
  AddNumbered(item, "Dig-", 0, 15);
  AddListItem(item, "-");
  for (const char* e : kChirpNames) AddListItem(item, e);
  AddListItem(item, "-");
  for (const char* e : kLockInNames) AddListItem(item, e);
  if (Edition01()) {
    for (const char* e : kOldLockInNames) AddListItem(item, e);
  }
  AddListItem(item, "-");
  for (const char* e : kImageNames) AddListItem(item, e);
}

// Position of the first image name. After lock-in entry 57 and a separator it is 59; with the six
// old names it is 65.
int32_t PhotoFirstEntry() { return Edition01() ? 65 : 59; }

// Entry 1 is the title, followed by one option for program kind 3 and two options otherwise. The
// offset is set to match, so entry offset + 2 is always "load from file template" and offset + 7
// is "use for Camera Trigger".
void StimIDList(int32_t item) {
  AddListItem(item, "Stim to DA");
  if (ProgramKind_StimBase == 3) {
    StimIDItemsOffset_PgfFill = 1;
    AddListItem(item, "   relative to Holding");
  } else {
    StimIDItemsOffset_PgfFill = 2;
    AddListItem(item, "   apply StimScale");
    AddListItem(item, Edition01() ? "   relative to Holding" : "   relative to E-init");
  }
  for (const char* e : {"   load from file template", "   use for LockIn", "   use for Wavelength", "   use DA-Scaling",
                        "   use for Spectroscopy", "   use for Camera Trigger"}) {
    AddListItem(item, e);
  }
}

void CompressionMenu(int32_t item) {
  for (const char* e : {"Compression Mode:", "   single sample", "   mean", "-", "   2-byte integer", "   4-byte real",
                        "-", "Set Skip (Skip = 0)", "Set Points (Points = 0)", "-", "Digital Filter", "-",
                        "Set Defaults", "-", "Build Instructions:", "   empty           "}) {
    AddListItem(item, e);
  }
}

// Starts the item's list with an empty title and adds the given entries in order.
void AddAll(int32_t item, std::initializer_list<const char*> entries) {
  CreateMenuList(item, "");
  for (const char* e : entries) AddListItem(item, e);
}

// The camera-trigger option needs a nonzero imaging kind or the Vistrel setting.
bool CameraTrigger() { return Settings_Setup.ImagingKind != 0 || Settings_Setup.Vistrel; }

// True when the photometry kind or the imaging kind is 2 or 3.
bool Photometric() {
  const int8_t p = Settings_Setup.PhotoKind, m = Settings_Setup.ImagingKind;
  return p == 2 || p == 3 || m == 2 || m == 3;
}

}  // namespace

void CreateMenuLists_PgfFill() {
  if (!D().items) return;
  // No window-switch targets exist in this program yet: an empty list.
  CreateMenuList(kWindowSwitch_PgfFill, "");
  AddAll(kPictMode_PgfFill, {"Draw: Active Channel, all Sweeps", "Draw: Active Channel, 1. Sweep",
                             "Draw: Active Channel, Last Sweep", "Draw: All Channels, all Sweeps",
                             "Draw: All Channels, 1. Sweep", "Draw: All Channels, Last Sweep", "Draw no cartoon"});
  AddAll(186, {"wait = abs. hold", "wait = rel. hold", "wait = abs. leak hold"});
  // Only when leaks are shown does the trigger list get a fourth entry that tells main and leak
  // sweeps apart.
  if (Settings_Setup.ShowPgfLeaks) {
    AddAll(191, {"Not Triggered", "Trigger Series", "Trigger Sweeps, Main + Leaks", "Trigger Sweep, Main only"});
  } else {
    AddAll(191, {"Not Triggered", "Trigger Series", "Trigger Sweeps"});
  }
  AddAll(153, {"Wait before 1. Sweep", "No wait before 1. Sweep", "-", "Allow Continuous Redraw"});
  // One probe or more adds a separator and the sweep template entry. Two or more also add the
  // series template, which therefore always follows the sweep entry.
  if (Settings_Setup.Probes > 0) {
    AddListItem(153, "-");
    AddListItem(153, "HT-Template for Sequential Sweeps");
  }
  if (Settings_Setup.Probes > 1) AddListItem(153, "HT-Template for Sequential Series");
  AddAll(154, {"Use Durations", "Use Scan Rates"});
  // Each of the four channel rows gets five lists, at offsets 1, 2, 12, 5 and 8 from its row base.
  // Row 1 starts at 235, so its DA list is item 236 and its stimulus-to-DA list is item 247.
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = RowBase_PgfFill(r);
    CreateMenuList(b + 1, "");
    DacList(b + 1);
    CreateMenuList(b + 2, "");
    AdcList(b + 2);
    CreateMenuList(b + 12, "");
    StimIDList(b + 12);
    CreateMenuList(b + 5, "");
    CompressionMenu(b + 5);
    AddAll(b + 8, {"No Leak", "Store Avg.", "Store Each", "Store None"});
  }
  // Enables the new entries for the current settings, without redrawing.
  UpdateVxNLists_PgfFill(false);
  // Column 1 starts at item 46. In each column, b + 9 lists the value sources and b + 10 the
  // duration sources. Both lists put val and a second entry before p1 to p10, so pj is entry j +
  // 2.
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t b = ColumnBase_PgfFill(n);
    CreateMenuList(b + 9, "");
    AddListItem(b + 9, "val");
    AddListItem(b + 9, ProgramKind_StimBase == 2 ? "E-init" : "holding");
    AddNumbered(b + 9, "p", 1, 10);
    CreateMenuList(b + 10, "");
    AddListItem(b + 10, "val");
    AddListItem(b + 10, "-");
    AddNumbered(b + 10, "p", 1, 10);
    AddAll(b + 1, {"Constant", "Ramp", "Continuous", "Sine", "Square", "Chirp", "-", "Insert", "Duplicate", "Delete",
                   "Duplicate...", "Delete..."});
    AddAll(b + 4, {"Increase", "Decrease", "Interleave +", "Interleave -", "Alternate", "Toggle", "-", "V * Factor",
                   "dV * Factor"});
    AddAll(b + 6, {"Increase", "Decrease", "Interleave +", "Interleave -", "Alternate", "-", "t * Factor",
                   "dt * Factor"});
    AddAll(b, {"Not Stored", "Stored", "First Sweep", "Last Sweep"});
  }
  AddAll(162, {"Common Timing", "Separate Timing"});
  // Item 157 gets entries only for program kind 2 and kinds up to 1; other kinds add nothing to
  // it.
  if (ProgramKind_StimBase == 2) {
    AddAll(157, {"Any Mode", "Potentiostatic", "Galvanostatic"});
  } else if (Edition01()) {
    AddAll(157, {"Any Mode", "Voltage Clamp", "Current Clamp"});
  }
  AddAll(kAutoRange_PgfFill, {"No Auto Ranging", "Auto Current Range"});
  AddAll(159, {"No Break", "Break if >", "Break if <", "Break if abs>", "-", "Break on \"next\""});
}

void UpdateVxNLists_PgfFill(bool redraw) {
  if (!D().items) return;
  // The stimulus-to-DA offset that StimIDList set when the lists were built.
  const int32_t k = StimIDItemsOffset_PgfFill;
  const ProgramSettings& s = Settings_Setup;
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = RowBase_PgfFill(r);
    // The DA list: the analog outputs, the digital lines the interface
    // has, the test output per the test-DA flag.
    for (int32_t j = 0; j < 8; ++j) Enable(b + 1, 1 + j, true);
    // Dig-j is entry 14 + j and is enabled only below the interface's count of digital outputs.
    // With 8 outputs, Dig-0 to Dig-7 are enabled and Dig-8 to Dig-15 are disabled.
    for (int32_t j = 0; j < 16; ++j) Enable(b + 1, 14 + j, j < NumberDigOutChannels);
    // Entry 31 is Test-DA, which exists only if DacList added it.
    if (Entries(b + 1) >= 31) Enable(b + 1, 31, State_StimBase.AllowTestDac);
    Redraw(b + 1, redraw);
    // The AD list: the analog inputs by number (no amplifier marks its
    // monitor inputs yet).
    for (int32_t j = 0; j < 16; ++j) Rename(b + 2, 1 + j, ("AD-" + std::to_string(j)).c_str());
    Redraw(b + 2, redraw);
    // Entry k + b stands for bit b. Lock-in (k + 3), spectroscopy (k + 6) and camera trigger (k +
    // 7) follow the settings. Entry k and the DA-scaling entry k + 5 are disabled. The wavelength
    // entry k + 4 needs a photometry or imaging kind.
    const int32_t list = b + 12;
    Enable(list, k + 3, s.LockInOn);
    Enable(list, k + 6, s.SpectroscopyOn);
    Enable(list, k + 7, CameraTrigger());
    Enable(list, k, false);
    Enable(list, k + 5, false);
    Enable(list, k + 4, s.PhotoKind != 0 || s.ImagingKind != 0);
  }
}

void UpdateLockIn_PgfFill() {
  if (!D().items) return;
  // The last lock-in entry is 57, or 63 when the six old names exist.
  const int32_t last = Edition01() ? 63 : 57;
  for (int32_t r = 1; r <= 4; ++r) {
    for (int32_t j = 50; j <= last; ++j) Enable(RowBase_PgfFill(r) + 2, j, Settings_Setup.LockInOn);
  }
}

void UpdateChirp_PgfFill() {
  if (!D().items) return;
  // Entries 41 to 48 are the eight chirp names in every row's AD list.
  for (int32_t r = 1; r <= 4; ++r) {
    for (int32_t j = 41; j <= 48; ++j) Enable(RowBase_PgfFill(r) + 2, j, Settings_Setup.SpectroscopyOn);
  }
}

void UpdatePhoto_PgfFill() {
  if (!D().items) return;
  // The same five positions hold either the photometry names, when a photometry kind is set, or
  // the image names.
  const bool photo = Settings_Setup.PhotoKind != 0;
  const int32_t first = PhotoFirstEntry();
  for (int32_t r = 1; r <= 4; ++r) {
    for (int32_t j = 0; j < 5; ++j) {
      Rename(RowBase_PgfFill(r) + 2, first + j, photo ? kPhotoNames[j] : kImageNames[j]);
    }
  }
}

void UpdateSegmClassesList_PgfFill(bool enable) {
  if (!D().items) return;
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t list = ColumnBase_PgfFill(n) + 1;
    // Entries 2, 4, 5 and 6 are Ramp, Sine, Square and Chirp; Constant and Continuous are not
    // touched.
    for (int32_t entry : {2, 4, 5, 6}) Enable(list, entry, enable);
  }
}

void UpdateStimIDList_PgfFill(int32_t rowBase, uint8_t kind, bool flag) {
  // Kinds above 3 leave the list as it is.
  if (!D().items || kind > 3) return;
  const int32_t k = StimIDItemsOffset_PgfFill;
  const int32_t list = rowBase + 12;
  const ProgramSettings& s = Settings_Setup;
  Enable(list, k + 7, CameraTrigger());
  // Only kinds 1 and 2 enable anything; kinds 0 and 3 disable entries k + 1 to k + 4 and k + 6.
  // For example, kind 1 with flag set enables the holding and template entries, and disables
  // wavelength because of the flag.
  bool e1 = false, e2 = false, e3 = false, e4 = false, e6 = false;
  if (kind == 1) {
    e1 = flag;
    e2 = flag;
    e3 = s.LockInOn;
    e4 = !flag && !Photometric();
    e6 = s.SpectroscopyOn;
  } else if (kind == 2) {
    e2 = true;
    e4 = Photometric() && s.PhotoKind != 0;
  }
  Enable(list, k + 1, e1);
  Enable(list, k + 2, e2);
  Enable(list, k + 3, e3);
  Enable(list, k + 4, e4);
  Enable(list, k + 6, e6);
}

void UpdateParamLists_PgfFill() {
  // Without a pool root the entries are left as they are.
  if (!D().items || !PgfPoolRoot_PgfBase) return;
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t b = ColumnBase_PgfFill(n);
    for (int32_t j = 1; j <= 10; ++j) {
      std::string text = "p" + std::to_string(j);
      const char* name = PgfPoolRoot_PgfBase->ParamNames[j - 1];
      // A name fills its 32 characters without an end mark.
      const std::string bounded(name, strnlen(name, sizeof PgfPoolRoot_PgfBase->ParamNames[0]));
      if (!bounded.empty()) text += ": \"" + bounded + "\"";
      // Cut to 15 characters. p10 named Amplitude gives p10: "Amplitude", which is 16 characters,
      // so the closing quote is lost.
      if (text.size() > 15) text.resize(15);
      // Entry j + 2 is pj in both the value and the duration source lists.
      Rename(b + 9, j + 2, text.c_str());
      Rename(b + 10, j + 2, text.c_str());
    }
  }
}
