/*
 * Holds the pulse generator editor's shared state and rebuilds the "PGF-Editor" window from the
 * current sequence. Initialize_PgfBase runs the one-time module setup, then opens the dialog with
 * Fill as its build callback. Fill records a setup failure in prepareFailed, which
 * Initialize_PgfBase reports separately from a window that did not open. InitAll_PgfBase is the
 * central reload: it fills the sequence buttons, binds every item through InitPGFMenu, optionally
 * runs the stimulus check, then sets the sweep-length, point and stored-amount figures. The update
 * routines wrap it with a wait cursor, a title refresh and a dialog redraw.
 */
#include "pgf_editor/PgfBase.h"

#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/CheckStim.h"
#include "core/Decode.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPicture.h"
#include "pgf_editor/PgfProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/Graphics.h"
#include "window/Mouse.h"

TreeHandle PgfPoolTree_PgfBase = nullptr;
StimRoot* PgfPoolRoot_PgfBase = nullptr;
int32_t SeqScrollOffset_PgfBase = 0;
int32_t ActiveSeqIndex_PgfBase = 1;
int32_t ActiveChnIndex_PgfBase = 1;
int32_t ChnScrollOffset_PgfBase = 0;
int32_t SegScrollOffset_PgfBase = 0;
Stimulation* CurrentReplaySeq_PgfBase = nullptr;
int32_t OldSeqScrollOffset_PgfBase = 0;
int32_t OldActiveSeqIndex_PgfBase = 1;
int32_t OldChnScrollOffset_PgfBase = 0;
int32_t OldActiveChnIndex_PgfBase = 1;
bool CheckingEnabled_PgfBase = true;
bool FirstCheck_PgfBase = false;
bool NeedsRedraw_PgfBase = false;
bool LoadStartupPgf_PgfBase = true;
// Indexed directly by item number, because SetItemSized_PgfBase reads entry i. Item() rejects
// numbers below 1, so entry 0 is never read.
uint8_t ZeroModes_PgfBase[401] = {};
char VmembrText_PgfBase[17] = "Holding";
// A negative value makes InitPGFMenu call SetAmplModeText on its first run, whatever the channel's
// flags are.
int16_t OldStimToDac_PgfBase = -1;
uint8_t OldAmplMode_PgfBase = 3;
bool OldShowReplaySeq_PgfBase = false;

namespace {

// InitModule_PgfBase sets this so that its body runs only once.
bool initialized = false;
// Fill sets this when the dialog record cannot be set up. Initialize_PgfBase reads it after
// Initialize_ModDialog, which was given Fill as its build callback.
bool prepareFailed = false;

// Handed to the stimulus hooks as a function rather than a pointer value. The hooks therefore read
// PgfPoolRoot_PgfBase at the moment of each call, even after the pool root has been replaced.
StimRoot* PoolRoot() { return PgfPoolRoot_PgfBase; }

DialogRecord& D() { return Dialog_PgfDialog; }

// Returns 0 for a null record, so loops over a missing sequence or channel run zero times.
int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }

// Positions are 1-based. A null record, or n of 0 or above the entry count, gives nullptr, so
// callers use this both to fetch a child and to test that it exists.
template <typename T>
T* Child(void* record, int32_t n) {
  return record && n >= 1 && n <= Entries_Tree(record) ? static_cast<T*>(Get_Tree(record, n)) : nullptr;
}

// Items are 1-based. Returns nullptr outside 1..itemCount and for items that are not defined, so
// the helpers below accept any item number.
DialogItem* Item(int32_t i) {
  if (!D().items || i < 1 || i > D().itemCount) return nullptr;
  DialogItem* it = D().items[i];
  return it && it->defined ? it : nullptr;
}

// Writes only to items that have storage behind them. Items without a value pointer are left
// unchanged.
void SetNumber(int32_t i, double value) {
  DialogItem* it = Item(i);
  if (it && it->value) SetItemValueFromReal_ModDialogUt(*it, value, false);
}

// Redraws only while the window is open and the item is defined.
void Redraw(int32_t i) {
  if (D().open && Item(i)) UpdateItem_ModDialog(&D(), i);
}

