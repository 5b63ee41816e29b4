// FileIO, tree files: storing all trees as separate files or packed into the
// bundle, appending a sweep or a trace, the Notebook item, the version test
// of separate tree files, deleting them.
#include <cstdint>
#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/LogUtil.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/Convert8to9.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/DataTempFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "records/MethodProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Writes the in-memory trees of the open data file to disk, either as one file per tree beside the
// data file or packed behind the samples into a bundle whose header lists each part's start,
// length and extension. DoStoreTreeFiles_FileIO picks the route. After each sweep the append path
// writes only the new records when the tree files allow it, and falls back to a full store
// otherwise. Other functions load and store the Notebook text, read tree-file versions before
// opening, and delete tree and data files. Bundle offsets must stay within INT32_MAX, since each
// item keeps a 32-bit start.
constexpr int64_t kMaxPosition = INT32_MAX;
// A store dialog whose file chooser is cancelled this often in a row gives
// up as if "Abort" was chosen, so a chooser that never answers cannot hang
// the program.
constexpr int32_t kMaxCancelledChoosers = 100;

FileTrees& T() { return CurrTree_TreeTools; }

void WithExtension(StrIn path, StrIn extension, StrOut out) {
  // Copied through a buffer first so that path and out may be the same storage, as
  // CheckTreeVersions_FileIO passes them.
  char work[256] = {};
  Assign_Strings(work, path);
  Assign_Strings(out, work);
  StripExtension_IOBase(out);
  Concat_Strings(out, extension);
}

void Updated() {
  if (DataFileUpdated_DataHooks) DataFileUpdated_DataHooks();
}

// The line and the alert of a failed tree store.
void TreeError(int32_t code, StrIn extension, bool alert) {
  char line[300] = "Error storing \"";
  Concat_Strings(line, extension);
  Concat_Strings(line, "\"-file: ");
  Concat_Strings(line, Error_Tree);
  WriteAlertLine_Hooks(line);
  if (!alert) return;
  char message[128] = {};
  Message_IOFiles(code, message);
  Concat_Strings(line, "\r");
  Concat_Strings(line, message);
  OKAlert_Hooks(line);
}

// The bytes a whole store of the tree writes: header, then the image and
// child count of every record to be stored.
int64_t SubtreeBytes(TreeHandle tree, void* record) {
  const TreeNodeHeader* h = Header_Tree(record);
  int64_t n = static_cast<int64_t>(tree->fileSize[h->level]) + 4;
  for (int32_t i = 0; i < h->children; ++i) {
    void* child = h->childVector[i];
    if (!Header_Tree(child)->noStore) n += SubtreeBytes(tree, child);
  }
  return n;
}

int64_t TreeBytes(TreeHandle tree) {
  if (!tree || !tree->root) return 0;
  // 8 header bytes plus 4 per level; with two levels the example above gives 16 + 158 = 174.
  return 8 + 4 * static_cast<int64_t>(tree->levels) + SubtreeBytes(tree, tree->root);
}

int64_t MethodBytes(MethodStore* store) {
  int64_t n = 0;
  // Each method takes 4 bytes plus its size.
  for (int32_t i = 0; i < store->entries; ++i) n += 4 + static_cast<int64_t>(store->vector[i].size);
  return n;
}

void SetItem(BundleHeader& h, int32_t index, int64_t start, int32_t length, const char* ext) {
  BundleItem& item = h.BundleItems[index];
  item.Start = static_cast<int32_t>(start);
  item.Length = length;
  // Zero-filled first; strncpy with one byte less keeps the extension terminated.
  std::memset(item.Extension, 0, sizeof item.Extension);
  std::strncpy(item.Extension, ext, sizeof item.Extension - 1);
}

bool AnalysisHasEntries() {
  return T().OnlinePlotTree && T().OnlinePlotRoot && Entries_Tree(T().OnlinePlotRoot) > 0;
}

void TooLargeForBundle(const char* extension) {
  char line[160] = "Bundle: the \"";
  Concat_Strings(line, StrIn::C(extension));
  Concat_Strings(line, "\"-part would end beyond 2 GB; the trees stay separate files.");
  WriteAlertLine_Hooks(line);
}

