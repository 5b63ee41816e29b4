// What the protocol runner does for the event kinds whose work lies in
// other parts of the program: digital display filters, one digital output
// line, window switching, stimulus pool parameters, serial output, the
// WriteValue line, the string operands of IF and ELSIF, and the protocol
// log lines. Each procedure takes the event's parameter area and does its
// work within the one call. The non-blocking kinds are handed here by the
// runner through NonBlockingEvent_ProtRunProcs.
//
// Window switching, the controlling program's connection and its last
// line, and the data tree's selected series label belong to layers above;
// they are procedure variables whose defaults do the least (no switch, no
// batch control, nothing received, no series selected).
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"

void InitModule_ProtRunProcs();

bool ExecuteFilter_ProtRunProcs(DigFilterParams& params);
void SetDig_ProtRunProcs(DigitalParams& params);
void WindowSwitchEvent_ProtRunProcs(SwitchParams& params);
void PgfParamEvent_ProtRunProcs(SetPgfParams& params);
void SerialEvent_ProtRunProcs(SerialEventParams& params);
bool WriteValueEvent_ProtRunProcs(WriteValueParams& params);
// The string operands of IF and ELSIF; comparison 1 inverts the test.
bool IfSeriesNameEvent_ProtRunProcs(StrIn text, uint8_t comparison);
bool IfBatchEvent_ProtRunProcs(StrIn text, uint8_t comparison);
bool IfSerialEvent_ProtRunProcs(StrIn text, uint8_t comparison);
// One protocol log line, to the Notebook (the audit trail takes none).
void WriteEvent_ProtRunProcs(StrIn line);

// The runner's action for a non-blocking kind not carried out by the
// runner itself; FALSE when the action failed or the kind has none.
bool NonBlockingEvent_ProtRunProcs(ProtocolEvent* event, StrOut errorText);

// Services of the layers above.
extern void (*ListSwitch_ProtRunProcs)(int32_t window);
// Batch control is on, this instance is the sender and the transport polls.
extern bool (*BatchPollingSender_ProtRunProcs)();
extern int32_t (*BatchConnection_ProtRunProcs)();
extern void (*SendToBatch_ProtRunProcs)(int32_t connection, StrIn line);
// The last line received from the controlling program.
extern void (*LastBatchLine_ProtRunProcs)(StrOut line);
// The label of the series selected in the data tree; FALSE when none.
extern bool (*SelectedSeriesLabel_ProtRunProcs)(StrOut label);