// The text of a name field that may fill its array without an end mark.
std::string Bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Name without folder and extension.
std::string BareName(const std::string& path) {
  std::string name = path;
  // Both '/' and ':' count as folder separators.
  const std::size_t slash = name.find_last_of("/:");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // The test dot > 0 keeps a name that starts with a dot. For example, "pools/Std.pgf" gives
  // "Std", but ".pgf" stays ".pgf".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void Fill() {
  // The record is cleared and the failure flag reset before each build, so an earlier failure is
  // not reported again.
  ClearRecord_ModDialogUt(D());
  prepareFailed = false;
  const int32_t width = DialogWidth_PgfFill();
  const int32_t height = DialogHeight_PgfFill();
  const ProgramSettings& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), ItemVector_PgfDialog, 400, true, true, "PGF-Editor", "PgfEditor",
                                    s.DialogFont, s.DialogFontSize, kItems_PgfFill, s.PgfLeft, s.PgfTop + height,
                                    width, height, 900)) {
    // On failure FillDialog_PgfFill is skipped, leaving the record without items.
    prepareFailed = true;
    return;
  }
  FillDialog_PgfFill();
}

// The source of a channel's input points: the channel its link names,
// followed once more for computed results of another channel's stimulus.
StimChannel* PointsSource(Stimulation* sequence, StimChannel* channel) {
  // LinkChannel is a 1-based channel number within the sequence. A value of 0 or one out of range
  // yields no source, and the channel then counts 0 points.
  StimChannel* source = Child<StimChannel>(sequence, channel->LinkChannel);
  const bool result = IsChirpChannel_StimHooks(channel) || IsLockInChannel_StimHooks(channel) ||
                      channel->PhotoIndex == 4 || channel->PhotoIndex == 5;
  // The link is followed only one more step. If that second link is invalid, the source becomes
  // null.
  if (result && source) source = Child<StimChannel>(sequence, source->LinkChannel);
  return source;
}

int32_t ChannelPoints(Stimulation* sequence, StimChannel* channel, StimChannel* source) {
  if (channel->AdcMode == 0 || !source) return 0;
  int32_t points = MaxChannelPoints_StimDecode(sequence, source, channel);
  // For a lock-in channel on AdcChannel 7, points are divided by the number of lock-in cycles in
  // the sweep. Example: 10000 points, a 1 s sweep and a 0.01 s cycle give 100 cycles and 100
  // points.
  if (IsLockInChannel_StimHooks(channel) && channel->AdcChannel == 7) {
    const double cycle = LockInCycle_PgfHooks(channel);
    const double cycles = cycle > 0.0 ? std::round(MaxSweepLength_StimDecode(sequence) / cycle) : 0.0;
    // A cycle length of zero or less gives 0 cycles. That, or fewer than one cycle, or a
    // non-finite count, leaves the points unchanged. The division truncates.
    if (cycles >= 1.0 && std::isfinite(cycles)) points = static_cast<int32_t>(points / cycles);
  }
  return points;
}

}  // namespace

void InitModule_PgfBase() {
  // Dependent modules are initialised before the globals are reset to the same values as their
  // static initialisers.
  if (initialized) return;
  initialized = true;
  InitModule_Tree();
  InitModule_StimHooks();
  InitModule_StimDecode();
  InitModule_Setup();
  InitModule_StimBase();
  InitModule_CheckStim();
  InitModule_PgfHooks();
  InitModule_PgfFill();
  InitModule_PgfPicture();
  InitModule_ModDialog();
  InitModule_Alert();
  InitModule_Mouse();
  PgfPoolTree_PgfBase = nullptr;
  PgfPoolRoot_PgfBase = nullptr;
  SeqScrollOffset_PgfBase = 0;
  ActiveSeqIndex_PgfBase = 1;
  ActiveChnIndex_PgfBase = 1;
  ChnScrollOffset_PgfBase = 0;
  SegScrollOffset_PgfBase = 0;
  CurrentReplaySeq_PgfBase = nullptr;
  OldSeqScrollOffset_PgfBase = 0;
  OldActiveSeqIndex_PgfBase = 1;
  OldChnScrollOffset_PgfBase = 0;
  OldActiveChnIndex_PgfBase = 1;
  CheckingEnabled_PgfBase = true;
  FirstCheck_PgfBase = false;
  NeedsRedraw_PgfBase = false;
  LoadStartupPgf_PgfBase = true;
  Assign_Strings(VmembrText_PgfBase, "Holding");
  OldStimToDac_PgfBase = -1;
  OldAmplMode_PgfBase = 3;
  OldShowReplaySeq_PgfBase = false;
  // From here on, the stimulus decoder takes pool parameters from whatever PgfPoolRoot_PgfBase
  // currently points to.
  PoolRoot_StimHooks = PoolRoot;
}