// One tree behind the others at pos; FALSE after its message.
bool PackTree(IOHandle& file, BundleHeader& h, int32_t index, TreeHandle tree, const char* ext,
              int64_t& pos) {
  if (!tree || !tree->root) return true;  // not defined: entry left as it was
  // The size is estimated before writing, so a part that would pass INT32_MAX is refused before
  // the file is touched; pos then advances by the length the store reports.
  if (pos + TreeBytes(tree) > kMaxPosition) {
    TooLargeForBundle(ext);
    return false;
  }
  int32_t length = 0;
  const int32_t code = StoreToBundle_TreeFiles(file, static_cast<int32_t>(pos), tree, length);
  if (code != 0) {
    TreeError(code, StrIn::C(ext), State_StimBase.Interactive);
    return false;
  }
  SetItem(h, index, pos, length, ext);
  pos += length;
  return true;
}

bool StoreSeparateFiles(bool final);

// Writes the trees behind the samples, which end at samplesEnd, into file,
// and then the header that points at them; the bytes of the trees reach
// the disk (path) before the header does.
bool PackTrees(IOHandle& file, StrIn path, BundleHeader& h, int32_t samplesEnd) {
  FileTrees& t = T();
  std::memset(h.Signature, 0, sizeof h.Signature);
  std::memcpy(h.Signature, "DAT2", 4);
  // Version text and format number are written only after a conversion; otherwise the values
  // already in h stay.
  if (ConvertedTo2x90_FileIO) {
    std::memset(h.Version, 0, sizeof h.Version);
    const int32_t n = Length_Strings(TextVersion_StimBase);
    std::memcpy(h.Version, TextVersion_StimBase, static_cast<size_t>(n < 32 ? n : 32));
    h.FormatVersion = kFormatVersion_DataFile;
  }
  h.Items = kMaxItems_DataFile;
  // The samples occupy the bytes from the header's end up to samplesEnd.
  SetItem(h, SamplesItem_DataFile, kHeaderSize_DataFile, samplesEnd - kHeaderSize_DataFile, ".dat");

  int64_t pos = samplesEnd;
  // Parts go one behind another in this order; the first failure ends the pack before the header
  // is written.
  if (!PackTree(file, h, PulsedItem_DataFile, t.PulsedTree, PulExtension_FileIO, pos)) return false;
  if (!PackTree(file, h, StimItem_DataFile, t.StimTree, PgfExtension_FileIO, pos)) return false;
  if (!PackTree(file, h, AmplItem_DataFile, t.AmplTree, AmpExtension_FileIO, pos)) return false;
  if (!PackTree(file, h, SolItem_DataFile, t.SolTree, SolExtension_FileIO, pos)) return false;
  // The online analysis tree is packed only when its root has entries; otherwise its item is left
  // as it was.
  if (AnalysisHasEntries() &&
      !PackTree(file, h, OnlineItem_DataFile, t.OnlinePlotTree, OnlExtension_FileIO, pos))
    return false;
  if (!PackTree(file, h, MarkerItem_DataFile, t.MarkerTree, MrkExtension_FileIO, pos)) return false;
  if (t.Methods) {
    auto* store = static_cast<MethodStore*>(t.Methods);
    if (pos + MethodBytes(store) > kMaxPosition) {
      TooLargeForBundle(MthExtension_FileIO);
      return false;
    }
    char message[256] = {};
    int32_t bytes = 0;
    if (!StoreToBundle_MethodProcs(store, file, static_cast<int32_t>(pos), bytes, message)) {
      WriteAlertLine_Hooks(message);
      return false;
    }
    SetItem(h, MethodItem_DataFile, pos, bytes, MthExtension_FileIO);
    pos += bytes;
  }
  if (Settings_Setup.NotebookAutoStore && StoreNotebookItem_DataHooks) {
    int32_t length = 0;
    // The hook writes the Notebook at pos and reports its length, which is checked only
    // afterwards.
    if (!StoreNotebookItem_DataHooks(file, static_cast<int32_t>(pos), length)) return false;
    if (length < 0 || pos + length > kMaxPosition) {
      TooLargeForBundle(TxtExtension_FileIO);
      return false;
    }
    SetItem(h, NotebookItem_DataFile, pos, length, TxtExtension_FileIO);
    pos += length;
  }
  // The audit log of the login module writes nothing in this system.

  FlushFile_IOFiles(path);
  if (!WriteHeader_DataFile(h, file, false, true)) {
    IOError_DataFile("Writing signature failed", State_StimBase.Interactive);
    return false;
  }
  FlushFile_IOFiles(path);
  return true;
}

