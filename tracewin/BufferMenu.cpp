/*
 * Builds the "Buffer" menu with its Import, Export and trace-source submenus, and carries out its
 * commands on the trace buffers: choosing the target buffer, clearing, scaling, applying an
 * equation, adding or accumulating the selected trace or the marked records, and reading or
 * writing samples as ASCII, binary, Igor or template files. InstallMenu_TraceBuffer must run
 * first, since it records the item numbers in Items_BufferMenu that UpdateMenu_TraceBuffer and
 * SelectTarget_BufferMenu later check and enable. Commands act on the buffer in
 * Selected_TraceBuffer and mostly follow the order hide, change, recalculate, show. The scale
 * dialog, equation editor and source names go through replaceable hooks, which
 * ResetHooks_BufferMenu restores.
 */
#include "tracewin/BufferMenu.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/IgorBinary.h"
#include "core/SafeSave.h"
#include "core/Tree.h"
#include "datafile/DisplayHooks.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TraceProperty.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/TraceEquation.h"

// Item numbers of the menus, all zero until InstallMenu_TraceBuffer runs; a Menu of 0 makes the
// menu updates return at once.
BufferMenuItems Items_BufferMenu{};

namespace {

constexpr double kImonTemplateFactor = 999999999.9999996;

// Every command checks Selected_TraceBuffer with this before using it as an index, so a value
// outside 0 to kBuffers_TraceBuffer-1, as when no buffer is selected, turns the command into a
// no-op.
bool ValidIndex(int32_t i) { return i >= 0 && i < kBuffers_TraceBuffer; }

// Null when the buffer has no block yet; ImportFile_BufferMenu asks again after
// AllocTarget_TraceBuffer rather than keeping an earlier result.
float* Block(int32_t i) {
  const TraceBufferRecord& b = Buffers_TraceBuffer[i];
  return b.DataHandle ? *b.DataHandle : nullptr;
}

// Copies only Length_Strings(s) characters, so the result ends at the string's length rather than
// at the end of its storage.
std::string Str(StrIn s) { return std::string(s.s, static_cast<size_t>(Length_Strings(s))); }

void Alert(const std::string& text) { OKAlert_Hooks(text.c_str()); }

// Puts the text of the last IOFiles error after the prefix, e.g. "Error opening file: " followed
// by that message.
std::string FileMessage(const char* what) {
  char message[256];
  Message_IOFiles(GetError_IOFiles(), message);
  return std::string(what) + ": " + message;
}

// Shows factor and offset in engineering notation and repeats the dialog until both fields convert
// (Engineering_Encode returning -1 for each). The values are written back only then, so FALSE
// comes only from cancelling.
bool DefaultAskScale(StrIn, double& factor, double& offset) {
  char f[40] = "", o[40] = "";
  Engineering_Decode(factor, f, 12);
  Engineering_Decode(offset, o, 12);
  for (;;) {
    if (!Edit2Strings_Alert("Scale Factor:", f, "Offset:", o)) return false;
    double a = 0.0, b = 0.0;
    if (Engineering_Encode(f, a) == -1 && Engineering_Encode(o, b) == -1) {
      factor = a;
      offset = b;
      return true;
    }
  }
}

// Default editor: leaves the equation untouched, so "Edit" changes nothing until another editor is
// hooked in.
void NoEditor(StrIn, StrOut, void (*)()) {}

// Default source name, e.g. slot 3 gives "Trace 3".
void SlotNumberName(int32_t slot, StrOut name) {
  Assign_Strings(name, StrIn::C(("Trace " + std::to_string(slot)).c_str()));
}

// The folder of the open data file, empty when a folder of it is hidden
// (its name ends in "$").
std::string DataFolder() {
  std::string folder(CurrTree_TreeTools.FilePath);
  if (folder.empty()) return folder;
  size_t start = 0;
  while (start < folder.size()) {
    size_t end = folder.find_first_of("/:\\", start);
    if (end == std::string::npos) end = folder.size();
    // Every component between '/', ':' or '\' is checked, the last one included; e.g. "data$/exp"
    // returns empty because "data$" ends in '$'.
    if (end > start && folder[end - 1] == '$') return std::string();
    start = end + 1;
  }
  // A trailing '/' lets Import and Export append a file name directly.
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The file name without folder and extension.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/:\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A dot at position 0 is kept, so ".hidden" stays whole; "/a/b/trace.asc" gives "trace".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// ---- import ----------------------------------------------------------------------

bool ReadAscii(IOHandle& file, int32_t maxValues, std::vector<float>& values) {
  char line[1024];
  // One number per line, at most maxValues lines, each appended to values. Reading stops early at
  // an empty line, or when the read fails with error code -39, which still counts as success.
  for (int32_t n = 0; n < maxValues; ++n) {
    int32_t count = sizeof line;
    if (!ReadLine_IOBytes(file, count, line)) {
      if (GetError_IOFiles() == -39) break;
      Alert(FileMessage("Error reading file"));
      return false;
    }
    if (count <= 0) break;  // an empty line ends the numbers
    double value = 0.0;
    // A line that did not fit the buffer holds no number either.
    if (count >= static_cast<int32_t>(sizeof line) - 1 ||
        Engineering_Encode(StrIn(line, count), value) != -1 || !std::isfinite(value)) {
      Alert("Conversion error in line " + std::to_string(n));
      return false;
    }
    values.push_back(static_cast<float>(value));
  }
  return true;
}

bool ReadBinary(IOHandle& file, int32_t maxValues, std::vector<float>& values) {
  // The vector is sized for maxValues and read into directly; Read_IOBytes leaves the count read
  // in bytes, so the resize keeps whole floats only, e.g. 10 bytes read keeps 2 values.
  values.assign(static_cast<size_t>(maxValues), 0.0f);
  int32_t bytes = maxValues * 4;
  if (bytes > 0 && !Read_IOBytes(file, bytes, values.data()) && GetError_IOFiles() != -39) {
    Alert(FileMessage("Error reading file"));
    return false;
  }
  values.resize(static_cast<size_t>(bytes / 4));
  return true;
}

bool ReadIgor(IOHandle& file, int32_t maxValues, std::vector<float>& values) {
  // At least one element is allocated so values.data() is usable even for a capacity of 0;
  // afterwards only the read values are kept. Codes -1 to -4 are the reader's format errors, any
  // other nonzero code is shown as a file error.
  values.assign(static_cast<size_t>(maxValues > 0 ? maxValues : 1), 0.0f);
  int32_t read = 0;
  const int32_t r = ReadIgorData_IgorBinary(file, values.data(), 1, maxValues, read);
  switch (r) {
    case 0: values.resize(static_cast<size_t>(read)); return true;
    case -1: Alert("This IGOR-wave has an unknown format"); return false;
    case -2: Alert("This IGOR-wave has an unknown data format"); return false;
    case -3: Alert("This IGOR-wave is not of type 4-byte real (float)"); return false;
    case -4: Alert("Parameter error reading IGOR-wave"); return false;
    default: {
      char message[256];
      Message_IOFiles(r, message);
      Alert(std::string("Error reading wave: ") + message);
      return false;
    }
  }
}

// ---- export ----------------------------------------------------------------------

// The samples the display shows (filtered); the buffer's own when the
// display cannot prepare them.
const float* Displayed(int32_t index) {
  // The display's prepared samples are taken only when the buffer is loaded there and that data
  // covers all Points samples, LoaderInt2 being compared as 4 bytes per float.
  TraceBufferRecord& b = Buffers_TraceBuffer[index];
  float* const own = Block(index);
  if (Loaded_TraceBuffer(Index_TraceBuffer(index)) && b.Trace.TraceData &&
      b.Trace.LoaderInt2 / 4 >= b.Points)
    return b.Trace.TraceData;
  return own;
}

// Writes either the text lines, when lines is given, or count raw bytes through SafeSave. A write
// error aborts the save; otherwise it is committed. A raw write that stores fewer than count bytes
// counts as an error. Each failure is shown in an alert and gives FALSE.
bool WriteWhole(StrIn path, const void* bytes, int32_t count, const std::vector<std::string>* lines) {
  SafeSave save;
  IOHandle file;
  if (!Begin_SafeSave(path, nullptr, IOWrite, file, save)) {
    Alert(FileMessage("Error opening file"));
    return false;
  }
  bool ok = true;
  if (lines) {
    for (const std::string& l : *lines) {
      int32_t n = static_cast<int32_t>(l.size());
      if (!WriteLine_IOBytes(file, n, l.c_str())) {
        ok = false;
        break;
      }
    }
  } else if (count > 0) {
    int32_t n = count;
    ok = Write_IOBytes(file, n, bytes) && n == count;
  }
  if (!ok) {
    Alert(FileMessage("Error writing file"));
    Abort_SafeSave(file, save);
    return false;
  }
  if (!Commit_SafeSave(file, save, false)) {
    Alert(FileMessage("Error writing file"));
    return false;
  }
  return true;
}

// The new item's number is the menu's item count right after appending; UpdateMenu_TraceBuffer
// relies on these numbers rising in append order.
void Entry(int32_t menu, int32_t& item, const char* text, MenuProc proc) {
  AppendItem_ModMenus(menu, StrIn::C(text));
  item = CountItems_ModMenus(menu);
  if (proc) SetItemProc_ModMenus(menu, item, proc);
}

// Source is the 1-based child picked from a selected sweep by ProcessTrace_BufferMenu; it equals
// the source menu item number.
void SelectSource(int32_t item) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return;
  Buffers_TraceBuffer[s].Source = item;
  UpdateMenu_TraceBuffer();
}

// Menus take procedures without arguments, so each buffer, kind or operation gets its own
// instantiation.
template <int32_t N>
void SourceItem() { SelectSource(N); }
template <int32_t N>
void BufferItem() { SelectTarget_BufferMenu(N); }
template <int32_t K>
void ImportItem() { Import_BufferMenu(K); }
template <int32_t K>
void ExportItem() { Export_BufferMenu(K); }
template <uint8_t Op>
void TraceItem() { ProcessTrace_BufferMenu(Op); }
template <uint8_t Op>
void MarkedItem() { ProcessMarked_BufferMenu(Op); }

// Maps indices 0 to N-1 to procedures for sources 1 to N; with the sequence of 32 below,
// kSources[0] selects source 1 and kSources[31] source 32.
template <int32_t... I>
constexpr std::array<MenuProc, sizeof...(I)> SourceProcs(std::integer_sequence<int32_t, I...>) {
  return {SourceItem<I + 1>...};
}

void ToggleFullTrace() {
  Settings_Setup.TBufFullTrace = !Settings_Setup.TBufFullTrace;
  UpdateMenu_TraceBuffer();
}

// Whether the record or any record below it (down to the traces, level 4)
// is marked.
bool AnyMarked(void* record, int32_t level) {
  if (!record) return false;
  if (GetMark_Tree(record)) return true;
  if (level >= 4) return false;
  // Children are numbered from 1; at level 4 the recursion stops, so traces are tested but not
  // entered.
  const int32_t n = Entries_Tree(record);
  for (int32_t i = 1; i <= n; ++i)
    if (AnyMarked(Get_Tree(record, i), level + 1)) return true;
  return false;
}

// Any level outside 0 to 4 gives null, which AnyMarked treats as unmarked.
void* TargetRecord(const TreeSelection& sel) {
  switch (sel.Level) {
    case 0: return sel.Root;
    case 1: return sel.Group;
    case 2: return sel.Series;
    case 3: return sel.Sweep;
    case 4: return sel.Trace;
    default: return nullptr;
  }
}

// Passes false so a buffer without data is reported through WriteLine_Hooks instead of an alert.
void ApplyEquationHook(int32_t index) { ApplyEquation_BufferMenu(index, false); }

}  // namespace

