// The editor's commands on the pool as a whole: choosing, loading, saving
// and merging the pool file, naming, creating, copying, moving and deleting
// sequences, the row of sequence buttons and starting a sequence.
#include <algorithm>
#include <cstring>
#include <string>

#include "acquisition/CheckStim.h"
#include "core/IOBase.h"
#include "core/Tree.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

DialogRecord& D() { return Dialog_PgfDialog; }

// 0 when no pool root exists, so loops over the pool do nothing.
int32_t PoolCount() { return PgfPoolRoot_PgfBase ? Entries_Tree(PgfPoolRoot_PgfBase) : 0; }

// Null for any n outside 1..PoolCount().
Stimulation* PoolEntry(int32_t n) {
  return n >= 1 && n <= PoolCount() ? static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, n)) : nullptr;
}

// Reads a fixed name field up to its first NUL or its full size, so a field that fills all its
// bytes gives all of them and no more.
std::string Name(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Puts a name into a 32-character name field, at most 31 characters.
void StoreName(char* field, const std::string& name) {
  // Zero-filling first leaves byte 31 and every byte after the name NUL; e.g. a 40-character name
  // keeps its first 31.
  std::memset(field, 0, 32);
  std::memcpy(field, name.data(), std::min<std::size_t>(name.size(), 31));
}

void Restore() {
  if (D().open) RestoreLastValue_ModDialog(&D());
}

// The first channel becomes active and both channel scroll offsets return to 0.
void ResetChannelView() {
  ActiveChnIndex_PgfBase = 1;
  ChnScrollOffset_PgfBase = 0;
  OldChnScrollOffset_PgfBase = 0;
}

void PreCheck() {
  // The check's message is discarded; only the check itself is wanted here, and 255 of the 256
  // bytes are offered so a NUL always fits.
  char message[256] = "";
  SequenceWithoutErrors(StrOut(message, 255));
}

// Removes a partly built or moved sequence with everything below it.
void DeleteSequence(Stimulation* s) {
  void* record = s;
  // The sequence is removed from the pool tree with its channels and segments; a null sequence is
  // ignored.
  if (record) Delete_Tree(PgfPoolTree_PgfBase, record);
}

}  // namespace

bool ChangeFiles_PgfProcs(bool newFile) {
  // No file can be chosen during acquisition; the setting stays unchanged.
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("File cannot be opened while acquiring! ");
    return false;
  }
  char path[256];
  Assign_Strings(path, Settings_Setup.PgfFile);
  // A cancelled selection returns false and keeps the old path.
  if (!SelectFile_FileIO(path, "PGF file", ".pgf", newFile ? 2 : 3, false)) return false;
  // Opening an existing pool only records the chosen path.
  if (!newFile) {
    Assign_Strings(Settings_Setup.PgfFile, path);
    return true;
  }
  std::string chosen = Name(path, sizeof path);
  const std::size_t dot = chosen.find_last_of('.');
  const std::size_t slash = chosen.find_last_of('/');
  // The extension is cut only when the last dot comes after the last slash: "/x/pool.pgf" gives
  // "/x/pool", while "/a.b/pool" stays whole.
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? chosen.substr(0, dot)
                                                                                            : chosen;
  const std::string data = stem + ".dat";
  std::string open = Name(CurrTree_TreeTools.FilePath, sizeof CurrTree_TreeTools.FilePath);
  auto lower = [](std::string t) {
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  // The pool may not share its stem with the open data file, compared without case: "/X/Pool.DAT"
  // matches "/x/pool.dat".
  if (!open.empty() && lower(open) == lower(data)) {
    Beep_Alert();
    OK_Alert("This name is used by the current data file!");
    return false;
  }
  int32_t length = 0;
  // Nor may a data file of that name already exist.
  if (Lookup_IOBase(StrIn::C(data.c_str()), length)) {
    Beep_Alert();
    OK_Alert("There is already a data file with that name!");
    return false;
  }
  // The stored name always ends in ".pgf", whatever extension was typed; e.g. "pool.txt" becomes
  // "pool.pgf".
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C((stem + ".pgf").c_str()));
  return true;
}

void DoLoad_PgfProcs() {
  char previous[256];
  // The old path is kept so that a failed load can put it back.
  Assign_Strings(previous, Settings_Setup.PgfFile);
  if (!ChangeFiles_PgfProcs(false)) return;
  if (!Load_PgfPool()) {
    // With a pool still loaded, the setting reverts to it; only a program without any pool gets
    // the default one.
    if (PgfPoolTree_PgfBase) {
      Assign_Strings(Settings_Setup.PgfFile, previous);
    } else if (!GenDefPool_PgfPool()) {
      OK_Alert("Default PGF-pool could not be created!");
    }
    return;
  }
  ActivateChecks(false, true);
  // The checks run a second time when checking is still disabled after the first run.
  if (!CheckingEnabled_PgfBase) ActivateChecks(false, true);
  SetTitle_PgfBase();
}

