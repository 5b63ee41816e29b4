// Executing the events that compute numbers and drive the user interface:
// the Value event (a user parameter or a protocol value), the SetDAC event
// (a DA output) and the macro text of a Command event; reading a time text
// of hours, minutes and seconds.
//
// The services of the layers above (the amplifier's parameters, the online
// analysis, the controlling program's last value, the macro interpreter)
// are procedure variables the owning layer installs; until then the
// defaults do the least: no parameter, no analysis result, no received
// value, and a macro text is refused. The DA outputs and the user and value
// fields are those of the I/O Control window.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"

void InitModule_ProtMacros();

// A time "hh:mm:ss" or "hh:mm:ss.fff" at start: the seconds. FALSE unless
// the character at start is not a blank, those at start+2 and start+5
// are ":" and the text holds the eight characters of "hh:mm:ss".
bool TimeToValue_ProtMacros(StrIn text, int32_t start, double& seconds);

bool ExecuteValueEvent_ProtMacros(ValueParams& params);
bool ExecuteSetDacEvent_ProtMacros(SetDacParams& params);
// Plays text as macro language; a refused text gives the Notebook alert
// line " ## Error in Command text: <text> ## " and FALSE.
bool ExecuteMacroText_ProtMacros(StrIn text);

// The editor's operand checks after an operation was chosen: an index out
// of its range becomes 0 (analysis functions: 15); an equation is evaluated
// into Result_ProtMacros; an item reference is read. FALSE with the message
// when the equation or the item fails. The SetDAC form works on the SetDAC
// event's own fields.
bool CheckGetValue_ProtMacros(ValueParams& params, StrOut message);
bool CheckGetValue_ProtMacros(SetDacParams& params, StrOut message);

// The series comment with its first "[ICON" reference (up to "]" or the
// end) replaced by the text of the item it names; an empty comment stores
// nothing, an item that cannot be read leaves the comment as it is (with
// the error as a Notebook alert line). result holds 80 characters.
void InterpretAndAssignComment_ProtMacros(StrIn comment, StrOut result);

// The editor's copy check: TRUE when nothing is copied, else the target
// item must resolve (" ## Error: target item not found ## ").
bool CheckCopyValue_ProtMacros(ValueParams& params, StrOut message);
// TRUE while a macro playback runs.
bool MacroRunning_ProtMacros();
// TRUE when the text's item reference resolves, or while a playback runs.
bool CheckMacroText_ProtMacros(StrIn text);

// The value of the dialog or menu item a reference names: its number
// (hasValue) unless asText, else its text. FALSE with the error text when
// the item cannot be read.
bool GetItemValue_ProtMacros(StrIn reference, bool asText, double& value, bool& hasValue, StrOut text,
                             StrOut error);

// The last value computed (engineering notation), as the editor's
// "IfResult" shows it.
extern char Result_ProtMacros[81];

// Services of the layers above.
// Amplifier parameter index; FALSE when it cannot be read.
extern bool (*GetParam_ProtMacros)(int32_t index, double& value);
// The latest result of analysis function n (1-based); NaN when none.
extern double (*LastResult_ProtMacros)(int32_t function);
// The number last received from the controlling program.
extern double (*LastValue_ProtMacros)();
// The present output of DA channel (volts, or scaled units), and setting it.
extern double (*DacOutput_ProtMacros)(int32_t channel, bool scaled);
extern void (*SetDac_ProtMacros)(int32_t channel, double value, bool scaled);
// Redraws the user fields, or the field of protocol value n (1-based).
extern void (*UpdateUsers_ProtMacros)();
extern void (*UpdateValue_ProtMacros)(int32_t n);
// Plays a macro text; FALSE when the interpreter refuses it.
extern bool (*PlayMacro_ProtMacros)(StrIn text);
// Reads the number of the dialog item a macro reference names; FALSE with
// the error text when it cannot.
extern bool (*ItemValue_ProtMacros)(StrIn reference, double& value, StrOut error);
// TRUE when a macro item reference names an existing item.
extern bool (*ResolveItem_ProtMacros)(StrIn reference);
// TRUE while the macro interpreter plays a text.
extern bool (*PlaybackActive_ProtMacros)();
// Reads the text of the item a macro reference names.
extern bool (*ItemText_ProtMacros)(StrIn reference, StrOut text, StrOut error);
