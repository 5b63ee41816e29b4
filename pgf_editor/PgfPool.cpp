/*
 * Keeps the stimulus pool, a tree of a root, its sequences, their channels and their segments, and
 * fills every new record with the editor's defaults. Loading checks the file version and reads a
 * current file or converts an older one into a tree of its own. It then tests sample points and
 * sequence intervals and only then puts that tree in place of the target, so a failed load leaves
 * the target untouched. The same loader serves the pool itself and the separate tree a merge
 * reads, whose sequences are then copied to the end of the pool. Storing first stamps the root
 * with this program's version data.
 */
#include "pgf_editor/PgfPool.h"

#include <cstring>

#include "acquisition/StimCheckHooks.h"
#include "core/Decode.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/TreeFiles.h"
#include "datafile/Convert8to9.h"
#include "datafile/FileIO.h"
#include "datafile/StimFile.h"
#include "datafile/StimHooks.h"
#include "dialogs/Alert.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

char MergeName_PgfPool[256] = "";
bool DefaultSettings_PgfPool = false;
bool ReadOnlyMode_PgfPool = false;

namespace {

// Set by the first InitModule_PgfPool so that later calls return at once.
bool initialized = false;
// Buffer name of the live pool tree; a load into an existing pool uses kLoadBuffer instead, so the
// two trees never share a name while both exist.
constexpr char kPoolBuffer[] = "PoolBuf.VR";
constexpr char kLoadBuffer[] = "PoolLoad.VR";
constexpr char kMergeBuffer[] = "StimMergeBuf.VR";

// The root whose parameters the decoder reads while a file being loaded
// into the pool is checked, before it has replaced the pool.
StimRoot* loadingRoot = nullptr;
// Installed as the pool-root hook only during the checks in LoadPgfTree.
StimRoot* LoadingRoot() { return loadingRoot; }

// A null record counts as empty, so every loop bounded by Count runs zero times on a missing root
// or sequence.
int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }
template <typename T>
T* Child(void* record, int32_t n) {
  return static_cast<T*>(Get_Tree(record, n));
}

// The capacity given is one less than the field's size, so the copied text never reaches the
// field's last byte.
void CopyName(char* field, int32_t size, StrIn name) {
  Assign_Strings(StrOut(field, size - 1), name);
}

TreeHandle DefineStimTree(const char* bufferName) {
  return Define_Tree(StrIn::C(bufferName), kLevels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                     RamToFile_StimFile, RecordInit_StimFile);
}

// Puts a newly loaded or built tree in the place of tree/root; the old
// tree is freed. The new tree takes bufferName.
bool Install(TreeHandle& newTree, StimRoot*& newRoot, TreeHandle& tree, StimRoot*& root, const char* bufferName) {
  // With an existing tree, ReplaceDelete_Tree puts the new content in its place and reports the
  // resulting root through oldRoot. newTree stays set for the caller, which shuts it down
  // afterwards.
  if (tree) {
    void* oldRoot = root;
    void* n = newRoot;
    const bool ok = ReplaceDelete_Tree(newTree, n, tree, oldRoot);
    root = static_cast<StimRoot*>(oldRoot);
    newRoot = nullptr;
    return ok;
  }
  // With no tree yet, the new tree itself becomes the target. Its buffer is renamed to bufferName,
  // and both new handles are cleared so the caller's final Shutdown_Tree skips them.
  if (BufferHandle renamed = Rename_Buffer(newTree->heap, StrIn::C(bufferName))) newTree->heap = renamed;
  tree = newTree;
  root = newRoot;
  newTree = nullptr;
  newRoot = nullptr;
  return true;
}

// Names each parameter "p" followed by its 1-based number; Integer_Decode appends to the "p"
// already in name, so index 0 gives "p1".
void SetParameterNames(StimRoot* root) {
  for (int32_t i = 0; i < kParams_Stim; ++i) {
    char name[32] = "p";
    Integer_Decode(i + 1, name, 0);
    CopyName(root->ParamNames[i], 32, name);
  }
}

