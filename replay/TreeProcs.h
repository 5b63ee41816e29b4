// The one door through which the program changes or follows the current
// target of the data tree and asks for a target to be shown: the entry
// points forward to the Replay window (replay/TreeDialog) and then refresh
// the windows that follow the selection. The module also replays targets
// (root, group, series, sweep or trace) into the Oscilloscope with the
// online analysis of each drawn sweep, shows every sweep the acquisition
// has just recorded, and works on the data tree: deleting the target with
// a sensible selection afterwards, copying the outline as text, marking by
// name, texts and labels of the target.
//
// TreeProcs.cpp holds the entry points and the replay, TreeProcsEdit.cpp
// the deletion, the anchors, the clipboard copy and the marks by name,
// TreeProcsTexts.cpp the texts, labels and the deletion guard.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "datafile/Pulsed.h"

struct Stimulation;

// ---- state ------------------------------------------------------------------------------
// A replay or the display of an acquired sweep runs; new replays are refused.
extern bool Replaying_TreeProcs;
// TRUE while data are shown from the file; FALSE while an acquired sweep is shown.
extern bool OfflineMode_24;
// Drawn sweeps are analysed.
extern bool DoAnalyze_22;
// Set while an acquisition interrupts a replay (see Interrupted_44).
extern bool Interrupt_23;
// The name pattern of "Mark All" (31 characters).
extern char LabelToMark_TreeProcs[32];
// UpdateParameters_TreeProcs does nothing while set.
extern bool SuppressUpdates_TreeProcs;

// The start values of the operations on marked targets that later modules
// of this window use.
struct TreeProcsStart {
  double zeroLeft, zeroRight;  // zero window, fractions of the segment
  int32_t zeroSegment, zeroTrace;
  int32_t compressFactor, maxCompression;
  SeriesRecord* averageSeries;
  SweepRecord* averageSweeps[8];
  char importName[256], exportName[256];
};
extern TreeProcsStart Start_TreeProcs;

// ---- services of windows and links not part of the program yet -----------------------
// Each least form notes its call in Noted_TreeProcs and does nothing else.
struct TreeProcsServices {
  // The Parameters window shows the selection.
  void (*showPulsed)(RootRecord* root, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                     TraceRecord* trace, int32_t level);
  // The information of a record written to the Notebook while replaying.
  void (*rootInfo)(RootRecord* root);
  void (*groupInfo)(GroupRecord* group);
  void (*seriesInfo)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
  void (*sweepInfo)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep);
  void (*traceInfo)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
  // The method window follows the selection.
  void (*updateMethod)();
  // A controlling program hears that a target was selected.
  void (*notifyExternal)();
  // The imaging link: which imaging target is selected (NIL none).
  void (*imagingTargetSelected)(void* target);
  // The microscope shows the scan position of a replayed trace.
  void (*showTraceParams)(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
};
extern TreeProcsServices Services_TreeProcs;
extern const TreeProcsServices DefaultServices_TreeProcs;
extern std::vector<std::string> Noted_TreeProcs;

// ---- lifecycle -------------------------------------------------------------------------------
// Module start: the start values above, then the window's module start.
void InitModules_TreeProcs();
// Creates the Replay window; FALSE when it cannot.
bool Initialize_TreeProcs();
// Deletes the program's trees, then closes the window.
void Shutdown_TreeProcs();

// ---- the selection --------------------------------------------------------------------------
void ShowWindow_TreeProcs();
void BringToFront_TreeProcs();
void FileOpenedOrMerged_TreeProcs();
void FileClosed_TreeProcs();
void ScaleDialogPos_TreeProcs(bool fromWindow);
void NewSelection_TreeProcs(void* target, bool redraw);
void MoveTreeLevel_TreeProcs();
void MoveLeft_TreeProcs(int32_t level);
void MoveSelection_TreeProcs(void* parent, void* target, int32_t level);
void ResetSelection_TreeProcs();
void UpdateTreeWindow_TreeProcs();
void UpdateParameters_TreeProcs();

// ---- replay ---------------------------------------------------------------------------------
bool ShowTarget_TreeProcs();
bool ShowSelection_TreeProcs(bool analyse);
bool ShowAndAnalyze_TreeProcs(bool analyse, bool flag);
bool DisplaySweep_TreeProcs(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep);
bool DisplaySeries_TreeProcs(GroupRecord* group, SeriesRecord* series);
bool DisplayOnlineSweep_TreeProcs(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, bool flag);

// ---- deleting, copying, marking (TreeProcsEdit.cpp) -------------------------------------------
// The position of a record by the numbers of its ancestors.
struct TreeAnchor {
  int32_t level;  // -1 none, 0 root .. 4 trace
  int32_t groupCount;
  int32_t seriesCount;
  int32_t sweepCount;
  int32_t traceID;
  int32_t nextTraceID;
};
bool TargetToAnker_50(void* record, TreeAnchor& anchor);
bool TargetAtAnker_52(void* record, const TreeAnchor& anchor);
void* AnkerToTarget_51(const TreeAnchor& anchor);
// Removes the current target; TRUE when something was removed.
bool DeleteTarget_TreeProcs();
void ToClipboard_TreeProcs();
bool TargetHasMarks_TreeProcs();
void MarkByName_TreeProcs();
bool Match_54(StrIn pattern, StrIn label);

// ---- texts, labels and the deletion guard (TreeProcsTexts.cpp) ----------------------------------
void DeleteIt_TreeProcs();
void DeleteTraces_68();
bool SetRootText_TreeProcs(RootRecord* root);
bool SetGroupText_TreeProcs(GroupRecord* group);
bool SetSeriesComment_TreeProcs(SeriesRecord* series);
void TreeText_TreeProcs();
void TreeLabel_TreeProcs(int32_t code);
bool TargetIsStored_69();
