// Procedure variables through which the data-file layer reaches what lies
// above it (questions with choices, the Replay window, the Control window,
// the stimulus pool, the amplifier front end, the protocol event log) and
// the trees of records that are built elsewhere. The owning layer installs
// its procedure when it initialises (the layer with the dialogs installs the
// file chooser, the questions and the beep). Until then a question takes
// its default answer, the chooser cancels and the beep is silent, as in a
// program without a user to ask; the other defaults are noted at each
// variable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "core/Tree.h"

struct StimRoot;
struct Stimulation;
struct TraceRecord;
struct SweepRecord;
struct SeriesRecord;

// A Yes/No question; TRUE for Yes. yesIsDefault chooses the default answer.
using YesNoProc = bool (*)(const char* text, bool yesIsDefault);
extern YesNoProc YesNo_DataHooks;
// A question with up to three buttons (an empty title hides one); returns
// 1, 2 or 3. A default of 0 means none (the default procedure answers 1).
using ChoiceProc = int32_t (*)(const char* text, const char* title1, const char* title2,
                               const char* title3, int32_t defaultButton);
extern ChoiceProc Choice_DataHooks;
using PlainProc = void (*)();
extern PlainProc Beep_DataHooks;
// The file chooser (kind bit 0 open, else bit 1 save; bit 3 the chosen
// folder becomes the default directory). TRUE with the chosen full path in
// path (capacity high + 1); FALSE when cancelled, path unchanged.
using SelectFileProc = bool (*)(char* path, int32_t high, const char* pattern, uint16_t kind,
                                const char* prompt);
extern SelectFileProc SelectFile_DataHooks;
// Kind bit of the chooser: the caller adds the extension to a name typed
// without one and asks about the completed name itself.
constexpr uint16_t CompletesBareName_DataHooks = 32;
// Whether a save may write path; FALSE after a message (a folder, a file
// that may only be read, the open data file). NIL: TRUE.
using PathTestProc = bool (*)(const char* path);
extern PathTestProc MayWrite_DataHooks;


// ---- higher layers ---------------------------------------------------------
// The stimulus pool's default root (NIL: the root of a new template tree,
// version 1000, extended parameters, the program's maximum and version
// text, parameters named p1..p10).
using StimRootProc = void (*)(StimRoot* root);
extern StimRootProc FillDefaultStimRoot_DataHooks;
// TRUE when the amplifier keeps its states in the amplifier tree of the data
// file (NIL: TRUE).
using BoolProc = bool (*)();
extern BoolProc UseStateTree_DataHooks;
// The Replay window resets its selection after marks changed; its result
// (NIL: TRUE).
extern BoolProc ResetSelection_DataHooks;
// Polls the event loop; TRUE when the user stopped or quit (NIL: FALSE).
extern BoolProc Aborted_DataHooks;
// A line for the protocol event log (NIL: nothing).
using TextProc = void (*)(const char* text);
extern TextProc WriteEvent_DataHooks;
// Lock-in and spectroscopy result traces (NIL: FALSE).
using TraceTestProc = bool (*)(const TraceRecord* trace);
extern TraceTestProc IsLockInTrace_DataHooks;
extern TraceTestProc IsChirpTrace_DataHooks;
// Imaging ROI traces, and the excitation wavelength of one in sweep
// sweepCount of its sequence (NaN for its ratio and calcium traces, and
// by default; the test is FALSE by default).
extern TraceTestProc IsImagingTrace_DataHooks;
using WavelengthProc = double (*)(const TraceRecord* trace, int32_t sweepCount, Stimulation* sequence);
extern WavelengthProc ImagingTraceWavelength_DataHooks;
// Appends the target identifier of a series for listings (NIL: the group
// and series numbers joined by "_").
using AppendTargetProc = void (*)(const SeriesRecord* series, char* text, int32_t high);
extern AppendTargetProc AppendTargetID_DataHooks;

// Brings the main menus up to date (NIL: nothing).
extern PlainProc UpdateMainMenus_DataHooks;

// Releases the samples loaded into the traces below a data-tree root (the
// trace loader's; NIL: nothing to release).
using RootProc = void (*)(void* root);
extern RootProc DeallocateRoot_DataHooks;

// ---- trees built by other record modules ------------------------------------
// Defines a tree and creates its default root; FALSE after an alert. NIL:
// the tree is not made (handle and root stay NIL).
using CreateTreeProc = bool (*)(TreeHandle& tree, void*& root);
extern CreateTreeProc CreateOnlinePlotTree_DataHooks;  // "OnlinePlotBuf.VR"
extern CreateTreeProc CreateSolTree_DataHooks;         // "SolBuf.VR"
// The method store "Methods.VR": create (FALSE with the message in text)
// and delete. Create NIL: a new file has no store; delete: the method
// module's shutdown of the store.
using CreateStoreProc = bool (*)(void*& store, char* text, int32_t high);
using DeleteStoreProc = void (*)(void*& store);
extern CreateStoreProc CreateMethods_DataHooks;
extern DeleteStoreProc DeleteMethods_DataHooks;