// The folder of the configuration file, with its final separator.
void SettingsFolder(StrOut folder) {
  // When no folder can be taken from the settings file's path (result 0 or less), the setup's
  // common path is used instead.
  if (ExtractPath_IOBase(SettingsFile_StimBase, folder) <= 0) Assign_Strings(folder, Settings_Setup.CommonPath);
}

// Builds, for example, "<settings folder>Setup_Protocols<separator>DefPgf_Single.pgf" for a
// single-channel amplifier, or "DefPgf_Multi.pgf" when the dual-channel flag is set.
void FactoryName(StrOut name) {
  SettingsFolder(name);
  Concat_Strings(name, "Setup_Protocols");
  Concat_Strings(name, Separator_IOBase);
  Concat_Strings(name, "DefPgf_");
  Concat_Strings(name, StrIn::C(State_StimBase.DualChannelAmplifier ? "Multi" : "Single"));
  Concat_Strings(name, ".pgf");
}

// The line always goes to the terminal; a dialog opens only when asked for and the program is
// interactive.
void AlertLine(StrIn text, bool alsoAlert) {
  WriteAlertLine_TermIO(text);
  if (alsoAlert && State_StimBase.Interactive) OK_Alert(text);
}

// ---- loading ---------------------------------------------------------------

bool CheckPgfVersion(StrIn file, bool& isOld) {
  // Versions 1000 and 9 are read directly. Any other non-negative version is accepted only if the
  // converter says it is an older one, and that sets isOld. A negative result from
  // ReadVersion_FileIO rejects the file.
  isOld = false;
  const int32_t version = ReadVersion_FileIO(file, true);
  if (version < 0) return false;
  if (version == 1000 || version == 9) return true;
  isOld = IsOldPgfVersion_Convert8to9(version, "PGF", false);
  return isOld;
}

bool LoadOldPgfFile(StrIn file, TreeHandle& tree, StimRoot*& root, bool askBackup) {
  // The backup question is asked only when askBackup is set; otherwise no backup is made.
  const bool backup = askBackup && YesNo_Alert("Make backup copy before converting this older file ?", true);
  return Pgf_Convert8to9(file, tree, root, backup);
}

bool LoadNewPgfFile(StrIn file, const char* bufferName, TreeHandle& tree, StimRoot*& root) {
  tree = DefineStimTree(bufferName);
  if (!tree) {
    AlertLine("Error defining PGF Tree. ", true);
    return false;
  }
  // Load_TreeFiles reports the number of levels in the file through levels. A successful read is
  // still refused when that count differs from the stim tree's or no root came back, and the code
  // is forced to -1 so the common error path reports it.
  int32_t levels = kLevels_Stim;
  int32_t sizes[kLevels_Stim] = {};
  void* r = nullptr;
  int32_t code = Load_TreeFiles(file, EncryptionKey_StimBase, tree, levels, sizes, r);
  if (code == 0 && (levels != kLevels_Stim || !r)) {
    Assign_Strings(Error_Tree, "PGF Tree: wrong number of levels");
    code = -1;
  }
  if (code != 0) {
    char line[512] = "## ";
    Concat_Strings(line, Error_Tree);
    Concat_Strings(line, ": \"");
    Concat_Strings(line, file);
    Concat_Strings(line, "\". ## ");
    WriteAlertLine_TermIO(line);
    if (State_StimBase.Interactive) {
      char text[256] = "Error reading PGF Tree: ";
      Concat_Strings(text, Error_Tree);
      OK_Alert(text);
    }
    return false;
  }
  root = static_cast<StimRoot*>(r);
  // A load result of 2 is reported as a swapped ".pgf" file.
  if (LoadResult_StimFile == 2) WriteLine_TermIO(" \".pgf\"-file swapped. ");
  if (UpdateParams_PgfHooks) UpdateParams_PgfHooks();
  return true;
}

