// Parses one line of protocol text into an event: the kind name with its
// optional "#", the delay in parentheses, the running nesting level and
// the kind's parameters. Keywords are matched, as prefixes, against a copy
// of the line in capitals; texts and numbers are read from the line itself.
// Problems become Notebook lines; a line with faulty parameters still gives
// an event. Positions are 0-based; nothing is ever read past the line.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"
#include "protocols/ProtBase.h"

void InitModule_ProtEncode();

// Parses line from start into event. level is the running nesting level
// (kept across the lines of one protocol); with convert the line is first
// rewritten from the older format. TRUE when the line gave an event.
bool EncodeEvent_ProtEncode(TreeHandle tree, ProtocolRecord* protocol, ProtocolEvent* event,
                            int32_t start, int32_t lineNumber, int32_t headerLine, bool convert,
                            int16_t& level, StrOut line);

// Reads the parameter text of the general, display, data, output and
// amplifier kinds (Value to Amplifier) from pos; FALSE, with nothing read,
// for the others. line is the line itself, capitalLine its capital copy.
bool EncodeIOParams_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos,
                               StrIn line, StrIn capitalLine, int32_t lineNumber, bool convert);
// Reads the parameter text of the method kinds (SqrVoltamm to Thales), the
// light source, camera, solution and solution-changer kinds and the
// microscope scan from pos; FALSE, with nothing read, for the others.
bool EncodeMethodParams_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos,
                                   StrIn line, StrIn capitalLine, int32_t lineNumber);
// One of the 24 amplifier parameter names at pos of a capital line: TRUE
// with its index and pos behind it ("USER_10" is tried before "USER_1").
bool IsParamName_ProtEncode(StrIn capitalLine, int32_t& index, int32_t& pos);

// Advances over blanks; returns the character reached (0 at the end).
char SkipSpaces_ProtEncode(int32_t& pos, StrIn line);
// The key named at pos (a quoted character, "Char X", RETURN, ESC, SPACE or
// a named key); an empty key (both bytes 0) when none is named there.
ProtKey DecodeKey_ProtEncode(int32_t& pos, StrIn line);
// After blanks, TRUE and pos behind keyword when the line continues with it
// (a prefix test); else FALSE with pos behind the blanks.
bool DoesMatch_ProtEncode(int32_t& pos, StrIn keyword, StrIn line);
// Reads one text, quoted or not, into text; toEnd: the text runs to the end
// of the line. Reports "missing end quotes." and "string too long.".
bool GetString_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t& pos, StrOut text,
                          StrIn line, int32_t lineNumber, bool toEnd);
// Moves to the start of the next field.
void Skip_7(int32_t& pos, StrIn line);
// Advances over blanks, "=", double and single quotes.
void SkipDeliminators_6(int32_t& pos, StrIn line);
// One Notebook line: Protocol "name->kind", line[n]:  message
void WriteError_8(ProtocolRecord* protocol, ProtocolEvent* event, int32_t lineNumber, StrIn message);
// The kind (IF or REPEAT) of the nearest event before event in protocol
// whose level is below level; 50 when there is none.
EventKind BlockStartEvent_ProtEncode(ProtocolRecord* protocol, ProtocolEvent* event, int32_t level);
// Rewrites a line of the older text format (name ":" parameters) into the
// current one with a zero delay.
void ConvertToQZNext_13(StrOut line);
// Splits a Break alert text "msg" "button1" "button2" at its four quotes;
// other quote counts give the whole text and a warning line.
void SplitString_9(StrIn source, StrOut text, StrOut text2, StrOut text3);
// One operand of an IF or ELSIF condition and what follows it; second: the
// right operand. done: the condition is complete.
void EncodeIfEvent_10(ProtocolRecord* protocol, ProtocolEvent* event, IfParams& params, bool second,
                      bool& done, int32_t& pos, StrIn line, StrIn capitalLine, int32_t lineNumber);
// Trace sets of SetOsci and Analysis events: a 32-bit set split into its
// low and high halves (both -1 when none is read); shown := read and flag.
void EncodeSetTracesEvent_11(int16_t& low, int16_t& high, bool& shown, int32_t& pos, StrIn line,
                             bool flag);
// Graph sets: two 16-bit sets; shown := flag when the first is read.
void EncodeSetWindPosEvent_12(uint16_t& first, uint16_t& second, bool& shown, int32_t& pos,
                              StrIn line, bool flag);
