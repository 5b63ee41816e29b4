// The Protocol Editor's insert lists with their event-kind table, the event
// pane's title, the lists that name pool entries and the window title.
#include <cstdio>
#include <cstring>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "datafile/StimHooks.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfDialog.h"
#include "platform/PDraw.h"
#include "protocol_editor/ProtFill.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {
// Default of UsingThales_ProtFill until a higher layer installs its own.
bool NoThales() { return false; }

// One insert-list entry: its text and the event kind it inserts; kind 50 marks headings that
// insert nothing.
struct InsertEntry {
  const char* text;
  uint8_t kind;
};

// Entries 1 to 55; entry 0 is the list's resting entry.
constexpr InsertEntry kEntries[] = {
    {"Protocol Sequence", 50},       {"   Break", 7},
    {"   Chain Protocol", 38},       {"   Clear Key", 8},
    {"   Goto", 12},                 {"   Goto_Mark", 13},
    {"   IF...Then", 14},            {"   ElseIf...Then", 15},
    {"   Else", 16},                 {"   Launch", 41},
    {"   Macro Command", 18},        {"   Repeat", 23},
    {"   Switch Window", 31},        {"   Wait", 33},
    {"Acquisition", 50},             {"   Acquire Each Sweep", 3},
    {"   Acquire Properties", 1},    {"   Acquire Series", 2},
    {"   Set Sweep Label", 29},      {"   Test Pulse", 32},
    {"Hardware", 50},                {"   Amplifier", 4},
    {"   Serial Output", 24},        {"   Set DAC", 25},
    {"   Set Digital Bit", 26},      {"   Set Digital Word", 27},
    {"   Set Solution Changer", 49}, {"Data/Display", 50},
    {"   Analysis", 19},             {"   Digital Filters", 9},
    {"   Display Properties", 10},   {"   Export", 42},
    {"   File Operation", 11},       {"   Replay", 39},
    {"   Trace Buffer", 37},         {"Value/Parameter", 50},
    {"   PGF Parameters", 20},       {"   Set Solutions", 28},
    {"   Set Value", 30},            {"Messages", 50},
    {"   Annotation", 5},            {"   Beep", 6},
    {"   Write Icon Value", 34},     {"Extensions", 50},
    {"   LockIn", 17},               {"   Tipmira", 40},
    {"   Photometry", 21},           {"   Vistrel", 22},
    {"E-Chem Methods", 50},          {"   Cyclic Voltammetry", 45},
    {"   Impedance Spectroscopy", 46}, {"   Open Circuit Potential", 44},
    {"   Square Wave Voltammetry", 43}, {"   Thales Impedance Spectroscopy", 47},
    {"   Thales Remote Control", 48},
};
// Entry v of the table sits at list position v + 1, since each insert list begins with its resting
// "Insert After" or "Insert Before" entry.
constexpr int32_t kEntryCount = int32_t(sizeof(kEntries) / sizeof(kEntries[0]));
static_assert(kEntryCount == 55, "insert entries 1 to 55");

// Pane titles indexed by event kind 1..49. Kind 0 has none, and kind 21 is titled from the
// photometry and imaging settings in PaneLabel_ProtFill.
constexpr const char* kPaneTitles[50] = {
    nullptr,
    "Acquire Properties", "Acquire Series", "Acquire Each Sweep", "Amplifier", "Annotation", "Beep", "BREAK",
    "Clear Key", "Digital Filters", "Display Properties", "File Operation", "GOTO", "GOTO_MARK", "IF ... THEN",
    "ELSIF ... THEN", "ELSE", "LockIn", "Macro Command", "Analysis", "PGF Parameters", nullptr, "Vistrel",
    "REPEAT", "Serial Output", "Set DAC", "Set Digital Bit", "Set Digital Word", "Solutions", "Sweep Label",
    "Set Value", "Switch Window", "Test Pulse", "Wait", "Write Icon Value", "IF_END", "REPEAT_END",
    "Trace Buffer", "Chain Protocol", "Replay", "Tipmira", "Launch", "Export", "Square Wave Voltammetry",
    "Open Circuit Potential", "Cyclic Voltammetry", "Impedance Spectroscopy", "Thales Impedance Spectroscopy",
    "Thales Remote Control", "Solution Changer"};

// List positions (value + 1) of the switchable entries, set while a list is built.
int32_t testPulseEntry = 0;
int32_t amplifierEntry = 0;
int32_t lockInEntry = 0;
int32_t tipmiraEntry = 0;
int32_t photometryEntry = 0;
int32_t vistrelEntry = 0;

