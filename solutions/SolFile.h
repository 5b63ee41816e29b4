// The solution base manager: whether solutions are in use ("SolBaseOn"),
// which ".sol" file holds the base ("SolBaseFile"), loading it at start and
// on demand, creating a default base, switching files, saving through the
// editor, the lookups of the other windows, and the copies of the solutions
// in use that every sweep adds to the open data file's solution tree.
//
// A base is loaded into a tree of its own and replaces the loaded base only
// when it loaded whole, so a file that fails to load never costs the base
// in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "records/Solution.h"

// The editor window's record (built by SolutionDialog).
extern DialogRecord Dialog_SolFile;

// The controlling program hears that the base file was opened for
// modification. Default: records "FileOpened <path> <modify>" in
// Calls_SolFile.
extern void (*FileOpened_SolFile)(const char* path, bool modify);
extern std::vector<std::string> Calls_SolFile;

// Module start of the solution modules (records, file form, editor, changer)
// and the links of the layers below to this one.
void InitAllModules_SolFile();
// The start-up step "Initializing Solution Base ...".
bool Initialize_SolFile();
void Shutdown_SolFile();
// Applies a change of "SolBaseOn" made in the configuration window; FALSE:
// the change is refused (the caller puts the setting back).
bool Activate_SolFile();
// Lets the user choose another base file; FALSE only when the user cancels
// at the save question or saving fails.
bool ChangeFile_SolFile();
bool Save_SolFile();
// The window switch's "Solution Base" entry.
void Edit_SolFile();
// Opens the editor on one solution of the open data file's solution tree.
void EditSolution_SolFile(StrIn title, int32_t index, bool readOnly);

// Lookups: FALSE with entry NIL when nothing matches.
bool GetBaseEntry_SolFile(int32_t index, SolutionEntry*& entry);
bool GetEntry_SolFile(int32_t n, SolutionEntry*& entry);  // n from 1
bool GetDataEntry_SolFile(int32_t index, SolutionEntry*& entry);
// The first solution of root with the index; root NIL leaves entry alone.
bool Locate_SolFile(void* root, int32_t index, SolutionEntry*& entry);

// Copies the solutions of a sweep (the external one in this edition) into
// the open data file; FALSE when a copy failed (the sweep does not start).
bool AddSolution_SolFile(int32_t internal, int32_t external, bool report);
bool AddOneSolution_SolFile(int32_t index, bool report);

// Parts of the manager open to tests: load the named file, create the
// default base, load with questions.
bool LoadBase_SolFile();
bool CreateDefaultBase_SolFile();
bool LoadWithQuestions_SolFile(bool updateMenus);
