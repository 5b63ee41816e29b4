// The data file handling's common services: the guard that refuses file
// commands while acquiring or busy, whether sweeps are being stored, whether
// the data tree holds anything worth storing, the message procedure for
// file problems; the program's way of asking the user for a file (prompt,
// filter, extension, name test, replace question), hidden "$" folders, full
// paths, and the read-only flags of the configuration files.
//
// The open data file has no record here: its state is CurrTree_TreeTools
// (datafile/TreeTools.h: handle, path, write position, writable and
// native-order flags, file kind, the trees) together with the flags of
// State_StimBase (storing switch StoreData, Acquiring, busy Running,
// ControlStatus, Interactive) and the settings of Settings_Setup.
//
// The file chooser and the questions are reached through DataHooks, which
// the layer above installs (dialogs' Select_FileSelect, Choice_Alert); the
// Notebook and the OK alert through core/Hooks.
//
// The sources of the module: FileIO.cpp (guard, choosing files, paths,
// read-only flags), FileIOTrees.cpp (the tree files: storing, packing into
// the bundle, appending, the Notebook item, versions, deleting),
// FileIONames.cpp (automatic file names), FileIOOpen.cpp (opening a data
// file and loading its trees), FileIORepair.cpp (the once-only repairs of
// older data trees and the Y ranges), FileIOStatus.cpp ("File Status", the
// free space, new groups and experiments).
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"

struct GroupRecord;
struct RootRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct Stimulation;

// Open modes of a data file (and modes of the file dialog).
constexpr uint8_t NewFile_FileIO = 2;     // create a new data file (writable)
constexpr uint8_t ModifyFile_FileIO = 3;  // 3 and 4: modify an existing file
constexpr uint8_t ModifyFile2_FileIO = 4;
constexpr uint8_t ReadFile_FileIO = 5;    // 5 and any other: read only
// TRUE for the modes that open a data file for writing.
bool IsWritableMode_FileIO(uint8_t mode);

void InitModule_FileIO();

// TRUE when files may be opened or closed now: nothing acquiring or busy, or
// the program is quitting. Otherwise a highlighted Notebook line and FALSE.
bool FileAccessAllowed_FileIO();
// The Store switch is on and a writable data file is open.
bool Storing_FileIO();
// The data tree holds nothing worth storing.
bool PulsedTreeIsEmpty_FileIO();
// Always a highlighted Notebook line; while interactive also an alert:
// asChoice the three-button choice alert with only "OK", else the OK alert.
void AlertOK_FileIO(StrIn text, bool asChoice);

// Asks the user for a file. mode: 0 and 2 save a new file, 1, 3, 4 open an
// existing one, 5 and above open one for reading only (the prompt differs).
// extension (".pgf", may be empty) filters, is added when the user typed
// none and must match otherwise. setDirectory makes the chosen folder the
// default. TRUE with the chosen path; path is changed only on success.
bool SelectFile_FileIO(StrOut path, StrIn subject, StrIn extension, uint8_t mode,
                       bool setDirectory);
// The same, working on the caller's text (which may change also on failure).
bool DoSelectFile_FileIO(StrOut path, StrIn subject, StrIn extension, uint8_t mode,
                         bool setDirectory);
// Tests the file name part of a path about to be created; FALSE after an
// alert (too long, or refused by the file-name test).
bool CheckFilename_FileIO(StrIn path);
// Replaces path by the system's full form; unchanged when a step fails.
void GetFullPath_FileIO(StrOut path);
// TRUE when a folder of the path ends in '$'. adminSees lets a logged-in
// administrator see everything (there is no login in this system).
bool IsHidden_FileIO(StrIn path, bool adminSees);
// Writes the path to the Notebook without ending the line; a path in a
// hidden folder as its file name part only ("HIDDEN" when that is empty).
void WriteFileName_FileIO(StrIn path);

// The read-only flags of the settings, stimulus template, protocol,
// analysis and solution files in State_StimBase.
void SetupReadOnly_FileIO();
void PgfReadOnly_FileIO();
void ProtReadOnly_FileIO();
void OnlineReadOnly_FileIO();
void SolFileReadOnly_FileIO();

