/*
 * Runs the Markers window, a floating dialog for adding markers, stepping through the stored ones,
 * editing their text and trace, deleting them, and jumping between a marker and the sweep recorded
 * at its time. The marker list itself lives in the MarkerProcs layer. This code keeps the texts of
 * the window's fields in module strings and the shown marker's index in OldMarkerIndex_5, where -1
 * means none chosen yet and the entry count means past the last one. Initialize_MarkerDialog
 * builds the window through Fill and CreateLists, binds the fields to those strings and the
 * buttons to the actions, and then selects the first marker.
 */
#include "replay/MarkerDialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/MarkerProcs.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/Display.h"
#include "display/OsciProcs.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/TraceList.h"
#include "window/ScrapUtil.h"

DialogRecord Dialog_MarkerDialog;
// Each text is 80 characters plus a terminator; BindItems gives the edit fields a limit of 80 to
// match.
char NewMarkerText_3[81] = "";
char OldMarkerText_4[81] = "";
int32_t OldMarkerIndex_5 = -1;
char NewTimeText_MarkerDialog[81] = "";
char OldTimeText_MarkerDialog[81] = "";
int32_t NewTraceEntry_MarkerDialog = 0;
int32_t OldTraceEntry_MarkerDialog = 0;

namespace {

// Fill passes top + kHeight as the window's bottom edge.
constexpr int32_t kWidth = 374, kHeight = 168;

// Item numbers start at 1, hence the extra slot.
DialogItem* Items[Items_MarkerDialog + 1];
// Set by Fill only after the dialog record was initialized, so Initialize_MarkerDialog can tell a
// failed setup from a failed opening.
bool prepared = false;
// The list selections as the dialog framework keeps them (one byte each).
uint8_t newTraceByte = 0, oldTraceByte = 0;

DialogRecord& D() { return Dialog_MarkerDialog; }
bool Open() { return D().open && D().items != nullptr; }
FileTrees& T() { return CurrTree_TreeTools; }
bool FileOpen() { return T().DataFile.isOpen; }
bool Writable() { return FileOpen() && T().Writable; }

// The range and definedness checks make calls made before the window is built, or for unset items,
// do nothing.
void Redraw(int32_t item) {
  if (Open() && item >= 1 && item <= D().itemCount && D().items[item] && D().items[item]->defined)
    UpdateItem_ModDialog(&D(), item);
}
// Redraws only on an actual change, so repeated enabling costs nothing.
void Enable(int32_t item, bool on) {
  if (Open() && D().items[item]) {
    if (D().items[item]->enabled != on) {
      D().items[item]->enabled = on;
      Redraw(item);
    }
  }
}

// Strips spaces only, not tabs. "  ab " gives "ab", and an all-space text gives "".
std::string Trimmed(const char* text) {
  std::string s(text);
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}
// Zero-fills the field and copies at most 80 bytes, so byte 80 always stays the terminator and
// longer text is cut.
void Put(char (&field)[81], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), std::min<size_t>(text.size(), 80));
}

// Shows the index 1-based: index 2 of 5 entries reads "3 of 5", and index -1 reads "0 of 5".
void ShowCounter() {
  if (!Open()) return;
  const std::string text =
      std::to_string(OldMarkerIndex_5 + 1) + " of " + std::to_string(GetEntries_MarkerProcs());
  Assign_Strings(D().items[OldMarkerIndex_MarkerDialog]->text, StrIn::C(text.c_str()));
  Redraw(OldMarkerIndex_MarkerDialog);
}

void SetArrows() {
  const int32_t n = GetEntries_MarkerProcs();
  // Previous is enabled only when a marker after the first is shown.
  Enable(PrevMarker_MarkerDialog, OldMarkerIndex_5 > 0);
  Enable(NextMarker_MarkerDialog, n >= OldMarkerIndex_5);
}

void SetEnabling() {
  // Covers every item numbered from NewMarker to NewText, so adding depends on the file being open
  // and writable.
  for (int32_t i = NewMarker_MarkerDialog; i <= NewText_MarkerDialog; ++i) Enable(i, Writable());
  SetArrows();
}

void RedrawShown() {
  Redraw(OldText_MarkerDialog);
  Redraw(OldTrace_MarkerDialog);
  Redraw(OldTime_MarkerDialog);
  ShowCounter();
}

