// The analysis pool and the operations on the current method set: the
// fresh pool with one default method, loading, saving and merging analysis
// files (".onl"), the analysis tree of a new data file, switching to a
// method, the editing of methods, functions and graphs behind the
// "Analysis" window, and the multi-channel expansion of methods.
//
// The record defaults and the variables through which the program reaches
// the current tree are those of records/OnlineProcs.h. Until the "Analysis"
// window exists, the procedures work on the engine's state alone; the
// window's title text is kept in Title_OnlineProcs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "core/Tree.h"
#include "records/OnlineProcs.h"
#include "records/OnlineTree.h"

// The last file merged from; emptied by every load.
extern char MergeName_OnlineProcs[256];
// The title the "Analysis" window shows: "Analysis:  " and the analysis
// file's name without folder and extension after a load or save, else
// "Analysis".
extern char Title_OnlineProcs[300];

void InitModule_OnlineProcs();
// Frees the pool and resets the engine's state.
void Shutdown_OnlineProcs();

// ---- the pool and its file ---------------------------------------------------------------
// Appends a default method with one default function to the current set
// (defining the pool first when there is none) and makes it active.
bool AllocateOnline_OnlineProcs();
// Loads the pool: ask lets the user choose the file, else the file named
// in the settings. A file that cannot be read leaves the pool in memory,
// the file name and the title as they were (a fresh pool when there was
// none).
bool Load_OnlineProcs(bool ask);
bool DoLoad_OnlineProcs();
// Stores the pool into a file the user confirms.
bool Save_OnlineProcs();
bool DoSave_OnlineProcs();
// Merges the methods of a chosen analysis file into the current set.
void DoMerge_OnlineProcs();
// The analysis step of the start: the settings' analysis file, or a fresh
// pool where no such file exists yet.
bool LoadDefault_OnlineProcs();
// The analysis tree of a new data file ("OnlinePlotBuf.VR" with a default
// root); FALSE after an alert.
bool CreateOnlinePlotTree_OnlineProcs(TreeHandle& tree, void*& root);

// ---- methods -------------------------------------------------------------------------------
// Makes method the active one (a method without functions is ignored).
void SwitchMethod_OnlineProcs(OnlineMethod* method);
// Expands the set and brings the lists up to date.
void ReInitialize_OnlineProcs();
// TRUE when no child of parent other than self is called name (letter
// case ignored).
bool NameIsUnique_OnlineProcs(StrIn name, void* parent, void* self);
// Makes name (32 characters) unique among the methods of parent other than
// self: with ask the user edits it first; a taken name offers "Cancel" and
// "New Name". FALSE when the user cancelled.
bool UniqueName_OnlineProcs(char* name, void* parent, void* self, bool ask);

// ---- multi-channel expansion ---------------------------------------------------------------
void Expand_OnlineProcs();
void Collapse_OnlineProcs();
// Deletes the channel copies of the method's functions.
void TruncateMethod_OnlineProcs(OnlineMethod* method);
// The functions of the first channel (all of them below two channels).
int32_t GetVisibleFunctions_OnlineProcs(OnlineMethod* method);
// Makes target the copy of source for channel (1.. counted from 0) with
// visible functions per channel.
void CloneFunction_OnlineProcs(const OnlineFunction& source, OnlineFunction& target, int32_t channel,
                               int32_t visible);
// Rewrites the integer between the first pattern (letter case ignored) and
// the next "]": set to value when absolute, else raised by it. FALSE (text
// unchanged) when there is no pattern, no "]" or no integer.
bool FindAndFixup_OnlineProcs(char* text, int32_t size, const char* pattern, int32_t value, bool absolute);

// ---- editing behind the "Analysis" window -------------------------------------------------
// What was asked for of services that do not exist yet ("Print"), and of
// the property dialogs while their least forms stand (analysis/OnlineHooks.h).
extern std::vector<std::string> Noted_OnlineProcs;

// The three lists: mode 0 page back, 1 page forward, 2 beginning, 3 end.
void DoBeginOnlineScroll_OnlineProcs();
void DoLeftOnlineScroll_OnlineProcs();
void DoRightOnlineScroll_OnlineProcs();
void DoEndOnlineScroll_OnlineProcs();
void SetOnline_OnlineProcs();
void DoSetOnlinePool_OnlineProcs(int32_t row);
void DoBeginFunctionScroll_OnlineProcs();
void DoLeftFunctionScroll_OnlineProcs();
void DoRightFunctionScroll_OnlineProcs();
void DoEndFunctionScroll_OnlineProcs();
void DoSetActiveFunction_OnlineProcs(int32_t row);
void DoBeginGraphScroll_OnlineProcs();
void DoLeftGraphScroll_OnlineProcs();
void DoRightGraphScroll_OnlineProcs();
void DoEndGraphScroll_OnlineProcs();
void SetOnlineGraph_OnlineProcs(int32_t row);
void DoSetOnlineGraph_OnlineProcs(int32_t graph);

