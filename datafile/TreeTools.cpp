/*
 * Builds, fills and tears down the FileTrees set: the pulsed data tree of root, group, series,
 * sweep and trace records, plus the stimulus, amplifier, marker and optional hook-built trees. The
 * Add and Initialize functions number new records from their siblings, GetRelatives_TreeTools
 * fills the selection from one node, and ProcessCRC_TreeTools guards record checksums for the file
 * converters. Marking and show/hide run visitors over the target through
 * DoInTargetAndChildren_Tree, starting at Selection.Level. CurrTree_TreeTools, Settings_Setup and
 * State_StimBase are the shared state.
 */
#include "datafile/TreeTools.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/LogUtil.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "datafile/AmplTree.h"
#include "datafile/DataHooks.h"
#include "datafile/MarkerBase.h"
#include "datafile/MarkerFile.h"
#include "datafile/MarkerProcs.h"
#include "datafile/PulsedFile.h"
#include "datafile/StimFile.h"
#include "numerics/VectorInt.h"
#include "records/LockIn.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// The program's tree set; InitModule clears it and ProcessCRC_TreeTools reads its Writable flag.
FileTrees CurrTree_TreeTools;

namespace {

void DecimalTo(StrOut text, int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  Assign_Strings(text, StrIn::C(digits));
}

// A set hook replaces every default below; otherwise the parameters are named "p1", "p2", and so
// on.
void FillDefaultStimRoot(StimRoot* root) {
  if (FillDefaultStimRoot_DataHooks) {
    FillDefaultStimRoot_DataHooks(root);
    return;
  }
  root->Version = kVersion_StimFile;
  root->ExtendedParams = 1;
  root->MaxSamplePoints = State_StimBase.MaxSamplePoints;
  Assign_Strings(root->VersionName, TextVersion_StimBase);
  for (int32_t i = 0; i < kParams_Stim; ++i)
    std::snprintf(root->ParamNames[i], sizeof root->ParamNames[i], "p%d", i + 1);
}

// Returns FALSE so a failing step can end with `return DefineFailed();`.
bool DefineFailed() {
  OKAlert_Hooks(Error_Tree);
  return false;
}

// A record at `level` shows its children when ShowLevel exceeds it, e.g. ShowLevel 2 opens groups
// but not series.
bool ShowLevelAbove(int32_t level) { return Settings_Setup.ShowLevel > level; }

// With `reset` the walk's result is dropped and the hook's result, or TRUE without a hook, is
// returned instead.
bool Reset(bool reset, bool walkResult) {
  if (!reset) return walkResult;
  return ResetSelection_DataHooks ? ResetSelection_DataHooks() : true;
}

// Depth-first over every descendant; children are numbered 1..Entries.
bool HasMarkedDescendant(void* record) {
  for (int32_t i = 1; i <= Entries_Tree(record); ++i) {
    void* child = Get_Tree(record, i);
    if (GetMark_Tree(child) || HasMarkedDescendant(child)) return true;
  }
  return false;
}

// Walk visitors: MarkedStop returns FALSE at a marked node, TempStop at a level-4 trace with
// InTempFile set, MarkedTempStop at such a trace that is also marked; the callers below negate the
// walk's result.
bool MarkedStop(void* node, void*, int32_t) { return !GetMark_Tree(node); }

bool TempStop(void* node, void*, int32_t depth) {
  return !(depth == 4 && static_cast<TraceRecord*>(node)->InTempFile);
}

bool MarkedTempStop(void* node, void*, int32_t depth) {
  return !(depth == 4 && GetMark_Tree(node) && static_cast<TraceRecord*>(node)->InTempFile);
}

// A non-null parameter shows the node's children, null hides them.
bool ShowVisitor(void* node, void* param, int32_t) {
  SetShowChildren_Tree(node, param != nullptr);
  return true;
}

// Only its address is used, as the non-null parameter that means mark or show.
int32_t Marker = 1;  // a non-NIL walk parameter

}  // namespace

void InitModule_TreeTools() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_PulsedFile();
  InitModule_StimFile();
  InitModule_AmplTree();
  InitModule_MarkerFile();
  InitModule_MarkerProcs();
  ClearTreeHandle_TreeTools(CurrTree_TreeTools);
}

