// FileIO, opening: fresh trees for a new file, opening or creating the data
// file with its header, the backup before converting an older file, and
// loading every tree of an opened file with the sample-count check and the
// amplifier tree of older files.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/LogUtil.h"
#include "core/SafeSave.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/AmplTreeFile.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/MarkerBase.h"
#include "datafile/MarkerFile.h"
#include "datafile/MarkerProcs.h"
#include "datafile/PulsedFile.h"
#include "datafile/StimDecode.h"
#include "datafile/StimFile.h"
#include "datafile/TreeTools.h"
#include "records/MethodProcs.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "records/OnlineTree.h"
#include "records/SolFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Reset by each OpenDataFile_FileIO call; set only when an older-format file was backed up and
// opened read-write.
bool ConvertedTo2x90_FileIO = false;

namespace {

constexpr IOOpenMode kNewMode = 59;
constexpr IOOpenMode kModifyMode = 39;
constexpr IOOpenMode kReadSharedMode = 33;
constexpr IOOpenMode kReadMode = 1;
// Added to the create and modify modes only when the FileFlush setting is nonzero; the read-only
// modes never get it.
constexpr IOOpenMode kFlushBit = 0x8000;

FileTrees& T() { return CurrTree_TreeTools; }

// The path is copied, so path itself is unchanged: "run.dat" with ".bak" gives "run.bak".
void WithExtension(StrIn path, StrIn extension, StrOut out) {
  char work[256] = {};
  Assign_Strings(work, path);
  StripExtension_IOBase(work);
  Concat_Strings(work, extension);
  Assign_Strings(out, work);
}

// "File could not be opened: " with the quoted file name.
void CannotOpen(StrIn path) {
  char name[256] = {};
  ExtractNameFromPath_IOBase(path, name);
  char text[300] = "File could not be opened: \"";
  Concat_Strings(text, name);
  Concat_Strings(text, "\".");
  IOError_DataFile(text, State_StimBase.Interactive);
}

// The tree layer's last error is appended to the text. The result is always false, so callers can
// return it directly.
bool AlertWithTreeError(const char* text) {
  char line[300] = {};
  Assign_Strings(line, StrIn::C(text));
  char error[128] = {};
  Assign_Strings(error, Error_Tree);
  Concat_Strings(line, error);
  AlertOK_FileIO(line, false);
  return false;
}

void SwapLine(bool swapped, const char* extension) {
  if (!swapped) return;
  char line[40] = " \"";
  Concat_Strings(line, StrIn::C(extension));
  Concat_Strings(line, "\"-file swapped. ");
  WriteLine_Hooks(line);
}

// Older files can hold fewer bundle items; an index at or beyond Items is treated as absent.
bool HasItem(const BundleHeader& h, int32_t index) { return h.Items > index; }

// Loads tree from the bundle item (a start of 0 or less loads nothing) or
// from the separate file; the tree layer's code.
int32_t LoadTree(TreeHandle tree, void*& root, bool fromBundle, const BundleItem& item,
                 StrIn fileName) {
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  root = nullptr;
  if (fromBundle) return LoadFromBundle_TreeFiles(T().DataFile, item.Start, tree, levels, sizes, root);
  return Load_TreeFiles(fileName, nullptr, tree, levels, sizes, root);
}

bool NoTree(const char* readFailure) {
  Assign_Strings(Error_Tree, "no tree stored");
  return AlertWithTreeError(readFailure);
}

// Order for each tree opener: shut down the old tree, define the new one, then load it. A bundled
// file without this item falls back to the separate file named with the pulsed extension. A
// missing root is an error for this tree.
bool OpenPulsedFile(StrOut path, const BundleHeader& header, bool bundle) {
  FileTrees& t = T();
  char name[256] = {};
  WithExtension(path, PulExtension_FileIO, name);
  Shutdown_Tree(t.PulsedTree);
  t.PulsedRoot = nullptr;
  t.PulsedTree = Define_Tree("PulsedBuf.VR", kLevels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                             FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
  if (!t.PulsedTree) return AlertWithTreeError("Error defining Pulsed Tree. ");
  void* root = nullptr;
  const bool fromBundle = bundle && HasItem(header, PulsedItem_DataFile);
  if (LoadTree(t.PulsedTree, root, fromBundle, header.BundleItems[PulsedItem_DataFile], name) != 0)
    return AlertWithTreeError("Error reading Pulsed Tree: ");
  if (!root) return NoTree("Error reading Pulsed Tree: ");
  t.PulsedRoot = static_cast<RootRecord*>(root);
  StripExtension_IOBase(path);
  // A load result of 2 means the file was byte-swapped, which is reported as a line.
  SwapLine(LoadResult_PulsedFile == 2, PulExtension_FileIO);
  return true;
}

bool OpenStimFile(StrOut path, const BundleHeader& header, bool bundle) {
  FileTrees& t = T();
  char name[256] = {};
  WithExtension(path, PgfExtension_FileIO, name);
  Shutdown_Tree(t.StimTree);
  t.StimRoot = nullptr;
  t.StimTree = Define_Tree("StimBuf.VR", kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                           FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
  if (!t.StimTree) return AlertWithTreeError("Error defining Stim Tree. ");
  void* root = nullptr;
  const bool fromBundle = bundle && HasItem(header, StimItem_DataFile);
  if (LoadTree(t.StimTree, root, fromBundle, header.BundleItems[StimItem_DataFile], name) != 0)
    return AlertWithTreeError("Error reading Stim Tree: ");
  if (!root) return NoTree("Error reading Stim Tree: ");
  t.StimRoot = static_cast<StimRoot*>(root);
  // Runs only after the stimulus root is in place.
  if (ComputeFixed_DataHooks) ComputeFixed_DataHooks();
  StripExtension_IOBase(path);
  SwapLine(LoadResult_StimFile == 2, PgfExtension_FileIO);
  return true;
}

bool OpenAmplFile(StrOut path, const BundleHeader& header, bool bundle) {
  FileTrees& t = T();
  char name[256] = {};
  WithExtension(path, AmpExtension_FileIO, name);
  Shutdown_Tree(t.AmplTree);
  t.AmplRoot = nullptr;
  if (!DefineTree_AmplTree(t.AmplTree)) return AlertWithTreeError("Error defining Amplifier Tree. ");
  const BundleItem& item = header.BundleItems[AmplItem_DataFile];
  void* root = nullptr;
  // A bundle with no amplifier data, or an empty item, gets its tree built from the states kept in
  // the series records. PulsedRoot must therefore be loaded already. For a separate file, a failed
  // load also falls back to that conversion; inside a bundle it is fatal.
  if (bundle && (!HasItem(header, AmplItem_DataFile) || item.Length <= 0)) {
    if (!ConvertAmpStates_FileIO()) return AlertWithTreeError("Error reading Amplifier Tree: ");
  } else if (LoadTree(t.AmplTree, root, bundle, item, name) != 0) {
    if (bundle || !ConvertAmpStates_FileIO())
      return AlertWithTreeError("Error reading Amplifier Tree: ");
  } else {
    t.AmplRoot = root;
  }
  // If nothing was loaded or converted, a root with default values is made, so a successful return
  // always leaves AmplRoot set.
  if (!t.AmplRoot) {
    t.AmplRoot = Create_Tree(t.AmplTree, nullptr);
    if (!t.AmplRoot) {
      AlertOK_FileIO("Error creating Amplifier Root", false);
      return false;
    }
    FillDefaultRoot_AmplTree(t.AmplRoot);
  }
  StripExtension_IOBase(path);
  TreeLoadResult_AmplTree();
  return true;
}

bool OpenSolFile(StrOut path, const BundleHeader& header, bool bundle, bool modify) {
  FileTrees& t = T();
  char name[256] = {};
  WithExtension(path, SolExtension_FileIO, name);
  Shutdown_Tree(t.SolTree);
  t.SolRoot = nullptr;
  // A bundle lacking the item falls back to looking up the separate solution file.
  const bool fromBundle = bundle && HasItem(header, SolItem_DataFile);
  const BundleItem& item = header.BundleItems[SolItem_DataFile];
  int32_t length = 0;
  const bool exists = fromBundle ? item.Length > 0 : Lookup_IOFiles(name, length);
  // No solution data is normal, and the tree stays shut down with a null root. It fails only when
  // the file is opened for writing with Solution Base on.
  if (!exists) {
    if (modify && Settings_Setup.SolBaseOn) {
      AlertOK_FileIO("Error - This file has no solution file, yet one is require, when \"Solution Base\" is active.",
                     false);
      return false;
    }
    return true;
  }
  if (!DefineSolTree_SolFile(t.SolTree)) return AlertWithTreeError("Error defining Solution Tree. ");
  void* root = nullptr;
  if (LoadTree(t.SolTree, root, fromBundle, item, name) != 0)
    return AlertWithTreeError("Error reading Solution Tree: ");
  t.SolRoot = root;
  if (!t.SolRoot) {
    t.SolRoot = Create_Tree(t.SolTree, nullptr);
    if (!t.SolRoot) {
      AlertOK_FileIO("Error creating Solution Root", false);
      return false;
    }
    DefaultSolRoot_SolFile(*static_cast<SolutionRoot*>(t.SolRoot));
  }
  StripExtension_IOBase(path);
  TreeLoadResult_SolFile();
  return true;
}

bool OpenOnlinePlotFile(StrOut path, const BundleHeader& header, bool bundle) {
  WriteToLog_LogUtil("FileIO.OpenOnlinePlotFile: -> define OnlinePlotTree");
  FileTrees& t = T();
  char name[256] = {};
  WithExtension(path, OnlExtension_FileIO, name);
  Shutdown_Tree(t.OnlinePlotTree);
  t.OnlinePlotRoot = nullptr;
  t.OnlinePlotTree = Define_Tree("OnlinePlotBuf.VR", kLevels_OnlineTree, RamSizes_OnlineTree,
                                 FileSizes_OnlineFile, FileToRam_OnlineFile, RamToFile_OnlineFile,
                                 RecordInit_OnlineFile);
  if (!t.OnlinePlotTree) return AlertWithTreeError("Error defining Analysis-Plot Tree. ");
  const BundleItem& item = header.BundleItems[OnlineItem_DataFile];
  int32_t length = 0;
  // In a bundle, the item must exist and have a length. Otherwise the separate file must exist.
  // When neither holds, a default root is made instead of reading.
  const bool read = bundle ? HasItem(header, OnlineItem_DataFile) && item.Length > 0
                           : Lookup_IOFiles(name, length);
  void* root = nullptr;
  if (read && LoadTree(t.OnlinePlotTree, root, bundle, item, name) != 0)
    return AlertWithTreeError("Error reading Analysis-Plot Tree: ");
  t.OnlinePlotRoot = root;
  if (!t.OnlinePlotRoot) {
    t.OnlinePlotRoot = Create_Tree(t.OnlinePlotTree, nullptr);
    if (!t.OnlinePlotRoot) {
      AlertOK_FileIO("Error creating Analysis-Plot Root", false);
      return false;
    }
    FillDefaultRoot_OnlineProcs(static_cast<OnlineRoot*>(t.OnlinePlotRoot));
  }
  StripExtension_IOBase(path);
  // Reported only when a root was really loaded.
  SwapLine(read && root && LoadResult_OnlineFile == 2, OnlExtension_FileIO);
  return true;
}

bool OpenMarkerFile(StrOut path, const BundleHeader& header, bool bundle) {
  FileTrees& t = T();
  char name[256] = {};
  WithExtension(path, MrkExtension_FileIO, name);
  Shutdown_Tree(t.MarkerTree);
  t.MarkerRoot = nullptr;
  t.MarkerTree = Define_Tree("MarkerBuf.VR", 2, RamSizes_MarkerBase, FileSizes_MarkerFile,
                             FileToRam_MarkerFile, RamToFile_MarkerFile, RecordInit_MarkerFile);
  if (!t.MarkerTree) return AlertWithTreeError("Error defining Marker Tree. ");
  int32_t length = 0;
  // Unlike the analysis-plot item, a bundled marker item is read even with zero length.
  const bool read = bundle ? HasItem(header, MarkerItem_DataFile) : Lookup_IOFiles(name, length);
  void* root = nullptr;
  if (read && LoadTree(t.MarkerTree, root, bundle, header.BundleItems[MarkerItem_DataFile], name) != 0)
    return AlertWithTreeError("Error reading Marker Tree: ");
  t.MarkerRoot = root;
  if (!t.MarkerRoot) {
    t.MarkerRoot = Create_Tree(t.MarkerTree, nullptr);
    if (!t.MarkerRoot) {
      AlertOK_FileIO("Error creating Marker Root", false);
      return false;
    }
    FillDefaultRoot_MarkerProcs(t.MarkerRoot);
  }
  StripExtension_IOBase(path);
  SwapLine(read && root && LoadResult_MarkerFile == 2, MrkExtension_FileIO);
  return true;
}

bool OpenMethods(StrIn path, const BundleHeader& header, bool bundle) {
  FileTrees& t = T();
  // Without the delete hook, the old store pointer is only dropped.
  if (t.Methods) {
    if (DeleteMethods_DataHooks)
      DeleteMethods_DataHooks(t.Methods);
    else
      t.Methods = nullptr;
  }
  char message[256] = {};
  MethodStore* store = nullptr;
  if (!Create_MethodProcs(store, "Methods.VR", message)) {
    AlertOK_FileIO(message, false);
    return false;
  }
  t.Methods = store;
  const BundleItem& item = header.BundleItems[MethodItem_DataFile];
  // The item count travels with the item, so the loader can tell whether the header has a methods
  // item at all.
  const MethodBundleItem methodItem{header.Items, item.Start, item.Length};
  char name[256] = {};
  WithExtension(path, ".dat", name);
  if (!LoadFromFile_MethodProcs(store, name, t.DataFile, methodItem, bundle, message)) {
    AlertOK_FileIO(message, false);
    return false;
  }
  return true;
}

// A count for the sample-points alert: below 100000 as it is, else in
// thousands ("k"); both followed by a blank.
void AppendCount(StrOut text, int64_t count, int64_t thousands) {
  char number[32];
  if (count < 100000)
    std::snprintf(number, sizeof number, "%lld ", static_cast<long long>(count));
  else
    std::snprintf(number, sizeof number, "%lld k", static_cast<long long>(thousands));
  Concat_Strings(text, StrIn::C(number));
}

// The amplifier's least form: one state record per channel from the states
// kept in the series record.
bool DefaultMoveStates(SeriesRecord* series, void* amplSeries) {
  // The first state is always copied. The second is copied only when it differs from an
  // all-default state record.
  static const StatoState empty{};
  for (int32_t i = 0; i < 2; ++i) {
    if (i > 0 && std::memcmp(&series->AmplState[i], &empty, sizeof empty) == 0) break;
    auto* state = static_cast<AmplStateRecord*>(Create_Tree(T().AmplTree, amplSeries));
    if (!state) return false;
    state->StateNumber = i + 1;
    state->Layout = 1;
    state->LockIn = series->LockIn;
    state->State = series->AmplState[i];
  }
  return true;
}

}  // namespace

// ---- a new file -----------------------------------------------------------------

bool CreateTrees_FileIO() {
  WriteToLog_LogUtil("FileIO.CreateTrees");
  DeleteTrees_TreeTools(T());
  const bool ok = CreateTrees_TreeTools(T());
  if (!ok) {
    AlertOK_FileIO("Fatal error: \"Trees\" could not be created!", false);
    DeleteTrees_TreeTools(T());
  }
  ResetTreeWindow_FileIO();
  return ok;
}

void ResetTreeWindow_FileIO() {
  if (NewSelection_DataHooks) NewSelection_DataHooks(T().PulsedRoot, true);
  if (UpdateFileMenu_DataHooks) UpdateFileMenu_DataHooks();
  if (UpdateMainMenus_DataHooks) UpdateMainMenus_DataHooks();
}

// ---- the data file ----------------------------------------------------------------

bool OpenDataFile_FileIO(StrOut path, BundleHeader& header, bool create, bool modify) {
  FileTrees& t = T();
  if (create) modify = true;
  StripExtension_IOBase(path);
  ConvertedTo2x90_FileIO = false;
  ExtractNameFromPath_IOBase(path, t.FileName);
  if (Length_Strings(path) + 4 > path.high) {
    CannotOpen(path);
    return false;
  }
  Concat_Strings(path, ".dat");
  // The login module's encryption hook agrees in this system.
  const IOOpenMode flush = Settings_Setup.FileFlush != 0 ? kFlushBit : 0;
  // A data file still open from before is closed before any new open.
  if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);

  if (create) {
    // A file of that name is never emptied in place: the new one is made
    // beside it and takes its name once its header is on the disk, so a
    // crash in between leaves the old file whole.
    int32_t length = 0;
    const bool replace = Lookup_IOBase(path, length);
    SafeSave save;
    const bool opened = replace ? Begin_SafeSave(path, nullptr, kNewMode, t.DataFile, save)
                                : Open_IOBytes(path, nullptr, kNewMode | flush, t.DataFile);
    if (!opened) {
      CannotOpen(path);
      return false;
    }
    // Both create paths end up with the flush bit, including the safe-save path, which was opened
    // without it.
    t.DataFile.mode |= flush;
    // For a fresh name this runs before the header is written; for a replaced file, it runs only
    // after the commit.
    if (!replace) DeleteAllFiles_FileIO(path, false);
    // A new file starts from an all-zero header.
    std::memset(&header, 0, sizeof header);
    if (!WriteHeader_DataFile(header, t.DataFile, true, false)) {
      IOError_DataFile("Cannot write to data file", State_StimBase.Interactive);
      if (replace) Abort_SafeSave(t.DataFile, save);
      else Close_IOBytes(t.DataFile);
      return false;
    }
    if (replace) {
      if (!Commit_SafeSave(t.DataFile, save, true)) {
        IOError_DataFile("Cannot write to data file", State_StimBase.Interactive);
        return false;
      }
      DeleteAllFiles_FileIO(path, false);
    }
  } else if (modify) {
    if (!Open_IOBytes(path, nullptr, kModifyMode | flush, t.DataFile)) {
      IOError_DataFile("Error opening file (read-write)", State_StimBase.Interactive);
      return false;
    }
  } else if (!Open_IOBytes(path, nullptr, kReadSharedMode, t.DataFile) &&
             !Open_IOBytes(path, nullptr, kReadMode, t.DataFile)) {
    CannotOpen(path);
    return false;
  }
  // An existing file's header must be read before its kind and format version are used.
  if (!create && !ReadHeader_DataFile(header, t.DataFile, modify, true)) return false;

  t.FileKind = GetFileKind_DataFile(header.Signature);
  t.Writable = modify;
  t.StartPosition = 0;
  Assign_Strings(t.FilePath, path);

  // For a hidden file, the data-file setting keeps only its folder, not its name.
  if (IsHidden_FileIO(path, true)) {
    char folder[256] = {};
    ExtractPath_IOBase(Settings_Setup.DataFile, folder);
    Assign_Strings(Settings_Setup.DataFile, folder);
  } else {
    Assign_Strings(Settings_Setup.DataFile, path);
  }

  const char* opened = "New file opened read-write: ";
  if (!modify) {
    opened = "Existing File opened read-only: ";
  } else if (!create) {
    opened = "Existing file opened read-write: ";
    // Only an existing file opened read-write with an older format version is converted. The
    // backup must succeed first, or the open fails.
    if (header.FormatVersion < kFormatVersion_DataFile) {
      if (!BackupFile_FileIO()) {
        WriteLine_Hooks("No backup file for conversion could be created !");
        return false;
      }
      ConvertedTo2x90_FileIO = true;
      opened = "Existing file converted and opened read-write: ";
    }
  }
  WriteString_Hooks(opened);
  WriteString_Hooks("  \"");
  WriteFileName_FileIO(path);
  WriteString_Hooks("\". ");
  WriteLn_Hooks();
  return true;
}

// An existing non-empty backup is kept and counts as success, so repeated opens never overwrite
// the first backup.
bool BackupFile_FileIO() {
  char backup[256] = {};
  WithExtension(T().FilePath, ".bak", backup);
  int32_t length = 0;
  if (Lookup_IOFiles(backup, length)) {
    if (length > 0) return true;
    Delete_IOFiles(backup);  // an empty one is replaced
  }
  return Copy_IOFiles(T().FilePath, backup);
}

// ---- the trees of an opened file ---------------------------------------------------

bool OpenTreeFiles_FileIO(StrOut path, const BundleHeader& header, bool modify, bool bundle) {
  if (!OpenPulsedFile(path, header, bundle) || !OpenStimFile(path, header, bundle)) return false;
  if (!CheckMaxPoints_FileIO()) return false;
  if (!OpenAmplFile(path, header, bundle) || !OpenSolFile(path, header, bundle, modify) ||
      !OpenOnlinePlotFile(path, header, bundle) || !OpenMarkerFile(path, header, bundle))
    return false;
  if (!OpenMethods(path, header, bundle)) return false;
  DoLoadNotebook_FileIO(path, header);
  // The analysis edition's ".ana" file has no part in this edition.
  FixTraceSolutions_FileIO();
  FixPulsedHolding_FileIO();
  FixTraceKind_FileIO();
  return true;
}

bool CheckMaxPoints_FileIO() {
  FileTrees& t = T();
  int64_t needed = 0;
  for (int32_t s = 1; s <= Entries_Tree(t.StimRoot); ++s) {
    auto* sequence = static_cast<Stimulation*>(Get_Tree(t.StimRoot, s));
    for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
      auto* channel = static_cast<StimChannel*>(Get_Tree(sequence, c));
      // Only channels with AdcMode 1 to 3 are counted; others are skipped.
      if (channel->AdcMode < 1 || channel->AdcMode > 3) continue;
      if (!GetChannelDASource_StimDecode(channel, sequence)) {
        WriteAlertLine_Hooks("CheckMaxPoints - linked channel not found.");
        continue;
      }
      // A sample interval of 0 or less stores nothing countable; a
      // compression factor of 0 or less stores every sample.
      if (!(sequence->SampleInterval > 0.0)) continue;
      const double factor = channel->CompFactor > 0 ? channel->CompFactor : 1.0;
      // For example, a page width of 1.0 with a sample interval of 1e-5 and a compression factor
      // of 2 needs 50000 points. The largest count over all channels is kept.
      const double points = std::round(PageWidth_StimDecode(sequence) / sequence->SampleInterval / factor);
      if (!std::isfinite(points)) continue;
      // Clamped so that converting huge values to int64_t stays in range.
      const int64_t n = points > 4.0e18 ? INT64_C(4000000000000000000) : static_cast<int64_t>(points);
      if (n > needed) needed = n;
    }
  }
  const int64_t present = State_StimBase.MaxSamplePoints;
  if (needed <= present) return true;
  char text[512] = "Too many sample points:\r   present max:    ";
  AppendCount(text, present, present / 1000);
  Concat_Strings(text, "samples\r   requiring:    ");
  // needed is rounded up to the next thousand when shown, so 250500 reads "251 k". present is
  // rounded down.
  AppendCount(text, needed, (needed + 1000) / 1000);
  Concat_Strings(text, "samples\rE.g., data cannot be displayed completely in the screen "
                       "and no analysis will be performed on data beyond ");
  AppendCount(text, present, present / 1000);
  Concat_Strings(text, "samples.");
  // Loading goes on only when the first button, "My risk", is chosen.
  return Choice_DataHooks(text, "My risk", "", "Don't load", 3) == 1;
}