AskScaleProc_BufferMenu AskScale_BufferMenu = DefaultAskScale;
EditEquationProc_BufferMenu EditEquation_BufferMenu = NoEditor;
SourceNameProc_BufferMenu SourceName_BufferMenu = SlotNumberName;

void ResetHooks_BufferMenu() {
  AskScale_BufferMenu = DefaultAskScale;
  EditEquation_BufferMenu = NoEditor;
  SourceName_BufferMenu = SlotNumberName;
}

// ---- menu ------------------------------------------------------------------------

void InstallMenu_TraceBuffer() {
  // Records and hooks are set before the menu is created, so the trace buffer code can call
  // UpdateMenu_TraceBuffer even if creation fails.
  SetupRecords_TraceBuffer();
  Hooks_TraceBuffer.UpdateMenu = UpdateMenu_TraceBuffer;
  Hooks_TraceBuffer.ApplyEquation = ApplyEquationHook;
  BufferMenuItems& m = Items_BufferMenu;
  // Clearing first means a failed creation leaves Menu at 0, which the update and selection code
  // check.
  m = BufferMenuItems{};
  CreateNamedMenu_ModMenus(m.Menu, "Buffer", "Buffer");
  if (m.Menu == 0) return;
  static constexpr MenuProc kBuffers[4] = {BufferItem<0>, BufferItem<1>, BufferItem<2>,
                                           BufferItem<3>};
  // Separators and submenu items get their numbers here and are then forgotten; the items
  // themselves stay in the menu.
  int32_t unused = 0;
  for (int32_t i = 0; i < 4; ++i)
    Entry(m.Menu, m.Buffer[i], ("Buffer " + std::to_string(i + 1)).c_str(), kBuffers[i]);
  Entry(m.Menu, unused, "-", nullptr);
  Entry(m.Menu, m.FullTrace, "Use Full Trace", ToggleFullTrace);
  Entry(m.Menu, unused, "-", nullptr);
  Entry(m.Menu, m.ClearAll, "Clear All", ClearAll_BufferMenu);
  Entry(m.Menu, m.Clear, "Clear", Clear_BufferMenu);
  Entry(m.Menu, m.Show, "Show", Show_BufferMenu);
  Entry(m.Menu, m.Scale, "Scale", Scale_BufferMenu);
  Entry(m.Menu, m.Equation, "Equation", DoEquation_BufferMenu);
  Entry(m.Menu, unused, "-", nullptr);
  // Import, Export and Use get no procedure; the submenus are attached to them below.
  Entry(m.Menu, m.Import, "Import", nullptr);
  Entry(m.Menu, m.Export, "Export", nullptr);
  Entry(m.Menu, unused, "-", nullptr);
  Entry(m.Menu, m.Add, "Add Trace", TraceItem<Add_TraceBuffer>);
  Entry(m.Menu, m.Subtract, "Subtract Trace", TraceItem<Subtract_TraceBuffer>);
  Entry(m.Menu, m.Accumulate, "Accumulate Trace", TraceItem<Accumulate_TraceBuffer>);
  Entry(m.Menu, m.Deaccumulate, "Deaccumulate Trace", TraceItem<Deaccumulate_TraceBuffer>);
  Entry(m.Menu, unused, "-", nullptr);
  // A heading only: UpdateMenu_TraceBuffer skips it when enabling the range Show to Replace.
  Entry(m.Menu, m.MarkedLabel, "With Marked Target and Children", nullptr);
  Entry(m.Menu, m.Use, "  Use", nullptr);
  Entry(m.Menu, m.MarkedAdd, "  Add", MarkedItem<Add_TraceBuffer>);
  Entry(m.Menu, m.MarkedSubtract, "  Subtract", MarkedItem<Subtract_TraceBuffer>);
  Entry(m.Menu, m.MarkedAccumulate, "  Accumulate", MarkedItem<Accumulate_TraceBuffer>);
  Entry(m.Menu, m.MarkedDeaccumulate, "  Deaccumulate", MarkedItem<Deaccumulate_TraceBuffer>);
  Entry(m.Menu, unused, "-", nullptr);
  Entry(m.Menu, m.Replace, "Replace Target Trace", ReplaceTarget_BufferMenu);

  CreateNamedMenu_ModMenus(m.ImportMenu, "ImportBuffer", "ImportBuffer");
  Entry(m.ImportMenu, unused, "Add ASCII file", ImportItem<Ascii_BufferMenu>);
  Entry(m.ImportMenu, unused, "Add Binary file", ImportItem<Binary_BufferMenu>);
  Entry(m.ImportMenu, unused, "Add Igor Wave", ImportItem<Igor_BufferMenu>);
  AttachMenu_ModMenus(m.ImportMenu, m.Menu, m.Import);
  CreateNamedMenu_ModMenus(m.ExportMenu, "ExportBuffer", "ExportBuffer");
  Entry(m.ExportMenu, unused, "as ASCII file", ExportItem<Ascii_BufferMenu>);
  Entry(m.ExportMenu, unused, "as Binary file", ExportItem<Binary_BufferMenu>);
  Entry(m.ExportMenu, unused, "as Igor Wave", ExportItem<Igor_BufferMenu>);
  Entry(m.ExportMenu, unused, "as Stimulus Template file", ExportItem<Template_BufferMenu>);
  AttachMenu_ModMenus(m.ExportMenu, m.Menu, m.Export);
  CreateNamedMenu_ModMenus(m.SourceMenu, "TraceSource", "TraceSource");
  // Source item i runs kSources[i-1], which selects source i.
  static constexpr auto kSources = SourceProcs(std::make_integer_sequence<int32_t, 32>{});
  const int32_t shown = ShownTraces_TraceProperty();
  for (int32_t i = 1; i <= shown; ++i) {
    char name[80] = "";
    // Names come from the SourceName hook, at most 79 characters.
    SourceName_BufferMenu(i, StrOut(name, 79));
    Entry(m.SourceMenu, unused, name, kSources[static_cast<size_t>(i - 1)]);
  }
  AttachMenu_ModMenus(m.SourceMenu, m.Menu, m.Use);
  AppendMenu_ModMenus(m.Menu);
  UpdateMenu_TraceBuffer();
}

