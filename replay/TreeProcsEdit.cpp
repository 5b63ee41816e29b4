// Deleting the current target with a sensible selection afterwards, the
// position anchors behind it, the outline copied as text, the mark test and
// the marks by name.
#include <cctype>
#include <cstring>
#include <string>

#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "state/StimBase.h"
#include "window/ANSIBase.h"
#include "window/ScrapUtil.h"

namespace {

FileTrees& T() { return CurrTree_TreeTools; }
bool FileOpen() { return T().DataFile.isOpen; }
// -1 for NIL, so a missing record is never taken for the root at level 0.
int32_t Level(void* record) { return record ? GetLevel_Tree(record) : -1; }

// A bounded text (a label of 32 characters need not end in NUL).
std::string Text(StrIn text) {
  // Counts characters up to the first NUL or up to high + 1 of them: a 32-character label with
  // high 31 and no NUL gives all 32.
  int32_t n = 0;
  while (n <= text.high && text.s[n] != 0) ++n;
  return std::string(text.s, size_t(n));
}

// The neighbour of record on its level in tree order, before or after it.
void* Neighbour(void* record, bool forward) {
  // A sister comes first; otherwise the parent's neighbours are tried in the same direction,
  // taking the first or last child of the first one with children. Forward from the last sweep of
  // series 2 gives the first sweep of series 3, or of series 4 when series 3 is empty.
  if (!record) return nullptr;
  if (void* sister = forward ? NextSister_Tree(record) : LastSister_Tree(record)) return sister;
  for (void* p = Neighbour(GetParent_Tree(record), forward); p; p = Neighbour(p, forward)) {
    const int32_t n = Entries_Tree(p);
    if (n > 0) return Get_Tree(p, forward ? 1 : n);
  }
  return nullptr;
}

// The last record on the children's level before the first child of parent.
void* BeforeChildrenOf(void* parent) {
  // Used when a wanted place lies before parent's first child: the last child of the nearest
  // earlier record on parent's level that has any.
  for (void* p = Neighbour(parent, false); p; p = Neighbour(p, false)) {
    const int32_t n = Entries_Tree(p);
    if (n > 0) return Get_Tree(p, n);
  }
  return nullptr;
}

// The records of a data tree (0 for none).
int64_t Records(void* record) {
  // Counts the record and all records below it; compared before and after a removal to see whether
  // anything was taken.
  if (!record) return 0;
  int64_t n = 1;
  for (int32_t k = 1; k <= Entries_Tree(record); ++k) n += Records(Get_Tree(record, k));
  return n;
}

// Level 4 compares TraceID, not TraceCount; any level other than 1 to 3 is read as a trace.
// Anchored gives the matching anchor field.
int32_t CountOf(void* record, int32_t level) {
  switch (level) {
    case 1: return static_cast<GroupRecord*>(record)->GroupCount;
    case 2: return static_cast<SeriesRecord*>(record)->SeriesCount;
    case 3: return static_cast<SweepRecord*>(record)->SweepCount;
    default: return static_cast<TraceRecord*>(record)->TraceID;
  }
}

int32_t Anchored(const TreeAnchor& a, int32_t level) {
  switch (level) {
    case 1: return a.groupCount;
    case 2: return a.seriesCount;
    case 3: return a.sweepCount;
    default: return a.traceID;
  }
}

// ---- marks by name ----------------------------------------------------------------------------

void MarkMatching(void* record, int32_t level, StrIn pattern) {
  // A trace is marked when its label matches; a group, series or sweep that matches is marked with
  // all its children and not searched further, and one that does not is searched one level down.
  // Labels are read as 31 characters.
  if (!record || level < 1 || level > 4) return;
  const char* label = level == 1   ? static_cast<GroupRecord*>(record)->GroupLabel
                      : level == 2 ? static_cast<SeriesRecord*>(record)->SeriesLabel
                      : level == 3 ? static_cast<SweepRecord*>(record)->SweepLabel
                                   : static_cast<TraceRecord*>(record)->TraceLabel;
  const bool matches = Match_54(pattern, StrIn(label, 31));
  if (level == 4) {
    if (matches) SetMark_TreeTools(record, record, 4);
    return;
  }
  if (matches) {
    // The marking walk takes its depth from the selection's level.
    const int32_t selected = T().Selection.Level;
    T().Selection.Level = level;
    MarkAllChildren_TreeTools(T(), record, false);
    T().Selection.Level = selected;
    return;
  }
  for (int32_t k = 1; k <= Entries_Tree(record); ++k) MarkMatching(Get_Tree(record, k), level + 1, pattern);
}

// ---- the outline as text ------------------------------------------------------------------------

void AppendLine(BufferHandle paste, void* record, int32_t level) {
  // Indexed by level 1 to 4, three blanks deeper per level; level 0 is never printed.
  static const char* const prefix[5] = {"", "   Group_", "      Series_", "         Sweep_", "            Trace_"};
  char position[80] = "";
  AppendLabel_TreeTools(record, StrOut(position));
  char name[41] = "", count[41] = "";
  bool special = false;
  IconPulse_TreeTools(record, level, &T(), StrOut(name), StrOut(count), special);
  // The count as the outline shows it: two blanks and the number.
  std::string number = Text(StrIn(count));
  // Leading blanks are removed, so a count of "   12" becomes "  12", and a count of blanks only
  // adds nothing.
  number.erase(0, number.find_first_not_of(' ') == std::string::npos ? number.size() : number.find_first_not_of(' '));
  if (!number.empty()) number = "  " + number;
  std::string line = std::string(prefix[level]) + Text(StrIn(position)) + ": " + Text(StrIn(name)) + number;
  if (level == 2) {
    const std::string comment = Text(StrIn(static_cast<SeriesRecord*>(record)->SeriesComment));
    if (!comment.empty()) line += " - " + comment;
  }
  Append_BufferText(paste, StrIn::C(line.c_str()));
}

// Depth first, each record's line before its children's lines, descending no further than traces
// at level 4.
void AppendOutline(BufferHandle paste, void* record, int32_t level) {
  for (int32_t k = 1; k <= Entries_Tree(record); ++k) {
    void* child = Get_Tree(record, k);
    AppendLine(paste, child, level + 1);
    if (level + 1 < 4) AppendOutline(paste, child, level + 1);
  }
}

}  // namespace