void DoLoadAndUpdate_PgfProcs() {
  DoLoad_PgfProcs();
  // The channel view is reset and everything redrawn even when the load was cancelled or failed.
  ResetChannelView();
  UpdateEverything_PgfBase(false);
  UpdatePGFPool_PgfHooks();
}

bool LoadNew_PgfProcs(StrOut errorText) {
  Assign_Strings(errorText, "");
  // A failed load keeps the pool it had (the loader reads into a tree of its
  // own); only a program without any pool gets the default one.
  if (Load_PgfPool()) {
    ResetChannelView();
    ActivateChecks(false, false);
    // A pool that loads but fails the check stays loaded, and only the error key reports it.
    if (!CheckingEnabled_PgfBase) Assign_Strings(errorText, "error_pgf_invalid");
  } else {
    Assign_Strings(errorText, "error_file_not_loaded");
    if (!PgfPoolTree_PgfBase) GenDefPool_PgfPool();
  }
  ResetChannelView();
  SetTitle_PgfBase();
  UpdateEverything_PgfBase(false);
  UpdatePGFPool_PgfHooks();
  // True only when no error key was written.
  return Length_Strings(errorText) == 0;
}

void DoSave_PgfProcs() {
  // The check runs before the IsValid flags are read; one invalid sequence blocks saving before
  // any file is chosen.
  PreCheck();
  for (int32_t n = 1; n <= PoolCount(); ++n) {
    if (!PoolEntry(n)->IsValid) {
      OK_Alert("Cannot store PGF-file: Some sequences are invalid!");
      SetTitle_PgfBase();
      return;
    }
  }
  // Saves only after a new file name passed ChangeFiles_PgfProcs.
  if (ChangeFiles_PgfProcs(true)) Save_PgfPool();
  SetTitle_PgfBase();
}

bool DoMerge_PgfProcs() { return Merge_PgfPool(); }

bool ValidName(StrOut name) {
  // Trims in place, so the caller's buffer holds the trimmed name even when it is refused.
  TrimName_PgfProcs(name);
  if (Length_Strings(name) == 0) {
    OK_Alert("Empty Name String !");
    return false;
  }
  // Any existing sequence of that name is refused, the current one included; renaming callers
  // compare with the current name first.
  if (FindSequence_PgfProcs(name)) {
    OK_Alert("Name already taken !");
    return false;
  }
  return true;
}

bool NewSequenceName(StrIn prompt, StrOut name) {
  // On cancel or refusal, name keeps its value and the last selected item is cleared.
  char work[32];
  Assign_Strings(work, name);
  if (EditString_Alert(prompt, work) && ValidName(work)) {
    Assign_Strings(name, work);
    return true;
  }
  LastSelectedItem_ModDialog = 0;
  return false;
}

Stimulation* CreateSequence_PgfProcs(StrIn name) {
  if (!PgfPoolRoot_PgfBase) return nullptr;
  // A sequence is built with one channel and one segment; when a part cannot be created, the
  // partly built sequence is removed and null returned.
  auto* s = static_cast<Stimulation*>(Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase));
  if (!s) return nullptr;
  auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, s));
  auto* g = c ? static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c)) : nullptr;
  if (!g) {
    DeleteSequence(s);
    return nullptr;
  }
  // The segment's defaults are filled after the sequence's, with the sequence passed along.
  FillDefaultStimulation_PgfPool(s, name);
  FillDefaultChannel_PgfPool(c);
  FillDefaultStimSegment_PgfPool(s, g);
  return s;
}

bool SetPoolSequence_PgfProcs(int32_t n, bool check, bool create) {
  // In the template view the pool is not touched, yet success is reported.
  if (State_StimBase.ShowingReplaySeq) return true;
  if (check) PreCheck();
  // An existing entry is only scrolled into view.
  if (PoolEntry(n)) {
    CheckScrollOffset_PgfProcs(n);
    return true;
  }
  if (!create) return false;
  char name[32];
  // The proposed name counts on from the pool size; e.g. with 3 entries it is "Sequence-4".
  Assign_Strings(name, StrIn::C(("Sequence-" + std::to_string(PoolCount() + 1)).c_str()));
  if (State_StimBase.PgfReadOnly) {
    WriteAlertLine_TermIO("Cannot modify a read-only pgf-template.");
    Restore();
    LastSelectedItem_ModDialog = 0;
    return false;
  }
  if (!NewSequenceName("New Entry-Name", name)) {
    Restore();
    return false;
  }
  Stimulation* s = CreateSequence_PgfProcs(name);
  if (!s) {
    Restore();
    LastSelectedItem_ModDialog = 0;
    OK_Alert("Creating new Sequence failed");
    return false;
  }
  // The new sequence is set up and the row scrolls to its end (kind 3).
  InitSeqMenu_PgfBase(s, false);
  TryScrollSeq(3);
  return true;
}

