// Executing the events that compute numbers and drive the user interface:
// the Value event (a user parameter or a protocol value), the SetDAC event
// (a DA output) and the macro text of a Command event; reading a time text
// of hours, minutes and seconds.
//
// The services of the layers above (the amplifier's parameters, the online
// analysis, the controlling program's last value, the macro interpreter
// with its item references) are procedure variables the owning layer
// installs; until then the defaults do the least: no parameter, no
// analysis result, no received value, no reference resolves and a macro
// text is refused. The DA outputs and the user and value fields are those
// of the I/O Control window; a SetDAC event starts from the output the
// window remembers for its channel.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"

struct DialogRecord;

// What a macro item reference names: an item of an open dialog, or a menu
// item (the macro language's "@").
struct ItemReference_ProtMacros {
  DialogRecord* dialog;  // NIL for a menu item
  int32_t item;          // the dialog's item number, or the menu item
  int32_t menu;          // the menu of a menu item
  bool isMenu;
};

void InitModule_ProtMacros();

// A time "hh:mm:ss" or "hh:mm:ss.fff" at start: the seconds. FALSE unless
// the character at start is not a blank, those at start+2 and start+5
// are ":" and the text holds the eight characters of "hh:mm:ss".
bool TimeToValue_ProtMacros(StrIn text, int32_t start, double& seconds);

bool ExecuteValueEvent_ProtMacros(ValueParams& params);
bool ExecuteSetDacEvent_ProtMacros(SetDacParams& params);
// Plays text (at most 256 characters) as macro language with the
// protocol-macro flag set, and waits for the playback unless another one
// was already running; a refused text gives the Notebook alert line
// " ## Error in Command text: <text> ## " and FALSE.
bool ExecuteMacroText_ProtMacros(StrIn text);
// The macro line that writes t into the item copyItem names (copyMode 1
// the value, 2 added to, 3 multiplied with the item's present value);
// FALSE with the error text in line.
bool PrepareCopyValue_ProtMacros(const ValueParams& params, double t, StrOut line);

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

// The editor's copy check: TRUE when nothing is copied, else the copy line
// for t = 0 must be made (its error text in message).
bool CheckCopyValue_ProtMacros(ValueParams& params, StrOut message);
// TRUE while a macro playback runs.
bool MacroRunning_ProtMacros();
// TRUE when the text's item reference resolves, or while a playback runs.
bool CheckMacroText_ProtMacros(StrIn text);

// The text and, unless asText, the number of the dialog or menu item a
// reference names: a menu item counts 1 when enabled and checked, else 0;
// a dialog item its client variable by value type, a string item (with
// parseTime) a time "hh:mm:ss" or an engineering number. isNumber FALSE
// (value NaN) when it holds none. FALSE with the error text when the
// reference does not resolve or names an item of a kind without value.
bool GetItemValue_ProtMacros(StrIn reference, bool asText, bool parseTime, double& value, bool& isNumber,
                             StrOut text, StrOut error);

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
// Starts playing a macro text; FALSE when the interpreter refuses it.
extern bool (*PlayMacro_ProtMacros)(StrIn text);
// Waits until the playback has finished; its result.
extern bool (*WaitForMacro_ProtMacros)();
// TRUE while the macro interpreter plays a text.
extern bool (*PlaybackActive_ProtMacros)();
// Resolves a macro item reference; FALSE when it names nothing.
extern bool (*GetDialogItem_ProtMacros)(StrIn reference, ItemReference_ProtMacros& ref);