// Clears the shown text, time and trace but leaves OldMarkerIndex_5 as it is.
void SetNoMarker_12() {
  Put(OldMarkerText_4, "- no marker -");
  OldTimeText_MarkerDialog[0] = 0;
  OldTraceEntry_MarkerDialog = 0;
  oldTraceByte = 0;
  RedrawShown();
}

// The longest trace of a sweep in seconds (traces whose x unit is "s").
double SweepLength(SweepRecord* sweep) {
  double length = 0.0;
  for (int32_t k = 1; sweep && k <= Entries_Tree(sweep); ++k) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    if (std::strncmp(t->XUnit, "s", sizeof t->XUnit) != 0) continue;
    length = std::max(length, t->TimeOffset + t->XStart + t->DataPoints * t->XInterval);
  }
  return length;
}

// The sweeps of the data tree in tree order.
std::vector<SweepRecord*> AllSweeps() {
  std::vector<SweepRecord*> sweeps;
  RootRecord* root = T().PulsedRoot;
  for (int32_t g = 1; root && g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) sweeps.push_back(static_cast<SweepRecord*>(Get_Tree(series, w)));
    }
  }
  return sweeps;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers of a text in order, a fraction after the last one kept.
struct Fields {
  // Holds at most 8 numbers; Numbers fails on a ninth.
  int64_t n[8] = {};
  int32_t count = 0;
  double fraction = 0.0;
  bool extra = false;  // characters other than digits and separators
};

// Month must be 1 to 12, which the callers check first. A year divisible by 100 but not by 400
// gets a 28-day February.
int32_t DaysIn(int64_t month, int64_t year) {
  static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return days[month - 1];
}

bool ValidClock(int64_t h, int64_t m, int64_t s) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59; }