bool CheckMaxSamplePoints(StimRoot* root) {
  // Only the first channel that fails the time-range check is reported. Its answer ends the scan:
  // "My risk" (choice 1) loads the pool anyway, and any other answer refuses it.
  for (int32_t i = 1; i <= Count(root); ++i) {
    auto* s = Child<Stimulation>(root, i);
    for (int32_t j = 1; j <= Count(s); ++j) {
      auto* c = Child<StimChannel>(s, j);
      int32_t points = 0;
      char message[256] = "";
      if (!CheckTimeRange_PgfHooks(s, c, c, points, StrOut(message, 255)))
        return Choice_Alert(message, "My risk", "Don't load", "", 2) == 1;
    }
  }
  return true;
}

void FixupSeqParameters(StimRoot* root) {
  // Only for program kind 3, bit 0 of every channel's stimulus flags is cleared; the listing shows
  // that bit as "use StimScale".
  if (!root || ProgramKind_StimBase != 3) return;
  for (int32_t i = 1; i <= Count(root); ++i) {
    auto* s = Child<Stimulation>(root, i);
    for (int32_t j = 1; j <= Count(s); ++j) Child<StimChannel>(s, j)->StimFlags &= uint16_t(~1u);
  }
}

void CheckIntervals(TreeHandle tree, StimRoot* root, bool acceptFixes) {
  bool checking = true;
  // Once the user answers yes to "Stop checking", no later sequence is checked. That sequence and
  // every later one get IsValid false, because IsValid takes the value of checking after the
  // question.
  bool accept = acceptFixes;
  for (int32_t i = 1; i <= Count(root); ++i) {
    auto* s = Child<Stimulation>(root, i);
    if (checking) {
      bool first = true;
      if (!CheckStim_PgfHooks(tree, s, first, true, false) && YesNo_Alert("Stop checking PGF-file ?", false))
        checking = false;
    }
    bool changed = false;
    // The second argument is true only while checking goes on and fixes were not accepted in
    // advance.
    CheckSampleInterval_PgfHooks(s, checking && !accept, accept, changed);
    s->IsValid = checking;
  }
}

// This program has no user accounts: every user may use every pool.
bool UserMayUsePool() { return true; }

// Loads file; on success the loaded tree replaces tree/root (named
// bufferName), on failure tree/root stay as they were.
bool LoadPgfTree(StrIn file, const char* bufferName, TreeHandle& tree, StimRoot*& root, bool askBackup,
                 bool acceptFixes, bool checkIntervals, bool checkRights) {
  // The watch cursor is shown for the whole load, and the saved shape is restored on both return
  // paths.
  const CursorShape cursor = GetCursorShape_Mouse();
  SetWatchCursor_Mouse();
  bool isOld = false;
  if (!CheckPgfVersion(file, isOld)) {
    SetCursorShape_Mouse(cursor);
    return false;
  }
  TreeHandle newTree = nullptr;
  StimRoot* newRoot = nullptr;
  // With a target tree already present, a new file is read into kLoadBuffer, so the live tree
  // keeps bufferName until Install replaces it.
  bool ok = isOld ? LoadOldPgfFile(file, newTree, newRoot, askBackup)
                  : LoadNewPgfFile(file, tree ? kLoadBuffer : bufferName, newTree, newRoot);
  if (ok && checkRights) ok = UserMayUsePool();
  if (ok) {
    // A pool with no sequence fails here. A file whose first parameter name is empty gets the
    // default names "p1", "p2", and so on.
    ok = Count(newRoot) > 0 && CheckMaxSamplePoints(newRoot);
    if (ok && newRoot->ParamNames[0][0] == 0) SetParameterNames(newRoot);
  }
  FixupSeqParameters(newRoot);
  // The pool is recognised by the reference being the global pool handle itself, not by its buffer
  // name.
  const bool isPool = &tree == &PgfPoolTree_PgfBase;
  if (ok) {
    // While the candidate pool is checked, the pool-root hook returns the candidate's root, so the
    // checks read its parameters instead of those of the pool it will replace. The saved hook is
    // restored before Install, whether or not the checks changed anything.
    PoolRootProc saved = PoolRoot_StimHooks;
    if (isPool) {
      loadingRoot = newRoot;
      PoolRoot_StimHooks = LoadingRoot;
    }
    if (checkIntervals) CheckIntervals(newTree, newRoot, acceptFixes);
    if (ComputeFixed_PgfHooks) ComputeFixed_PgfHooks(newRoot);
    PoolRoot_StimHooks = saved;
    loadingRoot = nullptr;
    ok = Install(newTree, newRoot, tree, root, bufferName);
    if (isPool && UpdateParamLists_PgfHooks) UpdateParamLists_PgfHooks();
  }
  // This frees a tree that failed a test, or what Install left in newTree after a replacement;
  // after a first install newTree is already null.
  if (newTree) Shutdown_Tree(newTree);
  SetCursorShape_Mouse(cursor);
  return ok;
}