// Packs the trees behind the samples. The header that points at them is
// written only after their bytes reached the disk. A file that is a bundle
// already has its trees where the new ones go: they are first stored as
// separate files, which turns the header into "DAT1" only once all of them
// are written, so at no moment does the file claim bytes that are being
// rewritten, nor point at trees that are out of date.
bool PackBundle(BundleHeader& h) {
  FileTrees& t = T();
  if (GetFileKind_DataFile(h.Signature) == Dat2Kind_DataFile) {
    // A failed separate store, or a header that still says DAT2, stops the pack.
    if (!StoreSeparateFiles(false) || t.FileKind == Dat2Kind_DataFile) return false;
    FlushFile_IOFiles(t.FilePath);
  }
  if (!PackTrees(t.DataFile, t.FilePath, h, t.StartPosition)) return false;
  t.FileKind = Dat2Kind_DataFile;
  // The separate files are deleted only after the bundle holds their trees.
  DeleteAllTreeFiles_FileIO(t.FilePath);
  return true;
}

bool StoreSeparateFiles(bool final) {
  FileTrees& t = T();
  bool ok = true;
  // Every tree is tried even after one fails; ok records whether all of them succeeded.
  if (!StoreTree_FileIO(t.FilePath, t.PulsedTree, PulExtension_FileIO)) ok = false;
  if (!StoreTree_FileIO(t.FilePath, t.StimTree, PgfExtension_FileIO)) ok = false;
  if (!StoreTree_FileIO(t.FilePath, t.AmplTree, AmpExtension_FileIO)) ok = false;
  if (!StoreTree_FileIO(t.FilePath, t.SolTree, SolExtension_FileIO)) ok = false;
  if (AnalysisHasEntries() && !StoreTree_FileIO(t.FilePath, t.OnlinePlotTree, OnlExtension_FileIO))
    ok = false;
  if (!StoreTree_FileIO(t.FilePath, t.MarkerTree, MrkExtension_FileIO)) ok = false;
  if (t.Methods) {
    char message[256] = {};
    if (!StoreToFile_MethodProcs(static_cast<MethodStore*>(t.Methods), t.FilePath, nullptr, false,
                                 message)) {
      ok = false;
      WriteAlertLine_Hooks(message);
    }
  }
  StoreNotebook_FileIO();
  (void)final;  // the audit file of the login module has nothing to close here

  // A bundle stops claiming its trees only once every separate file holds
  // them: with one missing (a full disk) the bundle stays as it was, so
  // the file still opens with all its trees.
  if (ok && t.FileKind == Dat2Kind_DataFile) {
    BundleHeader h{};
    // A header that cannot be read leaves ok as it is and the kind at DAT2, so PackBundle refuses
    // to pack.
    if (!ReadHeader_DataFile(h, t.DataFile, false, false)) {
      IOError_DataFile("Error reading header", State_StimBase.Interactive);
    } else if (!WriteHeader_DataFile(h, t.DataFile, true, true)) {
      IOError_DataFile("Writing signature failed", State_StimBase.Interactive);
      ok = false;
    } else {
      t.FileKind = Dat1Kind_DataFile;
    }
  }
  return ok;
}

// The entry after the last one written on level 1, appended; 0 or a code.
int32_t AppendNextEntry(TreeHandle tree, void* root) {
  if (!tree || !root) return 0;
  // Example: with entries 1 to 3 of level 1 stored, entry 4 is appended; with none stored but the
  // root stored, entry 1 is; with no next entry the result is 0.
  void* last = GetLastStored_TreeFiles(tree, 1);
  void* next = nullptr;
  if (last)
    next = Get_Tree(GetParent_Tree(last), GetEntry_Tree(last) + 1);
  else if (IsStored_TreeFiles(root))
    next = Get_Tree(root, 1);
  return next ? Append_TreeFiles(tree, next) : 0;
}

}  // namespace

// ---- storing all trees ----------------------------------------------------------