void UpdateMenu_TraceBuffer() {
  const BufferMenuItems& m = Items_BufferMenu;
  if (m.Menu == 0) return;
  const int32_t s = Selected_TraceBuffer;
  const bool selected = ValidIndex(s);
  // At most one buffer item is checked, none when no buffer is selected.
  for (int32_t i = 0; i < 4; ++i) CheckItem_ModMenus(m.Menu, m.Buffer[i], selected && i == s);
  const int32_t sources = CountItems_ModMenus(m.SourceMenu);
  for (int32_t i = 1; i <= sources; ++i)
    CheckItem_ModMenus(m.SourceMenu, i, selected && Buffers_TraceBuffer[s].Source == i);
  // Every item from Show to Replace, separators and submenu items included, first follows the
  // selection; the lines below then narrow some of them. This relies on Show being appended before
  // Replace.
  for (int32_t item = m.Show; item <= m.Replace; ++item)
    if (item != m.MarkedLabel) EnableItem_ModMenus(m.Menu, item, selected);
  // What has nothing to act on is disabled: an empty buffer cannot be shown
  // or cleared, the marked targets need a data file with marks, and only a
  // selected trace can be replaced.
  auto holds = [](int32_t i) {
    return Buffers_TraceBuffer[i].Points > 0 || Buffers_TraceBuffer[i].AccumulationCount > 0;
  };
  bool anyHolds = false;
  for (int32_t i = 0; i < kBuffers_TraceBuffer; ++i) anyHolds = anyHolds || holds(i);
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  // Needs an open data file and a mark on the selected record or below it; e.g. a marked trace
  // under a selected series enables the marked commands.
  const bool marked = selected && CurrTree_TreeTools.DataFile.isOpen && AnyMarked(TargetRecord(sel), sel.Level);
  EnableItem_ModMenus(m.Menu, m.Show, selected && holds(s));
  // MarkedDeaccumulate is set further down, since it also needs accumulations.
  for (int32_t item : {m.MarkedAdd, m.MarkedSubtract, m.MarkedAccumulate}) EnableItem_ModMenus(m.Menu, item, marked);
  EnableItem_ModMenus(m.Menu, m.Replace, selected && sel.Level == 4 && sel.Trace != nullptr);
  EnableItem_ModMenus(m.Menu, m.FullTrace, true);
  EnableItem_ModMenus(m.Menu, m.ClearAll, anyHolds);
  EnableItem_ModMenus(m.Menu, m.Clear, selected && holds(s));
  // Export keeps the state from the range loop unless the selected buffer has no points.
  if (selected && Buffers_TraceBuffer[s].Points <= 0) EnableItem_ModMenus(m.Menu, m.Export, false);
  // Shown in the item text, e.g. "Accumulate Trace (3)" after three accumulations.
  const int32_t count = selected ? Buffers_TraceBuffer[s].AccumulationCount : 0;
  SetItemText_ModMenus(m.Menu, m.Accumulate,
                       StrIn::C(selected ? ("Accumulate Trace (" + std::to_string(count) + ")").c_str()
                                         : "Accumulate Trace"));
  EnableItem_ModMenus(m.Menu, m.Deaccumulate, selected && count > 0);
  EnableItem_ModMenus(m.Menu, m.MarkedDeaccumulate, marked && count > 0);
  CheckItem_ModMenus(m.Menu, m.FullTrace, Settings_Setup.TBufFullTrace);
}