// The root as this program writes it.
void MakeRootCurrent(StimRoot* r) {
  if (!r) return;
  // Sets the same version data that FillDefaultRoot_PgfPool sets, but leaves the rest of the root
  // as it is.
  r->Version = kVersion_StimFile;
  r->ExtendedParams = 1;
  r->MaxSamplePoints = State_StimBase.MaxSamplePoints;
  CopyName(r->VersionName, 32, TextVersion_StimBase);
}

// Writes the pool to name; code of the tree store (0 success).
int32_t StorePool(StrIn name) {
  MakeRootCurrent(PgfPoolRoot_PgfBase);
  return Store_TreeFiles(name, EncryptionKey_StimBase, PgfPoolTree_PgfBase, true);
}

// ---- merging ---------------------------------------------------------------

bool DoCopySequence(Stimulation* sequence) {
  char name[32];
  CopyName(name, 32, sequence->EntryName);
  // The loop goes on until the name is unique. "New Name" with a cancelled edit keeps the old
  // name, so the question is asked again.
  while (FindSequence_PgfProcs(name)) {
    // Without a user to answer, a clashing name is not copied.
    if (!State_StimBase.Interactive) return false;
    char text[128] = "Stimulus name \"";
    Concat_Strings(text, name);
    Concat_Strings(text, "\" is not unique!");
    switch (Choice_Alert(text, "Skip", "Mark invalid", "New Name", 3)) {
      case 2:
        // The sequence is still copied, under its clashing name, but marked invalid.
        sequence->IsValid = false;
        return true;
      case 3: {
        char edited[32];
        CopyName(edited, 32, name);
        if (EditString_Alert("Name of new stimulus:", edited)) {
          TrimName_PgfProcs(edited);
          CopyName(name, 32, edited);
        }
        break;
      }
      // "Skip" and any other answer leave the sequence out of the merge.
      default:
        return false;
    }
  }
  CopyName(sequence->EntryName, 32, name);
  return true;
}

// An empty pool (a root without sequences) where none exists.
bool EnsurePool() {
  // An existing pool is left alone. The tree, the root, or both are made only where missing, and
  // the root gets the default root values and parameter names.
  if (PgfPoolTree_PgfBase && PgfPoolRoot_PgfBase) return true;
  if (!PgfPoolTree_PgfBase) PgfPoolTree_PgfBase = DefineStimTree(kPoolBuffer);
  if (!PgfPoolTree_PgfBase) return false;
  auto* r = static_cast<StimRoot*>(Create_Tree(PgfPoolTree_PgfBase, nullptr));
  if (!r) return false;
  FillDefaultRoot_PgfPool(r);
  SetParameterNames(r);
  PgfPoolRoot_PgfBase = r;
  return true;
}

}  // namespace