// Resets every field to its value-initialized state, then sets native byte order, file kind 2 and
// both display flags.
void ClearTreeHandle_TreeTools(FileTrees& trees) {
  WriteToLog_LogUtil(" TreeTools.ClearTreeHandle: OnlinePlotRoot -> NIL");
  trees = FileTrees{};
  trees.NativeOrder = true;
  trees.FileKind = 2;
  trees.DisplayFlag1 = true;
  trees.DisplayFlag2 = true;
}

// Steps run in order and stop at the first failure, leaving trees created before it in `trees`.
// The amplifier tree is built unless UseStateTree_DataHooks exists and returns FALSE, and the
// solution tree only when SolBaseOn and its hook are both set.
bool CreateTrees_TreeTools(FileTrees& trees) {
  InitModule_TreeTools();
  trees.PulsedTree = Define_Tree("PulsedBuf.VR", kLevels_Pulsed, RamSizes_Pulsed,
                                 FileSizes_PulsedFile, FileToRam_PulsedFile,
                                 RamToFile_PulsedFile, RecordInit_PulsedFile);
  if (!trees.PulsedTree) return DefineFailed();
  RootRecord* root = static_cast<RootRecord*>(Create_Tree(trees.PulsedTree, nullptr));
  if (!root) return false;
  trees.PulsedRoot = root;
  root->RootVersion = kVersion_PulsedFile;
  root->StartTime = GetTime_RealTime();
  root->MaxSamplePoints = State_StimBase.MaxSamplePoints;
  root->RootFlags = 7;
  Assign_Strings(root->VersionText, TextVersion_StimBase);

  GroupRecord* group = nullptr;
  // Count 0 lets AddGroup_TreeTools number the first group from its position under the new root.
  if (!AddGroup_TreeTools(trees.PulsedTree, root, group, Settings_Setup.NextExpNumber, 0)) {
    OKAlert_Hooks("Cannot create new Group !");
    return false;
  }
  trees.SelectionAnchor = group;
  trees.Target = group;
  // Everything below the group stays null and the selection level is 1.
  trees.Selection = TreeSelection{root, group, nullptr, nullptr, nullptr, nullptr, 1};

  trees.StimTree = Define_Tree("StimBuf.VR", kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                               FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
  if (!trees.StimTree) return DefineFailed();
  trees.StimRoot = static_cast<StimRoot*>(Create_Tree(trees.StimTree, nullptr));
  if (!trees.StimRoot) return false;
  FillDefaultStimRoot(trees.StimRoot);

  WriteToLog_LogUtil("TreeTools.CreateTrees: create \"OnlinePlot\" tree");
  if (CreateOnlinePlotTree_DataHooks &&
      !CreateOnlinePlotTree_DataHooks(trees.OnlinePlotTree, trees.OnlinePlotRoot))
    return false;

  if (!UseStateTree_DataHooks || UseStateTree_DataHooks()) {
    if (!DefineTree_AmplTree(trees.AmplTree)) return DefineFailed();
    trees.AmplRoot = Create_Tree(trees.AmplTree, nullptr);
    // Only this tree is shut down and cleared on a root failure.
    if (!trees.AmplRoot) {
      Shutdown_Tree(trees.AmplTree);
      trees.AmplTree = nullptr;
      return false;
    }
    FillDefaultRoot_AmplTree(trees.AmplRoot);
  }

  if (Settings_Setup.SolBaseOn && CreateSolTree_DataHooks &&
      !CreateSolTree_DataHooks(trees.SolTree, trees.SolRoot))
    return false;

  trees.MarkerTree = Define_Tree("MarkerBuf.VR", 2, RamSizes_MarkerBase, FileSizes_MarkerFile,
                                 FileToRam_MarkerFile, RamToFile_MarkerFile,
                                 RecordInit_MarkerFile);
  if (!trees.MarkerTree) return DefineFailed();
  trees.MarkerRoot = Create_Tree(trees.MarkerTree, nullptr);
  if (!trees.MarkerRoot) return false;
  FillDefaultRoot_MarkerProcs(trees.MarkerRoot);

  if (CreateMethods_DataHooks) {
    char text[256] = "";
    // One byte is held back so the hook's text stays terminated.
    if (!CreateMethods_DataHooks(trees.Methods, text, sizeof text - 1)) {
      OKAlert_Hooks(text);
      return false;
    }
  }
  return true;
}

// Open files are closed before the trees are shut down, and the handle is cleared last so that no
// field refers to a freed tree.
void DeleteTrees_TreeTools(FileTrees& trees) {
  WriteToLog_LogUtil("TreeTools.DeleteTrees");
  if (trees.DataFile.isOpen) Close_IOBytes(trees.DataFile);
  if (trees.TempDataFile.isOpen) Close_IOBytes(trees.TempDataFile);
  if (trees.PulsedRoot && DeallocateRoot_DataHooks) DeallocateRoot_DataHooks(trees.PulsedRoot);
  Shutdown_Tree(trees.MarkerTree);
  Shutdown_Tree(trees.OnlinePlotTree);
  Shutdown_Tree(trees.SolTree);
  Shutdown_Tree(trees.AnalTree);
  Shutdown_Tree(trees.AmplTree);
  Shutdown_Tree(trees.StimTree);
  Shutdown_Tree(trees.PulsedTree);
  if (trees.Methods && DeleteMethods_DataHooks) DeleteMethods_DataHooks(trees.Methods);
  ClearTreeHandle_TreeTools(trees);
}

// A last group with no series is reused instead of adding one. It gets the new label "E-<number>"
// and cleared text and keeps its GroupCount unless `count` is positive. A new group counts on from
// the last, e.g. 5 gives 6, or takes its position when the root had no group.
bool AddGroup_TreeTools(TreeHandle tree, RootRecord* root, GroupRecord*& group, int32_t number,
                        int32_t count) {
  group = nullptr;
  if (!tree || !root) return false;
  const int32_t n = Entries_Tree(root);
  GroupRecord* last = n > 0 ? static_cast<GroupRecord*>(Get_Tree(root, n)) : nullptr;
  const bool reused = last && Entries_Tree(last) == 0;
  GroupRecord* g = reused ? last : static_cast<GroupRecord*>(Create_Tree(tree, root));
  if (!g) return false;
  char label[32];
  std::snprintf(label, sizeof label, "E-%d", number);
  Assign_Strings(g->GroupLabel, StrIn::C(label));
  g->Mark = 0;
  Clear_Strings(g->GroupText);
  g->ExperimentNumber = number;
  g->MatrixWidth = 0.0;
  g->MatrixHeight = 0.0;
  if (count > 0) {
    g->GroupCount = count;
  } else if (!reused) {
    g->GroupCount = last ? last->GroupCount + 1 : Entries_Tree(root);
  }
  SetShowChildren_Tree(g, ShowLevelAbove(1));
  group = g;
  return true;
}

// A positive number is used as given. Otherwise the count follows the previous series, e.g. 7
// gives 8, and a first series gets 1 from its position.
bool AddSeries_TreeTools(TreeHandle tree, GroupRecord* group, SeriesRecord*& series,
                         int32_t number) {
  series = nullptr;
  if (!tree || !group) return false;
  SeriesRecord* s = static_cast<SeriesRecord*>(Create_Tree(tree, group));
  if (!s) return false;
  s->Mark = 0;
  Clear_Strings(s->SeriesLabel);
  Clear_Strings(s->SeriesComment);
  if (number > 0) {
    s->SeriesCount = number;
  } else {
    const int32_t n = Entries_Tree(group);
    s->SeriesCount = n;
    if (n > 1) s->SeriesCount = static_cast<SeriesRecord*>(Get_Tree(group, n - 1))->SeriesCount + 1;
  }
  s->NumberSweeps = 0;
  s->AmplStateSeries = 0;
  s->MethodIndex = 0;
  s->SeriesTime = 0.0;
  s->PageWidth = 0.0;
  Clear_Strings(s->MethodName);
  Assign_Strings(s->UserName, Settings_Setup.Username);
  InitSeriesParams_LockIn(s->LockIn);
  SetShowChildren_Tree(s, ShowLevelAbove(2));
  series = s;
  return true;
}

// Numbered like series: a positive number stands, otherwise the previous sweep's SweepCount + 1,
// or 1 for the first.
bool AddSweep_TreeTools(TreeHandle tree, SeriesRecord* series, SweepRecord*& sweep,
                        int32_t number) {
  sweep = nullptr;
  if (!tree || !series) return false;
  SweepRecord* w = static_cast<SweepRecord*>(Create_Tree(tree, series));
  if (!w) return false;
  if (number <= 0) {
    const int32_t n = Entries_Tree(series);
    number = n;
    if (n > 1) number = static_cast<SweepRecord*>(Get_Tree(series, n - 1))->SweepCount + 1;
  }
  InitializeSweep_TreeTools(w, number);
  sweep = w;
  return true;
}

void InitializeSweep_TreeTools(SweepRecord* sweep, int32_t number) {
  if (!sweep) return;
  // Wipes the whole record, including anything the tree's record init wrote, before the count and
  // show flag are set.
  std::memset(sweep, 0, sizeof *sweep);
  sweep->SweepCount = number;
  SetShowChildren_Tree(sweep, ShowLevelAbove(3));
}

bool AddTrace_TreeTools(TreeHandle tree, SweepRecord* sweep, TraceRecord*& trace,
                        int32_t number) {
  trace = nullptr;
  if (!tree || !sweep) return false;
  // The highest existing TraceCount is taken before the new trace exists, e.g. counts 1 and 3 give
  // 4.
  if (number <= 0) {
    int32_t highest = 0;
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      const int32_t c = static_cast<TraceRecord*>(Get_Tree(sweep, i))->TraceCount;
      if (c > highest) highest = c;
    }
    number = highest + 1;
  }
  TraceRecord* t = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
  if (!t) return false;
  InitializeTrace_TreeTools(t, number);
  trace = t;
  return true;
}