// Choosing the checked buffer again deselects it: wasChecked is read before all checks are cleared
// and SelectTarget_TraceBuffer gets its opposite. Without a menu, the current selection takes the
// place of the check mark.
void SelectTarget_BufferMenu(int32_t index) {
  if (!ValidIndex(index)) return;
  const BufferMenuItems& m = Items_BufferMenu;
  const bool wasChecked =
      m.Menu != 0 ? GetItemChecked_ModMenus(m.Menu, m.Buffer[index]) : Selected_TraceBuffer == index;
  if (m.Menu != 0)
    for (int32_t i = 0; i < 4; ++i) CheckItem_ModMenus(m.Menu, m.Buffer[i], false);
  SelectTarget_TraceBuffer(index, !wasChecked);
  UpdateMenu_TraceBuffer();
}

void ClearAll_BufferMenu() {
  // Clear_BufferMenu works only on Selected_TraceBuffer, so each buffer is made the target in turn
  // and the previous index passed back afterwards.
  const int32_t previous = Selected_TraceBuffer;
  for (int32_t i = 0; i < kBuffers_TraceBuffer; ++i) {
    SelectTarget_TraceBuffer(i, true);
    Clear_BufferMenu();
  }
  SelectTarget_TraceBuffer(previous, false);
  UpdateMenu_TraceBuffer();
}