// Runs once; it first initialises the modules this one calls and then resets the merge name and
// the paste buffer.
void InitModule_PgfPool() {
  if (initialized) return;
  initialized = true;
  InitModule_Tree();
  InitModule_TreeFiles();
  InitModule_StimFile();
  InitModule_Stim();
  InitOldModules_Convert8to9();
  InitModule_PgfBase();
  InitModule_PgfHooks();
  InitModule_PgfProcs();
  InitModule_Alert();
  InitModule_TermIO();
  InitModule_Decode();
  InitModule_StimCheckHooks();
  MergeName_PgfPool[0] = 0;
  PasteBuffer_PgfPool = nullptr;
  // Segments the stimulus check creates get the editor's defaults.
  FillDefaultStimSegment_StimCheckHooks = FillDefaultStimSegment_PgfPool;
}

// ---- defaults ----------------------------------------------------------------

void FillDefaultRoot_PgfPool(StimRoot* root) {
  if (!root) return;
  // The whole record is zeroed before the defaults, so any field not named below starts at 0.
  std::memset(root, 0, sizeof *root);
  root->Version = kVersion_StimFile;
  CopyName(root->VersionName, 32, TextVersion_StimBase);
  root->MaxSamplePoints = State_StimBase.MaxSamplePoints;
  root->ExtendedParams = 1;
}

void FillDefaultStimulation_PgfPool(Stimulation* sequence, StrIn name) {
  if (!sequence) return;
  std::memset(sequence, 0, sizeof *sequence);
  CopyName(sequence->EntryName, 32, name);
  // The default sample interval is 50 µs.
  sequence->SampleInterval = 0.00005;
  sequence->LeakDelay = 0.01;
  sequence->NumberSweeps = 1;
  sequence->NumberOfLeaks = 4;
  sequence->NoStartWait = true;
  sequence->IsValid = true;
}

void FillDefaultChannel_PgfPool(StimChannel* channel) {
  if (!channel) return;
  std::memset(channel, 0, sizeof *channel);
  // Program kinds 0 to 2 take their DA and AD channels from the setup's HoldOut and CurrentIn and
  // set bit 0 of the stimulus flags. Other kinds use channel 0 and no flags.
  const bool amplifier = ProgramKind_StimBase <= 2;
  channel->DacMode = 1;
  channel->DacChannel = amplifier ? Settings_Setup.HoldOut : 0;
  channel->StimFlags = amplifier ? 1 : 0;
  CopyName(channel->DacUnit, 8, "V");
  channel->AmplMode = 1;
  channel->AdcMode = 1;
  channel->AdcChannel = amplifier ? Settings_Setup.CurrentIn : 0;
  CopyName(channel->AdcUnit, 8, "A");
  channel->StoreAdc = true;
  channel->LinkChannel = 1;
  channel->RelXSegment = 1;
  channel->RelYSegment = 1;
  channel->CompFactor = 1;
  channel->LeakSize = 0.25;
  channel->LeakHold = -0.12;
  channel->SineSkip = 1;
  channel->SineAverage = 1;
  channel->SineAmplitude = 0.01;
  channel->SquarePosAmplitude = 0.01;
  channel->ChirpAmplitude = 0.01;
  channel->IsFixed = true;
}

void FillDefaultStimSegment_PgfPool(Stimulation* sequence, StimSegment* segment) {
  if (!segment) return;
  std::memset(segment, 0, sizeof *segment);
  segment->StoreKind = 1;
  segment->DurationIncMode = 5;
  segment->DeltaVFactor = 1.0;
  segment->Duration = 0.01;
  // A segment lasts at least two sample intervals. With the default 50 µs interval, 2 × 0.00005 =
  // 0.0001 s is below 0.01 s, so the duration stays 0.01 s. A 10 ms interval would raise it to
  // 0.02 s.
  if (sequence && 2.0 * sequence->SampleInterval > segment->Duration)
    segment->Duration = 2.0 * sequence->SampleInterval;
  segment->DeltaTFactor = 1.0;
}

