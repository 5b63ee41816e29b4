// The trees of the open data file (FileTrees, held as CurrTree_TreeTools):
// creating and deleting them, adding groups, series, sweeps and traces
// with their defaults and numbers, the relatives of a target, labels for
// lists and the tree display, the stimulus channel of a trace, the
// per-record check sum of every tree file of the program, and the marks and
// shown children of the data tree.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"

// The relatives of the node the selection was taken from.
struct TreeSelection {
  RootRecord* Root;
  GroupRecord* Group;
  SeriesRecord* Series;
  SweepRecord* Sweep;
  TraceRecord* Trace;
  Stimulation* Stim;  // the stimulus sequence of Sweep
  int32_t Level;      // 0 root .. 4 trace
};

struct FileTrees {
  void* TreeView;  // the Replay window's tree view, NIL until made
  TreeHandle PulsedTree;
  RootRecord* PulsedRoot;
  TreeHandle StimTree;
  struct StimRoot* StimRoot;  // the root of StimTree
  IOHandle DataFile;
  IOHandle TempDataFile;
  char FileName[256];
  char FilePath[256];
  char TempFilePath[256];
  int32_t StartPosition;
  bool Writable;
  bool NativeOrder;
  uint8_t OpenerByte;
  uint8_t FileKind;
  TreeSelection Selection;
  // The last displayed target of the Replay window.
  int32_t LastLevel;
  void* LastRecords[4];
  bool LastFlag1;
  bool LastFlag2;
  void* SelectionAnchor;
  void* Target;
  bool DisplayFlag1;
  bool DisplayFlag2;
  SeriesRecord* ReferenceSeries;
  TreeHandle AmplTree;
  void* AmplRoot;
  TreeHandle AnalTree;
  void* AnalRoot;
  void* AGroup;
  void* ASeries;
  void* ARelatives[3];
  bool UpdateAllowed;
  TreeHandle SolTree;
  void* SolRoot;
  TreeHandle MarkerTree;
  void* MarkerRoot;
  void* Methods;
  TreeHandle OnlinePlotTree;
  void* OnlinePlotRoot;
};

// The trees of the open data file.
extern FileTrees CurrTree_TreeTools;

void InitModule_TreeTools();

bool CreateTrees_TreeTools(FileTrees& trees);
void DeleteTrees_TreeTools(FileTrees& trees);
void ClearTreeHandle_TreeTools(FileTrees& trees);

// A number <= 0 asks for the next free number. The entry is NIL on FALSE.
bool AddGroup_TreeTools(TreeHandle tree, RootRecord* root, GroupRecord*& group, int32_t number,
                        int32_t count);
bool AddSeries_TreeTools(TreeHandle tree, GroupRecord* group, SeriesRecord*& series,
                         int32_t number);
bool AddSweep_TreeTools(TreeHandle tree, SeriesRecord* series, SweepRecord*& sweep,
                        int32_t number);
bool AddTrace_TreeTools(TreeHandle tree, SweepRecord* sweep, TraceRecord*& trace,
                        int32_t number);
void InitializeSweep_TreeTools(SweepRecord* sweep, int32_t number);
void InitializeTrace_TreeTools(TraceRecord* trace, int32_t number);

void GetRelatives_TreeTools(FileTrees& trees, void* node);
int32_t GetSourceChannel_TreeTools(Stimulation* stimulation, TraceRecord* trace);
void IconPulse_TreeTools(void* node, int32_t level, const FileTrees* trees, StrOut name,
                         StrOut number, bool& isReference);
void AppendLabel_TreeTools(void* node, StrOut text);

// Stores (writing) or checks the check sum of one file record of any tree;
// levels is the reader's 1-based index path.
bool ProcessCRC_TreeTools(StrIn descriptor, const int32_t* levels, int32_t level,
                          int32_t crcOffset, int32_t recordSize, uint8_t* buffer, bool writing);

// ---- marks and shown children -------------------------------------------------
bool SetMark_TreeTools(void* node, void* param, int32_t level);
bool MarkAllChildren_TreeTools(FileTrees& trees, void* node, bool reset);
bool UnmarkAllChildren_TreeTools(FileTrees& trees, void* node, bool reset);
void SetMarkFromLast_TreeTools(FileTrees& trees, bool reset, bool mark, bool unmark);
bool TargetHasMarks_TreeTools(FileTrees& trees);
bool AllMarkedTargetsAreInTempfile_TreeTools(FileTrees& trees);
bool AllTargetsAreInTempfile_TreeTools(FileTrees& trees);
void ShowChildren_TreeTools(FileTrees& trees, bool reset);
void HideChildren_TreeTools(FileTrees& trees, bool reset);
void ToggleShowAllChildren_TreeTools(FileTrees& trees, bool reset);