void Clear_BufferMenu() {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return;
  Hide_TraceBuffer();
  DrawingBlocked_TraceBuffer = false;
  Init_TraceBuffer(s, false);
  UnlinkDisplay_TraceBuffer(s);
  UpdateMenu_TraceBuffer();
}

void Show_BufferMenu() { Show_TraceBuffer(); }

void Scale_BufferMenu() {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return;
  // The new factor and offset are stored even when the buffer has no block, so the dialog offers
  // them next time; factor 2 and offset 1 turn a sample of 3 into 7.
  double factor = Settings_Setup.TBufFactor[s];
  double offset = Settings_Setup.TBufOffset[s];
  const std::string title = "Apply to Trace Buffer " + std::to_string(s + 1) + ":";
  if (!AskScale_BufferMenu(StrIn::C(title.c_str()), factor, offset)) return;
  Settings_Setup.TBufFactor[s] = factor;
  Settings_Setup.TBufOffset[s] = offset;
  float* data = Block(s);
  if (!data) return;
  Hide_TraceBuffer();
  const int32_t n = Buffers_TraceBuffer[s].Points;
  // Computed in double, then narrowed to float in place over all Points samples.
  for (int32_t i = 0; i < n; ++i) data[i] = static_cast<float>(factor * data[i] + offset);
  Recalculate_TraceBuffer();
  Show_TraceBuffer();
}