bool ConvertAmpStates_FileIO() {
  FileTrees& t = T();
  if (!t.PulsedRoot || !t.AmplTree) return false;
  // Uses an existing amplifier root, or makes one.
  if (!t.AmplRoot) {
    t.AmplRoot = Create_Tree(t.AmplTree, nullptr);
    if (!t.AmplRoot) return false;
  }
  for (int32_t g = 1; g <= Entries_Tree(t.PulsedRoot); ++g) {
    void* group = Get_Tree(t.PulsedRoot, g);
    if (!group) return false;
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      auto* series = static_cast<SeriesRecord*>(Get_Tree(group, s));
      if (!series) return false;
      // Each series gets one amplifier series record numbered by its SeriesCount. A null from any
      // tree access stops the conversion with false, keeping the records made so far.
      auto* entry = static_cast<AmplSeriesRecord*>(Create_Tree(t.AmplTree, t.AmplRoot));
      if (!entry) return false;
      entry->Mark = 0;
      entry->SeriesNumber = series->SeriesCount;
      const bool moved = MoveStates_DataHooks ? MoveStates_DataHooks(series, entry)
                                              : DefaultMoveStates(series, entry);
      // Only when the states were moved does the series stop holding them inline and point at its
      // own amplifier record.
      if (moved) {
        series->InlineAmplState = 0;
        series->AmplStateSeries = series->SeriesCount;
      }
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        for (int32_t r = 1; r <= Entries_Tree(sweep); ++r) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, r));
          // Amplifier indices 0 and 1 become 1 and 2; others are left unchanged. This runs whether
          // or not the states were moved.
          if (trace->AmplIndex == 0 || trace->AmplIndex == 1) ++trace->AmplIndex;
        }
      }
    }
  }
  return true;
}

void FixTraceHolding_FileIO(GroupRecord*, SeriesRecord* series, Stimulation* sequence) {
  RootRecord* root = T().PulsedRoot;
  // Skipped when root flag bit 2 is set or there is no series.
  if (!root || (root->RootFlags & 2u) || !series) return;
  auto* first = static_cast<SweepRecord*>(Get_Tree(series, 1));
  if (!first) return;
  // Each trace position of the first sweep gets its holding computed once. The loop ends at the
  // first position with no trace.
  for (int32_t t = 1;; ++t) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(first, t));
    if (!trace) return;
    trace->Holding = OldTraceHolding_StimDecode(trace, first->SweepCount, sequence);
    // Later sweeps copy that holding at the same trace position, up to the first sweep number that
    // yields no trace there.
    for (int32_t n = 2;; ++n) {
      void* sweep = Get_Tree(series, n);
      auto* later = static_cast<TraceRecord*>(Get_Tree(sweep, t));
      if (!later) break;
      later->Holding = trace->Holding;
    }
  }
}
