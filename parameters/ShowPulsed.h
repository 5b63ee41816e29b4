// The "Parameters" window: every field of the current target of the data
// tree by pane (root, group, series, sweep, trace, the potentiostat state
// stored with it, the series' scan record), a compact "Marked Items" view of
// the flagged fields, the four flag groups that choose which fields the
// listing writes and where its lines break, the root text, group text and
// series comment edited in place, and the solutions of a trace opened in
// the solution editor. The listing (ShowPulsedList.cpp) writes the flagged
// fields of the target or of the marked targets to the Notebook, a file or
// the clipboard, and the information of each replayed target.
#pragma once
#include <cstdint>

#include "datafile/Pulsed.h"

// ---- lifecycle ---------------------------------------------------------------------------------
void InitModule_ShowPulsed();
// The flags under "WriteFlags" (older files converted); TRUE when the
// settings file reports no error.
bool ProcessSettings_ShowPulsed(bool toDisk);
void KeepSettings_ShowPulsed(bool restore);
bool Initialize_ShowPulsed();
void Shutdown_ShowPulsed();
// The window brought to the front (the window-switch entry).
void ToFront_ShowPulsed();

// ---- following the selection ----------------------------------------------------------------------
// Shows a target; level -1 refreshes on behalf of the listing.
void Target_ShowPulsed(RootRecord* root, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                       TraceRecord* trace, int32_t level);
void TargetReset_ShowPulsed();
void NewFileOpened_ShowPulsed();
void Update_ShowPulsed();
void SpinMouse_ShowPulsed();
// The records last shown.
extern RootRecord* LastRootPtr_3;
extern GroupRecord* LastGroupPtr_4;
extern SeriesRecord* LastSeriesPtr_5;
extern SweepRecord* LastSweepPtr_6;
extern TraceRecord* LastTracePtr_7;
extern int32_t LastActivePane_8;
extern bool AllowAddingSolutions_9;

// ---- flags --------------------------------------------------------------------------------------------
// The defaults in flag group 1.
void SetDefaultFlags_65();
// Makes flag group item - 2 current (item 3 to 6).
void SetActiveBlock_55(int32_t item);
void SetFlagBlock_54(int32_t item);
// Copies flag group k + 1 into the current one (only as the user's click).
void DoCopyFlags_68(int32_t k);
void DoClearAllFlags_67();
void DoDefaultFlags_66();
// The current group (1 to 4).
int32_t CurrentGroup_ShowPulsed();

// ---- panes and checks -----------------------------------------------------------------------------------
void SetPane_56(int32_t paneItem);
void ShowCollapsedPane_64();
// TRUE blocks the item.
bool CheckModification_76(int32_t item);
void EditSolution_73(const char* title, int32_t index, bool internal);

// ---- the listing (ShowPulsedList.cpp) ------------------------------------------------------------------------
bool OutputRoot_24(RootRecord* root);
bool OutputGroup_25(GroupRecord* group);
bool OutputSeries_27(GroupRecord* group, SeriesRecord* series);
bool OutputSweep_28(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep);
bool OutputTrace_29(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
bool OutputSecm_30(SeriesRecord* series, bool titles);
bool DoWrite_36();
void DoTargetToNotebook_37();
void DoMarkedToNotebook_38();
void DoTargetToFile_39();
void DoMarkedToFile_40();
void ToClipboard_79();
// Information of a replayed target to the Notebook.
void RootInfo_ShowPulsed(RootRecord* root);
void GroupInfo_ShowPulsed(GroupRecord* group);
void SeriesInfo_ShowPulsed(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
void SweepInfo_ShowPulsed(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep);
void TraceInfo_ShowPulsed(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
// Installs the line building of the listing where the potentiostat state
// listing reaches it.
void InstallPrimitives_ShowPulsed();