bool DoStoreTreeFiles_FileIO(bool final) {
  WriteToLog_LogUtil("FileIO.DoStoreTreeFiles");
  FileTrees& t = T();
  // When there is nothing to write, the function returns true so callers see no failure.
  if (!t.DataFile.isOpen || !t.Writable || PulsedTreeIsEmpty_FileIO()) return true;
  if (final && CleanAssignedPool_DataHooks) CleanAssignedPool_DataHooks();

  // An empty last group (its one series not to be stored) is not written.
  void* lastGroup = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
  // The mark is saved and restored after storing, so the cleared flag lasts only for this store.
  const bool groupMark = GetStore_Tree(lastGroup);
  if (lastGroup && Entries_Tree(lastGroup) == 1 && !GetStore_Tree(Get_Tree(lastGroup, 1)))
    SetStore_Tree(lastGroup, false);

  bool tried = false;
  bool packed = false;
  BundleHeader header{};
  // Bundling is tried only on the final store, with UseBundle set, for a DAT1 or DAT2 file whose
  // header can be read.
  if (final && Settings_Setup.UseBundle &&
      (t.FileKind == Dat1Kind_DataFile || t.FileKind == Dat2Kind_DataFile) &&
      ReadHeader_DataFile(header, t.DataFile, false, false)) {
    tried = true;
    packed = PackBundle(header);
  }
  bool result = true;
  // A failed pack falls back to separate files, so the trees are stored either way.
  if (!packed) result = StoreSeparateFiles(final);

  if (lastGroup) SetStore_Tree(lastGroup, groupMark);
  Flush_IOFiles();
  // The user is told only when a pack was tried, failed, and the fallback succeeded.
  if (result && tried && !packed && State_StimBase.Interactive)
    OKAlert_Hooks("Data stored, but combining to bundle file failed !");
  return result;
}

bool PackTreesInto_FileIO(IOHandle& file, StrIn path, BundleHeader& header, int32_t samplesEnd) {
  FileTrees& t = T();
  if (!t.PulsedRoot) return false;
  // The unstored last group is left out exactly as in DoStoreTreeFiles_FileIO, and its mark is
  // restored afterwards.
  void* lastGroup = Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot));
  const bool groupMark = GetStore_Tree(lastGroup);
  if (lastGroup && Entries_Tree(lastGroup) == 1 && !GetStore_Tree(Get_Tree(lastGroup, 1)))
    SetStore_Tree(lastGroup, false);
  const bool ok = PackTrees(file, path, header, samplesEnd);
  if (lastGroup) SetStore_Tree(lastGroup, groupMark);
  return ok;
}

void StoreTreeFiles_FileIO() {
  // The updated hook runs only after a successful store.
  if (DoStoreTreeFiles_FileIO(false)) Updated();
}

bool StoreTree_FileIO(StrIn path, TreeHandle tree, StrIn extension) {
  if (!tree) return true;
  if (path.high < 0 || path.s[0] == 0) {
    // A tree belongs beside its data file; with no name it would land in the
    // default folder as a bare ".pul" and overwrite another's.
    char message[80] = "Error storing \"";
    Concat_Strings(message, extension);
    Concat_Strings(message, "\"-file: the data file has no name");
    WriteAlertLine_Hooks(message);
    return false;
  }
  char name[256] = {};
  WithExtension(path, extension, name);
  char subject[32] = {};
  Assign_Strings(subject, extension);
  Concat_Strings(subject, " file");
  for (;;) {
    int32_t code = Store_TreeFiles(name, nullptr, tree, false);
    // This one code gets a single immediate retry before it counts as an error.
    if (code == -34) code = Store_TreeFiles(name, nullptr, tree, false);
    if (code == 0) return true;
    TreeError(code, extension, false);
    // Without interaction the failure is final.
    if (!State_StimBase.Interactive) return false;
    char text[300] = "Error storing \"";
    Concat_Strings(text, extension);
    Concat_Strings(text, "\"-file: ");
    Concat_Strings(text, Error_Tree);
    char message[128] = {};
    Message_IOFiles(code, message);
    Concat_Strings(text, "\r");
    Concat_Strings(text, message);
    bool chosen = false;
    // The cancel count starts again for each failed store. Choosing "Abort" (answer 1) ends the
    // store at once, and a chosen path retries it under the new name with the same extension.
    for (int32_t cancelled = 0; !chosen; ++cancelled) {
      if (cancelled >= kMaxCancelledChoosers) return false;
      if (Choice_DataHooks(text, "Abort", "New Path", "", 2) == 1) return false;
      char other[256] = {};
      Assign_Strings(other, name);
      if (SelectFile_FileIO(other, subject, extension, 0, false)) {
        WithExtension(other, extension, name);
        chosen = true;
      }
    }
  }
}