bool Initialize_PgfBase() {
  InitModule_PgfBase();
  const bool opened = Initialize_ModDialog(&D(), 2, Fill, CreateMenuLists_PgfFill, true, true, false,
                                           Settings_Setup.PgfShow, false,
                                           "P");
  // Tested before the open state, so a failed record setup gets its own alert rather than the
  // generic one.
  if (prepareFailed) {
    OK_Alert("Cannot setup PgfDialog");
    return false;
  }
  if (!opened || !D().open) {
    OK_Alert("Cannot initialize PgfDialog");
    return false;
  }
  StoreItemPos_PgfFill();
  const int8_t view = Settings_Setup.PgfViewKind;
  // PgfViewKind values 0, 2 and 1 select the first, second and third flag respectively. Any other
  // value selects none.
  ShowViewItems_PgfFill(view == 0, view == 2, view == 1, false);
  StoreAndAlert_ModDialog(&D(), "PgfEditor");
  return true;
}

void SetTitle_PgfBase() {
  // Item 0 carries the title text.
  DialogItem* zero = D().items ? D().items[0] : nullptr;
  if (!D().open || !zero) return;
  std::string title;
  if (State_StimBase.ShowingReplaySeq) {
    // In the template view the title is the data file name followed by the current sequence name.
    title = "PGF-Template of Series:  " + Bounded(DataFileName_PgfDialog, sizeof DataFileName_PgfDialog);
    if (Stimulation* s = GetCurrentSequence_PgfDialog()) {
      title += " / " + Bounded(s->EntryName, sizeof s->EntryName);
    }
  } else {
    // Otherwise it is the pool file name without folder and extension. For example, a PgfFile of
    // "pools/Std.pgf" gives "Pulse Generator File:  Std".
    title = "Pulse Generator File:  " + BareName(Bounded(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile));
  }
  // The title is cut to 79 characters before it is copied into the item's text.
  if (title.size() > 79) title.resize(79);
  Assign_Strings(zero->text, StrIn::C(title.c_str()));
  SetTitle_ModDialog(&D(), zero->text);
}

void ResetColors_PgfBase() {
  if (!D().open) return;
  CustomColors_PgfFill();
  Update_ModDialog(&D());
  InitPGFMenu(GetCurrentSequence_PgfDialog());
}

void InitSeqMenu_PgfBase(Stimulation* sequence, bool redraw) {
  // In the template view the buttons stay as they are, showing pool sequences.
  if (State_StimBase.ShowingReplaySeq) return;
  // The scroll position is corrected only for a sequence that is a direct child of the pool root,
  // using its entry number.
  if (sequence && PgfPoolRoot_PgfBase && GetParent_Tree(sequence) == PgfPoolRoot_PgfBase) {
    CheckScrollOffset_PgfProcs(GetEntry_Tree(sequence));
  }
  if (!D().open) return;
  for (int32_t j = 1; j <= 6; ++j) {
    // Column j uses button item 3+2j and number item 4+2j, so j = 1 gives items 5 and 6, and j = 6
    // gives items 15 and 16.
    const int32_t button = 3 + 2 * j, number = 4 + 2 * j;
    if (DialogItem* it = Item(button)) {
      // Only the button at ActiveSeqIndex_PgfBase gets the value true.
      if (it->value) *static_cast<bool*>(it->value) = j == ActiveSeqIndex_PgfBase;
      it->highlighted = false;
      it->text[0] = 0;
      // Past the end of the pool, a button's text stays empty while its number is still shown. For
      // example, with offset 4 and j = 2 the number reads 6.
      if (auto* s = Child<Stimulation>(PgfPoolRoot_PgfBase, SeqScrollOffset_PgfBase + j)) {
        std::string name = Bounded(s->EntryName, sizeof s->EntryName);
        if (name.size() > 31) name.resize(31);
        Assign_Strings(it->text, StrIn::C(name.c_str()));
      }
    }
    if (DialogItem* it = Item(number)) {
      it->text[0] = 0;
      Integer_Decode(SeqScrollOffset_PgfBase + j, StrOut(it->text), 0);
    }
    if (redraw) {
      Redraw(button);
      Redraw(number);
    }
  }
}

