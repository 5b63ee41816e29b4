// What the protocol runner does for the event kinds whose work lies in
// other parts of the program: export, launching a program, digital display
// filters, one digital output line, window switching, the test pulse,
// replaying a data-tree target, trace buffers, stimulus pool parameters,
// serial output, data-file operations, the WriteValue line, the string
// operands of IF and ELSIF, and the protocol log lines. Each procedure takes the event's parameter area and does its
// work within the one call. The non-blocking kinds are handed here by the
// runner through NonBlockingEvent_ProtRunProcs.
//
// Window switching, the export itself, replaying a selection, markers,
// the controlling program's connection and its last line belong to layers
// above; they are procedure variables whose defaults do the least (no
// switch, the export and replay noted in Calls_ProtHooks, no batch control,
// nothing received). The data tree's selection is that of the open data
// file (CurrTree_TreeTools.Selection).
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"

void InitModule_ProtRunProcs();

// Selects the target the export target text names (when there is one),
// makes the export file name and runs the export without dialogs.
bool ExportEvent_ProtRunProcs(ExportParams& params);
// Starts the application (a full path made from a relative one); FALSE
// with "Lauch failed: \"<application>\"" when it cannot be started.
bool LaunchEvent_ProtRunProcs(LaunchParams& params);
bool ExecuteFilter_ProtRunProcs(DigFilterParams& params);
void SetDig_ProtRunProcs(DigitalParams& params);
void WindowSwitchEvent_ProtRunProcs(SwitchParams& params);
void ExecuteTestPulse_ProtRunProcs();
// Selects (and for the replay modes replays) the last, present or next
// record of a level of the data tree, only marked ones with marked.
void ReplayEvent_ProtRunProcs(ReplayParams& params);
void TraceBufferEvent_ProtRunProcs(TraceBufferParams& params);
void PgfParamEvent_ProtRunProcs(SetPgfParams& params);
void SerialEvent_ProtRunProcs(SerialEventParams& params);
// Data-file operations; inSeries: a series is in progress.
bool FileOpEvent_ProtRunProcs(FileParams& params, bool inSeries);
bool WriteValueEvent_ProtRunProcs(WriteValueParams& params);
// The string operands of IF and ELSIF; comparison 1 inverts the test.
bool IfSeriesNameEvent_ProtRunProcs(StrIn text, uint8_t comparison);
bool IfBatchEvent_ProtRunProcs(StrIn text, uint8_t comparison);
bool IfSerialEvent_ProtRunProcs(StrIn text, uint8_t comparison);
// One protocol log line, to the Notebook (the audit trail takes none).
void WriteEvent_ProtRunProcs(StrIn line);

// The "LockIn" event's action; installed by the lock-in measurement. NIL:
// the call is only noted in Calls_ProtHooks.
using LockInEventProc_ProtRunProcs = bool (*)(ProtocolEvent* event);
extern LockInEventProc_ProtRunProcs ExecuteLockIn_ProtRunProcs;
// The photometry event (kind 21), installed by the photometry module; NIL:
// only noted ("ExecutePhotometryEvent").
extern LockInEventProc_ProtRunProcs ExecutePhotometry_ProtRunProcs;
// The documentation-camera event (kind 22); NIL: only noted.
extern LockInEventProc_ProtRunProcs ExecuteDocuEvent_ProtRunProcs;
// The analysis event (NIL: only noted, "ExecuteOnlineEvent"); installed by
// the "Analysis" window.
extern LockInEventProc_ProtRunProcs ExecuteOnlineEvent_ProtRunProcs;

// The runner's action for a non-blocking kind not carried out by the
// runner itself; FALSE when the action failed or the kind has none.
bool NonBlockingEvent_ProtRunProcs(ProtocolEvent* event, StrOut errorText);
// The runner's action for the blocking kinds File, TestPulse, Replay,
// Launch and Export; seriesOpen: a series is in progress.
bool BlockingEvent_ProtRunProcs(ProtocolEvent* event, bool seriesOpen);

// Makes target (a record of the data tree, NIL nothing) the current
// selection of the open data file, with the first records below it.
void NewSelection_ProtRunProcs(void* target);

// What the export keeps between calls: the last export file name, its
// automatic overwriting, and the flag that keeps a protocol's prepared
// file name ("Export Full Sweeps" is State_StimBase.ExportFullSweep).
extern char ExportFileName_ProtRunProcs[256];
extern bool ExportAutoOverwrite_ProtRunProcs;
extern bool ProtocolExport_ProtRunProcs;

// Services of the layers above.
extern void (*ListSwitch_ProtRunProcs)(int32_t window);
// Exports the current selection in the settings' export format.
extern void (*DoExport_ProtRunProcs)();
// Replays the current selection in the oscilloscope.
extern void (*ShowSelection_ProtRunProcs)();
// The analysis graphs cleared.
extern void (*ClearGraphs_ProtRunProcs)();
// Executes a "Solution Changer" event (the solution changer's; default:
// noted in Calls_ProtHooks).
extern void (*ExecuteSolChanger_ProtRunProcs)(ProtocolEvent* event, StrOut errorText);
// A marker with text at the present time; FALSE with errorText.
extern bool (*AddMarker_ProtRunProcs)(StrIn text, bool solutionChange, StrOut errorText);
// Batch control is on, this instance is the sender and the transport polls.
extern bool (*BatchPollingSender_ProtRunProcs)();
extern int32_t (*BatchConnection_ProtRunProcs)();
extern void (*SendToBatch_ProtRunProcs)(int32_t connection, StrIn line);
// The last line received from the controlling program.
extern void (*LastBatchLine_ProtRunProcs)(StrOut line);