// ---- appending --------------------------------------------------------------------

void AppendSweep_FileIO(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                        bool overwrite) {
  if (!Storing_FileIO() || !group || !series || !sweep) return;
  FileTrees& t = T();
  // The first group's only series, not yet stored, is written by a full store instead of an
  // append.
  if (group == Get_Tree(t.PulsedRoot, 1) && Entries_Tree(group) == 1 &&
      !IsStored_TreeFiles(series)) {
    StoreTreeFiles_FileIO();
    return;
  }
  int32_t code = 0;
  bool can = false;
  if (IsStored_TreeFiles(series)) {
    // A failing check is an error; can false means no append is possible, so a full store takes
    // its place.
    if (!CheckAppend_TreeFiles(t.PulsedTree, sweep, can)) {
      code = -1;
    } else if (!can) {
      StoreTreeFiles_FileIO();
      return;
    } else {
      // With overwrite the stored series is rewritten; otherwise only the new sweep is appended.
      code = overwrite ? Overwrite_TreeFiles(t.PulsedTree, series)
                       : Append_TreeFiles(t.PulsedTree, sweep);
    }
  } else {
    if (!CheckAppend_TreeFiles(t.PulsedTree, series, can)) {
      code = -1;
    } else if (!can) {
      StoreTreeFiles_FileIO();
      return;
    } else {
      // A new series is appended together with the stimulation this sweep names and the amplifier
      // series it uses, stopping at the first error.
      code = Append_TreeFiles(t.PulsedTree, series);
      if (code == 0 && t.StimTree) {
        void* stimulation = Get_Tree(t.StimRoot, sweep->StimCount);
        if (stimulation) code = Append_TreeFiles(t.StimTree, stimulation);
      }
      if (code == 0 && t.AmplTree) {
        AmplSeriesRecord* ampl = GetSeries_AmplTree(series->AmplStateSeries);
        if (ampl) code = Append_TreeFiles(t.AmplTree, ampl);
      }
    }
  }
  // After any tree append, including an overwrite, the solution and marker trees append their next
  // level-1 entry.
  if (code == 0) code = AppendNextEntry(t.SolTree, t.SolRoot);
  if (code == 0) code = AppendNextEntry(t.MarkerTree, t.MarkerRoot);
  // The method store is appended even when a tree append failed; its own error goes out as a
  // separate line.
  if (t.Methods) {
    char message[256] = {};
    if (!AppendToFile_MethodProcs(static_cast<MethodStore*>(t.Methods), t.FilePath, nullptr, message))
      WriteAlertLine_Hooks(message);
  }
  if (code != 0) {
    WriteAlertLine_Hooks(Error_Tree);
    return;
  }
  // The updated hook runs only when every tree append succeeded.
  Updated();
}

bool CheckAppend_FileIO(void* parent, void* entry, StrOut message) {
  if (!parent || !entry) {
    Assign_Strings(message, "CheckAppend: target = nil");
    return false;
  }
  // The first entry of a parent with at most one child passes without a check.
  if (GetEntry_Tree(parent) == 1 && Entries_Tree(parent) <= 1) return true;
  bool can = false;
  if (!CheckAppend_TreeFiles(T().PulsedTree, entry, can)) {
    Assign_Strings(message, Error_Tree);
    return false;
  }
  if (can) return true;
  // The entry's store flag is cleared while everything else is stored, so that entry is left out
  // of the full store.
  const bool mark = GetStore_Tree(entry);
  SetStore_Tree(entry, false);
  const bool ok = DoStoreTreeFiles_FileIO(false);
  SetStore_Tree(entry, mark);
  if (!ok) Assign_Strings(message, Error_Tree);
  return ok;
}

