// Whole-file saves that survive a crash (the file layer below IOBytes). A save writes a new temporary file
// beside its target, flushes it to the disk and only then renames it over
// the target (and flushes the folder), so a crash or a kill at any moment
// leaves either the old file or the new one whole, never a cut one. A save
// that fails removes its temporary and leaves the old file as it was.
//
//   SafeSave save;
//   IOHandle file;
//   if (!Begin_SafeSave(name, key, IOWrite, file, save)) return false;
//   ... write the whole contents through file (core/IOBytes.h) ...
//   if (failed) { Abort_SafeSave(file, save); return false; }
//   return Commit_SafeSave(file, save, false);
//
// Failures leave their code in Result_IOBase (GetError_IOFiles): the codes
// of Open_IOBytes for the target's name, -49 when another handle writes the
// target exclusively, the code of a failing flush or rename.
//
// Every whole-file writer of the program saves through this module, directly
// or through the writers of the lower layers built on it:
//
//   core/IOBytes       SaveFile_IOBytes: a whole file from memory, used by
//                      core/Store (Text_Store, Block_Store), the terminal's
//                      text (text/TermWindow StoreUTF8), the settings'
//                      backup (config_window/SetupDialog
//                      PrepareToStoreSettings_33), the equations file
//                      (config/SetupStart SaveEquations_SetupProcs), the
//                      Vexa N files (amplifier/VexaNFiles WriteFile), the
//                      calibration's scale (amplifier/calibration/
//                      VxNAutoCalibration SaveTemp), the Stato K state and
//                      scale files (potentiostat/stato_k/PotFiles
//                      SaveStateFile_PotFiles, SaveScaleFile_PotFiles), the
//                      Stato P scale dump (potentiostat/stato_p/StPEEPROM
//                      DumpScale_StPEEPROM), the hook census
//                      (shell/HookCensus Write_HookCensus)
//   core/TextFile      Create_TextFile .. Close_TextFile: the configuration
//                      (config/SetupStore StoreSettings_SetupProcs), the
//                      Loxar D calibration texts (daq/LoxarDTools)
//   core/TreeFiles     Store_TreeFiles: the data file's tree files
//                      (datafile/FileIOTrees StoreTree_FileIO, datafile/
//                      Convert8to9 RenameAndStore), the stimulus pool
//                      (pgf_editor/PgfPool StorePool), the analysis file
//                      ".onl" (analysis/OnlineProcsFile Save_OnlineProcs,
//                      Load_OnlineProcs), the solution base (solutions/
//                      SolutionDialog Save_SolutionDialog), the version-8
//                      export (export/ExpOndraV8 DoExport_ExpOndraV8)
//   core/IgorBinary    WriteWave_IgorBinary (a new wave; an append writes
//                      its points before the counts), Write2DimWaveHeader_
//                      IgorBinary: the Igor export's waves (export/
//                      ExpIgorWaves), the Buffer menu's Igor export
//                      (tracewin/BufferMenu ExportFile_BufferMenu), the
//                      Replay menu's wave (replay/TreeProcsTrace
//                      WriteTraceToBinaryWave_67)
//   core/IOFiles       Copy_IOFiles, Move_IOFiles: the copy takes its name
//                      only when whole
//   export/ExpBase     OpenFile_ExpBase .. CloseFile_ExpBase: the ASCII,
//                      MATLAB and Igor text exports and the analysis-graph
//                      export
//   export/ExpIgorScans ImageSave: the two-dimensional scan waves, header
//                      and columns together
//   window/Graphics    OpenPictureFile (alone or in a SafeSaveBatch): the
//                      picture export
//   replay/TreeProcsTrace SaveWhole: the Replay menu's ASCII, binary and
//                      template traces
//   tracewin/BufferMenu WriteWhole: the Buffer menu's exports
//   solutions/SolutionLabels OpenLabelFile: a label file written anew (one
//                      appended to grows in place)
//   methods/EIS_MethodCalibration StoreCalibration_EIS_Method
//   control/DialogUtKeys SaveKeys_DialogUt: the key assignments
//   dialogs/IODialog   Store_IODialog: the dialog layouts
//   dialogs/MacrosFiles TransformFile_MacrosTools: converted macro files
//   protocols/ProtASCII Save_ProtASCII: the protocol texts
//   measure/Protocol   OpenOutFile_Protocol: the measurement protocol
//
// Below this module, the platform layer's PDF printer (platform/PPdf)
// writes its temporary, flushes it and renames it in the same way, and the
// data file's compaction and byte-order conversion (datafile/
// DataFileCompact) write a copy beside the data file that takes its name by
// a rename. What
// grows as it goes is not saved whole: the data file and its temporary
// sample files, the method store, gap-free recordings, and the logs (the
// program's log, the batch debug log, the interface debug logs, the Loxar D
// data log).
#pragma once
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/IOBase.h"
#include "core/Strings.h"