// Matches three-letter English month abbreviations in any case; 0 means no match.
int32_t MonthOf(const std::string& name) {
  static const char* months[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string lower;
  for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (int32_t i = 0; i < 12; ++i)
    if (lower == months[i]) return i + 1;
  return 0;
}

// Splits "h:m:s[.fff]" (or the date numbers) into fields.
bool Numbers(const std::string& text, Fields& f) {
  size_t i = 0;
  while (i < text.size()) {
    if (IsDigit(text[i])) {
      int64_t v = 0;
      int32_t digits = 0;
      while (i < text.size() && IsDigit(text[i])) {
        if (++digits > 9) return false;
        v = v * 10 + (text[i] - '0');
        ++i;
      }
      if (f.count >= 8) return false;
      f.n[f.count++] = v;
      if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        while (i < text.size() && IsDigit(text[i])) {
          f.fraction += (text[i] - '0') * scale;
          scale *= 0.1;
          ++i;
        }
        if (i != text.size()) return false;  // a fraction only after the seconds
      }
    } else if (text[i] == ':' || text[i] == '/' || text[i] == ' ') {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- time texts ----------------------------------------------------------------------------

bool TimeFromText_MarkerDialog(StrIn in, RealTimeSeconds now, RealTimeSeconds& time) {
  std::string text;
  // Copies up to the first NUL or the last index of the input.
  for (int32_t i = 0; i <= in.high && in.s[i] != 0; ++i) text += in.s[i];
  text = Trimmed(text.c_str());
  if (text.empty()) {
    time = now;
    return true;
  }
  Fields f;
  if (text.find('-') != std::string::npos) {
    // dd-Mon-yyyy [h:m:s[.fff]]
    if (text.size() < 11 || text[2] != '-' || text[6] != '-' || !IsDigit(text[0]) || !IsDigit(text[1])) return false;
    const int64_t day = (text[0] - '0') * 10 + (text[1] - '0');
    const int32_t month = MonthOf(text.substr(3, 3));
    std::string rest = text.substr(7);
    // What follows the month must be the year alone or the year plus three clock numbers.
    if (!Numbers(rest, f) || month == 0 || (f.count != 1 && f.count != 4)) return false;
    const int64_t year = f.n[0];
    if (year < 1904 || year > 9999 || day < 1 || day > DaysIn(month, year)) return false;
    if (f.count == 4 && !ValidClock(f.n[1], f.n[2], f.n[3])) return false;
    time = FromDate_RealTime(StrIn::C(text.c_str()));
    return true;
  }
  if (!Numbers(text, f)) return false;
  // The slash form takes the year first, then the month and the day.
  if (text.find('/') != std::string::npos) {
    if (f.count != 3 && f.count != 6) return false;
    const int64_t year = f.n[0], month = f.n[1], day = f.n[2];
    if (year < 1904 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(month, year)) return false;
    if (f.count == 6 && !ValidClock(f.n[3], f.n[4], f.n[5])) return false;
    time = FromDate_RealTime(StrIn::C(text.c_str()));
    return true;
  }
  // A plain time needs exactly three numbers.
  if (f.count != 3 || !ValidClock(f.n[0], f.n[1], f.n[2])) return false;
  time = FromTime_RealTime(StrIn::C(text.c_str()));
  return true;
}

void TimeToText_MarkerDialog(RealTimeSeconds time, StrOut text) { ToAltDate_RealTime(time, text, true, true); }

// Gives the display page holding the time. A marker 25 s into a sweep with 10 s pages gives 0.9 +
// 2.5 = 3.4. Times before the start, and widths that are zero, negative or NaN, give page 1, and
// the result is never below 1.
double PageOfTime_MarkerDialog(RealTimeSeconds time, RealTimeSeconds sweepStart, double pageWidth) {
  if (time < sweepStart) return 1.0;
  if (!(pageWidth > 0.0)) return 1.0;
  return std::max(1.0, 0.9 + (time - sweepStart) / pageWidth);
}

// ---- the item actions ------------------------------------------------------------------------

void SelectMarker_MarkerDialog(int32_t index) {
  const int32_t n = GetEntries_MarkerProcs();
  // The index is clamped into the list. On failure, OldMarkerIndex_5 keeps its old value while the
  // placeholder is shown.
  index = n > 0 ? std::clamp(index, 0, n - 1) : 0;
  RealTimeSeconds time = 0;
  int32_t number = 0;
  uint8_t kind = 0;
  char text[81] = "";
  if (n == 0 || !GetMarkerInfo_MarkerProcs(index, time, number, kind, StrOut(text))) {
    SetNoMarker_12();
    SetArrows();
    return;
  }
  TimeToText_MarkerDialog(time, StrOut(OldTimeText_MarkerDialog));
  OldMarkerIndex_5 = index;
  OldTraceEntry_MarkerDialog = number;
  // Clamped to 0..255 because the list selection is held in one byte.
  oldTraceByte = static_cast<uint8_t>(std::clamp(number, 0, 255));
  Put(OldMarkerText_4, std::string(text, strnlen(text, 80)));
  RedrawShown();
  SetArrows();
}

// Refreshes the counter and arrows only when the window is open; index receives the new marker's
// position from MarkerProcs.
bool AddMarker_MarkerDialog(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text, int32_t& index,
                            StrOut message) {
  if (!AddMarker_MarkerProcs(kind, number, time, text, index, message)) return false;
  if (Open()) {
    SetArrows();
    ShowCounter();
  }
  return true;
}

void AddFromWindow_MarkerDialog() {
  const std::string typed = Trimmed(NewTimeText_MarkerDialog);
  RealTimeSeconds time = 0;
  // A time that does not parse alerts and keeps the typed text so it can be corrected.
  if (!TimeFromText_MarkerDialog(StrIn::C(typed.c_str()), GetTime_RealTime(), time)) {
    Beep_Alert();
    OK_Alert(StrIn::C(("Markers: adding failed, \"" + typed + "\" is no date or time").c_str()));
    return;
  }
  Put(NewMarkerText_3, Trimmed(NewMarkerText_3));
  Redraw(NewText_MarkerDialog);
  char message[128] = "";
  int32_t index = -1;
  // Window additions always use kind 0; on success the new marker becomes the shown one.
  if (AddMarker_MarkerDialog(0, NewTraceEntry_MarkerDialog, time, StrIn::C(NewMarkerText_3), index,
                             StrOut(message))) {
    SelectMarker_MarkerDialog(index);
  } else {
    Beep_Alert();
    OK_Alert(StrIn::C(message));
  }
  // Reached only after a valid time, so the field is cleared whether or not the marker was stored.
  if (NewTimeText_MarkerDialog[0] != 0) {
    NewTimeText_MarkerDialog[0] = 0;
    Redraw(NewTime_MarkerDialog);
  }
}

void TimeFromSweep_MarkerDialog() {
  SweepRecord* sweep = FileOpen() ? T().Selection.Sweep : nullptr;
  // Uses the selected sweep's start time, or the current time when no file is open or no sweep is
  // selected.
  TimeToText_MarkerDialog(sweep ? sweep->SweepTime : GetTime_RealTime(), StrOut(NewTimeText_MarkerDialog));
  Redraw(NewTime_MarkerDialog);
}

// Never goes below the first marker.
void Previous_MarkerDialog() { SelectMarker_MarkerDialog(std::max(OldMarkerIndex_5 - 1, 0)); }

void Next_MarkerDialog() {
  const int32_t n = GetEntries_MarkerProcs();
  if (OldMarkerIndex_5 + 1 < n) {
    SelectMarker_MarkerDialog(OldMarkerIndex_5 + 1);
    return;
  }
  // Stepping past the last marker parks the index at the entry count and shows the placeholder.
  OldMarkerIndex_5 = n;
  SetNoMarker_12();
  SetArrows();
}

void SweepToMarker_9() {
  if (!FileOpen()) return;
  if (T().Target) FillSelection_TreeDialog(T().Target);
  SweepRecord* sweep = T().Selection.Sweep;
  // Needs both a selected sweep and its stimulus.
  if (!sweep || !T().Selection.Stim) return;
  const RealTimeSeconds start = sweep->SweepTime, end = start + SweepLength(sweep);
  // The first marker not before the sweep's start, searched by halving.
  int32_t lo = 0, hi = GetEntries_MarkerProcs();
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (GetMarkerTime_MarkerProcs(mid) < start) lo = mid + 1;
    else hi = mid;
  }
  if (lo < GetEntries_MarkerProcs() && GetMarkerTime_MarkerProcs(lo) <= end) {
    SelectMarker_MarkerDialog(lo);
  } else if (lo > 0) {
    SelectMarker_MarkerDialog(lo - 1);  // the nearest one before the sweep
  } else {
    SetNoMarker_12();
  }
}

void MarkerToSweep_8() {
  // The selection may not change during acquisition.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("Cannot change Sweep while acquiring.");
    return;
  }
  const int32_t n = GetEntries_MarkerProcs();
  if (OldMarkerIndex_5 >= n) {
    OK_Alert("No marker selected.");
    return;
  }
  // With no marker chosen yet, the first one is taken.
  if (OldMarkerIndex_5 < 0) SelectMarker_MarkerDialog(0);
  RealTimeSeconds time = 0;
  int32_t number = 0;
  uint8_t kind = 0;
  char text[81] = "";
  if (OldMarkerIndex_5 < 0 || !GetMarkerInfo_MarkerProcs(OldMarkerIndex_5, time, number, kind, StrOut(text))) {
    OK_Alert("Marker not found.");
    return;
  }
  // Whether the marker lies after the start of some group's first series.
  bool later = false;
  RootRecord* root = T().PulsedRoot;
  // Walks the groups from the last one and stops at the first whose first series started before
  // the marker.
  for (int32_t g = root ? Entries_Tree(root) : 0; g >= 1 && !later; --g) {
    void* group = Get_Tree(root, g);
    if (Entries_Tree(group) > 0 && static_cast<SeriesRecord*>(Get_Tree(group, 1))->SeriesTime < time) later = true;
  }
  const std::vector<SweepRecord*> sweeps = AllSweeps();
  SweepRecord* sweep = nullptr;
  // Takes the first sweep in tree order that does not end before the marker.
  for (SweepRecord* w : sweeps)
    if (!(time > w->SweepTime + SweepLength(w))) {
      sweep = w;
      break;
    }
  if (sweep) {
    Wipe_Display();
    T().DisplayFlag1 = false;
    NewSelection_TreeProcs(sweep, true);
    auto* series = static_cast<SeriesRecord*>(GetParent_Tree(sweep));
    auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
    State_StimBase.PageNumber = PageOfTime_MarkerDialog(time, sweep->SweepTime, series->PageWidth);
    SetPage_OsciProcs();
    Sweep_Display(group, series, sweep, true, true, true);
    return;
  }
  // With no matching sweep, selects the last sweep when the marker is later than some group's
  // start, else the first.
  if (!sweeps.empty()) NewSelection_TreeProcs(later ? sweeps.back() : sweeps.front(), true);
  OK_Alert("No matching sweep found.");
}

void Delete_MarkerDialog() {
  const int32_t n = GetEntries_MarkerProcs();
  if (OldMarkerIndex_5 < 0 || OldMarkerIndex_5 >= n) return;
  DeleteMarker_MarkerProcs(OldMarkerIndex_5);
  // Reselecting the same index shows the marker that followed, or the new last one after clamping.
  SelectMarker_MarkerDialog(OldMarkerIndex_5);
}

void EditShown_MarkerDialog() {
  if (OldMarkerIndex_5 < 0 || OldMarkerIndex_5 >= GetEntries_MarkerProcs()) return;
  // On a read-only file, what was typed is replaced by the stored values again.
  if (!Writable()) {
    OK_Alert("Data file cannot be modified: It is \"read-only\".");
    SelectMarker_MarkerDialog(OldMarkerIndex_5);
    return;
  }
  RealTimeSeconds time = 0;
  int32_t number = 0;
  uint8_t kind = 0;
  char old[81] = "";
  if (!GetMarkerInfo_MarkerProcs(OldMarkerIndex_5, time, number, kind, StrOut(old))) return;
  Put(OldMarkerText_4, Trimmed(OldMarkerText_4));
  Redraw(OldText_MarkerDialog);
  // Keeps the stored time and kind; only the trace and the trimmed text come from the window.
  if (!SetMarkerInfo_MarkerProcs(OldMarkerIndex_5, time, OldTraceEntry_MarkerDialog, kind,
                                 StrIn::C(OldMarkerText_4)))
    OK_Alert("New marker text could not be stored.");
  DrawLast_OsciProcs();
}

void List_MarkerDialog() { ListToNotebook_MarkerProcs(nullptr, false); }

void Copy_MarkerDialog() {
  // When the option copy dialog takes the request, nothing more is done here.
  if (OptionCopyDialog_CopyToClipboard()) return;
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (!paste) {
    WriteAlertLine_Hooks("Could not create paste buffer.");
    return;
  }
  // The marker list goes into the paste buffer with a closing empty line before it is handed to
  // the scrap.
  ListToNotebook_MarkerProcs(paste, false);
  Append_BufferText(paste, "");
  PutPasteBuffer_ScrapUtil();
}

// ---- the window ------------------------------------------------------------------------------

namespace {

void DoNewTrace() { NewTraceEntry_MarkerDialog = newTraceByte; }
// A trace change is written to the shown marker at once, but only when one has been chosen.
void DoOldTrace() {
  if (OldMarkerIndex_5 < 0) return;
  OldTraceEntry_MarkerDialog = oldTraceByte;
  EditShown_MarkerDialog();
}
void DoOldText() {
  if (OldMarkerIndex_5 < 0) return;
  EditShown_MarkerDialog();
}

void Activate() { SetCopyPasteProcs_CopyToClipboard(true, Copy_MarkerDialog, false, nullptr); }

// Closing only hides the window and records in the settings that it is not shown.
bool CloseQuery(int32_t) {
  Settings_Setup.MarkerShow = false;
  Hide_ModDialog(&D());
  return true;
}

bool Broadcast(int32_t message) {
  AnswerBroadcast_DialogUt(D(), message, nullptr);
  switch (message) {
    // Messages 5 and 6 move the window-switch list 170 points right and left; every message is
    // answered and accepted.
    case 5: RepositionItem_ModDialogUt(D(), WindowSwitch_MarkerDialog, 170, 0); break;
    case 6: RepositionItem_ModDialogUt(D(), WindowSwitch_MarkerDialog, -170, 0); break;
    default: break;
  }
  return true;
}

void Text(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width,
          int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom, width,
                            height);
}

void Fill() {
  const ProgramSettings& s = Settings_Setup;
  int32_t left = s.MarkerLeft, top = s.MarkerTop;
  // With no saved position, the window is placed 23 points below the control window.
  if (left == 0 && top == 0) {
    left = s.CtrlLeft;
    top = s.CtrlTop + s.CtrlHeight + 23;
  }
  if (!InitializeRecord_ModDialogUt(D(), Items, Items_MarkerDialog, true, true, "Markers", "Markers", s.DialogFont,
                                    s.DialogFontSize, Items_MarkerDialog, left, top + kHeight, kWidth, kHeight, 900))
    return;
  prepared = true;
  Text(NewMarkerH_MarkerDialog, Text_ItemKind, "NewMarkerH", "New Marker", 2, 18, 90, 14);
  Text(NewMarker_MarkerDialog, Button_ItemKind, "NewMarker", "Add Marker", 4, 34, 80, 14);
  Text(NewTextH_MarkerDialog, Text_ItemKind, "NewTextH", "Text", 100, 34, 40, 14);
  Text(NewText_MarkerDialog, EditText_ItemKind, "NewText", "", 142, 34, 160, 14);
  Text(NewTraceH_MarkerDialog, Text_ItemKind, "NewTraceH", "Trace", 100, 50, 40, 14);
  Text(NewTrace_MarkerDialog, List_ItemKind, "NewTrace", "", 142, 50, 160, 14);
  Text(NewTimeH_MarkerDialog, Text_ItemKind, "NewTimeH", "Time", 100, 66, 40, 14);
  Text(NewTime_MarkerDialog, EditText_ItemKind, "NewTime", "", 142, 66, 160, 14);
  Text(NewGetTime_MarkerDialog, Button_ItemKind, "NewGetTime", "From Sweep", 303, 66, 64, 14);
  Text(OldMarkerH_MarkerDialog, Text_ItemKind, "OldMarkerH", "Edit Marker", 2, 90, 90, 14);
  Text(MarkerToSweep_MarkerDialog, Button_ItemKind, "MarkerToSweep", "Show Sweep", 4, 106, 80, 14);
  Text(SweepToMarker_MarkerDialog, Button_ItemKind, "SweepToMarker", "Show Marker", 4, 122, 80, 14);
  Text(DeleteMarker_MarkerDialog, Button_ItemKind, "DeleteMarker", "Delete", 4, 138, 80, 14);
  Text(OldMarkerIndex_MarkerDialog, Text_ItemKind, "OldMarkerIndex", "0 of 0", 142, 90, 80, 14);
  Text(OldTextH_MarkerDialog, Text_ItemKind, "OldTextH", "Text", 100, 106, 40, 14);
  Text(OldText_MarkerDialog, EditText_ItemKind, "OldText", "", 142, 106, 160, 14);
  Text(OldTraceH_MarkerDialog, Text_ItemKind, "OldTraceH", "Trace", 100, 122, 40, 14);
  Text(OldTrace_MarkerDialog, List_ItemKind, "OldTrace", "", 142, 122, 160, 14);
  Text(OldTimeH_MarkerDialog, Text_ItemKind, "OldTimeH", "Time", 100, 138, 40, 14);
  Text(OldTime_MarkerDialog, FramedText_ItemKind, "OldTime", "", 142, 138, 160, 14);
  Text(PrevMarker_MarkerDialog, Button_ItemKind, "PrevMarker", "^", 306, 106, 14, 14);
  Text(NextMarker_MarkerDialog, Button_ItemKind, "NextMarker", "v", 306, 138, 14, 14);
  // Starts at left -166, outside the left edge; messages 5 and 6 shift it by 170.
  Text(WindowSwitch_MarkerDialog, List_ItemKind, "WindowSwitch", "", -166, 162, 160, 14);
  Text(ListMarkers_MarkerDialog, Button_ItemKind, "ListMarkers", "Write to Notebook", 200, 162, 120, 14);
  SetColors_DialogUt(D(), nullptr);
}

// The list offers "Sweep" before the trace entries.
void TraceList(int32_t item) {
  CreateMenuList_ModDialogUt(D(), item, "");
  AddListItem_ModDialogUt(D(), item, "Sweep");
  AppendTraceMenuList_TraceBuffer(D(), item, false, "");
}

void CreateLists() {
  TraceList(NewTrace_MarkerDialog);
  TraceList(OldTrace_MarkerDialog);
  CreateMenuList_WindowSwitch(D(), WindowSwitch_MarkerDialog);
}

// Opening the window gives every text field its own text again: the fields
// are bound to their strings only once it is open, or what the user types
// never reaches the marker.
void BindItems() {
  FillEdittextField_ModDialogUt(D(), NewText_MarkerDialog, NewMarkerText_3, 80);
  FillEdittextField_ModDialogUt(D(), NewTime_MarkerDialog, NewTimeText_MarkerDialog, 80);
  FillEdittextField_ModDialogUt(D(), OldText_MarkerDialog, OldMarkerText_4, 80);
  FillEdittextField_ModDialogUt(D(), OldTime_MarkerDialog, OldTimeText_MarkerDialog, 80);
  FillProcField_ModDialogUt(D(), NewMarker_MarkerDialog, nullptr, AddFromWindow_MarkerDialog, nullptr);
  FillProcField_ModDialogUt(D(), NewTrace_MarkerDialog, &newTraceByte, DoNewTrace, nullptr);
  FillProcField_ModDialogUt(D(), NewGetTime_MarkerDialog, nullptr, TimeFromSweep_MarkerDialog, nullptr);
  FillProcField_ModDialogUt(D(), PrevMarker_MarkerDialog, nullptr, Previous_MarkerDialog, nullptr);
  FillProcField_ModDialogUt(D(), NextMarker_MarkerDialog, nullptr, Next_MarkerDialog, nullptr);
  FillProcField_ModDialogUt(D(), OldTrace_MarkerDialog, &oldTraceByte, DoOldTrace, nullptr);
  FillProcField_ModDialogUt(D(), OldText_MarkerDialog, nullptr, DoOldText, nullptr);
  FillProcField_ModDialogUt(D(), DeleteMarker_MarkerDialog, nullptr, Delete_MarkerDialog, nullptr);
  FillProcField_ModDialogUt(D(), SweepToMarker_MarkerDialog, nullptr, SweepToMarker_9, nullptr);
  FillProcField_ModDialogUt(D(), MarkerToSweep_MarkerDialog, nullptr, MarkerToSweep_8, nullptr);
  FillProcField_ModDialogUt(D(), ListMarkers_MarkerDialog, nullptr, List_MarkerDialog, nullptr);
  D().closeQueryProc = CloseQuery;
  D().broadcastProc = Broadcast;
  D().activateProc = Activate;
}

}  // namespace