// ---- anchors ------------------------------------------------------------------------------------------

bool TargetToAnker_50(void* record, TreeAnchor& anchor) {
  // Records the counts from the record up to its group, so a place can be found again after
  // records are removed; a level outside 0..4 is taken as 0 and fills no count. False only for
  // NIL.
  anchor = TreeAnchor{-1, 0, 0, 0, 0, 0};
  if (!record) return false;
  const int32_t level = GetLevel_Tree(record);
  anchor.level = level >= 0 && level <= 4 ? level : 0;
  void* r = record;
  switch (anchor.level) {
    case 4: {
      auto* trace = static_cast<TraceRecord*>(r);
      anchor.traceID = trace->TraceID;
      void* sweep = GetParent_Tree(r);
      // GetEntry_Tree is the 1-based position, so the next trace's ID is kept, or 0 for the last
      // trace; AnkerToTarget_51 uses it to find where a removed trace stood.
      void* next = GetEntry_Tree(r) < Entries_Tree(sweep) ? Get_Tree(sweep, GetEntry_Tree(r) + 1) : nullptr;
      anchor.nextTraceID = next ? static_cast<TraceRecord*>(next)->TraceID : 0;
      r = GetParent_Tree(r);
      [[fallthrough]];
    }
    case 3:
      anchor.sweepCount = static_cast<SweepRecord*>(r)->SweepCount;
      r = GetParent_Tree(r);
      [[fallthrough]];
    case 2:
      anchor.seriesCount = static_cast<SeriesRecord*>(r)->SeriesCount;
      r = GetParent_Tree(r);
      [[fallthrough]];
    case 1: anchor.groupCount = static_cast<GroupRecord*>(r)->GroupCount; break;
    default: break;
  }
  return true;
}

// Compares the counts from the record's level up to the group; an anchor at level 0 matches any
// record at level 0.
bool TargetAtAnker_52(void* record, const TreeAnchor& anchor) {
  if (!record || anchor.level < 0) return false;
  if (GetLevel_Tree(record) != anchor.level) return false;
  void* r = record;
  for (int32_t level = anchor.level; level >= 1; --level) {
    if (!r || CountOf(r, level) != Anchored(anchor, level)) return false;
    r = GetParent_Tree(r);
  }
  return true;
}

