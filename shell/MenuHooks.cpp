/*
 * Fills the menu service table with procedures of the replay tree, export, protocol dialog,
 * analysis, solution base, control, macro and key modules. DefaultServices_MenuHooks is a const
 * table built by aggregate initialization, and Services_MenuHooks is the live copy the menus call
 * through. InitModule_MenuHooks copies the defaults into the live table once; later calls leave it
 * as it is.
 */
#include "shell/MenuHooks.h"

#include "analysis/OnlineProcs.h"
#include "method_window/MethodDialog.h"
#include "control/ControlMacros.h"
#include "control/ControlPool.h"
#include "control/DialogUtKeys.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/Unavailable.h"
#include "export/Export.h"
#include "export/ExpPrinter.h"
#include "protocol_editor/ProtDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "replay/TreeProcsTrace.h"
#include "shell/ChainHooks.h"
#include "solutions/SolFile.h"

namespace {

// Guards InitModule_MenuHooks so that the table is reset from the defaults only on the first call.
bool initialized = false;

// A command the user chose: noted, and the user is told that the
// function is not available.
#define NOTED(proc, note)  \
  void proc() {            \
    Note_ChainHooks(note); \
    Show_Unavailable();    \
  }                        \
  const bool proc##Least = MarkLeast_ChainHooks(Address_ChainHooks(proc));
// A step of another command (an update, a save at quit): noted only.
#define NOTED_QUIET(proc, note) \
  void proc() { Note_ChainHooks(note); } \
  const bool proc##Least = MarkLeast_ChainHooks(Address_ChainHooks(proc));
#define NOTED_TRUE(proc, note) \
  bool proc() {                \
    Note_ChainHooks(note);     \
    return true;               \
  }                            \
  const bool proc##Least = MarkLeast_ChainHooks(Address_ChainHooks(proc));

// Each of these forwards to one procedure of another module with nothing added; the default table
// points at them.
void ShowTarget() { ShowTarget_TreeProcs(); }
void ShowMethod() { Show_MethodDialog(); }
void PagePropertiesTraces() { PagePropertiesTraces_ExpPrinter(); }
bool SaveProtocols() { return Save_ProtDialog(); }
bool SaveOnline() { return Save_OnlineProcs(); }
bool SaveSolFile() { return Save_SolFile(); }

#undef NOTED
#undef NOTED_QUIET
#undef NOTED_TRUE

}  // namespace

// Entries are matched to MenuServices fields by position, so their order here must follow the
// struct's field order exactly. executeWhileRecord takes the flag's address, so readers and
// writers through the table share the recorder's own value.
const MenuServices DefaultServices_MenuHooks = {
    ShowTarget,   TargetHasMarks_TreeProcs, DeleteIt_TreeProcs,      ZeroOffset_TreeProcs,     AverageSweep_TreeProcs,  AverageSeries_TreeProcs,
    Duplicate_TreeProcs,    Compress_TreeProcs,       Collapse_TreeProcs,      ImportTrace_TreeProcs, ExportTrace_TreeProcs,   UpdateTreeWindow_TreeProcs,
    ShowMethod,   DoPrint_Export, DoExport_Export,      PagePropertiesTraces,          SaveProtocols,
    SaveOnline,   SaveSolFile,    ExecProtocol_ControlDialog,  AppendMacros_ControlDialog,   &ExecuteWhileRecord_MacrosTools,
    SetExecuteMode_MacrosTools, ListItems_MacrosTools, ListMacroItems_MacrosTools, ShowKeys_DialogUt, HideKeys_DialogUt, ListKeys_DialogUt,
    SaveKeys_DialogUt,
};
// The live table, statically filled with the defaults; a subsystem can replace single entries
// here.
MenuServices Services_MenuHooks = DefaultServices_MenuHooks;

void InitModule_MenuHooks() {
  if (initialized) return;
  initialized = true;
  // Any procedure stored into Services_MenuHooks before the first call is overwritten here, so
  // installs must come after InitModule_MenuHooks.
  Services_MenuHooks = DefaultServices_MenuHooks;
}
