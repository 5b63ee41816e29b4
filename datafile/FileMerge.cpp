// Merging another data file into the one open for modification: its groups
// are appended to the data tree, its samples copied behind the open file's,
// its stimulus sequences, amplifier series and markers appended, and the
// references between them renumbered. The other file's header and trees
// are read and checked before the open file is touched.
#include "datafile/FileMerge.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/AmplTreeFile.h"
#include "datafile/Convert8to9.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/FileIO.h"
#include "datafile/MarkerBase.h"
#include "datafile/MarkerFile.h"
#include "datafile/Pulsed.h"
#include "datafile/PulsedFile.h"
#include "datafile/Stim.h"
#include "datafile/StimFile.h"
#include "datafile/TreeTools.h"
#include "records/MethodProcs.h"
#include "records/OnlineFile.h"
#include "records/OnlineTree.h"
#include "records/Solution.h"
#include "records/SolutionFile.h"
#include "state/Setup.h"

namespace {

FileTrees& T() { return CurrTree_TreeTools; }

struct MergeTrees {
  TreeHandle pulsed = nullptr, stim = nullptr, online = nullptr, ampl = nullptr, sol = nullptr,
             marker = nullptr;
  void *pulsedRoot = nullptr, *stimRoot = nullptr, *onlineRoot = nullptr, *amplRoot = nullptr,
       *solRoot = nullptr, *markerRoot = nullptr;
  ~MergeTrees() {
    Shutdown_Tree(pulsed);
    Shutdown_Tree(stim);
    Shutdown_Tree(online);
    Shutdown_Tree(ampl);
    Shutdown_Tree(sol);
    Shutdown_Tree(marker);
  }
};

bool TreeAlert(const char* text) {
  char line[300] = {};
  Assign_Strings(line, StrIn::C(text));
  Concat_Strings(line, Error_Tree);
  AlertOK_FileIO(line, false);
  return false;
}

// Loads a tree from the bundle item or the separate file base + extension.
// present: whether the other file has the part at all.
bool Load(TreeHandle tree, void*& root, IOHandle& file, bool bundle, const BundleItem& item,
          const std::string& base, const char* extension, const char* readFailure) {
  int32_t levels = 0;
  int32_t sizes[MaxLevels_Tree] = {};
  root = nullptr;
  const std::string name = base + extension;
  const int32_t code =
      bundle ? LoadFromBundle_TreeFiles(file, item.Start, tree, levels, sizes, root)
             : Load_TreeFiles(StrIn::C(name.c_str()), nullptr, tree, levels, sizes, root);
  if (code != 0 || !root) {
    if (code == 0) Assign_Strings(Error_Tree, "no tree stored");
    return TreeAlert(readFailure);
  }
  return true;
}

bool Exists(const std::string& name) {
  int32_t length = 0;
  return Lookup_IOBase(StrIn::C(name.c_str()), length);
}

// TRUE when the other file has the tree of bundle item `item` (longer than
// 0 and at least item + 1 items), or, for a file that is no bundle or whose
// bundle is too short, when the separate file exists.
bool HasPart(const BundleHeader& h, bool bundle, int32_t item, const std::string& name) {
  if (bundle && h.Items > item) return h.BundleItems[item].Length > 0;
  return Exists(name);
}

// A part of a bundle that is too short to hold it comes from its separate
// file, as for a file that is no bundle.
bool FromBundle(const BundleHeader& h, bool bundle, int32_t item) { return bundle && h.Items > item; }

bool LoadAll(MergeTrees& m, IOHandle& file, const BundleHeader& h, bool bundle, bool version8,
             const std::string& base) {
  if (version8) {
    // Converted in memory; the other file's own files stay as they are.
    StimRoot* stimRoot = nullptr;
    RootRecord* dataRoot = nullptr;
    const std::string pgf = base + ".pgf", pul = base + ".pul";
    if (!PulAndPgf_Convert8to9(StrIn::C(pgf.c_str()), StrIn::C(pul.c_str()), m.stim, stimRoot, m.pulsed,
                               dataRoot, false))
      return false;
    m.stimRoot = stimRoot;
    m.pulsedRoot = dataRoot;
  } else {
    m.pulsed = Define_Tree("PulMergeBuf.VR", kLevels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                           FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
    if (!m.pulsed) return TreeAlert("Error defining Pulsed Tree. ");
    if ((bundle && h.Items < 2) ||
        !Load(m.pulsed, m.pulsedRoot, file, bundle, h.BundleItems[PulsedItem_DataFile], base, ".pul",
              "Error reading Pulsed Tree: "))
      return bundle && h.Items < 2 ? TreeAlert("Error reading Pulsed Tree: ") : false;
    m.stim = Define_Tree("StimMergeBuf.VR", kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                         FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
    if (!m.stim) return TreeAlert("Error defining Stim Tree. ");
    if ((bundle && h.Items < 3) ||
        !Load(m.stim, m.stimRoot, file, bundle, h.BundleItems[StimItem_DataFile], base, ".pgf",
              "Error reading Stim Tree: "))
      return bundle && h.Items < 3 ? TreeAlert("Error reading Stim Tree: ") : false;
  }
  // The analysis, amplifier and solution trees are defined only when the
  // other file has them; each under a buffer name of its own, since
  // defining the open file's kind of tree again would drop the open file's.
  if (HasPart(h, bundle, OnlineItem_DataFile, base + ".onl")) {
    m.online = Define_Tree("OnlineMergeBuf.VR", kLevels_OnlineTree, RamSizes_OnlineTree, FileSizes_OnlineFile,
                           FileToRam_OnlineFile, RamToFile_OnlineFile, RecordInit_OnlineFile);
    if (!m.online) return TreeAlert("Error defining Analysis-Plot Tree. ");
    if (!Load(m.online, m.onlineRoot, file, FromBundle(h, bundle, OnlineItem_DataFile),
              h.BundleItems[OnlineItem_DataFile], base, ".onl", "Error reading Analysis-Plot Tree: "))
      return false;
  }
  if (HasPart(h, bundle, AmplItem_DataFile, base + ".amp")) {
    m.ampl = Define_Tree("AmplMergeBuf.VR", 3, RamSizes_AmplTree, FileSizes_AmplTreeFile,
                         FileToRam_AmplTreeFile, RamToFile_AmplTreeFile, RecordInit_AmplTreeFile);
    if (!m.ampl) return TreeAlert("Error defining Ampl Tree. ");
    if (!Load(m.ampl, m.amplRoot, file, FromBundle(h, bundle, AmplItem_DataFile), h.BundleItems[AmplItem_DataFile],
              base, ".amp", "Error reading Amplifier Tree: "))
      return false;
  }
  if (HasPart(h, bundle, SolItem_DataFile, base + ".sol")) {
    InitModule_Solution();
    m.sol = Define_Tree("SolMergeBuf.VR", kLevels_Solution, RamSizes_Solution, FileSizes_SolutionFile,
                        FileToRam_SolutionFile, RamToFile_SolutionFile, RecordInit_SolutionFile);
    if (!m.sol) return TreeAlert("Error defining Sol Tree. ");
    if (!Load(m.sol, m.solRoot, file, FromBundle(h, bundle, SolItem_DataFile), h.BundleItems[SolItem_DataFile],
              base, ".sol", "Error reading Solution Tree: "))
      return false;
  }
  m.marker = Define_Tree("MarkerMergeBuf.VR", 2, RamSizes_MarkerBase, FileSizes_MarkerFile,
                         FileToRam_MarkerFile, RamToFile_MarkerFile, RecordInit_MarkerFile);
  if (!m.marker) return TreeAlert("Error defining Marker Tree. ");
  const bool markers = bundle ? h.Items >= 8 && h.BundleItems[MarkerItem_DataFile].Length > 0
                              : Exists(base + ".mrk");
  if (markers && !Load(m.marker, m.markerRoot, file, bundle, h.BundleItems[MarkerItem_DataFile],
                       base, ".mrk", "Error reading Marker Tree: "))
    return false;
  return true;
}

// A merged tree whose kind the open file lacks fails with the error alert
// unless optional: the analysis and amplifier trees are then left out.
bool CopyChildren(TreeHandle tree, void* openRoot, void* mergedRoot, const std::string& base,
                  bool optional) {
  if (!mergedRoot) return true;
  if (!tree || !openRoot) {
    if (optional) return true;
    AlertOK_FileIO(StrIn::C(("Error Merging File \"" + base + "\": no tree to merge into").c_str()), true);
    return false;
  }
  const int32_t n = Entries_Tree(openRoot);
  for (int32_t i = 1; i <= Entries_Tree(mergedRoot); ++i) {
    if (!Copy_Tree(tree, Get_Tree(mergedRoot, i), openRoot, n + i)) {
      std::string text = "Error Merging File \"" + base + "\": ";
      char error[128] = {};
      Assign_Strings(error, Error_Tree);
      text += error;
      AlertOK_FileIO(StrIn::C(text.c_str()), true);
      return false;
    }
  }
  return true;
}

bool CopyMarkers(MergeTrees& m, const std::string& base) {
  FileTrees& t = T();
  if (!m.markerRoot || Entries_Tree(m.markerRoot) == 0 || !t.MarkerTree || !t.MarkerRoot)
    return true;
  const int32_t n = Entries_Tree(t.MarkerRoot);
  int32_t at = n + 1;
  if (n > 0) {
    const auto* mine = static_cast<MarkerRecord*>(Get_Tree(t.MarkerRoot, 1));
    const auto* theirs = static_cast<MarkerRecord*>(Get_Tree(m.markerRoot, 1));
    if (theirs->Time < mine->Time) at = 1;
  }
  for (int32_t i = 1; i <= Entries_Tree(m.markerRoot); ++i, ++at) {
    if (!Copy_Tree(t.MarkerTree, Get_Tree(m.markerRoot, i), t.MarkerRoot, at)) {
      std::string text = "Error Merging File \"" + base + "\": ";
      text += Error_Tree;
      AlertOK_FileIO(StrIn::C(text.c_str()), true);
      return false;
    }
  }
  return true;
}

int32_t MaxAmplSeries() {
  int32_t max = 0;
  RootRecord* root = T().PulsedRoot;
  if (!root) return 0;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      const auto* series = static_cast<SeriesRecord*>(Get_Tree(group, s));
      if (series->AmplStateSeries > max) max = series->AmplStateSeries;
    }
  }
  return max;
}

// The merged samples behind the open file's; references shifted.
bool Fixup(MergeTrees& m, IOHandle& other, int32_t stims, int32_t ampls) {
  FileTrees& t = T();
  int32_t position = t.StartPosition;
  void* root = m.pulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      auto* series = static_cast<SeriesRecord*>(Get_Tree(group, s));
      series->AmplStateSeries += ampls;
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, w));
        sweep->StimCount += stims;
        for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
          const int32_t at = position;
          trace->InTempFile = false;
          if (!CopyTrace_DataFile(trace, !IsLittleEndian(), position, other, t.DataFile)) {
            WriteAlertLine_Hooks("Compacting Data File failed.");
            OKAlert_Hooks("Compacting Data File failed.");
            return false;
          }
          trace->DataOffset = at;
        }
      }
    }
  }
  t.StartPosition = position;
  if (m.amplRoot)
    for (int32_t i = 1; i <= Entries_Tree(m.amplRoot); ++i)
      static_cast<AmplSeriesRecord*>(Get_Tree(m.amplRoot, i))->SeriesNumber += ampls;
  return true;
}