// Descends from the root matching counts level by level. At the first level without a match it
// takes the child just before the first one beyond the wanted count, or the last record before the
// parent's children, then goes down to the anchor's level through last children, or first ones
// when nothing lay before.
void* AnkerToTarget_51(const TreeAnchor& anchor) {
  void* current = T().PulsedRoot;
  if (!current || anchor.level < 0) return nullptr;
  bool exact = true, nothingBefore = false;
  int32_t level = 1;
  for (; level <= anchor.level && exact; ++level) {
    const int32_t n = Entries_Tree(current);
    const int32_t wanted = Anchored(anchor, level);
    // Series 5 wanted among series 2, 4, 7: 7 is beyond, so stop = 3 and series 4 is taken, then
    // its last sweep for a sweep anchor.
    int32_t stop = n + 1;
    for (int32_t k = 1; k <= n; ++k) {
      void* child = Get_Tree(current, k);
      const int32_t count = CountOf(child, level);
      if (count == wanted) {
        // A negative stop marks an exact match at -stop; n + 1 means nothing was beyond, so the
        // last child is taken.
        stop = -k;
        break;
      }
      // For traces the place is found by the ID that followed the anchored one, not by comparing
      // IDs.
      const bool beyond = level == 4 ? anchor.nextTraceID != 0 && count == anchor.nextTraceID : count > wanted;
      if (beyond) {
        stop = k;
        break;
      }
    }
    if (stop < 0) {
      current = Get_Tree(current, -stop);
      continue;
    }
    exact = false;
    void* before = stop > 1 ? Get_Tree(current, stop - 1) : BeforeChildrenOf(current);
    // With nothing before, current stays at the parent and the descent takes first children.
    if (before) current = before;
    else nothingBefore = true;
  }
  while (current && Level(current) < anchor.level) {
    const int32_t n = Entries_Tree(current);
    current = n > 0 ? Get_Tree(current, nothingBefore ? 1 : n) : nullptr;
  }
  return current;
}

// ---- deleting ------------------------------------------------------------------------------------------

bool DeleteTarget_TreeProcs() {
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  FileTrees& t = T();
  void* target = t.Target;
  TreeAnchor previous{-1, 0, 0, 0, 0, 0}, start{-1, 0, 0, 0, 0, 0}, selection{-1, 0, 0, 0, 0, 0};
  // The record before the target in tree order is anchored before the removal, while it still
  // exists; a root target has none.
  const bool hasPrevious = target && Level(target) > 0 && TargetToAnker_50(Neighbour(target, false), previous);
  if (!t.SelectionAnchor) {
    WriteAlertLine_Hooks("Delete: LastStart = NIL.");
    RestoreAsyncUpdates_DialogUt(saved);
    return false;
  }
  if (!target) {
    WriteAlertLine_Hooks("Delete: LastSelection = NIL.");
    RestoreAsyncUpdates_DialogUt(saved);
    return false;
  }
  TargetToAnker_50(t.SelectionAnchor, start);
  TargetToAnker_50(target, selection);
  const bool markedOnly = State_StimBase.MarkedOnly;
  const bool savedMarked = MarkedTargetsOnly_FileIO;
  // The removal sees the MarkedOnly setting; the previous global value is put back right after it.
  MarkedTargetsOnly_FileIO = markedOnly;
  const int64_t before = Records(t.PulsedRoot);
  const bool removed = Remove_FileIO(target, false, true);
  MarkedTargetsOnly_FileIO = savedMarked;
  // A removal that failed without taking anything leaves the target where
  // it was: the file has no deleted data and the selection stays.
  if (!removed && Records(t.PulsedRoot) == before) {
    RestoreAsyncUpdates_DialogUt(saved);
    return false;
  }
  void* still = AnkerToTarget_51(selection);
  // When only marked records below were removed and the target still stands at the same counts, it
  // stays selected and its marks below are cleared; otherwise the selection goes to the record
  // before it or, lacking one, to where it stood.
  if (markedOnly && still && TargetAtAnker_52(still, selection)) {
    t.SelectionAnchor = AnkerToTarget_51(start);
    t.Target = still;
    UnmarkAllChildren_TreeTools(t, still, false);
  } else {
    t.SelectionAnchor = AnkerToTarget_51(start);
    t.Target = hasPrevious ? AnkerToTarget_51(previous) : still;
  }
  // Nothing left on the target's level: the first group (the data file
  // always keeps one) or the root.
  RootRecord* root = t.PulsedRoot;
  if (!t.Target) t.Target = root && Entries_Tree(root) > 0 ? Get_Tree(root, 1) : root;
  if (!t.SelectionAnchor) t.SelectionAnchor = t.Target;
  DeletedData_DataFile = true;
  FillSelection_TreeDialog(t.Target);
  UpdateTreeWindow_TreeProcs();
  Erase_Display(true, true);
  RestoreAsyncUpdates_DialogUt(saved);
  return true;
}