Stimulation* GenDefStimulus_PgfPool(TreeHandle tree, StimRoot* root, StrIn name) {
  if (!tree || !root) return nullptr;
  auto* s = static_cast<Stimulation*>(Create_Tree(tree, root));
  if (!s) return nullptr;
  FillDefaultStimulation_PgfPool(s, name);
  auto* c = static_cast<StimChannel*>(Create_Tree(tree, s));
  if (!c) return nullptr;
  FillDefaultChannel_PgfPool(c);
  // Each of the three segments is sized from the sequence's sample interval.
  for (int32_t i = 0; i < 3; ++i) {
    auto* g = static_cast<StimSegment*>(Create_Tree(tree, c));
    if (!g) return nullptr;
    FillDefaultStimSegment_PgfPool(s, g);
  }
  return s;
}

bool GenDefPool_PgfPool() {
  // The default pool is built in a tree of its own, so a failure at any step frees only that tree
  // and leaves the current pool in place.
  TreeHandle tree = DefineStimTree(PgfPoolTree_PgfBase ? kLoadBuffer : kPoolBuffer);
  if (!tree) return false;
  auto* root = static_cast<StimRoot*>(Create_Tree(tree, nullptr));
  if (!root) {
    Shutdown_Tree(tree);
    return false;
  }
  FillDefaultRoot_PgfPool(root);
  if (!GenDefStimulus_PgfPool(tree, root, "Test")) {
    Shutdown_Tree(tree);
    return false;
  }
  for (int32_t i = 0; i < kParams_Stim; ++i) root->ParamValues[0][i] = 0.0;
  SetParameterNames(root);
  if (ComputeFixed_PgfHooks) ComputeFixed_PgfHooks(root);
  const bool ok = Install(tree, root, PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, kPoolBuffer);
  if (tree) Shutdown_Tree(tree);
  // Like a loaded pool, the new one is shown from its first sequence: a
  // selection left from an earlier, longer pool would point past its end.
  if (ok) {
    ActiveSeqIndex_PgfBase = 1;
    SeqScrollOffset_PgfBase = 0;
  }
  return ok;
}

// ---- load, store, merge --------------------------------------------------------

bool Load_PgfPool() { return DoLoad_PgfPool(false, true); }

bool DoLoad_PgfPool(bool acceptFixes, bool checkIntervals) {
  // The factory pool is offered only while the configuration is the factory one. It also needs
  // program kind 0 and an unmodified pool, and it is tried at most once, because the startup flag
  // is cleared when it is chosen.
  if (!DefaultSettings_PgfPool) LoadStartupPgf_PgfBase = false;
  const bool factory = LoadStartupPgf_PgfBase && ProgramKind_StimBase == 0 && !State_StimBase.PgfChanged;
  char name[256];
  if (factory) {
    FactoryName(name);
    LoadStartupPgf_PgfBase = false;
  } else {
    Assign_Strings(name, Settings_Setup.PgfFile);
  }
  const bool ok = LoadPgfTree(name, kPoolBuffer, PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase,
                              State_StimBase.Interactive, acceptFixes, checkIntervals, true);
  // A loaded factory pool counts as modified, because it is not yet stored under the configured
  // name.
  if (ok) State_StimBase.PgfChanged = factory;
  // The selection is reset after a successful load or when no pool exists. After a failed load it
  // keeps pointing into the old pool, which is still there.
  if (ok || !PgfPoolTree_PgfBase) {
    ActiveSeqIndex_PgfBase = 1;
    SeqScrollOffset_PgfBase = 0;
  }
  PgfReadOnly_FileIO();
  if (FileOpened_PgfHooks) FileOpened_PgfHooks(Settings_Setup.PgfFile);
  if (ok && factory && !ReadOnlyMode_PgfPool && !State_StimBase.SetupReadOnly && !AmplOnly_StimBase &&
      !State_StimBase.GLP && Count(PgfPoolRoot_PgfBase) > 0) {
    char ignored[256];
    DefPgfName_SetupProcs(ignored);
    int32_t length = 0;
    // The edition's default file is written only where none exists yet.
    if (!Lookup_IOFiles(Settings_Setup.PgfFile, length) && StorePool(Settings_Setup.PgfFile) == 0)
      State_StimBase.PgfChanged = false;
  }
  return ok;
}