// ---- tree files --------------------------------------------------------------
// The separate files of a data file are named like it with these extensions;
// ".ana" belongs to the analysis edition only.
constexpr char PulExtension_FileIO[] = ".pul";
constexpr char PgfExtension_FileIO[] = ".pgf";
constexpr char AmpExtension_FileIO[] = ".amp";
constexpr char SolExtension_FileIO[] = ".sol";
constexpr char OnlExtension_FileIO[] = ".onl";
constexpr char AnaExtension_FileIO[] = ".ana";
constexpr char MrkExtension_FileIO[] = ".mrk";
constexpr char MthExtension_FileIO[] = ".mth";
constexpr char TxtExtension_FileIO[] = ".txt";

// Writes all trees of the open, writable data file: as separate files, or,
// with final and "UseBundle", packed behind the samples (the tree bytes
// first, the header that points at them last). TRUE when all was stored.
bool DoStoreTreeFiles_FileIO(bool final);
// DoStoreTreeFiles_FileIO(FALSE); on success batch control hears of it.
void StoreTreeFiles_FileIO();
// Stores one tree as the file path-with-extension (kept open for appends);
// a failure offers "Abort" and "New Path" while alerts are allowed. TRUE
// for a NIL tree.
bool StoreTree_FileIO(StrIn path, TreeHandle tree, StrIn extension);
// Appends a newly stored sweep (or, first time, its series with the
// stimulus entry and amplifier record) to the tree files.
void AppendSweep_FileIO(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                        bool overwrite);
// Makes sure that entry can later be appended below parent.
bool CheckAppend_FileIO(void* parent, void* entry, StrOut message);
// Rewrites one stored trace record in the ".pul" file.
void ReplaceTrace_FileIO(TraceRecord* trace);
// The Notebook text of the open data file (header read anew) or of the data
// file at path; storing it as ".txt" beside the data file.
void LoadNotebook_FileIO();
void DoLoadNotebook_FileIO(StrIn path, const BundleHeader& header);
void StoreNotebook_FileIO();
// Tests the versions of the separate tree files of the data file at path
// (which ends with ".pul"); isVersion8 tells that they need converting.
bool CheckTreeVersions_FileIO(StrOut path, bool& isVersion8, bool writable);
// The root version of a tree file, or -1 after a message. allow16 reads a
// value outside 0..32766 once more as 16 bits.
int32_t ReadVersion_FileIO(StrIn path, bool allow16);
// Closes the trees' files and deletes every separate tree file of path.
void DeleteAllTreeFiles_FileIO(StrIn path);
// Packs the trees of the open data file into another file whose samples
// end at samplesEnd and writes header there as a bundle header ("DAT2"),
// after the trees reached the disk; the separate tree files stay.
bool PackTreesInto_FileIO(IOHandle& file, StrIn path, BundleHeader& header, int32_t samplesEnd);
// Also deletes the temporary data file and, withData, the ".dat" file.
void DeleteAllFiles_FileIO(StrIn path, bool withData);
// Deletes path-with-extension; a file that cannot be deleted is cut to 0.
void DeleteFile_FileIO(StrIn path, StrIn extension);

// ---- automatic names -----------------------------------------------------------
// Expands the name descriptor once. TRUE with the name; FALSE with the
// reason in name. indexUsed: the descriptor held an index term.
bool GetAutoName_FileIO(StrOut name, StrIn user, StrIn nameDescriptor, int32_t index,
                        bool allowName, bool& indexUsed, bool& tooLong);
// Folder, expanded name and extension of a file that does not exist yet
// (with overwrite: the first name). FALSE after an alert.
bool MakeAutoName_FileIO(StrOut fullName, StrIn folder, StrIn extension, StrIn nameDescriptor,
                         bool overwrite, bool allowName);
// The automatic name of a new data file: "NameDescr" in the folder of
// "DataFile", ".dat", no overwriting, no NAME term.
bool DoAutoName_FileIO(StrOut name);

// ---- opening ---------------------------------------------------------------------
// Set when an older file opened for modification was backed up; the next
// bundle then carries the present version.
extern bool ConvertedTo2x90_FileIO;
// Fresh trees for a new data file in CurrTree_TreeTools.
bool CreateTrees_FileIO();
// Opens (create), opens for modification (modify) or read-only the data
// file path (its extension becomes ".dat"); reads or writes its header.
// FALSE after a message; the file may stay open for the caller to close.
bool OpenDataFile_FileIO(StrOut path, BundleHeader& header, bool create, bool modify);
// A copy of the open data file with ".bak", unless a non-empty one exists.
bool BackupFile_FileIO();
// The Replay window shows the data tree's root; menus brought up to date.
void ResetTreeWindow_FileIO();
// Loads every tree of the opened data file (bundle items or separate files),
// checks sample counts, makes missing optional trees, loads the method
// store and the Notebook, and runs the once-only repairs. FALSE after a
// message at the first failure.
bool OpenTreeFiles_FileIO(StrOut path, const BundleHeader& header, bool modify, bool bundle);
// FALSE when the user declines to load stimuli needing more sample points
// than the present maximum.
bool CheckMaxPoints_FileIO();
// Amplifier-tree entries built from the states kept inside the series.
bool ConvertAmpStates_FileIO();
// The holding of every trace of a series from its stimulus (unless done).
void FixTraceHolding_FileIO(GroupRecord* group, SeriesRecord* series, Stimulation* sequence);