int64_t StoredBytes_PgfBase(Stimulation* sequence) {
  int64_t total = 0;
  for (int32_t n = 1; n <= Count(sequence); ++n) {
    StimChannel* channel = Child<StimChannel>(sequence, n);
    // Only input channels have a points source. Output-only channels count 0 points.
    StimChannel* source = channel->AdcMode != 0 ? PointsSource(sequence, channel) : nullptr;
    const int64_t points = ChannelPoints(sequence, channel, source);
    // Summed in 64 bits: 32 channels near the point limit pass 2^31 bytes.
    const int64_t bytes = points * ((channel->CompMode & 1u) ? 4 : 2);
    // Channels that do not store their input add nothing.
    if (!channel->StoreAdc) continue;
    const int64_t before = total;
    total += bytes;
    if (source && source->LeakOn) {
      // LeakStore 1 stores the trace twice. LeakStore 2 stores it NumberOfLeaks + 2 times: 1000
      // points at 2 bytes with 4 leaks give 2000 × 6 = 12000 bytes.
      if (channel->LeakStore == 1) total += bytes;
      else if (channel->LeakStore == 2) total = before + bytes * (int64_t(sequence->NumberOfLeaks) + 2);
    }
  }
  return total;
}

void StoredAmount_PgfBase(int64_t bytes, int32_t& shown, const char*& unit) {
  int64_t value = bytes;
  // From 100 MB the amount is shown in MB, below 100 kB in bytes, and in kb in between. Example:
  // 5,000,000 bytes show as 4882 kb, and 150,000,000 bytes as 143 MB.
  if (bytes >= 104857600) {
    value = bytes / 1048576;
    unit = " MB";
  } else if (bytes < 102400) {
    unit = " bytes";
  } else {
    value = bytes / 1024;
    unit = " kb";
  }
  // The shown number is clamped to the 32-bit range.
  shown = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
}

void InitAll_PgfBase(Stimulation* sequence, bool redraw, bool check) {
  // A null sequence leaves everything, including CurrentReplaySeq_PgfBase, unchanged.
  if (!sequence) return;
  CurrentReplaySeq_PgfBase = sequence;
  InitSeqMenu_PgfBase(sequence, redraw);
  InitPGFMenu(sequence);
  const StimBaseState& st = State_StimBase;
  // The check runs only when asked for, and never during acquisition, a running protocol or the
  // template view.
  if (check && !st.Acquiring && !st.ProtocolRunning && !st.ShowingReplaySeq) {
    TreeHandle tree = PgfPoolTree_PgfBase;
    if (CheckingEnabled_PgfBase) {
      // When the check passes, the sample interval is checked as well, and a change to it requests
      // a full redraw.
      if (CheckStim_PgfHooks(tree, sequence, FirstCheck_PgfBase, true, false)) {
        bool change = false, changed = false;
        CheckSampleInterval_PgfHooks(sequence, true, change, changed);
        if (changed) NeedsRedraw_PgfBase = true;
      } else {
        // When the check fails, the dialog's last value is restored and the sequence is checked
        // again without the first-check flag. If it still fails, checking is turned off with an
        // alert.
        RestoreLastValue_ModDialog(&D());
        bool first = false;
        CheckingEnabled_PgfBase = CheckStim_PgfHooks(tree, sequence, first, false, false);
        if (!CheckingEnabled_PgfBase) {
          Redraw(kChecking_PgfFill);
          OK_Alert("Checking disabled because of multiple errors !");
        }
        // A redraw is requested only when the second check passed.
        NeedsRedraw_PgfBase = CheckingEnabled_PgfBase;
      }
    } else {
      NeedsRedraw_PgfBase = false;
      bool first = false;
      // With checking off, no redraw is requested. A failing check only synchronises the time
      // segments.
      if (!CheckStim_PgfHooks(tree, sequence, first, false, false)) SyncTimeSegments_CheckStim(tree, sequence, false);
    }
  }

  const double recorded = MaxSweepLength_StimDecode(sequence);
  const double templateLength = MaxSweepTemplateLength_StimDecode(sequence);
  const double interval = sequence->SampleInterval;
  // Example: a 0.5 s template at a 0.0001 s interval gives 5000 points. A non-positive interval or
  // a non-finite result gives 0.
  double templatePoints = interval > 0.0 ? std::round(templateLength / interval) : 0.0;
  if (!std::isfinite(templatePoints)) templatePoints = 0.0;
  double channelLength = 0.0;
  int32_t channelPoints = 0;
  StimChannel* current = Child<StimChannel>(sequence, ActiveChnIndex_PgfBase);
  // The channel figures stay 0 unless the current channel has an output.
  if (current && current->DacMode != 0) {
    channelLength = MaxChannelTemplateLength_StimDecode(sequence, current);
    channelPoints = MaxChannelTemplatePoints_StimDecode(sequence, current);
  }
  if (!D().open) return;

  // The four rows are zeroed first, so rows without a channel show 0. Row r shows channel
  // ChnScrollOffset_PgfBase + r: with offset 2, channels 3 to 6 fill rows 1 to 4.
  for (int32_t r = 1; r <= 4; ++r) SetNumber(RowBase_PgfFill(r) + 6, 0);
  for (int32_t n = 1; n <= Count(sequence); ++n) {
    const int32_t r = n - ChnScrollOffset_PgfBase;
    if (r < 1 || r > 4) continue;
    StimChannel* channel = Child<StimChannel>(sequence, n);
    StimChannel* source = channel->AdcMode != 0 ? PointsSource(sequence, channel) : nullptr;
    SetNumber(RowBase_PgfFill(r) + 6, ChannelPoints(sequence, channel, source));
  }
  int32_t shown = 0;
  const char* unit = " bytes";
  StoredAmount_PgfBase(StoredBytes_PgfBase(sequence), shown, unit);
  SetNumber(kStoredSwpBytes_PgfFill, shown);
  // The unit text chosen by StoredAmount_PgfBase replaces the item's unit.
  if (DialogItem* it = Item(kStoredSwpBytes_PgfFill)) Assign_Strings(it->unit, StrIn::C(unit));
  SetNumber(kTotSwpTime_PgfFill, templateLength);
  SetNumber(kTotSwpPoint_PgfFill, templatePoints);
  SetNumber(kStoredSwpTime_PgfFill, recorded);
  SetNumber(kStimChnTime_PgfFill, channelLength);
  SetNumber(kStimChnPoint_PgfFill, channelPoints);
  SetNumber(kTraces_PgfFill, GetNumberOfTraces_CheckStim(sequence));
}