// Methods; the rename takes the edited text of the "Name" item.
void DoNewOnline_OnlineProcs();
void DoCopyOnline_OnlineProcs();
void DoMoveOnline_OnlineProcs();
void DoDeleteOnline_OnlineProcs();
void DoNameOnline_OnlineProcs(StrIn edited);

// Functions.
void DoNewFunction_OnlineProcs();
void DoCopyFunction_OnlineProcs();
void DoMoveFunction_OnlineProcs();
void DoDeleteFunction_OnlineProcs();
void DoChangeActiveFunction_OnlineProcs();
void ReturnFromFunctionKind_OnlineProcs(bool accepted);
// Renumbers every reference of the method after a function moved from
// position from to position to.
void FixupEntryIndex_OnlineProcs(OnlineMethod* method, int32_t from, int32_t to);
void CheckOperands_OnlineProcs(OnlineFunction& function);
void CheckFunctionFields_OnlineProcs(OnlineFunction& function);
void CheckDoFit_OnlineProcs(OnlineFunction& function);
bool CheckParserText_OnlineProcs(OnlineFunction& function, bool verbose);
// The label of function n of the active method (empty when there is none,
// or when storedOnly and it is a channel copy).
void GenerateFunctionLabel_OnlineProcs(char* text, int32_t high, int32_t n, bool storedOnly);

// Graphs and their scaling.
void CopyGraph_OnlineProcs();
void SyncSharedX_OnlineProcs();
void SetSharedX_OnlineProcs(bool on);
void CopyXfixed_OnlineProcs();
void CopyYfixed_OnlineProcs();
// The scale mode of the X or Y axis chosen (3: "Fixed with last Min/Max").
void SetScaleMode_OnlineProcs(bool xAxis, uint8_t mode);
void SetWrap_OnlineProcs(uint8_t wrap);
void CheckWrap_OnlineProcs(bool verbose);
void SetOverlay_OnlineProcs(bool on);
void SetOverlaySweeps_OnlineProcs(bool on);
// The Active box of graph row (1..3) switched.
void SetOnlineWindow_OnlineProcs(int32_t row, bool on);
void SetScalingProperties_OnlineProcs();
void SetEntryProperties_OnlineProcs(int32_t entry);
void RedrawActiveGraph_OnlineProcs();
void DoPrint_OnlineProcs();
// The printing of the analysis graphs (the export layer's, installed at
// its start; NIL: the request is only noted).
extern void (*PrintGraphs_OnlineProcs)();
// Entries 1..4 of the active graph that the parametric plots reject lose
// their Used flag (the message is shown).
void CheckGraphEntries_OnlineProcs();
// An entry list of the active graph chosen (entry 1..4, line 1..18 of its
// list): lines 1 to 16 choose that function, line 18 asks for the number;
// a number without a function is refused with an alert.
void SetGraphXEntry_OnlineProcs(int32_t entry, int32_t line);
void SetGraphYEntry_OnlineProcs(int32_t entry, int32_t line);
// Line 18 of an entry list showing function number: "Select by index..."
// up to 16, else the function's label, " (#" and the number and ")".
void GraphEntryText_OnlineProcs(char* text, int32_t high, int32_t number);
// The Y-Trace item's selection of the active function, and its choice.
int32_t UpdateTraceCount_OnlineProcs();
void SetTraceCount_OnlineProcs(int32_t selection);

// ---- the "Analysis" window ------------------------------------------------------------------
// The four method rows and the "Name" field (redrawn with redraw).
void UpdateOnlinePool_OnlineProcs(bool redraw);
// The four function rows.
void UpdateFunctionPool_OnlineProcs();
// The function items bound to the active function, the graph rows and the
// graph items to the active graph, the entry rows refreshed, the items of
// the function's kind shown.
void UpdateFunction_OnlineProcs(bool redraw);
// The entry rows of the active graph and the anchor list.
void UpdateWave_OnlineProcs();
// "Share X-axis" bound to the method's flag of the active graph's window.
void UpdateSharedX_OnlineProcs();
// "Wrap" shown in the place it shares with "OvrlSwp" (FALSE: "OvrlSwp").
void ShowWrap_OnlineProcs(bool wrap);
// The whole window brought up to date with the engine and redrawn.
void UpdateDialog_OnlineProcs();
// After each event of the window: a remembered entry list standing at
// "Select by index..." asks for the function number.
void GetGraphEntry_OnlineProcs();