void ApplyEquation_BufferMenu(int32_t index, bool alerts) {
  if (!ValidIndex(index)) return;
  TraceBufferRecord& b = Buffers_TraceBuffer[index];
  float* data = Block(index);
  if (!data || b.Points <= 0) {
    const std::string text =
        "No data available in Trace Buffer " + std::to_string(index + 1) + ".";
    if (alerts)
      Alert(text);
    else
      WriteLine_Hooks(text.c_str());
    return;
  }
  // The equation code works on the selected buffer, so index is made the selection for the
  // computation and the previous selection restored at the end.
  const int32_t saved = Selected_TraceBuffer;
  Selected_TraceBuffer = index;
  Hide_TraceBuffer();
  char error[1024] = "";
  // Runs over all Points samples with the current sweep and the buffer trace's x start and
  // interval; an error text is only written out, and the buffer is recalculated anyway.
  ComputeTraceEquation_OnlineFit(StrIn::C(Settings_Setup.TBufEquation[index]),
                                 CurrTree_TreeTools.Selection.Sweep, data, b.Points, 0,
                                 b.Trace.XStart, b.Trace.XInterval,
                                 Offline_TraceCountToDataAdr_ParserProcs, error);
  if (error[0]) WriteLine_Hooks(error);
  Recalculate_TraceBuffer();
  Selected_TraceBuffer = saved;
}

void DoEquation_BufferMenu() {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return;
  const char* equation = Settings_Setup.TBufEquation[s];
  const bool empty = equation[0] == '\0';
  std::string text = "Apply Equation to Trace Buffer " + std::to_string(s + 1) + ":" +
                     LF_Alert + LF_Alert + TAB_Alert +
                     (empty ? std::string("equation is empty") : "\"" + std::string(equation) + "\"");
  // The default button is Edit when the equation is empty and Do It otherwise; answer 1 (Cancel)
  // does nothing.
  const int16_t answer =
      Choice_Alert(StrIn::C(text.c_str()), "Cancel", "Edit", "Do It", empty ? 2 : 3);
  if (answer == 3) {
    ApplyEquation_BufferMenu(s, true);
    Show_TraceBuffer();
  } else if (answer == 2) {
    // The editor writes at most 127 characters into the stored equation and is handed this
    // procedure along with it.
    EditEquation_BufferMenu(StrIn::C("Equation:"), StrOut(Settings_Setup.TBufEquation[s], 127),
                            DoEquation_BufferMenu);
  }
}