void ReplaceTrace_FileIO(TraceRecord* trace) {
  if (!Storing_FileIO() || PulsedTreeIsEmpty_FileIO()) return;
  char name[256] = {};
  WithExtension(T().FilePath, PulExtension_FileIO, name);
  if (Replace_TreeFiles(name, nullptr, T().PulsedTree, trace) != 0) {
    WriteAlertLine_Hooks(Error_Tree);
    return;
  }
  Updated();
}

// ---- the Notebook ---------------------------------------------------------------

void DoLoadNotebook_FileIO(StrIn path, const BundleHeader& header) {
  if (!Settings_Setup.NotebookAutoStore) return;
  FileTrees& t = T();
  char name[256] = {};
  WithExtension(path, TxtExtension_FileIO, name);
  bool loaded = false;
  // A bundle holds the Notebook as an item when its header lists enough items; otherwise the .txt
  // file beside the path is loaded if it exists.
  if (t.FileKind == Dat2Kind_DataFile && header.Items > NotebookItem_DataFile) {
    const BundleItem& item = header.BundleItems[NotebookItem_DataFile];
    if (LoadNotebookItem_DataHooks)
      loaded = LoadNotebookItem_DataHooks(t.DataFile, item.Start, item.Length);
  } else if (RevertNotebook_DataHooks) {
    int32_t length = 0;
    loaded = Lookup_IOFiles(name, length) && RevertNotebook_DataHooks(name);
  }
  char shortName[256] = {};
  ExtractNameFromPath_IOBase(name, shortName);
  // The callback is always told the outcome, whether the file is read-only, and the short name.
  if (NotebookLoaded_DataHooks) NotebookLoaded_DataHooks(loaded, !t.Writable, shortName);
}

void LoadNotebook_FileIO() {
  BundleHeader header{};
  if (!ReadHeader_DataFile(header, T().DataFile, false, false)) return;
  DoLoadNotebook_FileIO(T().FilePath, header);
}

void StoreNotebook_FileIO() {
  // The clearing setting is taken from the hook on every call, even when nothing is saved.
  Settings_Setup.TermIOClear = NotebookClearing_DataHooks ? NotebookClearing_DataHooks() : false;
  if (!Settings_Setup.NotebookAutoStore || !SaveNotebook_DataHooks) return;
  char name[256] = {};
  WithExtension(T().FilePath, TxtExtension_FileIO, name);
  SaveNotebook_DataHooks(name);
}

// ---- versions -----------------------------------------------------------------------

int32_t ReadVersion_FileIO(StrIn path, bool allow16) {
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  bool swap = false;
  uint8_t block[4] = {};
  int32_t count = 4;
  int32_t code = LoadInfo_TreeFiles(path, nullptr, levels, sizes, swap, block, count);
  // A root record of fewer than 4 bytes cannot hold the version.
  if (code == 0 && count < 4) {
    Assign_Strings(Error_Tree, "Tree.LoadInfo: root record missing");
    code = -1;
  }
  if (code != 0) {
    char line[420] = "## ";
    Concat_Strings(line, Error_Tree);
    Concat_Strings(line, ": \"");
    Concat_Strings(line, path);
    Concat_Strings(line, "\". ## ");
    WriteAlertLine_Hooks(line);
    if (State_StimBase.Interactive) {
      char name[256] = {};
      ExtractNameFromPath_IOBase(path, name);
      char text[420] = "Error opening \"";
      Concat_Strings(text, name);
      Concat_Strings(text, "\": ");
      Concat_Strings(text, Error_Tree);
      OKAlert_Hooks(text);
    }
    return -1;
  }
  int32_t raw = 0;
  std::memcpy(&raw, block, 4);
  const int32_t value = swap ? SwappedInt32_Bytes(raw) : raw;
  // Without allow16, or when the 32-bit value lies in 0 to 32766, the value is returned as read.
  // Otherwise the first two bytes are read as a 16-bit value, swapped as needed; that value is
  // returned if it lies in the same range, else the raw unswapped 32 bits.
  if (!allow16 || (value >= 0 && value <= 32766)) return value;
  int16_t half = 0;
  std::memcpy(&half, block, 2);
  if (swap) half = static_cast<int16_t>((static_cast<uint16_t>(half) >> 8) | (static_cast<uint16_t>(half) << 8));
  if (half >= 0 && half <= 32766) return half;
  return raw;
}

