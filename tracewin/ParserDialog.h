// The "Equation Editor": an equation text of another part of the program,
// possibly piecewise (E1 {R1} E2 {R2} E3 {R3} E4 {R4} E5; comment), with
// its value, and the named equations of the equations file. This module
// holds the editor's texts, their splitting, combining and evaluation, and
// the loading and saving of named equations, and the window that shows
// them.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "numerics/Parser.h"
#include "tracewin/ParserProcs.h"

constexpr int32_t kPieces_ParserDialog = 10;

struct ParserDialogState {
  char EditTitle[128];
  bool IncludeRanges;
  int32_t DialogHeight;
  // The window's size as last laid out.
  int32_t WindowWidth;
  int32_t WindowHeight;
  ParserExtensionArgs ParseExtensionArgs;
  ParserExtensionProc ParseExtensionProc;
  void (*DoneProc)();
  char* TargetStringPtr;
  int32_t TargetStringLength;
  double* ResultPtr;
  char EquationParams[1024];
  char EquationName[81];
  char SubString[kPieces_ParserDialog][1024];
  double SubResult[kPieces_ParserDialog];
  char CommentString[1024];
  char TotString[1024];
  double TotResult;
  char ParserError[128];
  bool ErrorFlagged;
  int32_t ErrorPiece;     // the marked piece, -1 none
  int32_t ErrorPosition;  // highlight from here in the marked piece
  bool Done;
  bool Cancelled;
};
extern ParserDialogState State_ParserDialog;

void InitModule_ParserDialog();

// Opens the editor on text (capacity: its high bound + 1).
void Edit_ParserDialog(StrIn title, StrOut text, StrIn parameters, double x, bool traceMode,
                       double traceX, double traceY, double traceQ, double traceDt,
                       int32_t traceIndex, bool amplitudeMode, double amplitude, double* result,
                       ParserExtensionProc extension, void (*done)(), bool rangeMode);
// Evaluates a text of the editor's form for the X in args without the
// window: TRUE with the result and the combined text written back.
bool ParseString_ParserDialog(StrOut text, StrOut errorText, double& result,
                              ParserExtensionProc extension, ParserExtensionArgs* args);
void GetTargetParams_ParserDialog(StrOut params);

// The steps of the window.
bool Split_ParserDialog(StrIn text);
bool Combine_ParserDialog();
bool Evaluate_ParserDialog(bool all);
void LoadEquation_ParserDialog();
void SaveEquation_ParserDialog();
// The "Select" list: entry 1 "Select Equation", then up to 31 names of the
// store, the rest "n.a.".
void EquationList_ParserDialog(char (&entries)[32][81]);
void SetRangeX_ParserDialog(double x);
// Done: FALSE (window stays) while an error is flagged.
bool DoDone_ParserDialog();
void DoCancel_ParserDialog();

// The equations file: re-reading it into the store, writing the store
// (defaults: the file of the setting "EquationsFile").
using EquationsFileProc_ParserDialog = bool (*)();
extern EquationsFileProc_ParserDialog LoadEquations_ParserDialog;
extern EquationsFileProc_ParserDialog SaveEquations_ParserDialog;
void ResetHooks_ParserDialog();
// "LOAD": an equations file chosen by the user becomes "EquationsFile" and
// is read. "SAVE": the store is written to a file the user chooses (an
// empty store is made first when there is none).
void LoadFile_ParserDialog();
void SaveFile_ParserDialog();

// ---- the window -------------------------------------------------------------------------

// Builds the window when it is not open (one equation row, or five with
// their four limits, X and the total in range mode); FALSE when it cannot
// be built.
bool InitDialog_ParserDialog();
void Shutdown_ParserDialog();
// The window's record, NIL while it is not open.
DialogRecord* Dialog_ParserDialog();
// The window's record whether or not it has been made (not open until then).
DialogRecord& Record_ParserDialog();

// What the window needs of the layers above it; each does nothing until
// installed.
struct ParserDialogServices {
  void (*setCopyPaste)(void (*copy)(), void (*paste)());
  bool (*optionCopy)(DialogRecord& dialog);
  void (*applyColours)(DialogRecord& dialog);
  void (*applyFont)(DialogRecord& dialog);
};
extern ParserDialogServices Services_ParserDialog;