void InitializeTrace_TreeTools(TraceRecord* trace, int32_t number) {
  if (!trace) return;
  // Zeroes the record first, so only the fields below differ from zero.
  std::memset(trace, 0, sizeof *trace);
  trace->TraceCount = number;
  char label[32];
  std::snprintf(label, sizeof label, "Trace%d", number);
  Assign_Strings(trace->TraceLabel, StrIn::C(label));
  trace->AverageCount = 1;
  // The little-endian bit follows the running host.
  trace->DataKind = IsLittleEndian() ? LittleEndianBit_Pulsed : 0;
  trace->RecordingMode = 6;
  trace->AmplIndex = 1;
  trace->TraceSpareByte = 1;
  trace->DataFactor = 1.0;
  trace->CurrentFactor = 1.0;
  Assign_Strings(trace->YUnit, "V");
  Assign_Strings(trace->XUnit, "s");
  trace->YRange = 1.0;
  trace->Bandwidth = 1000000.0;
  // Seal resistance defaults to 1 only under the Galvora program kind.
  trace->SealResistance = ProgramKind_StimBase == Galvora_ProgramKind ? 1.0 : 0.0;
}

// Ancestors come from parent links and deeper levels from the first child at each step. The
// stimulation is the stimulus root's child at the sweep's StimCount. The analysis records are
// found by the same entry positions as group, series and sweep. An illegal level has already
// replaced Level when the function returns with the relatives unchanged.
void GetRelatives_TreeTools(FileTrees& trees, void* node) {
  if (!trees.TreeView) return;
  TreeSelection& s = trees.Selection;
  const int32_t level = GetLevel_Tree(node);
  s.Level = level;
  void* r = nullptr;
  void* g = nullptr;
  void* se = nullptr;
  void* sw = nullptr;
  void* tr = nullptr;
  switch (level) {
    case 0:
      r = node;
      g = Get_Tree(r, 1);
      se = Get_Tree(g, 1);
      sw = Get_Tree(se, 1);
      tr = Get_Tree(sw, 1);
      break;
    case 1:
      g = node;
      r = GetParent_Tree(g);
      se = Get_Tree(g, 1);
      sw = Get_Tree(se, 1);
      tr = Get_Tree(sw, 1);
      break;
    case 2:
      se = node;
      g = GetParent_Tree(se);
      r = GetParent_Tree(g);
      sw = Get_Tree(se, 1);
      tr = Get_Tree(sw, 1);
      break;
    case 3:
      sw = node;
      se = GetParent_Tree(sw);
      g = GetParent_Tree(se);
      r = GetParent_Tree(g);
      tr = Get_Tree(sw, 1);
      break;
    case 4:
      tr = node;
      sw = GetParent_Tree(tr);
      se = GetParent_Tree(sw);
      g = GetParent_Tree(se);
      r = GetParent_Tree(g);
      break;
    default:
      WriteAlertLine_Hooks(" ## GetRelatives: illegal Tree Level ## ");
      return;
  }
  s.Root = static_cast<RootRecord*>(r);
  s.Group = static_cast<GroupRecord*>(g);
  s.Series = static_cast<SeriesRecord*>(se);
  s.Sweep = static_cast<SweepRecord*>(sw);
  s.Trace = static_cast<TraceRecord*>(tr);
  s.Stim = s.Sweep && trees.StimRoot
               ? static_cast<Stimulation*>(Get_Tree(trees.StimRoot, s.Sweep->StimCount))
               : nullptr;
  trees.AGroup = nullptr;
  trees.ASeries = nullptr;
  trees.ARelatives[0] = trees.ARelatives[1] = trees.ARelatives[2] = nullptr;
  if (trees.AnalRoot && s.Group) {
    trees.AGroup = Get_Tree(trees.AnalRoot, GetEntry_Tree(s.Group));
    if (!trees.AGroup) WriteAlertLine_Hooks(" AGroup Wrong ");
    if (trees.AGroup && s.Series) {
      trees.ASeries = Get_Tree(trees.AGroup, GetEntry_Tree(s.Series));
      if (!trees.ASeries) WriteAlertLine_Hooks(" ASeries Wrong ");
      if (trees.ASeries && s.Sweep) {
        trees.ARelatives[0] = Get_Tree(trees.ASeries, 1);
        trees.ARelatives[1] = Get_Tree(trees.ARelatives[0], 1);
        trees.ARelatives[2] = Get_Tree(trees.ARelatives[1], GetEntry_Tree(s.Sweep));
      }
    }
  }
}