// ---- copying, marks ------------------------------------------------------------------------------------

void ToClipboard_TreeProcs() {
  if ((KeyDown_ModDialog() & Option_Modifier) != 0) {
    OptionCopyDialog_CopyToClipboard();
    return;
  }
  if (!FileOpen() || !T().PulsedRoot) {
    WriteAlertLine_Hooks("no file is open.");
    return;
  }
  BufferHandle paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
  if (!paste) {
    WriteAlertLine_Hooks("Could not create paste buffer.");
    return;
  }
  // The text is the file path, one line per record of the outline and an empty line, handed to the
  // clipboard afterwards.
  Append_BufferText(paste, StrIn(T().FilePath));
  AppendOutline(paste, T().PulsedRoot, 0);
  Append_BufferText(paste, "");
  PutPasteBuffer_ScrapUtil();
}

bool TargetHasMarks_TreeProcs() {
  // The selection is refilled from the target before the mark test runs on the tree state.
  if (T().Target) FillSelection_TreeDialog(T().Target);
  if (FileOpen() && TargetHasMarks_TreeTools(T())) return true;
  WriteAlertLine_Hooks("There are no Marked Targets in the Replay Tree! ");
  return false;
}

void MarkByName_TreeProcs() {
  if (!FileOpen()) {
    WriteAlertLine_Hooks("## Mark by Name: no file open. ## ");
    return;
  }
  // The name to mark is read as at most 31 characters; an empty one is refused before the tree is
  // touched.
  const StrIn pattern(LabelToMark_TreeProcs, 31);
  if (Text(pattern).empty()) {
    WriteAlertLine_Hooks("## Mark by Name: no target name defined. ## ");
    return;
  }
  void* target = T().Target;
  if (!target) return;
  FillSelection_TreeDialog(target);
  const int32_t level = Level(target);
  // At the root each group is tested from level 1; otherwise the target itself is tested at its
  // own level.
  if (level == 0) {
    for (int32_t g = 1; g <= Entries_Tree(target); ++g) MarkMatching(Get_Tree(target, g), 1, pattern);
  } else {
    MarkMatching(target, level, pattern);
  }
  ResetSelection_TreeProcs();
}

// Stars count only at the ends. With none, the whole label is compared ignoring case; a leading
// star tests the end, a trailing one the start, and both any part, and these three compare case
// exactly, with inner stars literal. "iv" matches "IV", "*Vm" matches "Cell Vm", "IV*" matches "IV
// ramp".
bool Match_54(StrIn patternIn, StrIn labelIn) {
  std::string text = Text(patternIn);
  const std::string label = Text(labelIn);
  size_t first = 0;
  while (first < text.size() && text[first] == '*') ++first;
  const bool leading = first > 0;
  text.erase(0, first);
  size_t last = text.size();
  while (last > 0 && text[last - 1] == '*') --last;
  const bool trailing = last < text.size();
  text.erase(last);
  // A pattern of stars alone, or one longer than the label, matches nothing.
  if (text.empty() || label.size() < text.size()) return false;
  if (!leading && !trailing) {
    if (label.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(label[i])) != std::toupper(static_cast<unsigned char>(text[i])))
        return false;
    return true;
  }
  if (leading && !trailing) return label.compare(label.size() - text.size(), text.size(), text) == 0;
  if (!leading && trailing) return label.compare(0, text.size(), text) == 0;
  return label.find(text) != std::string::npos;
}
