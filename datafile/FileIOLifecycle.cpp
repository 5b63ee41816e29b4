// The lifecycle of the open data file: choosing its name, opening it with
// its trees (new, read-only, for modification), updating, converting the
// samples' byte order, closing it in its final form, and the close at quit.
#include <cstring>

#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/LogUtil.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/DataTempFile.h"
#include "datafile/FileIO.h"
#include "datafile/FileMerge.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/StimBase.h"

bool StoreAnalysis_FileIO = false;

namespace {

FileTrees& T() { return CurrTree_TreeTools; }

void Notify(PlainProc proc) {
  if (proc) proc();
}

void Beep() { Notify(Beep_DataHooks); }

// The name of the file to open and whether it is new and writable.
bool GetFilename(bool askName, uint8_t mode, char (&path)[256], bool& isNew, bool& writable) {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("File cannot be opened while acquiring! ");
    return false;
  }
  Assign_Strings(path, Settings_Setup.DataFile);
  isNew = mode == NewFile_FileIO;
  writable = IsWritableMode_FileIO(mode);
  if (askName) {
    if (isNew && Settings_Setup.AutoName && Settings_Setup.NameDescr[0] != 0) {
      if (!DoAutoName_FileIO(path)) return false;
    } else if (!SelectFile_FileIO(path, "data file", ".dat", mode, true)) {
      return false;
    }
  }
  if (isNew) {
    // The stimulus tree of a new file may be stored beside it as ".pgf".
    char pgf[256];
    Assign_Strings(pgf, path);
    StripExtension_IOBase(pgf);
    Concat_Strings(pgf, ".pgf");
    if (EqualCap_Strings(pgf, Settings_Setup.PgfFile)) {
      Beep();
      OKAlert_Hooks("This name is used by the current PGF file!");
      return false;
    }
    int32_t length = 0;
    if (Lookup_IOBase(pgf, length)) {
      Beep();
      OKAlert_Hooks("There is already a PGF file with that name!");
      return false;
    }
  }
  return true;
}

bool AmplItemPresent(const BundleHeader& h) {
  return h.Items >= 4 && h.BundleItems[AmplItem_DataFile].Length >= 1;
}

bool Refuse() {
  CloseFiles_FileIO(false);
  return false;
}

// Whether the existing file the user chose can be a data file: one whose
// trees are inside it ("DAT2"), or one with its tree file beside it. It is
// looked at before the open file is closed: a file of another kind is
// refused with its name, and every window keeps what it shows.
bool MayBeDataFile(const char (&chosen)[256]) {
  char path[256];
  Assign_Strings(path, chosen);
  StripExtension_IOBase(path);
  char name[256] = {};
  ExtractNameFromPath_IOBase(path, name);
  Concat_Strings(name, ".dat");
  char dat[256];
  Assign_Strings(dat, path);
  Concat_Strings(dat, ".dat");
  IOHandle file{};
  char signature[8] = {};
  int32_t count = int32_t(sizeof signature);
  bool read = false;
  if (Open_IOBytes(dat, nullptr, IORead, file)) {
    read = Read_IOBytes(file, count, signature) || count > 0;
    Close_IOBytes(file);
  } else {
    return true;  // the open says why it cannot be read
  }
  if (read && GetFileKind_DataFile(signature) == Dat2Kind_DataFile) return true;
  char pul[256];
  Assign_Strings(pul, path);
  Concat_Strings(pul, PulExtension_FileIO);
  int32_t length = 0;
  if (GetFileKind_DataFile(signature) != Dat2Kind_DataFile && Lookup_IOBase(pul, length)) return true;
  char text[400] = "Cannot open \"";
  Concat_Strings(text, name);
  Concat_Strings(text, "\": it is not a data file of this program.");
  AlertOK_FileIO(text, false);
  return false;
}

