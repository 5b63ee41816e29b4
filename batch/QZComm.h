// Batch control in the program: starts and stops the transport from the
// configuration ("BatchCommKind" 0 off, 1 receiver, 2 sender), runs it from
// the main loop's filter, and executes every received line as a program
// command: "Query", the login words of the GLP mode, then a fixed table of
// command words. It keeps the last line received and its number, which the
// protocols and the trace exchange read.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// What batch control needs of the program's top (installed by shell/).
struct QZCommServices {
  void (*terminate)();                         // the main loop ends (control status quit)
  void (*updateInactivityTimer)();             // the login lock's timer starts anew
  bool (*isGLP)();                             // the program runs in GLP mode
  void (*logout)();
  bool (*login)(StrIn user, StrIn password);
  void (*updateMenu)();                        // the Potentiostat menu shows the batch state
  void (*imagingTerminated)();                 // the imaging application's link ended
  void (*exportError)(StrOut text);            // the last export's error; empty after success
};
extern QZCommServices Services_QZComm;
extern const QZCommServices DefaultServices_QZComm;

// Program start: the module variables, the transport, the shared line state;
// puts batch control into the procedures of the layers below.
void InitModules_QZComm();
// Switches batch control as "BatchCommKind" says: on starts the transport
// and runs one pass, off closes it.
void Activate_QZComm();
bool Startup_QZComm();
// One pass of the main loop's filter.
bool Process_QZComm();
void Close_QZComm();
bool Running_QZComm();

// The command procedure: TRUE when the current line's command word is a
// program command (whatever its handler did).
bool Process_QZCommands_16();
// The state word "Query" answers ("Query_Idle", ...).
void AppendQuery_11(StrOut text);

// The connection this receiver serves (0 for a sender), set at start-up.
extern int32_t targetConnection_QZComm;

// The login key's scrambling shared with the controlling program.
constexpr int32_t kLoginOffset_QZComm = 0x41;
extern uint16_t LoginKey_QZComm;
// Unscrambles text in place: pairs of characters into bytes, then combined
// with the login key.
void Decrypt_14(StrOut text);