void ProcessTrace_BufferMenu(uint8_t operation) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return;
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  TraceRecord* source = nullptr;
  // A selected trace is used as is; for a sweep, the buffer's Source picks the child, and a
  // missing child leaves source null so nothing happens.
  if (sel.Level == 4) {
    source = sel.Trace;
  } else if (sel.Level == 3) {
    if (sel.Sweep) source = static_cast<TraceRecord*>(Get_Tree(sel.Sweep, Buffers_TraceBuffer[s].Source));
  } else {
    Alert("The selection in the Replay window is neither a Trace nor a Sweep!");
    return;
  }
  if (!source) return;
  Hide_TraceBuffer();
  // The operation is stored in the buffer before Process_TraceBuffer runs.
  Buffers_TraceBuffer[s].Operation = operation;
  Process_TraceBuffer(sel.Group, sel.Series, sel.Sweep, source);
  Recalculate_TraceBuffer();
  Show_TraceBuffer();
  UpdateMenu_TraceBuffer();
}

void ProcessMarked_BufferMenu(uint8_t operation) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s) || !CurrTree_TreeTools.DataFile.isOpen) return;
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  // The same test that enables the marked items, so the command also does nothing when reached
  // without a mark.
  if (!AnyMarked(TargetRecord(sel), sel.Level)) return;
  Buffers_TraceBuffer[s].Operation = operation;
  ProcessMarked_TraceBuffer();
  // On an error the display and menu are not refreshed.
  if (Buffers_TraceBuffer[s].Error) return;
  Show_TraceBuffer();
  UpdateMenu_TraceBuffer();
}

void ReplaceTarget_BufferMenu() {
  const TreeSelection& sel = CurrTree_TreeTools.Selection;
  if (sel.Level != 4 || !sel.Trace) return;
  DoReplace_TraceBuffer(sel.Trace);
  UpdateReplaced_TraceBuffer(sel.Trace);
}

// ---- import and export -----------------------------------------------------------

bool ImportFile_BufferMenu(int32_t kind, StrIn path) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) {
    WriteLine_Hooks("No TraceBuffer selected!");
    return false;
  }
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  if (!Block(s) && !AllocTarget_TraceBuffer(s)) return false;
  const std::string name = BaseName(Str(path));
  // Stored before the file is opened, so it becomes the next default name even when opening fails.
  Assign_Strings(b.ImportName, StrIn::C(name.c_str()));
  IOHandle file;
  if (!Open_IOBytes(path, nullptr, IORead | IOShared, file)) {
    Alert(FileMessage("Error opening file"));
    return false;
  }
  // Capacity is in bytes; a capacity of 4000 allows 1000 values.
  const int32_t maxValues = b.Capacity / 4;
  std::vector<float> values;
  bool ok = false;
  switch (kind) {
    case Ascii_BufferMenu: ok = ReadAscii(file, maxValues, values); break;
    case Binary_BufferMenu: ok = ReadBinary(file, maxValues, values); break;
    case Igor_BufferMenu: ok = ReadIgor(file, maxValues, values); break;
    default: break;
  }
  Close_IOBytes(file);
  if (!ok) return false;
  const int32_t n = static_cast<int32_t>(values.size());
  float* data = Block(s);
  // Imported values are added to the samples already there; Points becomes the larger count, e.g.
  // 100 points and a 150-value file give 150 points, the first 100 summed.
  if (b.Points < n) b.Points = n;
  for (int32_t i = 0; i < n; ++i) data[i] += values[static_cast<size_t>(i)];
  // Marks the buffer's contents as imported, whatever operation it held before.
  b.Operation = Imported_TraceBuffer;
  return true;
}