int32_t GetSourceChannel_TreeTools(Stimulation* stimulation, TraceRecord* trace) {
  if (!stimulation || !trace) return 0;
  // Order of rules: a set ADChannel, then lock-in or chirp traces linked to their DA channel, then
  // counting stored channels, then LinkDAChannel.
  if (trace->ADChannel != 0) return trace->ADChannel;
  if ((IsLockInTrace_DataHooks && IsLockInTrace_DataHooks(trace)) ||
      (IsChirpTrace_DataHooks && IsChirpTrace_DataHooks(trace)))
    return trace->LinkDAChannel;
  const int32_t n = Entries_Tree(stimulation);
  int32_t counter = 0;
  // Counts channels with AdcMode 1..4 that store their ADC, in order, until the count equals the
  // TraceID; e.g. TraceID 2 returns the second such channel.
  for (int32_t i = 1; i <= n; ++i) {
    const StimChannel* c = static_cast<StimChannel*>(Get_Tree(stimulation, i));
    if (c->AdcMode >= 1 && c->AdcMode <= 4 && c->StoreAdc && ++counter == trace->TraceID)
      return i;
  }
  // The count carries on from the first loop. A LeakStore 2 channel also takes NumberOfLeaks
  // further IDs: with counter 3 after it and 4 leaks, IDs 4..7 return that channel.
  for (int32_t i = 1; i <= n; ++i) {
    const StimChannel* c = static_cast<StimChannel*>(Get_Tree(stimulation, i));
    if (!c->StoreAdc || c->AdcMode != 1 || (c->LeakStore != 1 && c->LeakStore != 2)) continue;
    if (++counter == trace->TraceID) return i;
    if (c->LeakStore == 2) {
      counter += stimulation->NumberOfLeaks;
      if (trace->TraceID > counter - stimulation->NumberOfLeaks && trace->TraceID <= counter)
        return i;
    }
  }
  return trace->LinkDAChannel;
}