// Opens the data file at path with its trees; closes it again on failure.
bool DoOpenFiles(char (&path)[256], bool isNew, bool writable) {
  FileTrees& t = T();
  if (!isNew && !MayBeDataFile(path)) return false;
  CloseFiles_FileIO(true);
  if (isNew && !CreateTrees_FileIO()) return Refuse();
  BundleHeader header{};
  if (!OpenDataFile_FileIO(path, header, isNew, writable)) return Refuse();

  if (!isNew) {
    const bool bundle = t.FileKind == Dat2Kind_DataFile;
    if (!bundle) {
      char pul[256];
      Assign_Strings(pul, path);
      StripExtension_IOBase(pul);
      Concat_Strings(pul, PulExtension_FileIO);
      bool isVersion8 = false;
      if (!CheckTreeVersions_FileIO(pul, isVersion8, writable)) return Refuse();
      if (isVersion8) {
        AlertOK_FileIO("The old ONDRA data file format is no longer supported \r"
                       "Please try to open this file either with ONDRA or "
                       "with an older Cellora version !",
                       true);
        return Refuse();
      }
    }
    if (!OpenTreeFiles_FileIO(path, header, writable, bundle)) return Refuse();

    if (writable && bundle) {
      if (header.Items >= 5 && header.BundleItems[SolItem_DataFile].Length >= 1 && t.SolTree &&
          !Settings_Setup.SolBaseOn) {
        AlertOK_FileIO("Cannot open with write permission: \r"
                       "   file contains a solution file and \"Solution Base\" is off !",
                       true);
        return Refuse();
      }
      if (header.Items >= 6 && header.BundleItems[NotebookItem_DataFile].Length >= 1 &&
          !Settings_Setup.NotebookAutoStore) {
        AlertOK_FileIO("Cannot open with write permission: \r"
                       "   file contains a notebook file and \"NotebookAutoStore\" is off !",
                       true);
        return Refuse();
      }
      const bool stateTree = UseStateTree_DataHooks ? UseStateTree_DataHooks() : true;
      if (stateTree == AmplItemPresent(header) && !DoStoreTreeFiles_FileIO(false)) {
        AlertOK_FileIO("Cannot open with write permission: \r"
                       "   could not un-bundle the bundle file!",
                       true);
        return Refuse();
      }
    }
    if (writable) {
      const bool stateTree = UseStateTree_DataHooks ? UseStateTree_DataHooks() : true;
      if (stateTree && !t.AmplTree) {
        AlertOK_FileIO("Cannot append to this file: \r"
                       "   it does NOT contain the required amplifier records !",
                       false);
        return Refuse();
      }
      if (!stateTree && t.AmplTree) {
        AlertOK_FileIO("Cannot append to this file: \r   it originates from an Vexa/N !", false);
        return Refuse();
      }
    }
  }

  // The next samples go behind the last stored ones, never beyond the end.
  const int32_t position = ResetCurrWritePos_DataFile();
  int32_t length = 0;
  if (!GetLength_IOBytes(t.DataFile, length)) {
    IOError_DataFile("Error getting filelength", true);
    return Refuse();
  }
  if (length < position) {
    OKAlert_Hooks("Open data file failed: write pointer points beyond file end!");
    return Refuse();
  }
  ComputeYrange_FileIO();
  if (writable) {
    FlushFile_IOFiles(t.FilePath);
    State_StimBase.StoreData = true;
    t.NativeOrder = IsNative_DataFile();
  } else {
    t.NativeOrder = true;
  }
  StoreAnalysis_FileIO = false;
  ResetTreeWindow_FileIO();
  Notify(FileOpened_DataHooks);
  return true;
}

}  // namespace

bool OpenFiles_FileIO(bool noAccessCheck, bool askName, uint8_t mode, bool storeAnalysis) {
  (void)storeAnalysis;  // the fit analysis belongs to the analysis edition
  WriteToLog_LogUtil("FileIO.OpenFiles");
  if (!noAccessCheck && !FileAccessAllowed_FileIO()) return false;
  char path[256] = "";
  bool isNew = false;
  bool writable = false;
  bool result = false;
  if (GetFilename(askName, mode, path, isNew, writable)) {
    WriteToLogString_LogUtil("  DoOpenFiles", path);
    result = DoOpenFiles(path, isNew, writable);
  }
  Notify(FileOpenedOrMerged_DataHooks);
  return result;
}

void DoNew_FileIO() { OpenFiles_FileIO(false, true, NewFile_FileIO, true); }

bool DoOpenReadOnly_FileIO() { return OpenFiles_FileIO(false, true, ReadFile_FileIO, false); }

void DoOpenModify_FileIO() { OpenFiles_FileIO(false, true, ModifyFile2_FileIO, true); }

void StoreAnalysisTree_FileIO() {}

