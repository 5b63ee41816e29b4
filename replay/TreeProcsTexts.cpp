// The texts and labels of the current target, and the guarded entry to
// deleting it: refused while other work runs or the file may not be
// changed, asked as a question whose default is No.
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/Tree.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "state/StimBase.h"
#include "window/Mouse.h"

namespace {

// Maps a selection level to its record: 0 root, 1 group, 2 series, 3 sweep, 4 trace. Any other
// level gives nullptr, which TargetIsStored_69 reports as a nil target.
FileTrees& T() { return CurrTree_TreeTools; }
bool FileOpen() { return T().DataFile.isOpen; }
StimBaseState& S() { return State_StimBase; }

// Texts of records that went into the temporary file beside a read-only
// data file may be changed all the same.
bool Editable() { return T().Writable || AllTargetsAreInTempfile_TreeTools(T()); }

void* LevelRecord(int32_t level) {
  const TreeSelection& s = T().Selection;
  switch (level) {
    case 0: return s.Root;
    case 1: return s.Group;
    case 2: return s.Series;
    case 3: return s.Sweep;
    case 4: return s.Trace;
    default: return nullptr;
  }
}

// A field of capacity bytes edited (or shown) through a copy that always
// ends in NUL; the field changes only when the user pressed OK.
bool EditField(char* field, int32_t capacity, const char* editPrompt, const char* viewPrompt, bool editable,
               bool big, bool returnEnds) {
  // The copy is one byte longer than the field and zero-filled, so it ends in NUL even when the
  // field fills all capacity bytes without one.
  std::string copy(size_t(capacity) + 1, '\0');
  int32_t n = 0;
  while (n < capacity && field[n] != 0) ++n;
  // Only the bytes before the field's first NUL are copied. With capacity 32 and "abc", three
  // bytes go over and the rest of the copy stays zero.
  std::memcpy(copy.data(), field, size_t(n));
  StrOut text(copy.data(), capacity);
  // Without edit rights the text is only shown, and false tells the caller that nothing changed.
  if (!editable) {
    if (big) ShowBigString_Alert(StrIn::C(viewPrompt), text);
    else ShowString_Alert(StrIn::C(viewPrompt), text);
    return false;
  }
  const bool ok = big ? EditBigString_Alert(StrIn::C(editPrompt), text, returnEnds)
                      : EditString_Alert(StrIn::C(editPrompt), text);
  // Cancel leaves the field as it was.
  if (!ok) return false;
  const size_t length = std::min<size_t>(std::strlen(copy.c_str()), size_t(capacity));
  // The whole field is zeroed first so no tail of the old text survives: "hello" edited to "hi"
  // becomes "hi" followed by zeros, not "hillo".
  std::memset(field, 0, size_t(capacity));
  std::memcpy(field, copy.data(), length);
  return true;
}

}  // namespace

void DeleteIt_TreeProcs() {
  if (!FileOpen()) {
    OK_Alert("No open data file!");
    return;
  }
  // The watch cursor covers the whole delete, including the question. The arrow cursor comes back
  // on every path out of DeleteTraces_68.
  SetWatchCursor_Mouse();
  DeleteTraces_68();
  SetArrowCursor_Mouse();
}

void DeleteTraces_68() {
  if (S().Running || S().Acquiring || S().ProtocolRunning) {
    WriteAlertLine_Hooks("Cannot delete while performing another task such as acquiring! ");
    return;
  }
  // Refreshes the selection from the target, so the level and records used below are the target's.
  if (T().Target) FillSelection_TreeDialog(T().Target);
  const bool markedOnly = S().MarkedOnly;
  // When every record to delete is in the temporary file, the read-only check, the modification
  // check and the question are all passed over.
  const bool temporary =
      markedOnly ? AllMarkedTargetsAreInTempfile_TreeTools(T()) : AllTargetsAreInTempfile_TreeTools(T());
  if (!temporary) {
    if (!T().Writable) {
      OK_Alert("Cannot delete: Data file is opend for read-only!");
      return;
    }
    if (S().GLP) {
      OK_Alert("Cannot delete: Data file cannot be modified!");
      return;
    }
    const int32_t level = T().Selection.Level;
    // A level outside 0..4 deletes nothing and says nothing.
    if (level < 0 || level > 4) return;
    static const char* const words[5] = {"complete file?", "Group?", "Series?", "Sweep?", "Trace?"};
    std::string question = "Really delete ";
    if (markedOnly) question += "marked Target and Children? ";
    else question += std::string(words[level]) + "\r";
    // Level 0, the whole file, gets no note about the data in the file being modified.
    if (level != 0) question += "Data in file will be modified.";
    if (question.size() > 80) question.resize(80);
    if (!YesNo_Alert(StrIn::C(question.c_str()), false)) return;
  }
  DeleteTarget_TreeProcs();
}