// TRUE only when the editor dialog exists and item is a defined list or framed list; every list
// update in this file checks it first.
bool HasList(int32_t item) {
  DialogRecord* d = EditorDialog_ProtFill;
  if (!d || !d->items || item < 1 || item > d->itemCount || !d->items[item]) return false;
  const ItemKind k = d->items[item]->kind;
  return k == List_ItemKind || k == FramedList_ItemKind;
}

// A position of 0 means no insert list has been built yet, so nothing is enabled or disabled.
void Enable(int32_t item, int32_t position, bool on) {
  if (position > 0) EnableItemInList_ModDialogUt(*EditorDialog_ProtFill, item, position, on);
}

// Renews positions 2 to 33 with the names of places 1 to 32.
template <typename NameOf>
void RenewPlaces(int32_t item, const char* prefix, NameOf nameOf) {
  // Places are renewed only while no protocol runs and no acquisition is going on; otherwise the
  // list keeps its old entries.
  if (!HasList(item)) return;
  if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) return;
  for (int32_t i = 1; i <= 32; ++i) {
    char name[80];
    const bool occupied = nameOf(i, name);
    // An empty place shows prefix and number and is greyed. For example, an empty place 5 of the
    // PGF list shows "pgf-5" at position 6, disabled.
    if (!occupied) std::snprintf(name, sizeof name, "%s%d", prefix, int(i));
    ChangeListText_ModDialogUt(*EditorDialog_ProtFill, item, i + 1, name);
    EnableItemInList_ModDialogUt(*EditorDialog_ProtFill, item, i + 1, occupied);
  }
}
}  // namespace

bool (*UsingThales_ProtFill)() = NoThales;

// Maps a table index 1..55 to its event kind, so 2 gives Break (7). Selection 0, indices above 55
// and every heading give 50.
uint8_t SelectionToEvent_ProtFill(uint8_t selection) {
  if (selection < 1 || selection > kEntryCount) return NoKind_ProtFill;
  return kEntries[selection - 1].kind;
}

void AppendInsertList_21(int32_t item) {
  if (!HasList(item)) return;
  DialogRecord& d = *EditorDialog_ProtFill;
  // Methods only outside the chart edition; the outside software's two last.
  int32_t last = 48;
  // The chart edition (3) stops at Vistrel, entry 48, so it has no methods. Other editions end
  // with Square Wave Voltammetry at 53, or at 55 when the outside impedance software is used.
  if (ProgramKind_StimBase != 3) last = UsingThales_ProtFill() ? 55 : 53;
  for (int32_t v = 1; v <= last; ++v) {
    AddListItem_ModDialogUt(d, item, StrIn::C(kEntries[v - 1].text));
    const int32_t position = v + 1;  // the resting entry is position 1
    // Records where each switchable entry landed. For example, v = 20 (Test Pulse) is at position
    // 21 and v = 22 (Amplifier) at 23.
    switch (v) {
      case 20: testPulseEntry = position; break;
      case 22: amplifierEntry = position; break;
      case 45: lockInEntry = position; break;
      case 46: tipmiraEntry = position; break;
      case 47: photometryEntry = position; break;
      case 48: vistrelEntry = position; break;
      default: break;
    }
  }
}

void UpdateEventList_22(int32_t item) {
  if (!HasList(item)) return;
  const ProgramSettings& s = Settings_Setup;
  // Amplifier events are offered in editions 0 to 2 and Test Pulse only in 0 and 1; LockIn,
  // Tipmira and Vistrel follow their settings.
  Enable(item, amplifierEntry, ProgramKind_StimBase <= 2);
  Enable(item, testPulseEntry, ProgramKind_StimBase <= 1);
  Enable(item, lockInEntry, s.LockInOn);
  Enable(item, tipmiraEntry, s.SECM);
  // Imaging takes precedence over photometry for the label. With neither configured, the combined
  // "Photometry/Imaging" label is shown disabled.
  if (photometryEntry > 0) {
    const char* text = "   Photometry/Imaging";
    bool on = false;
    if (s.ImagingKind != 0) {
      text = "   Imaging";
      on = true;
    } else if (s.PhotoKind != 0) {
      text = "   Photometry";
      on = true;
    }
    ChangeListText_ModDialogUt(*EditorDialog_ProtFill, item, photometryEntry, StrIn::C(text));
    Enable(item, photometryEntry, on);
  }
  Enable(item, vistrelEntry, s.Vistrel);
}

void UpdateEventLists_ProtFill() {
  UpdateEventList_22(InsertBefore_ProtFill);
  UpdateEventList_22(InsertAfter_ProtFill);
}

