// The "Markers" window: adds, edits, deletes and lists the time markers of
// the open data file, finds the marker of the selected sweep ("Show
// Marker") and selects and draws the sweep holding the shown marker's time
// ("Show Sweep"). Markers that the protocol runner, batch control and the
// solution changer add go through AddMarker_MarkerDialog, so that the
// window's counter and arrows stay current.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"

// Items of the window.
enum : int32_t {
  NewMarker_MarkerDialog = 1,
  NewTrace_MarkerDialog = 2,
  NewTraceH_MarkerDialog = 3,
  NewGetTime_MarkerDialog = 4,
  NewTime_MarkerDialog = 5,
  NewTimeH_MarkerDialog = 6,
  NewText_MarkerDialog = 7,
  NewTextH_MarkerDialog = 8,
  NextMarker_MarkerDialog = 9,
  PrevMarker_MarkerDialog = 10,
  OldTrace_MarkerDialog = 11,
  OldTraceH_MarkerDialog = 12,
  OldTime_MarkerDialog = 13,
  OldTimeH_MarkerDialog = 14,
  OldText_MarkerDialog = 15,
  OldMarkerIndex_MarkerDialog = 16,
  OldTextH_MarkerDialog = 17,
  DeleteMarker_MarkerDialog = 18,
  SweepToMarker_MarkerDialog = 19,
  MarkerToSweep_MarkerDialog = 20,
  ListMarkers_MarkerDialog = 21,
  WindowSwitch_MarkerDialog = 22,
  NewMarkerH_MarkerDialog = 23,
  OldMarkerH_MarkerDialog = 24,
  Items_MarkerDialog = 24,
};

extern DialogRecord Dialog_MarkerDialog;
extern char NewMarkerText_3[81];
extern char OldMarkerText_4[81];
// The marker shown under "Edit Marker"; -1 none; the number of markers
// when the arrows went past the last.
extern int32_t OldMarkerIndex_5;
// The texts of "NewTime" and "OldTime".
extern char NewTimeText_MarkerDialog[81];
extern char OldTimeText_MarkerDialog[81];
// The selections of the two trace lists (0 "Sweep").
extern int32_t NewTraceEntry_MarkerDialog;
extern int32_t OldTraceEntry_MarkerDialog;

// Adds a marker through the marker store; on success the open window's
// arrows and counter follow (the shown marker stays). FALSE with the
// store's message.
bool AddMarker_MarkerDialog(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text, int32_t& index,
                            StrOut message);
// After a data file was opened, merged or closed.
void Reset_MarkerDialog();
bool Initialize_MarkerDialog();
void Shutdown_MarkerDialog();
void InitModule_MarkerDialog();
// The window brought to the front (the window-switch entry).
void ToFront_MarkerDialog();

// The time a "NewTime" text stands for (now: the current time): empty the
// current time, with "-" a shown date and time, with "/" six numbers
// year/month/day h:m:s, else a time of day today. FALSE for a text that is
// no valid date or time.
bool TimeFromText_MarkerDialog(StrIn text, RealTimeSeconds now, RealTimeSeconds& time);
// The time as the window shows it: '23-Nov-2021 14:03:07.250'.
void TimeToText_MarkerDialog(RealTimeSeconds time, StrOut text);
// The page of a sweep on which a time lies: 1 before the sweep's start,
// else 0.9 + (time - start) / page width, at least 1.
double PageOfTime_MarkerDialog(RealTimeSeconds time, RealTimeSeconds sweepStart, double pageWidth);

// The item actions, as the window runs them.
void AddFromWindow_MarkerDialog();
void TimeFromSweep_MarkerDialog();
void SelectMarker_MarkerDialog(int32_t index);
void Previous_MarkerDialog();
void Next_MarkerDialog();
void SweepToMarker_9();
void MarkerToSweep_8();
void Delete_MarkerDialog();
void EditShown_MarkerDialog();
void List_MarkerDialog();
void Copy_MarkerDialog();