// Both paths hold the file system's bytes (a name for the program's own
// procedures is FromOS_IOBase of them).
struct SafeSave {
  char target[PATH_MAX] = "";  // the file the save replaces
  char temp[PATH_MAX] = "";    // the temporary beside it; empty when none
};

void InitModule_SafeSave();

// Opens file on a new, empty temporary file in the folder of name (resolved
// against the default directory) for reading and writing. mode adds
// IOShared when other handles may go on reading and writing the file.
// key as for Open_IOBytes. TRUE when open.
bool Begin_SafeSave(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& file, SafeSave& save);
// Flushes the temporary to the disk and renames it over the target. With
// keepOpen the handle stays open on the file, which now is the target;
// otherwise it is closed. On failure the temporary is removed and the
// target keeps its old contents. TRUE when the new file took its place.
bool Commit_SafeSave(IOHandle& file, SafeSave& save, bool keepOpen);
// Closes the handle and removes the temporary; the target stays as it was.
// Result_IOBase keeps the code of the failure that led here.
void Abort_SafeSave(IOHandle& file, SafeSave& save);

// Saves of many whole files in a row, such as an export's pictures: the
// caller prepares each save (the checks of Begin_SafeSave) and hands its
// contents to a batch, whose threads write them into a new temporary,
// flush it to the disk and rename it over the target while the caller
// makes the next file; committing the batch waits for that and flushes
// each folder once. A temporary is renamed only after it is on the disk,
// so a crash at any moment still leaves every target old or new and
// whole; the temporaries a crash leaves are removed by later saves like
// those of any killed save.
class SafeSaveBatch {
 public:
  SafeSaveBatch();
  ~SafeSaveBatch();  // commits what is left
  SafeSaveBatch(const SafeSaveBatch&) = delete;
  SafeSaveBatch& operator=(const SafeSaveBatch&) = delete;
  struct Work;

 private:
  friend bool Defer_SafeSave(const SafeSave&, std::vector<uint8_t>&&, SafeSaveBatch&);
  friend bool DeferMade_SafeSave(const SafeSave&, std::function<bool(std::vector<uint8_t>&)>, SafeSaveBatch&);
  friend bool Commit_SafeSaveBatch(SafeSaveBatch&);
  std::unique_ptr<Work> work;
};

// Resolves name and refuses it as Begin_SafeSave does (also a folder that
// does not exist), without writing anything. TRUE when save may go ahead.
bool Prepare_SafeSave(StrIn name, SafeSave& save);
// Hands the whole contents of the prepared save to the batch. TRUE when
// handed; whether the file took its place tells Commit_SafeSaveBatch.
bool Defer_SafeSave(const SafeSave& save, std::vector<uint8_t>&& contents, SafeSaveBatch& batch);
// As Defer_SafeSave, the contents made on the batch's thread by `make`
// first (such as a picture packed into its file format), so that the
// caller goes on meanwhile. A `make` that gives FALSE leaves the target as
// it was and counts as a failed file (Result_IOBase -1 from the commit
// unless an earlier file failed). `make` is called at most once, and is
// destroyed on the batch's thread or in the caller, whichever is last.
bool DeferMade_SafeSave(const SafeSave& save, std::function<bool(std::vector<uint8_t>&)> make,
                        SafeSaveBatch& batch);
// Waits until every file handed to the batch is in its place, as above,
// and flushes their folders. A file whose writing, flush or rename failed
// left its target as it was and no temporary; the others took their places
// all the same. TRUE when all did; otherwise Result_IOBase holds the code
// of the first failure. The batch can be used again.
bool Commit_SafeSaveBatch(SafeSaveBatch& batch);