bool ExportFile_BufferMenu(int32_t kind, StrIn path) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) return false;
  TraceBufferRecord& b = Buffers_TraceBuffer[s];
  const int32_t n = b.Points;
  if (n <= 0 || !Block(s)) {
    WriteLine_Hooks("No data in TraceBuffer!");
    return false;
  }
  switch (kind) {
    case Ascii_BufferMenu: {
      std::vector<std::string> lines;
      lines.reserve(static_cast<size_t>(n));
      const float* data = Block(s);
      for (int32_t i = 0; i < n; ++i) {
        char text[40] = "";  // the decoder appends
        Scientific_Decode(data[i], StrOut(text, 39), 14);
        lines.emplace_back(text);
      }
      return WriteWhole(path, nullptr, 0, &lines);
    }
    case Binary_BufferMenu:
    case Template_BufferMenu: {
      // Binary and template files take the displayed samples from Displayed, while ASCII writes
      // the buffer's own block.
      const float* shown = Displayed(s);
      double factor = 1.0;
      // Only template files of a trace with both VirtualBit_Pulsed and IMonBit_Pulsed in DataKind,
      // with ProgramKind_StimBase at most 1, use kImonTemplateFactor; every other case writes
      // factor 1.
      if (kind == Template_BufferMenu && ProgramKind_StimBase <= 1 &&
          (b.Trace.DataKind & VirtualBit_Pulsed) && (b.Trace.DataKind & IMonBit_Pulsed))
        factor = kImonTemplateFactor;
      std::vector<float> scaled(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) scaled[static_cast<size_t>(i)] = static_cast<float>(shown[i] * factor);
      return WriteWhole(path, scaled.data(), n * 4, nullptr);
    }
    case Igor_BufferMenu: {
      char wave[256];
      // The wave is named after the file's base name, adjusted by CheckWaveName_IgorBinary and
      // stored as the next export default.
      Assign_Strings(wave, StrIn::C(BaseName(Str(path)).c_str()));
      CheckWaveName_IgorBinary(wave);
      Assign_Strings(b.ExportName, wave);
      const float* shown = Displayed(s);
      // The x axis uses the trace's interval with unit "s", the y axis the trace's YUnit.
      if (!WriteWave_IgorBinary(shown, n, 1, 1, false, false, b.Trace.XInterval, "s",
                                StrIn::C(b.Trace.YUnit), wave, path, false)) {
        Alert(FileMessage("Error writing file"));
        return false;
      }
      return true;
    }
    default:
      return false;
  }
}

void Import_BufferMenu(int32_t kind) {
  const int32_t s = Selected_TraceBuffer;
  if (!ValidIndex(s)) {
    WriteLine_Hooks("No TraceBuffer selected!");
    return;
  }
  static const char* const kPrompts[3] = {"ASCII-file", "binary file", "IGOR-wave"};
  // kind indexes kPrompts, so only 0 to 2 are accepted; only the Igor kind gets the ".ibw" filter.
  if (kind < 0 || kind > 2) return;
  const TraceBufferRecord& b = Buffers_TraceBuffer[s];
  char path[256];
  // Default path: the data folder plus the last import name, or "trace" before the first import.
  Assign_Strings(path, StrIn::C((DataFolder() + (b.ImportName[0] ? b.ImportName : "trace")).c_str()));
  // Hidden before the dialog and shown again after it, whether or not a file was chosen or read.
  Hide_TraceBuffer();
  if (SelectFile_FileIO(path, StrIn::C(kPrompts[kind]), StrIn::C(kind == Igor_BufferMenu ? ".ibw" : ""), 3,
                        false))
    ImportFile_BufferMenu(kind, path);
  Recalculate_TraceBuffer();
  Show_TraceBuffer();
  UpdateMenu_TraceBuffer();
}

void Export_BufferMenu(int32_t kind) {
  const int32_t s = Selected_TraceBuffer;
  // kind 3, the template file, exists for export only.
  if (!ValidIndex(s) || kind < 0 || kind > 3) return;
  const TraceBufferRecord& b = Buffers_TraceBuffer[s];
  if (b.Points <= 0 || !Block(s)) {
    WriteLine_Hooks("No data in TraceBuffer!");
    return;
  }
  static const char* const kPrompts[4] = {"ASCII file", "binary file", "IGOR-wave", "template file"};
  static const char* const kExtensions[4] = {".asc", ".bin", ".ibw", ".tpl"};
  char path[256];
  // The default is the data folder plus the last export name, which stays empty until an Igor
  // export stores one.
  Assign_Strings(path, StrIn::C((DataFolder() + b.ExportName).c_str()));
  if (SelectFile_FileIO(path, StrIn::C(kPrompts[kind]), StrIn::C(kExtensions[kind]), 0, false))
    ExportFile_BufferMenu(kind, path);
  UpdateMenu_TraceBuffer();
}