namespace {

// Steps 1 to 3 of closing.
void CloseSteps(bool store) {
  FileTrees& t = T();
  if (store && t.DataFile.isOpen) {
    StoreAnalysisTree_FileIO();
    if (t.Writable) {
      RootRecord* root = t.PulsedRoot;
      if (root && Entries_Tree(root) > 0) {
        bool shownRemoved = false;
        RemoveNonStored_FileIO(static_cast<GroupRecord*>(Get_Tree(root, Entries_Tree(root))),
                               shownRemoved, false);
      }
      Truncate_DataFile();
      bool stored = false;
      if (PulsedTreeIsEmpty_FileIO()) {
        char path[256];
        Assign_Strings(path, t.FilePath);
        Close_DataFile();
        DeleteAllFiles_FileIO(path, true);
      } else if (NoCompactionNeeded_DataFile()) {
        stored = DoStoreTreeFiles_FileIO(true);
      } else {
        // The trees first lie safely beside the file; the compaction
        // rebuilds the samples through a copy.
        stored = DoStoreTreeFiles_FileIO(false);
        if (stored && Compact_DataFile() && t.DataFile.isOpen) stored = DoStoreTreeFiles_FileIO(true);
      }
      if (stored && Settings_Setup.NotebookAutoStore) Notify(ClearNotebook_DataHooks);
    }
  }
  CloseAndDelete_DataTempFile();
  Close_DataFile();
}

}  // namespace

void CloseFiles_FileIO(bool store) {
  Notify(CloseSolutionWindow_DataHooks);
  CloseSteps(store);
  Notify(FileClosed_DataHooks);
}

void DoClose_FileIO() {
  if (!T().DataFile.isOpen || !FileAccessAllowed_FileIO()) return;
  char path[256];
  Assign_Strings(path, T().FilePath);
  CloseFiles_FileIO(true);
  WriteToLogString_LogUtil("Close File:", path);
}

void Shutdown_FileIO() {
  CloseSteps(true);
  // The trees live in heap buffers that the program's end releases; a next
  // start in the same process (a test) makes new ones.
  DeleteTrees_TreeTools(T());
  Shutdown_DataFile();
}

void DoUpdate_FileIO() {
  FileTrees& t = T();
  if (!t.DataFile.isOpen) return;
  StoreAnalysisTree_FileIO();
  if (!t.Writable) return;
  if (State_StimBase.Acquiring) {
    WriteAlertLine_Hooks("File cannot be updated while acquiring! ");
    return;
  }
  StoreTreeFiles_FileIO();
  t.NativeOrder = IsNative_DataFile();
  Notify(UpdateFileMenu_DataHooks);
  Notify(UpdateMainMenus_DataHooks);
}

void DoMerge_FileIO() {
  FileTrees& t = T();
  if (!t.DataFile.isOpen || !t.Writable || !FileAccessAllowed_FileIO()) return;
  char path[256];
  Assign_Strings(path, t.FilePath);
  if (!SelectFile_FileIO(path, "Data file to merge", ".dat", 1, false)) return;
  DoUpdate_FileIO();
  if (!Merge_FileMerge(path)) return;
  FixTraceSolutions_FileIO();
  FixPulsedHolding_FileIO();
  FixTraceKind_FileIO();
  Notify(UpdateTreeWindow_DataHooks);
  Notify(UpdateFileMenu_DataHooks);
  Notify(UpdateMainMenus_DataHooks);
}

namespace {

void Convert(bool toBigEndian) {
  FileTrees& t = T();
  if (!t.DataFile.isOpen || !t.Writable || !FileAccessAllowed_FileIO()) return;
  const bool ok = toBigEndian ? ConvertToPPC_DataFile() : ConvertToIntel_DataFile();
  if (ok && t.DataFile.isOpen) {
    StoreTreeFiles_FileIO();
    FlushFile_IOFiles(t.FilePath);
    // The converted file holds its trees as a bundle until every separate
    // tree file is written; new sweeps would overwrite those trees, so a
    // file whose trees could not be written out is closed as it is.
    if (t.FileKind == Dat2Kind_DataFile) CloseFiles_FileIO(false);
  }
  t.NativeOrder = IsNative_DataFile();
  Notify(UpdateFileMenu_DataHooks);
  Notify(UpdateMainMenus_DataHooks);
}

}  // namespace

void DoConvertToPPC_FileIO() { Convert(true); }

void DoConvertToIntel_FileIO() { Convert(false); }

// The conversions close through the data file handling after a failure.
void InstallCloseFiles_FileIO() {
  CloseFiles_DataFile = [] { CloseFiles_FileIO(false); };
  StoreTrees_DataFile = [] { DoStoreTreeFiles_FileIO(false); };
  PackTrees_DataFile = PackTreesInto_FileIO;
}