void IconPulse_TreeTools(void* node, int32_t level, const FileTrees* trees, StrOut name,
                         StrOut number, bool& isReference) {
  // In the two early returns isReference is left as the caller passed it.
  Assign_Strings(number, "  ");
  if (!node) {
    Assign_Strings(name, "nil");
    return;
  }
  if (!trees) {
    Assign_Strings(name, "NIL");
    return;
  }
  isReference = false;
  switch (level) {
    case 0:
      // The root shows the file name, or "Root" when the name is empty.
      Assign_Strings(name, trees->FileName[0] ? StrIn(trees->FileName) : StrIn("Root"));
      break;
    case 1: {
      const GroupRecord* g = static_cast<GroupRecord*>(node);
      Assign_Strings(name, g->GroupLabel[0] ? StrIn(g->GroupLabel) : StrIn("Group"));
      DecimalTo(number, g->GroupCount);
      break;
    }
    case 2: {
      const SeriesRecord* s = static_cast<SeriesRecord*>(node);
      isReference = s == trees->ReferenceSeries;
      Assign_Strings(name, s->SeriesLabel);
      DecimalTo(number, s->SeriesCount);
      break;
    }
    case 3: {
      const SweepRecord* w = static_cast<SweepRecord*>(node);
      Assign_Strings(name, w->SweepLabel);
      DecimalTo(number, w->SweepCount);
      break;
    }
    case 4: {
      const TraceRecord* t = static_cast<TraceRecord*>(node);
      Assign_Strings(name, t->TraceLabel);
      // Traces are numbered by TraceID, not TraceCount.
      DecimalTo(number, t->TraceID);
      break;
    }
    default: Assign_Strings(name, "invalid"); break;
  }
}

