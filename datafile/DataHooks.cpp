/*
 * Defines the procedure variables declared in the header and gives each its starting value. The
 * question, choice, beep and file-chooser variables start at local procedures that answer as if no
 * user were present. The imaging pair start at lambdas that give FALSE and NaN, and the
 * method-store delete starts at a procedure that shuts the store down. Every other variable starts
 * NIL, so a caller must test it before calling, as UpdateMenus in the temporary-file code does.
 * Higher layers overwrite these variables when they initialise.
 */
#include "datafile/DataHooks.h"

#include <cstring>
#include <limits>

#include "records/MethodProcs.h"

namespace {

// No user to ask: the default answer.
bool DefaultYesNo(const char*, bool yesIsDefault) { return yesIsDefault; }

// Any defaultButton of 0 or less, meaning no default, yields 1: 0 gives 1 and 3 gives 3. A value
// above 3 is passed through unchanged.
int32_t DefaultChoice(const char*, const char*, const char*, const char*, int32_t defaultButton) {
  return defaultButton > 0 ? defaultButton : 1;
}

void DefaultBeep() {}

// Casts the untyped store to the method store and hands it to the method module's shutdown. It
// then sets the caller's pointer to NIL through the reference, so the caller keeps no pointer to
// the shut-down store.
void DefaultDeleteMethods(void*& store) {
  auto* methods = static_cast<MethodStore*>(store);
  Shutdown_MethodProcs(methods);
  store = nullptr;
}

// No chooser: as if cancelled.
bool DefaultSelectFile(char*, int32_t, const char*, uint16_t, const char*) { return false; }

}  // namespace

YesNoProc YesNo_DataHooks = DefaultYesNo;
ChoiceProc Choice_DataHooks = DefaultChoice;
PlainProc Beep_DataHooks = DefaultBeep;
SelectFileProc SelectFile_DataHooks = DefaultSelectFile;
PathTestProc MayWrite_DataHooks = nullptr;

StimRootProc FillDefaultStimRoot_DataHooks = nullptr;
BoolProc UseStateTree_DataHooks = nullptr;
BoolProc ResetSelection_DataHooks = nullptr;
BoolProc Aborted_DataHooks = nullptr;
TextProc WriteEvent_DataHooks = nullptr;
TraceTestProc IsLockInTrace_DataHooks = nullptr;
TraceTestProc IsChirpTrace_DataHooks = nullptr;
// Lambdas without captures convert to the function-pointer types, so these two have working
// defaults rather than NIL: no trace counts as an imaging trace, and every wavelength is a quiet
// NaN.
TraceTestProc IsImagingTrace_DataHooks = [](const TraceRecord*) { return false; };
WavelengthProc ImagingTraceWavelength_DataHooks = [](const TraceRecord*, int32_t, Stimulation*) {
  return std::numeric_limits<double>::quiet_NaN();
};
AppendTargetProc AppendTargetID_DataHooks = nullptr;
PlainProc UpdateMainMenus_DataHooks = nullptr;
RootProc DeallocateRoot_DataHooks = nullptr;
CreateTreeProc CreateOnlinePlotTree_DataHooks = nullptr;
CreateTreeProc CreateSolTree_DataHooks = nullptr;
CreateStoreProc CreateMethods_DataHooks = nullptr;
DeleteStoreProc DeleteMethods_DataHooks = DefaultDeleteMethods;

PlainProc DataFileUpdated_DataHooks = nullptr;
SelectionProc NewSelection_DataHooks = nullptr;
PlainProc UpdateTreeWindow_DataHooks = nullptr;
PlainProc UpdateMemory_DataHooks = nullptr;
BoolProc OptionKeyDown_DataHooks = nullptr;
PlainProc UpdateFileMenu_DataHooks = nullptr;
PlainProc FileOpened_DataHooks = nullptr;
PlainProc FileOpenedOrMerged_DataHooks = nullptr;
PlainProc FileClosed_DataHooks = nullptr;
PlainProc CloseSolutionWindow_DataHooks = nullptr;
PlainProc ClearNotebook_DataHooks = nullptr;
PlainProc CleanAssignedPool_DataHooks = nullptr;
PlainProc ComputeFixed_DataHooks = nullptr;
UserNameProc GetUsername_DataHooks = nullptr;
MoveStatesProc MoveStates_DataHooks = nullptr;
TraceKindProc TraceToTcKind_DataHooks = nullptr;
SweepProc AssignDefaultTraceCounts_DataHooks = nullptr;
KindTextProc TcKindToString_DataHooks = nullptr;
NotebookStoreProc StoreNotebookItem_DataHooks = nullptr;
NotebookLoadProc LoadNotebookItem_DataHooks = nullptr;
NotebookFileProc RevertNotebook_DataHooks = nullptr;
NotebookFileProc SaveNotebook_DataHooks = nullptr;
BoolProc NotebookClearing_DataHooks = nullptr;
NotebookLoadedProc NotebookLoaded_DataHooks = nullptr;

// Nothing to set up here: static initialisation has already given every variable above its value
// before any code runs.
void InitModule_DataHooks() {}
