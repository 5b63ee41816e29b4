// The "Buffer" menu over the four trace buffers: selecting, clearing,
// showing and scaling a buffer, its equation, adding ASCII, binary and Igor
// files onto it, exporting it as ASCII, binary, Igor wave or stimulus
// template file, combining it with the Replay target or the marked traces
// under it, and writing it over the target trace of the data file.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The menu and its sub-menus (0 until installed), and the item numbers of
// the entries with an action.
struct BufferMenuItems {
  int32_t Menu, ImportMenu, ExportMenu, SourceMenu;
  int32_t Buffer[4];
  int32_t FullTrace, ClearAll, Clear, Show, Scale, Equation, Import, Export;
  int32_t Add, Subtract, Accumulate, Deaccumulate;
  int32_t MarkedLabel, Use, MarkedAdd, MarkedSubtract, MarkedAccumulate, MarkedDeaccumulate;
  int32_t Replace;
};
extern BufferMenuItems Items_BufferMenu;

// Sets the buffer records up, builds the menu, appends it to the menu bar
// and attaches the item procedures; installs the menu update and the
// buffer equation into the trace buffers' hooks.
void InstallMenu_TraceBuffer();
// Check marks, enabled entries and the accumulation count; nothing before
// the menu exists.
void UpdateMenu_TraceBuffer();

// The entries' actions (buffer index 0..3).
void SelectTarget_BufferMenu(int32_t index);
void ClearAll_BufferMenu();
void Clear_BufferMenu();
void Show_BufferMenu();
void Scale_BufferMenu();
void DoEquation_BufferMenu();
// Computes the selected buffer's samples from its equation.
void ApplyEquation_BufferMenu(int32_t index, bool alerts);
// operation 1..4 with the Replay target / with the marked traces.
void ProcessTrace_BufferMenu(uint8_t operation);
void ProcessMarked_BufferMenu(uint8_t operation);
void ReplaceTarget_BufferMenu();

// Import kinds and export kinds.
enum : int32_t { Ascii_BufferMenu = 0, Binary_BufferMenu = 1, Igor_BufferMenu = 2, Template_BufferMenu = 3 };
// The menu entries: select a file, then import or export it.
void Import_BufferMenu(int32_t kind);
void Export_BufferMenu(int32_t kind);
// The file forms: adds the values of the file onto the selected buffer /
// writes the selected buffer to the file. FALSE after the message.
bool ImportFile_BufferMenu(int32_t kind, StrIn path);
bool ExportFile_BufferMenu(int32_t kind, StrIn path);

// The two values of "Scale" (default: the two-string dialog with the
// numbers in engineering notation); FALSE for Cancel.
using AskScaleProc_BufferMenu = bool (*)(StrIn title, double& factor, double& offset);
extern AskScaleProc_BufferMenu AskScale_BufferMenu;
// Opens the equation editor on text (capacity 127) for the buffer; done
// runs when the editor is done (default: nothing is opened).
using EditEquationProc_BufferMenu = void (*)(StrIn title, StrOut text, void (*done)());
extern EditEquationProc_BufferMenu EditEquation_BufferMenu;
// The trace-kind name of a display slot (1..32) in "TraceSource"
// (default "Trace " and the slot).
using SourceNameProc_BufferMenu = void (*)(int32_t slot, StrOut name);
extern SourceNameProc_BufferMenu SourceName_BufferMenu;
void ResetHooks_BufferMenu();
