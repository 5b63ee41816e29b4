#include "shell/MenuHooks.h"

#include "control/ControlMacros.h"
#include "control/ControlPool.h"
#include "control/DialogUtKeys.h"
#include "dialogs/MacrosTools.h"
#include "protocol_editor/ProtDialog.h"
#include "shell/ChainHooks.h"

namespace {

bool initialized = false;

#define NOTED(proc, note) \
  void proc() { Note_ChainHooks(note); }
#define NOTED_TRUE(proc, note) \
  bool proc() {                \
    Note_ChainHooks(note);     \
    return true;               \
  }

NOTED(ShowTarget, "ShowTarget_TreeProcs")
bool TargetHasMarks() { return false; }
NOTED(DeleteIt, "DeleteIt_TreeProcs")
NOTED(ZeroOffset, "ZeroOffset_TreeProcs")
NOTED(AverageSweep, "AverageSweep_TreeProcs")
NOTED(AverageSeries, "AverageSeries_TreeProcs")
NOTED(Duplicate, "Duplicate_TreeProcs")
NOTED(Compress, "Compress_TreeProcs")
NOTED(Collapse, "Collapse_TreeProcs")
void ImportTrace(int32_t) { Note_ChainHooks("ImportTrace_TreeProcs"); }
void ExportTrace(int32_t) { Note_ChainHooks("ExportTrace_TreeProcs"); }
NOTED(UpdateTreeWindow, "UpdateTreeWindow_TreeProcs")
NOTED(ShowMethod, "Show_MethodDialog")
NOTED(DoPrint, "DoPrint_Export")
NOTED(DoExport, "DoExport_Export")
NOTED(PagePropertiesTraces, "PagePropertiesTraces_ExpPrinter")
bool SaveProtocols() { return Save_ProtDialog(); }
NOTED_TRUE(SaveOnline, "Save_OnlineProcs")
NOTED_TRUE(SaveSolFile, "Save_SolFile")
NOTED(SetExecuteMode, "SetExecuteMode_MacrosTools")
NOTED(ListItems, "ListItems_MacrosTools")
NOTED(ListMacroItems, "ListMacroItems_MacrosTools")

}  // namespace

const MenuServices DefaultServices_MenuHooks = {
    ShowTarget,   TargetHasMarks, DeleteIt,      ZeroOffset,     AverageSweep,  AverageSeries,
    Duplicate,    Compress,       Collapse,      ImportTrace,    ExportTrace,   UpdateTreeWindow,
    ShowMethod,   DoPrint,        DoExport,      PagePropertiesTraces,          SaveProtocols,
    SaveOnline,   SaveSolFile,    ExecProtocol_ControlDialog,  AppendMacros_ControlDialog,   &ExecuteWhileRecord_MacrosTools,
    SetExecuteMode, ListItems,    ListMacroItems, ShowKeys_DialogUt, HideKeys_DialogUt, ListKeys_DialogUt,
    SaveKeys_DialogUt,
};
MenuServices Services_MenuHooks = DefaultServices_MenuHooks;

void InitModule_MenuHooks() {
  if (initialized) return;
  initialized = true;
  Services_MenuHooks = DefaultServices_MenuHooks;
}