// The root text follows only the file's write permission, without the temporary-file exception
// that the group and series texts use.
bool SetRootText_TreeProcs(RootRecord* root) {
  if (!root) return false;
  return EditField(root->RootText, int32_t(sizeof root->RootText), "Enter the Root Text:", "Root Text (read only):",
                   T().Writable, true, true);
}

bool SetGroupText_TreeProcs(GroupRecord* group) {
  if (!group) return false;
  return EditField(group->GroupText, int32_t(sizeof group->GroupText), "Enter Group Text:", "Group Text (read only):",
                   Editable(), true, false);
}

bool SetSeriesComment_TreeProcs(SeriesRecord* series) {
  if (!series) return false;
  return EditField(series->SeriesComment, int32_t(sizeof series->SeriesComment), "Enter Series Comment:",
                   "Series Comment (read only):", Editable(), true, true);
}

// Returns true only when a file is open and the selected level has a record that GetStore_Tree
// reports as stored. Each refusal is reported before false is returned.
bool TargetIsStored_69() {
  if (!FileOpen()) {
    OK_Alert("No open data file!");
    return false;
  }
  if (T().Target) FillSelection_TreeDialog(T().Target);
  void* record = LevelRecord(T().Selection.Level);
  if (!record) {
    WriteAlertLine_Hooks("Target is nil.");
    return false;
  }
  if (!GetStore_Tree(record)) {
    WriteAlertLine_Hooks("Target is non-stored.");
    return false;
  }
  return true;
}

void TreeText_TreeProcs() {
  if (!TargetIsStored_69()) return;
  const TreeSelection& s = T().Selection;
  bool changed = false;
  switch (s.Level) {
    case 0: changed = SetRootText_TreeProcs(s.Root); break;
    case 1: changed = SetGroupText_TreeProcs(s.Group); break;
    case 2: changed = SetSeriesComment_TreeProcs(s.Series); break;
    default: WriteAlertLine_Hooks("This Level does not have a Text."); return;
  }
  // Parameters are refreshed only when the text was accepted and the texts may still be edited.
  if (changed && Editable()) UpdateParameters_TreeProcs();
}

// The argument is not used; the selection's level alone picks the label.
void TreeLabel_TreeProcs(int32_t) {
  if (!TargetIsStored_69()) return;
  const TreeSelection& s = T().Selection;
  char* label = nullptr;
  switch (s.Level) {
    case 1: label = s.Group->GroupLabel; break;
    case 2: label = s.Series->SeriesLabel; break;
    case 3: label = s.Sweep->SweepLabel; break;
    case 4: label = s.Trace->TraceLabel; break;
    default: WriteAlertLine_Hooks("This Level does not have a Label."); return;
  }
  static const char* const names[5] = {"", "Group", "Series", "Sweep", "Trace"};
  const std::string name = names[s.Level];
  const bool editable = Editable();
  const std::string edit = "Enter " + name + " Label:", view = name + " Label (read only):";
  // Labels are edited as 32-byte fields in the small dialog. The tree window and the parameters
  // are redrawn only after OK on an editable label.
  if (EditField(label, 32, edit.c_str(), view.c_str(), editable, false, true) && editable) {
    UpdateTreeWindow_TreeProcs();
    UpdateParameters_TreeProcs();
  }
}