void UpdateEverything_PgfBase(bool check) {
  const CursorShape cursor = GetCursorShape_Mouse();
  // FirstCheck_PgfBase is set so that the check inside InitAll_PgfBase counts as the checker's
  // first check. NeedsRedraw_PgfBase is cleared because this reload is itself the full redraw.
  LastSelectedItem_ModDialog = 0;
  FirstCheck_PgfBase = true;
  NeedsRedraw_PgfBase = false;
  SetWaitCursor_Mouse();
  InitAll_PgfBase(GetCurrentSequence_PgfDialog(), false, check);
  if (D().open) Update_ModDialog(&D());
  // The title is set after the dialog update, from the sequence now current.
  SetTitle_PgfBase();
  SetCursorShape_Mouse(cursor);
}

void UpdateAll_PgfBase() {
  const CursorShape cursor = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  UpdateEverything_PgfBase(true);
  SetCursorShape_Mouse(cursor);
}

void UpdateCartoon_PgfBase() {
  // Nothing is drawn while the window is closed or not showing, or while the selection mode is 1.
  if (!D().open || !D().showing || GetSelectionMode_ModDialog() == 1) return;
  DialogItem* preview = Item(kPreview_PgfFill);
  GraphicsWindow* window = preview ? preview->part.window.graphics : nullptr;
  if (!window) return;
  Stimulation* sequence = GetCurrentSequence_PgfDialog();
  StimChannel* channel = GetCurrentChannel_PgfDialog();
  const int8_t mode = Settings_Setup.PgfPictMode;
  // PgfPictMode 0 to 2 draw the current channel and 3 to 5 the whole stimulation. Modes 1, 2, 4
  // and 5 draw one sweep, 2 and 5 the last one. Any other value clears the preview.
  const bool oneSweep = mode == 1 || mode == 2 || mode == 4 || mode == 5;
  const bool lastSweep = mode == 2 || mode == 5;
  if (mode >= 0 && mode <= 2) {
    DrawChannel_PgfPicture(sequence, channel, window, oneSweep, lastSweep);
  } else if (mode >= 3 && mode <= 5) {
    DrawStimulation_PgfPicture(sequence, channel, window, oneSweep, lastSweep);
  } else {
    ClearWindow_Graphics(window);
  }
  if (preview->rect.left < 10000) D().needsUpdate = true;
}