bool CheckTreeVersions_FileIO(StrOut path, bool& isVersion8, bool writable) {
  isVersion8 = false;
  int32_t length = 0;
  if (writable && (!UseStateTree_DataHooks || UseStateTree_DataHooks())) {
    // Only writable opens that use the state tree check the amplifier file; a missing file passes,
    // and an existing one must be version 1000.
    WithExtension(path, AmpExtension_FileIO, path);
    if (Lookup_IOFiles(path, length) && ReadVersion_FileIO(path, false) != 1000) return false;
  }
  WithExtension(path, PgfExtension_FileIO, path);
  const int32_t pgf = ReadVersion_FileIO(path, true);
  // path is switched to the .pul name before the pgf result is tested, so the caller is left with
  // that name.
  WithExtension(path, PulExtension_FileIO, path);
  if (pgf < 0) return false;
  // Versions 1000 and 9 are taken as they are; any other goes to the old-version test, and
  // isVersion8 is set when that accepts it.
  if (pgf != 1000 && pgf != 9) {
    if (!IsOldPgfVersion_Convert8to9(pgf, "Stim", !writable)) return false;
    isVersion8 = true;
  }
  const int32_t pul = ReadVersion_FileIO(path, true);
  if (pul < 0) return false;
  // A pul of 1000 needs a pgf of 1000, so a pgf of 9 with a pul of 1000 is rejected with the
  // alert.
  if (pul == 1000) {
    if (pgf == 1000) return true;
    AlertOK_FileIO("\"pul\"-file and \"pgf\"-file have different versions!", false);
    return false;
  }
  // A pul of 9 passes with any accepted pgf; any other value goes through the old-version test.
  return pul == 9 || IsOldPulVersion_Convert8to9(pul, "Pulsed", !writable);
}

// ---- deleting -------------------------------------------------------------------------

void DeleteFile_FileIO(StrIn path, StrIn extension) {
  char name[256] = {};
  WithExtension(path, extension, name);
  int32_t length = 0;
  // A missing file, or one whose delete reports success, ends here; a file that cannot be deleted
  // is cut to zero length instead.
  if (!Lookup_IOFiles(name, length) || Delete_IOFiles(name)) return;
  IOHandle file;
  if (Open_IOBytes(name, nullptr, IOWrite | IOShared, file)) {
    SetLength_IOBytes(file, 0);
    Close_IOBytes(file);
  }
}

void DeleteAllTreeFiles_FileIO(StrIn path) {
  if (Length_Strings(path) == 0) return;
  WriteToLog_LogUtil("FileIO.DeleteAllTreeFiles");
  FileTrees& t = T();
  // Each tree's file is closed before the files are deleted.
  Close_TreeFiles(t.PulsedTree);
  Close_TreeFiles(t.StimTree);
  Close_TreeFiles(t.AmplTree);
  Close_TreeFiles(t.SolTree);
  Close_TreeFiles(t.OnlinePlotTree);
  Close_TreeFiles(t.AnalTree);
  Close_TreeFiles(t.MarkerTree);
  if (t.Methods) CloseFile_MethodProcs(static_cast<MethodStore*>(t.Methods));
  // The Notebook's .txt beside the data file is deleted along with the tree files.
  for (const char* ext : {PulExtension_FileIO, PgfExtension_FileIO, AmpExtension_FileIO,
                          SolExtension_FileIO, OnlExtension_FileIO, AnaExtension_FileIO,
                          MrkExtension_FileIO, MthExtension_FileIO, TxtExtension_FileIO})
    DeleteFile_FileIO(path, StrIn::C(ext));
}

void DeleteAllFiles_FileIO(StrIn path, bool withData) {
  if (Length_Strings(path) == 0) return;
  // The temp file is removed in every case; only with withData is the data file closed and its
  // .dat deleted, before the tree files go.
  CloseAndDelete_DataTempFile();
  if (withData) {
    if (T().DataFile.isOpen) Close_IOBytes(T().DataFile);
    DeleteFile_FileIO(path, ".dat");
  }
  DeleteAllTreeFiles_FileIO(path);
}
