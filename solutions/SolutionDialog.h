// The loaded solution base and the "Solution" window in which solutions are
// viewed and edited: one solution at a time with its chemicals, stepping
// through the tree, choosing by index, creating, duplicating and deleting
// solutions, chemical rows, undo, saving the base and exporting labels and
// listings (SolutionLabels.cpp).
//
// The window keeps references into the tree it shows; a tree that is
// released or replaced while the window shows it closes the window first
// (ForgetTree_SolutionDialog), without undo.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "core/Tree.h"
#include "records/Solution.h"

struct DialogRecord;
struct DialogItem;

// The loaded solution base: NIL when none is loaded. The manager (SolFile)
// defines, loads and replaces the tree; this module releases it.
extern TreeHandle SolBaseTree_SolutionDialog;
extern SolutionRoot* SolBaseRoot_SolutionDialog;
// The solution the window opens on (a solution of the base, or NIL).
extern SolutionEntry* SolBaseSol_SolutionDialog;

// The editing state, exported for the label and listing exports and tests.
extern TreeHandle STree_7;
extern SolutionRoot* SRoot_8;
extern SolutionEntry* SSol_9;
extern bool EditSingle_5;
extern bool ReadOnly_6;
extern int32_t TotEntries_12;
extern char ASCIIFileName_3[256];
extern int32_t PrintFont_16;
extern int32_t PrintTextSize_17;

constexpr int32_t kItems_SolutionDialog = 61;
constexpr int32_t kChemRows_SolutionDialog = 12;

void InitModule_SolutionDialog();
// Builds the window (hidden); TRUE when it exists.
bool Initialize_SolutionDialog();
void Shutdown_SolutionDialog();
// Releases the loaded base (closing the window first when it shows it).
void ShutdownSolBase_SolutionDialog();
// Closes the window without undo when it shows the tree (the tree is about
// to be released or replaced).
void ForgetTree_SolutionDialog(TreeHandle tree);
// Opens the window on the whole base at its current solution.
void Edit_SolutionDialog();
// Opens the window on one solution of a tree; nothing for NIL.
void EditSolution_SolutionDialog(StrIn title, TreeHandle tree, SolutionEntry* solution, bool single,
                                 bool readOnly);
// Saves the loaded base to a ".sol" file the user chooses; TRUE when saved
// or when no base is loaded.
bool Save_SolutionDialog();
// Ends the editing and hides the window.
void HandleDone_SolutionDialog();
// The window's modification check (TRUE refuses the item).
bool CheckModification_9(int32_t item);

// The chemicals of a solution, in order.
int32_t Chemicals_SolutionDialog(SolutionEntry* solution);
ChemicalEntry* Chemical_SolutionDialog(SolutionEntry* solution, int32_t n);

// ---- labels and listings (SolutionLabels.cpp) --------------------------------------
// The lines of a solution's ASCII label, and of the listing of the tree
// shown.
std::vector<std::string> ASCIILabel_SolutionDialog(const SolutionEntry& solution);
std::vector<std::string> Listing_SolutionDialog();
// Runs label export choice (1 "ASCII File", 2 "Printer", 3 "Igor Text", 4
// "Notebook") for the solution shown.
void ExportLabel_SolutionDialog(int32_t choice);
// Runs listing export choice (1 "ASCII File", 2 "Printer", 3 "Notebook").
void ExportListing_SolutionDialog(int32_t choice);