void AppendLabel_TreeTools(void* node, StrOut text) {
  if (!node) {
    Concat_Strings(text, "NIL");
    return;
  }
  const int32_t level = GetLevel_Tree(node);
  if (level == 0) {
    Concat_Strings(text, "root");
    return;
  }
  if (level > 4) {
    Concat_Strings(text, "???");
    return;
  }
  void* path[5] = {};
  // Fills path by level from the node up to its group, then joins the counts with "_", e.g. group
  // 2, series 5, sweep 1 gives "2_5_1".
  for (void* p = node; p && GetLevel_Tree(p) >= 1; p = GetParent_Tree(p)) path[GetLevel_Tree(p)] = p;
  std::string label;
  for (int32_t l = 1; l <= level; ++l) {
    int32_t value = 0;
    switch (l) {
      case 1: value = static_cast<GroupRecord*>(path[1])->GroupCount; break;
      case 2: value = static_cast<SeriesRecord*>(path[2])->SeriesCount; break;
      case 3: value = static_cast<SweepRecord*>(path[3])->SweepCount; break;
      default: value = static_cast<TraceRecord*>(path[4])->TraceID; break;
    }
    if (l > 1) label += "_";
    label += std::to_string(value);
  }
  Concat_Strings(text, StrIn::C(label.c_str()));
}

bool ProcessCRC_TreeTools(StrIn descriptor, const int32_t* levels, int32_t level,
                          int32_t crcOffset, int32_t recordSize, uint8_t* buffer, bool writing) {
  // No buffer, or a 4-byte field that does not fit in the record, passes unchecked.
  if (!buffer || crcOffset < 0 || crcOffset + 4 > recordSize) return true;
  if (writing) {
    // Without GLP the field keeps whatever the converter put there.
    if (State_StimBase.GLP) {
      std::memset(buffer + crcOffset, 0, 4);
      const int32_t sum = Checksum32_VectorInt(buffer, recordSize);
      std::memcpy(buffer + crcOffset, &sum, 4);
    }
    return true;
  }
  int32_t stored = 0;
  std::memcpy(&stored, buffer + crcOffset, 4);
  // A zero field marks a record without a checksum, which always loads.
  if (stored == 0) return true;
  if (!State_StimBase.GLP) {
    // Without GLP support a checksummed record is refused only when the current tree is writable.
    if (CurrTree_TreeTools.Writable) {
      Beep_DataHooks();
      OKAlert_Hooks("Files with GLP protection cannot be modified by programs without GLP support.");
      return false;
    }
    return true;
  }
  // The sum is taken with the field zeroed, the same as when it was written; the field stays
  // zeroed in the buffer.
  std::memset(buffer + crcOffset, 0, 4);
  const int32_t sum = Checksum32_VectorInt(buffer, recordSize);
  if (sum == stored) return true;
  std::string message = "CRC error in \"";
  message.append(descriptor.s, strnlen(descriptor.s, descriptor.high + 1));
  message += "Tree";
  // Appends each level counter from the root down, e.g. "PulsedTree_1_3_2" for a series level and
  // counters 1, 3, 2.
  for (int32_t l = 0; l <= level && levels; ++l) message += "_" + std::to_string(levels[l]);
  // The login module's read-only user would get an OK alert here; this
  // system has no such user.
  message += "\". ";
  WriteAlertLine_Hooks(message.c_str());
  message += "\r\rLoad it anyway?";
  // Only the second button, "Yes", loads the record.
  return Choice_DataHooks(message.c_str(), "No", "Yes", "", 0) == 2;
}