// ---- services of the tree files and the opening of a data file ------------
// Batch control: the data file changed (NIL: nothing).
extern PlainProc DataFileUpdated_DataHooks;
// The Replay window makes target the current target (NIL: nothing).
using SelectionProc = void (*)(void* target, bool level);
extern SelectionProc NewSelection_DataHooks;
// The File menu brought up to date (NIL: nothing).
extern PlainProc UpdateFileMenu_DataHooks;
// The Replay window rebuilds its list (NIL: nothing).
extern PlainProc UpdateTreeWindow_DataHooks;
// The Control window's memory display brought up to date (NIL: nothing).
extern PlainProc UpdateMemory_DataHooks;
// TRUE while the option key is held down (NIL: never).
extern BoolProc OptionKeyDown_DataHooks;
// The analysis window removes the methods of the file's analysis tree that
// no stimulus sequence uses (NIL: nothing).
extern PlainProc CleanAssignedPool_DataHooks;
// The stimulus checker computes the fixed-stimulus flags of every sequence
// of the open file's stimulus tree (NIL: nothing).
extern PlainProc ComputeFixed_DataHooks;
// The login module's user name (NIL: none, name empty).
using UserNameProc = void (*)(char* name, int32_t high);
extern UserNameProc GetUsername_DataHooks;
// The amplifier moves the states stored inside a series record into state
// records below its entry of the amplifier tree; TRUE on success (NIL: one
// state record per channel from the series' AmplState, layout 1).
using MoveStatesProc = bool (*)(SeriesRecord* series, void* amplSeries);
extern MoveStatesProc MoveStates_DataHooks;
// Trace kinds of the shell: a trace's kind and display slot (TraceID) from
// its stimulus channel (NIL: both stay); the default slots of a sweep's
// traces (NIL: nothing); the display name of a kind (NIL: "kind K/E").
using TraceKindProc = void (*)(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                               Stimulation* stimulation);
extern TraceKindProc TraceToTcKind_DataHooks;
using SweepProc = void (*)(SweepRecord* sweep);
extern SweepProc AssignDefaultTraceCounts_DataHooks;
using KindTextProc = void (*)(int8_t kind, int16_t enumerator, char* text, int32_t high);
extern KindTextProc TcKindToString_DataHooks;

// The Notebook window (text/TermWindow). Each NIL means there is no
// Notebook to store or load: nothing is written or read.
// Writes the Notebook at position of the open file; length := bytes.
using NotebookStoreProc = bool (*)(IOHandle& file, int32_t position, int32_t& length);
extern NotebookStoreProc StoreNotebookItem_DataHooks;
// Reads length bytes at position as the Notebook's text.
using NotebookLoadProc = bool (*)(IOHandle& file, int32_t position, int32_t length);
extern NotebookLoadProc LoadNotebookItem_DataHooks;
// Reads the text file name as the Notebook's text (Revert), or saves the
// Notebook under name without clearing it.
using NotebookFileProc = bool (*)(const char* name);
extern NotebookFileProc RevertNotebook_DataHooks;
extern NotebookFileProc SaveNotebook_DataHooks;
// The Notebook's "Clear when Saved" switch (NIL: off).
extern BoolProc NotebookClearing_DataHooks;
// After a load: loaded, the window redrawn and titled with name (the
// Notebook's file name becomes name); not loaded, the Notebook cleared
// unless readOnly, its file name emptied and the default title set.
using NotebookLoadedProc = void (*)(bool loaded, bool readOnly, const char* name);
extern NotebookLoadedProc NotebookLoaded_DataHooks;

// Deletes entry number of the method store (records' Delete_MethodProcs;
// NIL: nothing).
using DeleteMethodProc = void (*)(void* store, int32_t number);
extern DeleteMethodProc DeleteMethod_DataHooks;
// ---- the lifecycle of the data file ----------------------------------------
// A data file was opened: the tree window, Parameters and Replay windows and
// batch control hear of it (NIL: nothing).
extern PlainProc FileOpened_DataHooks;
// After every open attempt: online analysis, Store button, Replay, Markers
// and Parameters windows reset (NIL: nothing).
extern PlainProc FileOpenedOrMerged_DataHooks;
// After closing: the oscilloscope wiped, Replay and Markers told (NIL: nothing).
extern PlainProc FileClosed_DataHooks;
// Before closing: the solution editor lets go of the data file's solution
// tree (NIL: nothing).
extern PlainProc CloseSolutionWindow_DataHooks;
// The Notebook cleared after its text went into the file (NIL: nothing).
extern PlainProc ClearNotebook_DataHooks;

void InitModule_DataHooks();