// The other file's method texts appended to the open file's store; each
// merged series with a text then refers to the appended copy of it, and a
// series without one (index 0) stays without.
bool MergeMethods(IOHandle& other, const BundleHeader& h, bool bundle, StrIn path, int32_t firstGroup) {
  FileTrees& t = T();
  auto* store = static_cast<MethodStore*>(t.Methods);
  if (!store) return true;
  const int32_t before = GetEntries_MethodProcs(store);
  const BundleItem& item = h.BundleItems[MethodItem_DataFile];
  const MethodBundleItem methodItem{h.Items, item.Start, item.Length};
  char message[256] = {};
  if (!LoadFromFile_MethodProcs(store, path, other, methodItem, bundle, message)) {
    OKAlert_Hooks(message);
    return false;
  }
  const int32_t added = GetEntries_MethodProcs(store) - before;
  RootRecord* root = t.PulsedRoot;
  for (int32_t g = firstGroup + 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t e = 1; e <= Entries_Tree(group); ++e) {
      auto* series = static_cast<SeriesRecord*>(Get_Tree(group, e));
      // An index beyond the other file's texts has nothing to refer to.
      if (series->MethodIndex > 0 && series->MethodIndex <= added) {
        series->MethodIndex += before;
      } else {
        series->MethodIndex = 0;
      }
    }
  }
  return true;
}

}  // namespace

