// Where the samples of the open data file end, the write position, cutting
// the file, the sequence test and the compaction decision, converting the
// samples' byte order in place, rebuilding the file through a copy, and
// closing it.
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"

bool DeletedData_DataFile = false;
CloseFilesProc_DataFile CloseFiles_DataFile = nullptr;
CloseFilesProc_DataFile DataFileClosed_DataFile = nullptr;

namespace {

constexpr int64_t kHoleLimit = 10485760;  // 10 MB
constexpr IOOpenMode kCopyMode = 27;      // read, write, create, truncate
constexpr IOOpenMode kReopenMode = 39;    // read, write, append, shared
constexpr IOOpenMode kFlushBit = 0x8000;

FileTrees& T() { return CurrTree_TreeTools; }

// Which series and sweeps a walk visits.
enum class Walk { End, Sequence, Rebuild };

bool TakesPart(const TraceRecord* trace) {
  return trace && GetStore_Tree(const_cast<TraceRecord*>(trace)) && !trace->InTempFile;
}

// Visits every trace taking part; visit returns FALSE to stop the walk.
template <typename Visit>
bool ForTraces(Walk walk, Visit visit) {
  RootRecord* root = T().PulsedRoot;
  if (!root) return true;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      if (!GetStore_Tree(series)) {
        if (walk == Walk::Rebuild) continue;
        break;
      }
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, w));
        if (!GetStore_Tree(sweep)) {
          if (walk == Walk::End) break;
          if (walk == Walk::Rebuild) continue;
        }
        for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
          if (!TakesPart(trace)) continue;
          if (walk != Walk::Rebuild && trace->DataPoints <= 0) continue;
          if (!visit(sweep, trace, k)) return false;
        }
      }
    }
  }
  return true;
}

int64_t TraceBytes(const TraceRecord* trace) {
  return static_cast<int64_t>(trace->DataPoints > 0 ? trace->DataPoints : 0) *
         BytesPerPoint_DataFile(trace->DataFormat);
}

// Contiguous: File Offset + bytes; interleaved: the end of its last block.
int64_t TraceEnd(const TraceRecord* trace) {
  const int64_t bytes = TraceBytes(trace);
  if (!IsInterleaved_DataFile(trace) || bytes == 0) return trace->DataOffset + bytes;
  const int64_t size = trace->InterleaveSize;
  const int64_t blocks = (bytes + size - 1) / size;
  return trace->DataOffset + (blocks - 1) * trace->InterleaveSkip + (bytes - (blocks - 1) * size);
}

void Line(const char* text) {
  if (WriteLine_Hooks) WriteLine_Hooks(text);
}

void Beep() {
  if (Beep_DataHooks) Beep_DataHooks();
}

void CloseAll() {
  if (CloseFiles_DataFile)
    CloseFiles_DataFile();
  else
    Close_DataFile();
}

bool Exists(const std::string& name) {
  int32_t length = 0;
  return Lookup_IOBase(StrIn::C(name.c_str()), length);
}

IOOpenMode FlushBit() { return Settings_Setup.FileFlush != 0 ? kFlushBit : 0; }

}  // namespace

