// Renders a protocol event as its one-line text: the file form (read back by
// ProtEncode; the ".pro" file, the clipboard, listings, method texts) and
// the numbered list form (editor list, runner log; never read back).
//
// Layout: [list prefix] [3 blanks per level] ["#" when skipped] kindName,
// padded to 32 characters, " (" delay ")" in the file form, then the
// kind's parameters, as a rule after ": ".
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"

void InitModule_ProtDecode();

// Empties line and writes the event's line; FALSE (line empty) for a NIL
// event. number: 1-based, list form only; level: indentation. Rendering
// sets times below 1 ms (the delay in the file form, REPEAT and Wait
// times) to 0 in the event.
bool DecodeEvent_ProtDecode(ProtocolEvent* event, int32_t number, int32_t level, StrOut line,
                            bool fileForm);

// The parameter text of the general, display, data, output and amplifier
// kinds (Value to Amplifier); FALSE, with nothing written, for the others.
// A SetDAC constant and an Amplifier potential below 0.1 mV become 0 in the
// event.
bool DecodeIOParams_ProtDecode(ProtocolEvent* event, StrOut line, bool fileForm);
// The parameter text of the method kinds (SqrVoltamm to Thales), the light
// source, camera, solution and solution-changer kinds and the microscope
// scan; FALSE, with nothing written, for the others. A Tipmira event's
// back flag is set to what its scan mode forces.
bool DecodeMethodParams_ProtDecode(ProtocolEvent* event, StrOut line, bool fileForm);
// The names of the microscope scan modes 1..15 as written ("" for 0).
extern const char* const TipmiraScanNames_ProtDecode[16];

// Appends value in engineering notation in a field of width (one blank
// for magnitude 1 removed), then unit.
void DecodeToEngineering_4(double value, StrOut line, int32_t width, StrIn unit);
// File form "Value-" index+1; list form the value's user name.
void AppendValueName_3(int32_t index, StrOut line, bool fileForm);
// Cuts a trailing ", ".
void StripComma_5(StrOut line);
// ": " for the first item (count < 1), else ", "; then text, quoted with a
// blank behind when asked; count grows by one.
void AddCommaAndConcat_6(StrOut line, StrIn text, int32_t& count, bool quoted);
// Key kinds 2..47.
bool ValidKey_ProtDecode(uint8_t keyKind);
// Appends one operand of an IF or ELSIF condition; goesOn becomes FALSE
// for the operands that are whole conditions.
void DecodeIfSource_7(IfOperand operand, IfComparison comparison, uint8_t index, ProtKey key,
                      StrIn text, StrIn text2, StrIn text3, StrOut line, bool& goesOn,
                      bool fileForm);