bool Merge_FileMerge(StrOut path) {
  FileTrees& t = T();
  StripExtension_IOBase(path);
  const std::string base = path.s;
  Concat_Strings(path, ".dat");
  const std::string dat = path.s;

  // Merging the open file into itself would read what it overwrites.
  std::error_code ec;
  std::string datOS, openOS;
  if (t.DataFile.isOpen && OSPath_IOBase(dat, datOS) && OSPath_IOBase(t.FilePath, openOS) &&
      std::filesystem::equivalent(datOS, openOS, ec)) {
    AlertOK_FileIO("Cannot merge: \r   this is the open data file !", true);
    return false;
  }
  IOHandle other;
  if (!Open_IOBytes(path, nullptr, IORead | IOShared, other)) {
    IOError_DataFile("File not opened", true);
    return false;
  }
  BundleHeader header{};
  if (!ReadHeader_DataFile(header, other, false, true)) {
    Close_IOBytes(other);
    return false;
  }
  const bool bundle = GetFileKind_DataFile(header.Signature) == Dat2Kind_DataFile;
  const bool hasAmpl = bundle && header.Items >= 4 ? header.BundleItems[AmplItem_DataFile].Length > 0
                                                   : Exists(base + ".amp");
  if (!hasAmpl) {
    AlertOK_FileIO("Cannot merge: \r   it does NOT contain the required amplifier records !", true);
    Close_IOBytes(other);
    return false;
  }
  bool version8 = false;
  if (!bundle) {
    char pul[256];
    Assign_Strings(pul, StrIn::C((base + ".pul").c_str()));
    bool isVersion8 = false;
    if (!CheckTreeVersions_FileIO(pul, isVersion8, false)) {
      Close_IOBytes(other);
      return false;
    }
    version8 = isVersion8;
  }
  // Everything of the other file is read before the open file changes.
  MergeTrees m;
  if (!LoadAll(m, other, header, bundle, version8, base)) {
    Close_IOBytes(other);
    return false;
  }

  char openPath[256];
  Assign_Strings(openPath, t.FilePath);
  char oldName[256] = "";
  if (!CreateCopy_DataFile(oldName)) {
    Close_IOBytes(other);
    if (t.DataFile.isOpen) CloseFiles_FileIO(false);
    return false;
  }
  const int32_t groups = Entries_Tree(t.PulsedRoot);
  const int32_t stims = Entries_Tree(t.StimRoot);
  const int32_t ampls = m.amplRoot ? MaxAmplSeries() : 0;
  bool ok = Fixup(m, other, stims, ampls);
  ok = ok && CopyChildren(t.PulsedTree, t.PulsedRoot, m.pulsedRoot, base, false);
  ok = ok && CopyChildren(t.StimTree, t.StimRoot, m.stimRoot, base, false);
  ok = ok && CopyChildren(t.OnlinePlotTree, t.OnlinePlotRoot, m.onlineRoot, base, true);
  ok = ok && CopyChildren(t.AmplTree, t.AmplRoot, m.amplRoot, base, true);
  ok = ok && CopyChildren(t.SolTree, t.SolRoot, m.solRoot, base, false);
  ok = ok && CopyMarkers(m, base);
  ok = ok && MergeMethods(other, header, bundle, path, groups);
  Close_IOBytes(other);
  if (!ok) {
    // The file as it was gets its name back and is opened again.
    CloseFiles_FileIO(false);
    std::string oldOS, pathOS;
    if (OSPath_IOBase(oldName, oldOS) && OSPath_IOBase(openPath, pathOS)) std::filesystem::rename(oldOS, pathOS, ec);
    Assign_Strings(Settings_Setup.DataFile, openPath);
    OpenFiles_FileIO(true, false, ModifyFile_FileIO, true);
    return false;
  }
  Reset_TreeFiles(t.PulsedTree);
  Reset_TreeFiles(t.StimTree);
  Reset_TreeFiles(t.AmplTree);
  Reset_TreeFiles(t.MarkerTree);
  if (t.OnlinePlotTree) Reset_TreeFiles(t.OnlinePlotTree);
  if (t.SolTree) Reset_TreeFiles(t.SolTree);
  FixTraceSolutions_FileIO();
  ComputeYrange_FileIO();
  WriteString_Hooks("File merged: \"");
  WriteFileName_FileIO(path);
  WriteLine_Hooks("\". ");
  if (!DoDelete_IOBase(StrIn::C(oldName))) {
    IOError_DataFile("Old data file not deleted", true);
    SetZeroLength_DataFile(StrIn::C(oldName));
  }
  char name[256] = {};
  ExtractNameFromPath_IOBase(path, name);
  const std::string question = std::string("Delete merged data file \"") + name + "\" ?";
  if (Choice_DataHooks(question.c_str(), "", "No", "Yes", 0) == 3 && !DoDelete_IOBase(path)) {
    IOError_DataFile("Merged data file not deleted", true);
    SetZeroLength_DataFile(path);
  }
  return true;
}
