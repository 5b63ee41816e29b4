// Procedure variables through which the protocol pool reaches the windows
// above it: the protocol editor (its event list and pane, its name, index
// and "IfResult" fields, its title, its protocol pop-up, its insert
// pop-ups, macro recording), the Control window's protocol buttons, the
// Protocols menu, batch control's file notice and the runner's start.
// The owning layer installs its procedure when it initialises. Until then
// the defaults do the least the pool needs (the event update clamps the
// current event and takes it as Event_ProtBase, an insert pop-up entry is
// the event kind of the same number) and note every call in Calls_ProtHooks,
// which tests read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "protocols/ProtBase.h"

using ProtFlagProc = void (*)(bool flag);
using ProtPlainProc = void (*)();
using ProtTextProc = void (*)(const char* text);
using ProtIntProc = int32_t (*)();

// The editor's event pane: clamps CurrentEvent_ProtBase to the events of
// the current protocol, makes that event Event_ProtBase, redraws when asked.
extern ProtFlagProc UpdateEvents_ProtHooks;
// Ends macro recording into a protocol.
extern ProtPlainProc StopMacroRecordMode_ProtHooks;
// The editor title, with the protocol file name when the flag is set.
extern ProtFlagProc SetTitle_ProtHooks;
// The editor's protocol pop-up list.
extern ProtPlainProc UpdateProtocolList_ProtHooks;
// The event kind an entry of the insert pop-ups stands for (0 none).
using ProtSelectionProc = EventKind (*)(int32_t entry);
extern ProtSelectionProc SelectionToEvent_ProtHooks;
// Redraws an editor item by its key ("Name", "ProtIndex", "IfResult",
// the window as a whole: "").
extern ProtTextProc RedrawItem_ProtHooks;
// The editor's last changed item gets its value from before the change.
extern ProtPlainProc RestoreLastValue_ProtHooks;
// The editor item being executed (a protocol button: 4, 6, ... 14).
extern ProtIntProc ActiveItem_ProtHooks;
// The dialog framework's selection mode (1 while a pop-up or a drag is
// still being tracked); the default asks the framework.
extern ProtIntProc SelectionMode_ProtHooks;
// Toggles the highlight of an editor button (by its key).
extern ProtTextProc InvertItem_ProtHooks;
// TRUE while the mouse button is held; the default asks the mouse.
using ProtBoolProc = bool (*)();
extern ProtBoolProc ButtonDown_ProtHooks;

// The Control window's protocol buttons, filled as the editor's.
extern ProtFlagProc UpdateProtocolPool_ControlHooks;
// The Protocols menu's "Execute" items.
extern ProtPlainProc InsertProtocolNames_MenuHooks;
// Batch control is told that a file was opened.
extern ProtTextProc FileOpened_BatchHooks;
// Runs the current protocol from event first to event last.
using ProtStartProc = void (*)(int32_t first, int32_t last, bool step, bool fromControl);
extern ProtStartProc StartProtocol_RunHooks;

// The calls the default procedures received, oldest first, each as its
// name and arguments ("UpdateEvents(1)", "RedrawItem(Name)").
extern std::vector<std::string> Calls_ProtHooks;
// Defaults back, calls forgotten.
void ResetDefaults_ProtHooks();

void InitModule_ProtHooks();