void DoSetPoolSequence_PgfProcs() {
  const int32_t item = GetActiveItem_ModDialog(&D());
  // Items 5 to 15 are the sequence buttons, two items each: with offset 2, item 9 gives 2 + 4/2 +
  // 1 = 5.
  if (item < 5 || item > 15) return;
  SetPoolSequence_PgfProcs(SeqScrollOffset_PgfBase + (item - 5) / 2 + 1, true, true);
  UpdatePGFPool_PgfHooks();
}

void DoNewSequence_PgfProcs() {
  // PoolCount() + 1 never exists, so this always takes the creating path.
  SetPoolSequence_PgfProcs(PoolCount() + 1, true, true);
  UpdatePGFPool_PgfHooks();
}

void DoCopySequence_PgfProcs() {
  PreCheck();
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s || State_StimBase.ShowingReplaySeq) return;
  // The proposal is the name, "-" and the next count, cut to 31 characters.
  std::string proposed = Name(s->EntryName, sizeof s->EntryName) + "-" + std::to_string(PoolCount() + 1);
  if (proposed.size() > 31) proposed.resize(31);
  char name[32];
  Assign_Strings(name, StrIn::C(proposed.c_str()));
  if (!NewSequenceName("New Entry-Name", name)) return;
  const int32_t position = PoolCount() + 1;
  // The copy goes to the end of the pool; the command fails when copying fails or nothing sits at
  // that position.
  if (!Copy_Tree(PgfPoolTree_PgfBase, s, PgfPoolRoot_PgfBase, position) || !PoolEntry(position)) {
    OK_Alert("Copying of Sequence failed");
    return;
  }
  Stimulation* copy = PoolEntry(position);
  StoreName(copy->EntryName, name);
  InitSeqMenu_PgfBase(copy, false);
  CheckScrollOffset_PgfProcs(position);
  TryScrollSeq(3);
  UpdatePGFPool_PgfHooks();
}

void CopyToPool_PgfProcs(Stimulation* sequence) {
  if (!sequence || !PgfPoolRoot_PgfBase) return;
  char name[32];
  Assign_Strings(name, StrIn::C(Name(sequence->EntryName, sizeof sequence->EntryName).c_str()));
  if (!NewSequenceName("Name this entry", name)) return;
  const int32_t position = PoolCount() + 1;
  if (!Copy_Tree(PgfPoolTree_PgfBase, sequence, PgfPoolRoot_PgfBase, position) || !PoolEntry(position)) {
    OK_Alert("Copying of sequence to PGF-pool failed !");
    return;
  }
  Stimulation* copy = PoolEntry(position);
  // The template view is left before scrolling, because TryScrollSeq does nothing in it.
  const bool wasTemplateView = State_StimBase.ShowingReplaySeq;
  State_StimBase.ShowingReplaySeq = false;
  State_StimBase.PgfChanged = true;
  // The copy is marked valid and the pool changed before the views are rebuilt for it.
  copy->IsValid = true;
  StoreName(copy->EntryName, name);
  DoEndSeqScroll_PgfProcs();
  InitAll_PgfBase(copy, true, true);
  UpdateAll_PgfBase();
  // The editor window is brought back only when the command started in the template view.
  if (wasTemplateView) Activate_PgfDialog();
}

void DoMoveSequence_PgfProcs() {
  PreCheck();
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s || State_StimBase.ShowingReplaySeq) return;
  const int32_t p = GetEntry_Tree(s);
  const int32_t m = PoolCount() + 1;
  // The copy is placed before the original is removed. A target after p is raised by one for that:
  // with 5 entries, p 2 and 4 typed, q becomes 5. Values are held to 1..m.
  int64_t q = Number_Alert("Position to which to move:", p);
  if (q < 1) q = 1;
  if (q > p) q = q + 1;
  if (q > m) q = m;
  // Moving to its own place does nothing.
  if (q == p) {
    LastSelectedItem_ModDialog = 0;
    return;
  }
  if (!Copy_Tree(PgfPoolTree_PgfBase, s, PgfPoolRoot_PgfBase, int32_t(q))) {
    OK_Alert("Moving of sequence failed !");
    return;
  }
  DeleteSequence(s);
  // Deleting the original shifts later entries up, so a target after p drops by one: the 5 above
  // ends at position 4.
  if (q > p) --q;
  CheckScrollOffset_PgfProcs(int32_t(q));
  TryScrollSeq(5);
  UpdateAll_PgfBase();
  UpdatePGFPool_PgfHooks();
}

