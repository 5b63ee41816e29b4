// What almost every window of the program calls for its appearance: the
// configured colours and dialog font applied to its items, which items
// draw light text on a dark background, timer-driven redrawing suspended
// while a window draws elsewhere, items hidden by mirroring them out of the
// window, the arrow drawings, and the "Close Front Window" and "Save Front
// Dialog" commands.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

// Item colours by kind from the settings, then item 0 (the window
// background).
void SetDialogColors_DialogUt(DialogRecord& dialog);
// Light text on a dark background: red + green + blue below the threshold
// (kind 17 keeps its flag).
void SetInvertFlag_DialogUt(DialogItem& item);
void SetInvertFlags_DialogUt(DialogRecord& dialog);
// The colours, the dialog's own corrections, the invert flags; no redraw.
void SetColors_DialogUt(DialogRecord& dialog, DialogProc customColors);
// The configured dialog font and its size over every item of an open
// dialog, sizes scaled by the ratio to item 0.
void SetFont_DialogUt(DialogRecord& dialog, DialogProc after);
// The program-wide broadcasts every window answers alike, for an open
// window: 1 redraws it; 2 applies the program's colours with the window's
// own corrections (`customColors`, as SetColors_DialogUt) and redraws; 3
// applies the dialog font and redraws. Other messages are the window's own.
void AnswerBroadcast_DialogUt(DialogRecord& dialog, int32_t message, DialogProc customColors);
void BlockAsyncUpdates_DialogUt(bool& saved);
void RestoreAsyncUpdates_DialogUt(bool saved);
void UpdateAll_DialogUt();
bool UseOffscreen_DialogUt(DialogRecord& dialog, int32_t item);
// Hides (show FALSE, only when left > 0) or shows (show TRUE, only when
// left < 0) an item by mirroring its horizontal coordinates.
void MoveHideIcon_DialogUt(DialogItem& item, bool show);
void LeftArrow_DialogUt(int32_t item);
void RightArrow_DialogUt(int32_t item);
void UpArrow_DialogUt(int32_t item);
void DownArrow_DialogUt(int32_t item);
// "Close Front Window" (nothing while a macro is recorded).
void CloseFront_DialogUt();
// Shows a set-up dialog in front and draws it; a dialog whose set-up
// failed (`ready` FALSE) gets the alert `failure` instead.
void ShowInFront_DialogUt(DialogRecord& dialog, bool ready, const char* failure);
// "Save Front Dialog".
void StoreFront_DialogUt();
void InitModule_DialogUt();

// ---- Trace kinds, display slots and target identifiers (DialogUtTraces.cpp) ----

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct Stimulation;

// The class of a trace kind; with an index it names a trace and selects
// its display slot.
using TraceKindClass = uint8_t;

// What the amplifier layer adds to trace kinds and channel lists; the
// shell installs the front end's procedures (defaults: no amplifier).
struct AmplifierProcs_DialogUt {
  // TRUE with the monitor index (2 × (channel − 1), + 1 for a voltage)
  // for a trace of an amplifier monitor.
  bool (*traceToAmplIndex)(const TraceRecord* trace, int32_t& index);
  void (*updateAdcMenu)(DialogRecord* dialog, int32_t item, bool flag);
  void (*updateDacMenu)(DialogRecord* dialog, int32_t item, bool flag);
  void (*disableStimDacs)(DialogRecord* dialog, int32_t item);
};
extern AmplifierProcs_DialogUt Amplifier_DialogUt;

// The name of a photometry or imaging kind (1..5, 11..15); installed by the
// photometry module. Default: the names of its table.
extern void (*PhotoName_DialogUt)(int32_t kind, StrOut name);
void TcKind_to_String_DialogUt(TraceKindClass kind, int32_t index, StrOut name);
void Trace_to_TcKind_DialogUt(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                              Stimulation* stimulation, bool force);
void Fill_TcKind_DialogUt(TraceRecord* trace);
void AssignDefaultTraceCounts_DialogUt(SweepRecord* sweep);
int32_t GetTraceIndex_DialogUt(TraceKindClass kind, int32_t index, int32_t fallback);
int32_t AmplTrace_to_TraceID_DialogUt(int32_t fallback, bool current);
void AppendTargetID_DialogUt(StrOut text, const GroupRecord* group, const SeriesRecord* series,
                             const SweepRecord* sweep, const TraceRecord* trace);
// The display name of slot n (1-based) for the trace lists.
void SlotName_DialogUt(int32_t slot, StrOut name);

// ---- AD/DA channel lists (DialogUtLists.cpp) ------------------------------------

void AdcList_DialogUt(DialogRecord& dialog, int32_t item, bool withOff, bool extended);
void DacList_DialogUt(DialogRecord& dialog, int32_t item, bool withOff, bool extended, bool clearAll, bool word,
                      bool testDA);
void UpdateAdcMenu_DialogUt(DialogRecord& dialog, int32_t item, bool redraw, bool noMonitors, bool amplifierFlag);
void UpdateDacMenu_DialogUt(DialogRecord& dialog, int32_t item, bool redraw, bool noStimulus, bool trigger,
                            bool digital, bool word, bool amplifierFlag);
void CleanAdcMenu_DialogUt(DialogRecord& dialog, int32_t item);
void CleanDacMenu_DialogUt(DialogRecord& dialog, int32_t item, bool disableStimulus);
void EnableLockInList_DialogUt(DialogRecord& dialog, int32_t item);
void EnableChirpList_DialogUt(DialogRecord& dialog, int32_t item);
void EnablePhotoList_DialogUt(DialogRecord& dialog, int32_t item);
int32_t MenuSelectionToAdcList_DialogUt(uint8_t selection);