bool Save_PgfPool() {
  // The version data is stamped on the root even when the empty pool is then refused.
  MakeRootCurrent(PgfPoolRoot_PgfBase);
  if (!PgfPoolTree_PgfBase || Count(PgfPoolRoot_PgfBase) == 0) {
    WriteAlertLine_TermIO("PGF Tree not stored: it is empty. ");
    return false;
  }
  const int32_t code = StorePool(Settings_Setup.PgfFile);
  if (code != 0) {
    char text[256] = "Error: ";
    char message[200] = "";
    // The store code is turned into text for the dialog.
    Message_IOFiles(code, message);
    Concat_Strings(text, message);
    OK_Alert(text);
    return false;
  }
  State_StimBase.PgfChanged = false;
  return true;
}

bool Merge_PgfPool() {
  // The first merge suggests the configured pool file.
  if (MergeName_PgfPool[0] == 0) Assign_Strings(MergeName_PgfPool, Settings_Setup.PgfFile);
  if (State_StimBase.SetupReadOnly) {
    WriteAlertLine_TermIO("Cannot merge to PGF-pool: Configuration is locked.");
    return false;
  }
  if (!SelectFile_FileIO(MergeName_PgfPool, "PGF file", ".pgf", 3, false)) return false;
  TreeHandle merge = nullptr;
  StimRoot* mergeRoot = nullptr;
  // The merge file goes into its own tree under kMergeBuffer. All checks run with fixes accepted
  // and no backup question, and the pool is not touched by the load.
  if (!LoadPgfTree(MergeName_PgfPool, kMergeBuffer, merge, mergeRoot, false, true, true, true)) return false;
  bool failed = !EnsurePool();
  for (int32_t i = 1; !failed && i <= Count(mergeRoot); ++i) {
    auto* s = Child<Stimulation>(mergeRoot, i);
    if (!DoCopySequence(s)) continue;
    // Each accepted sequence is appended after the pool's current last sequence. The first failed
    // copy stops the loop, and the tree error is then reported.
    if (!Copy_Tree(PgfPoolTree_PgfBase, s, PgfPoolRoot_PgfBase, Count(PgfPoolRoot_PgfBase) + 1)) failed = true;
  }
  if (failed) {
    char text[512] = "Error Merging File \"";
    Concat_Strings(text, MergeName_PgfPool);
    Concat_Strings(text, "\": ");
    Concat_Strings(text, Error_Tree);
    OK_Alert(text);
  }
  Shutdown_Tree(merge);
  // The pool is marked modified even when nothing was copied.
  State_StimBase.PgfChanged = true;
  return true;
}

bool LoadDefPool_PgfPool(bool acceptFixes) {
  MergeName_PgfPool[0] = 0;
  // A first start without a pool file starts quietly with the default
  // pool: a file that is not there is not tried (and reported) at all.
  int32_t length = 0;
  // The file counts as present when it exists. It also counts as present when the factory pool
  // would be loaded instead, because DoLoad_PgfPool then reads the factory file rather than the
  // configured one.
  const bool present = Settings_Setup.PgfFile[0] != 0 &&
                       (Lookup_IOFiles(Settings_Setup.PgfFile, length) ||
                        (DefaultSettings_PgfPool && LoadStartupPgf_PgfBase && ProgramKind_StimBase == 0));
  if (present && DoLoad_PgfPool(acceptFixes, true)) {
    GetFullPath_FileIO(Settings_Setup.PgfFile);
  } else if (!PgfPoolTree_PgfBase && !GenDefPool_PgfPool()) {
    OK_Alert("Default PGF-pool could not be created!");
    return false;
  }
  UpdateEverything_PgfBase(false);
  return true;
}

void Shutdown_PgfPool() {
  // The global handle and root are cleared even when no tree existed.
  if (PgfPoolTree_PgfBase) Shutdown_Tree(PgfPoolTree_PgfBase);
  PgfPoolTree_PgfBase = nullptr;
  PgfPoolRoot_PgfBase = nullptr;
}