void PaneLabel_ProtFill() {
  DialogRecord* d = EditorDialog_ProtFill;
  // Returns when there is no editor, no pane item, or no current event; kinds outside 1..49 leave
  // the title unchanged.
  if (!d || !d->items || BackPane_ProtFill > d->itemCount || !d->items[BackPane_ProtFill] || !Event_ProtBase) return;
  const int32_t kind = int32_t(Event_ProtBase->kind);
  if (kind < 1 || kind > 49) return;
  const char* title = kPaneTitles[kind];
  // Kind 21 is titled like its insert entry: Imaging first, then Photometry, otherwise marked
  // disabled.
  if (kind == 21) {
    if (Settings_Setup.ImagingKind != 0)
      title = "Imaging";
    else if (Settings_Setup.PhotoKind != 0)
      title = "Photometry";
    else
      title = "Photometry (disabled)";
  }
  DialogItem& pane = *d->items[BackPane_ProtFill];
  Assign_Strings(pane.text, StrIn::C(title));
  // The title is bold; one too wide to end before the Skip box, which
  // would cover its end, is drawn plain.
  constexpr int32_t kSkip = 48;
  pane.style = uint8_t(pane.style | Bold_PDraw);
  const DialogItem* skip = kSkip <= d->itemCount ? d->items[kSkip] : nullptr;
  if (skip != nullptr && skip->defined) {
    // room runs from the title's start to 2 pixels before the Skip box. With Skip at 459, the pane
    // at 309 and a text offset of 5, room is 143. The width is measured with bold already set, so
    // a bold title wider than that is drawn plain.
    const int32_t room = skip->rect.left - (pane.rect.left + pane.textX) - 2;
    const int32_t wide = MeasureText_PDraw(pane.font, pane.size, pane.style, title, int32_t(std::strlen(title)));
    if (wide > room) pane.style = uint8_t(pane.style & ~Bold_PDraw);
  }
}

void UpdatePgfList_ProtFill() {
  // A sequence whose name starts with '_' counts as an empty place, like a missing one.
  RenewPlaces(PGFList_ProtFill, "pgf-", [](int32_t i, char (&name)[80]) {
    Stimulation* s = GetIndexedSequence_PgfDialog(i);
    if (!s || s->EntryName[0] == '_') return false;
    Assign_Strings(name, StrIn(s->EntryName));
    return true;
  });
}

void UpdateProtocolList_ProtFill() {
  RenewPlaces(ChainList_ProtFill, "Protocol-", [](int32_t i, char (&name)[80]) {
    // Places past the number of stored protocols are empty, so they become "Protocol-n" and are
    // greyed.
    if (!ProtocolRoot_ProtBase || i > Entries_Tree(ProtocolRoot_ProtBase)) return false;
    auto* p = static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, i));
    if (!p) return false;
    Assign_Strings(name, StrIn(p->name));
    return true;
  });
}

void UpdatePgfParamList_ProtFill() {
  // Renames positions 1..10, which this list has without a heading, from the pool's parameter
  // names. It does nothing when no pool-root service is installed or it returns no root, and
  // redraws the item afterwards.
  if (!HasList(PgfIndex1_ProtFill)) return;
  StimRoot* root = PoolRoot_StimHooks ? PoolRoot_StimHooks() : nullptr;
  if (!root) return;
  for (int32_t i = 1; i <= 10; ++i)
    ChangeListText_ModDialogUt(*EditorDialog_ProtFill, PgfIndex1_ProtFill, i,
                               StrIn(root->ParamNames[i - 1]));
  UpdateItem_ModDialog(EditorDialog_ProtFill, PgfIndex1_ProtFill);
}

void UpdateValueList_ProtFill() {
  // Only positions 1..10, the user parameters, are renamed; the separator and the value names
  // after them stay as created.
  if (!HasList(ValIndex_ProtFill)) return;
  for (int32_t i = 1; i <= 10; ++i) {
    const ChannelParam& p = Settings_Setup.UserParam[i - 1];
    ChangeListText_ModDialogUt(*EditorDialog_ProtFill, ValIndex_ProtFill, i, StrIn(p.Name));
  }
  UpdateItem_ModDialog(EditorDialog_ProtFill, ValIndex_ProtFill);
}

// The plain title is "Protocol Editor". With withFile the protocol file's name is appended without
// its folder or extension. Item 0's text is kept equal to the window title.
void SetTitle_ProtFill(bool withFile) {
  if (!EditorDialog_ProtFill) return;
  char title[80] = "Protocol Editor";
  if (withFile) {
    char folder[256];
    char name[256];
    ExtractPathAndName_IOBase(StrIn(Settings_Setup.ProtocolFile), folder, name);
    StripExtension_IOBase(name);
    Assign_Strings(title, "Protocol Editor:  ");
    Concat_Strings(title, name);
  }
  DialogRecord* d = EditorDialog_ProtFill;
  if (d->items && d->items[0]) Assign_Strings(d->items[0]->text, title);
  SetTitle_ModDialog(d, title);
}