void DoDeleteSequence_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s || State_StimBase.ShowingReplaySeq) return;
  if (!YesNo_Alert("Really Delete this sequence ?", true)) return;
  // k is the pool index of the active sequence.
  int32_t k = SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase;
  if (PoolCount() == 1) {
    OK_Alert("The last sequence cannot be entirely removed.");
    // The pool never becomes empty: a sequence "New" is created first, and the old one is deleted
    // only when that creation succeeded.
    if (CreateSequence_PgfProcs("New")) DeleteSequence(s);
  } else {
    DeleteSequence(s);
    // After deleting the last entry, the selection moves back one button, or the scroll offset
    // follows when the first button was active.
    if (k > PoolCount()) {
      --k;
      if (ActiveSeqIndex_PgfBase > 1) --ActiveSeqIndex_PgfBase;
      else CheckScrollOffset_PgfProcs(k);
    }
  }
  // The pool is checked again and the checking item redrawn when it exists.
  ActivateChecks(false, true);
  if (D().open && D().items && D().items[kChecking_PgfFill]) UpdateItem_ModDialog(&D(), kChecking_PgfFill);
  InitAll_PgfBase(GetCurrentSequence_PgfDialog(), true, false);
  UpdateCartoon_PgfBase();
  UpdatePGFPool_PgfHooks();
}

void DoEntryName_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  DialogItem* it = D().items ? D().items[26] : nullptr;
  if (!s || !it) return;
  char text[80];
  Assign_Strings(text, it->text);
  TrimName_PgfProcs(text);
  // Empty text, the unchanged name or a refused name shows the stored name again; an accepted one
  // is stored with at most 31 characters.
  if (text[0] != 0 && !Equal_Strings(text, s->EntryName) && ValidName(text)) {
    StoreName(s->EntryName, Name(text, sizeof text));
    Assign_Strings(it->text, StrIn::C(Name(s->EntryName, sizeof s->EntryName).c_str()));
    UpdatePGFPool_PgfHooks();
  } else {
    Restore();
    Assign_Strings(it->text, StrIn::C(Name(s->EntryName, sizeof s->EntryName).c_str()));
    LastSelectedItem_ModDialog = 0;
  }
}

void DoAnalName_PgfProcs() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  DialogItem* it = D().items ? D().items[148] : nullptr;
  if (!s || !it) return;
  char text[80];
  Assign_Strings(text, it->text);
  TrimName_PgfProcs(text);
  // The trimmed analysis name is stored even when no such analysis exists; the missing name is
  // only reported.
  StoreName(s->AnalName, Name(text, sizeof text));
  const std::string name = Name(s->AnalName, sizeof s->AnalName);
  if (!name.empty() && !AnalysisExists_PgfHooks(StrIn::C(name.c_str()))) {
    std::string line = "Analysis \"" + name + "\" not found in Analysis Tree!";
    // The message is cut to 79 characters.
    if (line.size() > 79) line.resize(79);
    WriteAlertLine_TermIO(StrIn::C(line.c_str()));
  }
  // The item's flag tracks whether a name is set.
  SetItem_PgfBase(148, nullptr, !name.empty());
}

void ExecuteSequence_PgfProcs() {
  AllowToSwitch_PgfProcs();
  UpdatePGFPool_PgfHooks();
  OsciToFront_PgfHooks();
  // Runs the active sequence by its pool index, button index plus scroll offset.
  ExecSequence_PgfHooks(ActiveSeqIndex_PgfBase + SeqScrollOffset_PgfBase);
}

void TryScrollSeq(int32_t kind) {
  if (State_StimBase.ShowingReplaySeq) return;
  const int32_t before = ActiveSeqIndex_PgfBase;
  // kind comes from the wrappers below: 0 left, 1 right, 2 begin, 3 end; moving also uses 5.
  DoScroll_PgfProcs(ActiveSeqIndex_PgfBase, SeqScrollOffset_PgfBase, PoolCount(), 6, 5, false, kind);
  // A change of the active sequence resets the channel view to its first channel.
  if (ActiveSeqIndex_PgfBase != before) {
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
  }
}

void DoLeftSeqScroll_PgfProcs() { TryScrollSeq(0); }
void DoRightSeqScroll_PgfProcs() { TryScrollSeq(1); }
void DoBeginSeqScroll_PgfProcs() { TryScrollSeq(2); }
void DoEndSeqScroll_PgfProcs() { TryScrollSeq(3); }