int32_t EndPosition_DataFile() {
  FileTrees& t = T();
  if (!t.DataFile.isOpen) return 0;
  int64_t end = StartPosition_DataFile(t.DataFile);
  ForTraces(Walk::End, [&](SweepRecord*, TraceRecord* trace, int32_t) {
    const int64_t e = TraceEnd(trace);
    if (e > end) end = e;
    return true;
  });
  return end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

int32_t ResetCurrWritePos_DataFile() {
  T().StartPosition = EndPosition_DataFile();
  return T().StartPosition;
}

bool Truncate_DataFile() {
  FileTrees& t = T();
  if (!t.DataFile.isOpen) return true;
  const int32_t end = ResetCurrWritePos_DataFile();
  if (t.Writable && !SetLength_IOBytes(t.DataFile, end)) {
    IOError_DataFile("Error truncating file", true);
    return false;
  }
  return true;
}

bool SetZeroLength_DataFile(StrIn name) {
  IOHandle file;
  if (!Open_IOBytes(name, nullptr, IORead | IOWrite, file)) return false;
  SetLength_IOBytes(file, 0);
  Close_IOBytes(file);
  return true;
}

bool IsSequential_DataFile(SequenceResult_DataFile& r) {
  r = SequenceResult_DataFile{true, true, false, 0, 0};
  FileTrees& t = T();
  if (!t.DataFile.isOpen) return true;
  int64_t expected = StartPosition_DataFile(t.DataFile);
  int64_t extent = expected;
  int64_t packed = expected;
  bool sequential = true;
  bool first = true;
  bool firstLittle = false;
  ForTraces(Walk::Sequence, [&](SweepRecord*, TraceRecord* trace, int32_t index) {
    const bool little = (trace->DataKind & LittleEndianBit_Pulsed) != 0;
    if (first) {
      first = false;
      firstLittle = little;
      r.native = !SwapTrace_DataFile(trace);
    } else if (little != firstLittle) {
      r.native = false;
      r.sameOrder = false;
    }
    if (IsInterleaved_DataFile(trace)) {
      r.interleaved = true;
      if (index == 1 && trace->DataOffset < expected) sequential = false;
      expected = TraceEnd(trace);
    } else {
      if (trace->DataOffset != expected) sequential = false;
      expected += TraceBytes(trace);
    }
    const int64_t e = static_cast<int64_t>(trace->DataOffset) + TraceBytes(trace);
    if (e > extent) extent = e;
    if (expected > packed) packed = expected;
    return true;
  });
  r.extent = extent > INT32_MAX ? INT32_MAX : static_cast<int32_t>(extent);
  r.packedEnd = packed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(packed);
  return sequential;
}

bool IsNative_DataFile() {
  FileTrees& t = T();
  if (t.FileKind != Dat1Kind_DataFile && t.FileKind != Dat2Kind_DataFile) return false;
  SequenceResult_DataFile r{};
  return IsSequential_DataFile(r) && r.native && r.sameOrder && !r.interleaved;
}

bool NoCompactionNeeded_DataFile() {
  if (!DeletedData_DataFile) return true;
  SequenceResult_DataFile r{};
  if (IsSequential_DataFile(r)) return true;
  const int64_t holes = static_cast<int64_t>(r.extent) - r.packedEnd;
  if (holes < kHoleLimit || r.extent <= 0) return true;
  return static_cast<double>(r.packedEnd) / static_cast<double>(r.extent) > 0.9;
}

namespace {

bool CopyFile(bool toBigEndian, bool pack, const char* failText, StrOut oldName);
bool Rebuild(bool toBigEndian, const char* failText, StrOut oldName);

void DeleteOld(StrIn oldName) {
  if (Length_Strings(oldName) == 0) return;
  if (!DoDelete_IOBase(oldName)) {
    IOError_DataFile("Old data file not deleted", true);
    SetZeroLength_DataFile(oldName);
  }
}

// The conversion behind Compact_DataFile, ConvertToPPC_DataFile and
// ConvertToIntel_DataFile.
bool ConvertTraces(bool toBigEndian, bool makeNative) {
  FileTrees& t = T();
  if (!t.DataFile.isOpen) return true;
  const bool modern = t.FileKind == Dat1Kind_DataFile || t.FileKind == Dat2Kind_DataFile;
  SequenceResult_DataFile r{};
  bool sequential = false;
  if (modern) sequential = IsSequential_DataFile(r);

  if (modern && sequential && !r.interleaved) {
    // All traces in one order: readable as they are (swapped while loading)
    // when only a compact file is asked for.
    if (r.sameOrder) {
      const bool firstBig = r.native ? !IsLittleEndian() : IsLittleEndian();
      if (makeNative) {
        Line("  ## This data file does not need to be rebuild. ## ");
        return true;
      }
      if (!makeNative && firstBig == toBigEndian) {
        Line(toBigEndian ? "  ## This data file is already in PPC format. ## "
                         : "  ## This data file is already in Intel format. ## ");
        return true;
      }
    }
    // Through a copy that holds the converted samples and the trees that
    // describe them, which then replaces the data file in one step: a
    // crash leaves either the old file or the converted one.
    const bool target = makeNative ? !IsLittleEndian() : toBigEndian;
    char oldName[256] = "";
    if (!Rebuild(target, "Make Native failed.", oldName)) return false;
    DeleteOld(oldName);
    if (makeNative)
      Line("  ## This data file has successfully been made native. ## ");
    else
      Line(toBigEndian ? "  ## This data file was successfully converted to PPC format. ## "
                       : "  ## This data file was successfully converted to Intel format. ## ");
    return true;
  }

  // Rebuild.
  const char* reason = !modern         ? "has an old format:"
                       : !sequential   ? "is not sequential anymore:"
                                       : "is interleaved:";
  if (!modern || !sequential)
    Line("  ## This data file is not sequential anymore: ## ");
  else
    Line("  ## This data file is interleaved:            ## ");
  Beep();

  double freeBytes = 0;
  char folder[256] = "";
  ExtractPath_IOBase(StrIn::C(t.FilePath), folder);
  if (folder[0] && FreeSpace_IOFiles(freeBytes, folder) && freeBytes > 0) {
    const double need = static_cast<double>(modern ? r.packedEnd : 0) + kHoleLimit;
    if (freeBytes < need) {
      Line("  ## Insufficient disk space to rebuild file.  ## ");
      OKAlert_Hooks("There is not enough disk space to rebuild this data file!");
      return true;
    }
  }
  std::string question = std::string("This data file ") + reason;
  if (Choice_DataHooks(question.c_str(), "No Change", "Rebuild", "", 2) != 2) return true;
  Line("  ## The file is going to be rebuild...        ## ");
  char oldName[256] = "";
  const bool ok = Rebuild(!IsLittleEndian(), "Compacting Data File failed.", oldName);
  if (ok) DeleteOld(oldName);
  Line(ok ? "  ## Rebuild was successful.                   ## "
          : "  ## Rebuild failed!                           ## ");
  return ok;
}

}  // namespace

StorePlainProc_DataFile StoreTrees_DataFile = nullptr;
PackTreesProc_DataFile PackTrees_DataFile = nullptr;

bool Compact_DataFile() {
  Beep();
  return ConvertTraces(!IsLittleEndian(), true);
}

bool ConvertToPPC_DataFile() { return ConvertTraces(true, false); }

bool ConvertToIntel_DataFile() { return ConvertTraces(false, false); }

bool CreateCopy_DataFile(StrOut oldName) {
  return CopyFile(!IsLittleEndian(), false, "Compacting Data File failed.", oldName);
}

namespace {

// The samples in the given byte order, and with pack the trees behind
// them, go into the copy, which then takes the data file's place.
bool CopyFile(bool toBigEndian, bool pack, const char* failText, StrOut oldName) {
  FileTrees& t = T();
  // 1. The three names.
  char base[256];
  Assign_Strings(base, StrIn::C(t.FilePath));
  StripExtension_IOBase(base);
  const std::string dat = std::string(base) + ".dat";
  const std::string copy = std::string(base) + ".da0";
  // The old file is kept under a name no existing file has, so that a
  // ".old" file the user kept is never deleted.
  std::string old = std::string(base) + ".old";
  for (int32_t n = 1; Exists(old) && n < 1000; ++n)
    old = std::string(base) + ".old" + std::to_string(n);
  Assign_Strings(oldName, StrIn::C(old.c_str()));

  // 2. The creation time of the present header.
  BundleHeader header{};
  const bool read = ReadHeader_DataFile(header, t.DataFile, false, false);
  const bool keepTime = read && header.WriterMark != 0;
  BundleHeader fresh{};
  if (keepTime) fresh.Created = header.Created;

  // 3. The copy with a fresh "DAT1" header.
  IOHandle target;
  const IOOpenMode flush = FlushBit();
  if (!Open_IOBytes(StrIn::C(copy.c_str()), nullptr, kCopyMode | flush, target)) {
    IOError_DataFile("Temporary file not created", true);
    return false;
  }
  auto dropCopy = [&]() {
    if (target.isOpen && !Close_IOBytes(target)) IOError_DataFile("Temporary file not closed", true);
    if (!DoDelete_IOBase(StrIn::C(copy.c_str()))) {
      IOError_DataFile("Temporary file not deleted", true);
      SetZeroLength_DataFile(StrIn::C(copy.c_str()));
    }
  };
  if (!WriteHeader_DataFile(fresh, target, true, keepTime)) {
    IOError_DataFile("Cannot write to temporary file", true);
    dropCopy();
    return false;
  }

  // 4. The samples, de-interleaved, contiguous, in the host's order. The
  // File Offsets change only in memory; a failure gives them back.
  struct Moved { TraceRecord* trace; int32_t offset; uint16_t kind; int32_t size, skip; };
  std::vector<Moved> moved;
  int32_t position = StartPosition_DataFile(target);
  if (position < kHeaderSize_DataFile) position = kHeaderSize_DataFile;
  const bool ok = ForTraces(Walk::Rebuild, [&](SweepRecord*, TraceRecord* trace, int32_t) {
    moved.push_back({trace, trace->DataOffset, trace->DataKind, trace->InterleaveSize,
                     trace->InterleaveSkip});
    const int32_t at = position;
    if (!CopyTrace_DataFile(trace, toBigEndian, position, t.DataFile, target)) return false;
    trace->DataOffset = at;
    return true;
  });
  // The trees follow the samples; the header that points at them is the
  // last thing written to the copy.
  const bool packed =
      ok && (!pack || PackTrees_DataFile(target, StrIn::C(copy.c_str()), fresh, position));
  if (!packed) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      it->trace->DataOffset = it->offset;
      it->trace->DataKind = it->kind;
      it->trace->InterleaveSize = it->size;
      it->trace->InterleaveSkip = it->skip;
    }
    dropCopy();
    CloseAll();
    OKAlert_Hooks(failText);
    return false;
  }
  t.StartPosition = position;

  // 5. The copy is on the disk before the names change.
  if (!CloseHandle_DataFile()) {
    IOError_DataFile("Data file not closed", true);
    dropCopy();
    CloseAll();
    return false;
  }
  if (!Close_IOBytes(target)) {
    IOError_DataFile("Temporary file not closed", true);
    CloseAll();
    return false;
  }
  FlushFile_IOFiles(StrIn::C(copy.c_str()));
  // Where the file system allows, the old file first gets its second name
  // and the copy then replaces the data file in one step, so that a crash
  // never leaves the folder without a ".dat" file.
  std::error_code ec = std::make_error_code(std::errc::invalid_argument);
  std::string datOS, oldOS, copyOS;
  if (OSPath_IOBase(dat, datOS) && OSPath_IOBase(old, oldOS) && OSPath_IOBase(copy, copyOS)) {
    ec.clear();
    std::filesystem::create_hard_link(datOS, oldOS, ec);
  }
  if (!ec) {
    std::filesystem::rename(copyOS, datOS, ec);
    if (ec) {
      std::filesystem::remove(oldOS, ec);
      Result_IOBase = -48;
      IOError_DataFile("Renaming temporary file", true);
      CloseAll();
      return false;
    }
  } else if (!DoRename_IOBase(StrIn::C(dat.c_str()), StrIn::C(old.c_str()))) {
    IOError_DataFile("Renaming data file", true);
    CloseAll();
    return false;
  }
  if (ec && !DoRename_IOBase(StrIn::C(copy.c_str()), StrIn::C(dat.c_str()))) {
    IOError_DataFile("Renaming temporary file", true);
    DoRename_IOBase(StrIn::C(old.c_str()), StrIn::C(dat.c_str()));
    CloseAll();
    return false;
  }
  {
    // The new names on the disk.
    char folder[256] = "";
    ExtractPath_IOBase(StrIn::C(dat.c_str()), folder);
    if (folder[0]) FlushFile_IOFiles(folder);
  }
  if (!Open_IOBytes(StrIn::C(dat.c_str()), nullptr, kReopenMode | flush, t.DataFile)) {
    IOError_DataFile("Temporary file not re-opened", true);
    DoRename_IOBase(StrIn::C(dat.c_str()), StrIn::C(copy.c_str()));
    DoRename_IOBase(StrIn::C(old.c_str()), StrIn::C(dat.c_str()));
    CloseAll();
    return false;
  }
  t.FileKind = GetFileKind_DataFile(fresh.Signature);
  return true;
}

bool Rebuild(bool toBigEndian, const char* failText, StrOut oldName) {
  return CopyFile(toBigEndian, PackTrees_DataFile != nullptr, failText, oldName);
}

}  // namespace

bool CloseHandle_DataFile() {
  FileTrees& t = T();
  if (!t.DataFile.isOpen) return true;
  return Close_IOBytes(t.DataFile);
}

void Close_DataFile() {
  FileTrees& t = T();
  if (t.DataFile.isOpen) {
    if (DataFileClosed_DataFile) DataFileClosed_DataFile();
    if (!Close_IOBytes(t.DataFile)) IOError_DataFile("Error closing data file", true);
  }
  t.DataFile.isOpen = false;
  t.StartPosition = 0;
  t.NativeOrder = true;
  DeletedData_DataFile = false;
  t.LastFlag1 = false;
  t.LastFlag2 = false;
}