bool Initialize_MarkerDialog() {
  if (Open()) return true;
  // Cleared first so that a Fill which never ran or failed is reported as a setup failure.
  prepared = false;
  const bool made = Initialize_ModDialog(&D(), 2, Fill, CreateLists, false, true, false, Settings_Setup.MarkerShow,
                                         false, "K");
  if (!prepared) {
    OK_Alert("Cannot setup Markers Dialog");
    return false;
  }
  if (!made || !Open()) {
    OK_Alert("Cannot initialize Markers Dialog");
    return false;
  }
  // The fields are bound to the module strings only after the window exists.
  BindItems();
  StoreAndAlert_ModDialog(&D(), "Markers");
  SetEnabling();
  SelectMarker_MarkerDialog(0);
  return true;
}

void ToFront_MarkerDialog() {
  // Creates the window on demand and gives up if that fails.
  if (!Open() && !Initialize_MarkerDialog()) return;
  Settings_Setup.MarkerShow = true;
  Show_ModDialog(&D());
  BringToFront_ModDialog(&D());
  SetEnabling();
}

// The texts and index are always cleared; the times, trace choices and display only while the
// window is open.
void Reset_MarkerDialog() {
  NewMarkerText_3[0] = 0;
  OldMarkerText_4[0] = 0;
  OldMarkerIndex_5 = -1;
  if (!Open()) return;
  NewTimeText_MarkerDialog[0] = 0;
  OldTimeText_MarkerDialog[0] = 0;
  newTraceByte = oldTraceByte = 0;
  NewTraceEntry_MarkerDialog = OldTraceEntry_MarkerDialog = 0;
  SelectMarker_MarkerDialog(0);
  SetEnabling();
  Update_ModDialog(&D());
}

void Shutdown_MarkerDialog() {
  if (D().open) Shutdown_ModDialog(&D());
}

void InitModule_MarkerDialog() {
  // Shuts an open window down before its record is cleared, then returns all module state to its
  // start values.
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
  NewMarkerText_3[0] = 0;
  OldMarkerText_4[0] = 0;
  OldMarkerIndex_5 = -1;
  NewTimeText_MarkerDialog[0] = 0;
  OldTimeText_MarkerDialog[0] = 0;
  NewTraceEntry_MarkerDialog = OldTraceEntry_MarkerDialog = 0;
  newTraceByte = oldTraceByte = 0;
  prepared = false;
}