// ---- marks and shown children -------------------------------------------------

bool SetMark_TreeTools(void* node, void* param, int32_t level) {
  // Marking marks every ancestor below the root, up to level-1 of them. Unmarking clears each
  // ancestor in turn but stops at the first that still has a marked descendant, so a sweep with
  // another marked trace keeps its mark, and so do the levels above it.
  if (!node) return true;
  const bool mark = param != nullptr;
  SetMark_Tree(node, mark);
  void* p = GetParent_Tree(node);
  for (int32_t k = 0; k < level - 1 && p && GetLevel_Tree(p) > 0; ++k, p = GetParent_Tree(p)) {
    if (mark) {
      SetMark_Tree(p, true);
    } else {
      if (HasMarkedDescendant(p)) break;
      SetMark_Tree(p, false);
    }
  }
  return true;
}

bool MarkAllChildren_TreeTools(FileTrees& trees, void* node, bool reset) {
  // Walks from the selection level down to traces with &Marker as the mark parameter.
  const bool r = DoInTargetAndChildren_Tree(node, &Marker, trees.Selection.Level, 4, true, true,
                                            SetMark_TreeTools);
  return Reset(reset, r);
}

bool UnmarkAllChildren_TreeTools(FileTrees& trees, void* node, bool reset) {
  const bool r = DoInTargetAndChildren_Tree(node, nullptr, trees.Selection.Level, 4, true, true,
                                            SetMark_TreeTools);
  return Reset(reset, r);
}

// Mark wins when both flags are set. Earlier siblings are changed back to the nearest one already
// in the wanted state, e.g. target 5 with sibling 2 marked marks 4 and 3. Only the target's call
// passes `reset`.
void SetMarkFromLast_TreeTools(FileTrees& trees, bool reset, bool mark, bool unmark) {
  if (!mark && !unmark) return;
  void* target = trees.Target;
  if (!target) return;
  void* parent = GetParent_Tree(target);
  if (parent) {
    for (int32_t i = GetEntry_Tree(target) - 1; i >= 1; --i) {
      void* sibling = Get_Tree(parent, i);
      if (GetMark_Tree(sibling) == mark) break;
      if (mark) {
        MarkAllChildren_TreeTools(trees, sibling, false);
      } else {
        UnmarkAllChildren_TreeTools(trees, sibling, false);
      }
    }
  }
  if (mark) {
    MarkAllChildren_TreeTools(trees, target, reset);
  } else {
    UnmarkAllChildren_TreeTools(trees, target, reset);
  }
}

bool TargetHasMarks_TreeTools(FileTrees& trees) {
  if (!trees.Target) return false;
  // Walks one level deeper than the other tests, to 5.
  return !DoInTargetAndChildren_Tree(trees.Target, nullptr, trees.Selection.Level, 5, true, true,
                                     MarkedStop);
}

bool AllMarkedTargetsAreInTempfile_TreeTools(FileTrees& trees) {
  if (!trees.Target) return false;
  return !DoInTargetAndChildren_Tree(trees.Target, nullptr, trees.Selection.Level, 4, true, true,
                                     MarkedTempStop);
}

bool AllTargetsAreInTempfile_TreeTools(FileTrees& trees) {
  if (!trees.Target) return false;
  return !DoInTargetAndChildren_Tree(trees.Target, nullptr, trees.Selection.Level, 4, true, true,
                                     TempStop);
}

void ShowChildren_TreeTools(FileTrees& trees, bool reset) {
  // The selection reset runs when asked, but its result is not returned.
  DoInTargetAndChildren_Tree(trees.Target, &Marker, trees.Selection.Level, 4, true, true,
                             ShowVisitor);
  Reset(reset, true);
}

void HideChildren_TreeTools(FileTrees& trees, bool reset) {
  DoInTargetAndChildren_Tree(trees.Target, nullptr, trees.Selection.Level, 4, true, true,
                             ShowVisitor);
  Reset(reset, true);
}

void ToggleShowAllChildren_TreeTools(FileTrees& trees, bool reset) {
  // Chooses by the target's own flag alone, not by those of its descendants.
  if (GetShowChildren_Tree(trees.Target)) {
    HideChildren_TreeTools(trees, reset);
  } else {
    ShowChildren_TreeTools(trees, reset);
  }
}