// ---- repairs of older data trees ------------------------------------------------
void FixTraceSolutions_FileIO();
void FixPulsedHolding_FileIO();
void FixTraceKind_FileIO();
// Missing source channels and Y ranges after opening.
void ComputeYrange_FileIO();

// ---- lifecycle ----------------------------------------------------------------------
// ---- file status, new groups and experiments ----------------------------------------
// The "File Status" report: storing switch, status line, free space and,
// with the option key held, the file's header.
void DoInfo_FileIO();
// The status line of the open data file ("NO open file." without one).
void WriteFileStatus_FileIO();
// The free space of the volume that holds the data file's folder; nothing
// when the file system cannot tell.
void WriteFreeSpace_FileIO();
// A new group labelled "E-<n>" with the current experiment number (the last
// group itself while it is empty); FALSE after a Notebook line.
bool NewGroup_FileIO();
// The same with the next experiment number, which then becomes current.
bool NewExperiment_FileIO();
// Gives an edited experiment number to the last group while it is empty.
void SetNewExpNumber_FileIO();

// Set when the fit analysis is to be stored (analysis edition only; FALSE).
extern bool StoreAnalysis_FileIO;
// Opens a data file (mode: NewFile_FileIO, ModifyFile_FileIO,
// ModifyFile2_FileIO, ReadFile_FileIO). noAccessCheck skips the guard;
// askName asks for the name (or makes the automatic one for a new file),
// else the settings' "DataFile" is used. The open file is stored and
// closed first. TRUE when a file is open afterwards.
bool OpenFiles_FileIO(bool noAccessCheck, bool askName, uint8_t mode, bool storeAnalysis);
void DoNew_FileIO();
bool DoOpenReadOnly_FileIO();
void DoOpenModify_FileIO();
// Writes the trees of a writable file as separate files.
void DoUpdate_FileIO();
// "Merge...": asks for the data file to merge into the file open for
// modification, stores the open file's trees first, merges, repairs.
void DoMerge_FileIO();
// Stores and closes the open file (refused while acquiring or busy).
void DoClose_FileIO();
// Closes the open data file; with store a writable one first gets its final
// form: unstored trailing entries removed, cut to its samples, deleted with
// its tree files when nothing is stored, compacted when that pays, the trees
// stored in their final form (a bundle with "UseBundle").
void CloseFiles_FileIO(bool store);
// At program end: the close with storing, then the sample buffers released.
void Shutdown_FileIO();
void DoConvertToPPC_FileIO();
void DoConvertToIntel_FileIO();
// Does nothing in this edition.
void StoreAnalysisTree_FileIO();
// The selection, the Replay window's target and the first entry of its
// outline let go of a record of the data tree about to be deleted (each
// steps up to the record's parent); every deletion of a record that may
// have been shown calls it first.
void Unselect_FileIO(void* record);
// Removes the trailing entries of group not marked for storing; shownRemoved
// tells that a shown target went. The last group of the tree always stays.
bool RemoveNonStored_FileIO(GroupRecord* group, bool& shownRemoved, bool keepGroup);
// Removes entry (root, group, series, sweep or trace) with everything below
// it and the parents it leaves empty; later series of the group have their
// stimulus indices and method numbers lowered; the last group of the tree
// always stays. resetEnd sets the write position to the end of the stored
// samples. FALSE for NIL or a removal that failed.
bool Remove_FileIO(void* entry, bool keepGroup, bool resetEnd);
// Removes a sweep with its traces; a reference to a record that went is
// set to NIL.
bool RemoveSweep_FileIO(RootRecord* root, GroupRecord*& group, SeriesRecord*& series,
                        SweepRecord*& sweep, Stimulation*& stim, bool keepGroup);
// Set while an operation works on marked targets only: unmarked traces stay.
extern bool MarkedTargetsOnly_FileIO;
// Lets the conversions of DataFile close and store through this module.
void InstallCloseFiles_FileIO();
