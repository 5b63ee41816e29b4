#include "protocols/ProtHooks.h"

#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "window/Mouse.h"

namespace {
bool initialized = false;

void Note(std::string call) { Calls_ProtHooks.push_back(std::move(call)); }

void UpdateEvents(bool redraw) {
  Note(redraw ? "UpdateEvents(1)" : "UpdateEvents(0)");
  const int32_t events = Protocol_ProtBase ? Entries_Tree(Protocol_ProtBase) : 0;
  const int32_t last = events > 0 ? events - 1 : 0;
  if (CurrentEvent_ProtBase > last) CurrentEvent_ProtBase = last;
  if (CurrentEvent_ProtBase < 0) CurrentEvent_ProtBase = 0;
  Event_ProtBase = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1));
}
void StopMacroRecordMode() { Note("StopMacroRecordMode"); }
void SetTitle(bool withFile) { Note(withFile ? "SetTitle(1)" : "SetTitle(0)"); }
void UpdateProtocolList() { Note("UpdateProtocolList"); }
EventKind SelectionToEvent(int32_t entry) {
  Note("SelectionToEvent(" + std::to_string(entry) + ")");
  return entry >= 0 && entry <= LastKind_EventKind ? EventKind(entry) : EventKind(Empty_EventKind);
}
void RedrawItem(const char* key) { Note(std::string("RedrawItem(") + key + ")"); }
void RestoreLastValue() { Note("RestoreLastValue"); }
int32_t ActiveItem() { return 0; }
int32_t SelectionMode() { return GetSelectionMode_ModDialog(); }
void InvertItem(const char* key) { Note(std::string("InvertItem(") + key + ")"); }
bool ButtonDown() { return ButtonDown_Mouse(); }
void UpdateProtocolPool(bool redraw) { Note(redraw ? "ControlPool(1)" : "ControlPool(0)"); }
void InsertProtocolNames() { Note("InsertProtocolNames"); }
void FileOpened(const char* name) { Note(std::string("FileOpened(") + name + ")"); }
void StartProtocol(int32_t first, int32_t last, bool step, bool fromControl) {
  Note("StartProtocol(" + std::to_string(first) + "," + std::to_string(last) + "," +
       (step ? "1" : "0") + "," + (fromControl ? "1" : "0") + ")");
}
}  // namespace

ProtFlagProc UpdateEvents_ProtHooks = UpdateEvents;
ProtPlainProc StopMacroRecordMode_ProtHooks = StopMacroRecordMode;
ProtFlagProc SetTitle_ProtHooks = SetTitle;
ProtPlainProc UpdateProtocolList_ProtHooks = UpdateProtocolList;
ProtSelectionProc SelectionToEvent_ProtHooks = SelectionToEvent;
ProtTextProc RedrawItem_ProtHooks = RedrawItem;
ProtPlainProc RestoreLastValue_ProtHooks = RestoreLastValue;
ProtIntProc ActiveItem_ProtHooks = ActiveItem;
ProtIntProc SelectionMode_ProtHooks = SelectionMode;
ProtTextProc InvertItem_ProtHooks = InvertItem;
ProtBoolProc ButtonDown_ProtHooks = ButtonDown;
ProtFlagProc UpdateProtocolPool_ControlHooks = UpdateProtocolPool;
ProtPlainProc InsertProtocolNames_MenuHooks = InsertProtocolNames;
ProtTextProc FileOpened_BatchHooks = FileOpened;
ProtStartProc StartProtocol_RunHooks = StartProtocol;
std::vector<std::string> Calls_ProtHooks;

void ResetDefaults_ProtHooks() {
  UpdateEvents_ProtHooks = UpdateEvents;
  StopMacroRecordMode_ProtHooks = StopMacroRecordMode;
  SetTitle_ProtHooks = SetTitle;
  UpdateProtocolList_ProtHooks = UpdateProtocolList;
  SelectionToEvent_ProtHooks = SelectionToEvent;
  RedrawItem_ProtHooks = RedrawItem;
  RestoreLastValue_ProtHooks = RestoreLastValue;
  ActiveItem_ProtHooks = ActiveItem;
  SelectionMode_ProtHooks = SelectionMode;
  InvertItem_ProtHooks = InvertItem;
  ButtonDown_ProtHooks = ButtonDown;
  UpdateProtocolPool_ControlHooks = UpdateProtocolPool;
  InsertProtocolNames_MenuHooks = InsertProtocolNames;
  FileOpened_BatchHooks = FileOpened;
  StartProtocol_RunHooks = StartProtocol;
  Calls_ProtHooks.clear();
}

void InitModule_ProtHooks() {
  if (initialized) return;
  initialized = true;
  InitModule_ProtBase();
}
