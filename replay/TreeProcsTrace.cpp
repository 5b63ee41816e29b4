/*
 * Replaces the samples of the selected trace with values read from a file, and writes the shown
 * samples of that trace out to a file. Import first checks the open file, write access, the
 * selection and the point count, then asks for a name. It fills a temporary buffer through
 * ReadTraceFile_TreeProcs, which opens the file and picks a reader by kind, and passes it to
 * StoreImportedTrace_60, which undoes a failed store. Export takes its samples from the
 * GetDataOffsets_TreeProcs pointer, which reports no data until another function is installed, and
 * writes them whole. Start_TreeProcs keeps the import and export names between calls.
 */
#include "replay/TreeProcsTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/DialogUt.h"
#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/IgorBinary.h"
#include "core/SafeSave.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TempBuffer.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "display/Display.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// This is the initial GetDataOffsets_TreeProcs. It always reports no data, so while it is
// installed each export ends in "There are no data to export".
bool NoOffsets(SeriesRecord*, SweepRecord*, TraceRecord*, float*& data, int32_t& first, int32_t& count) {
  data = nullptr;
  first = count = 0;
  return false;
}

FileTrees& T() { return CurrTree_TreeTools; }

// Appends the message for the last IO error, at most 79 characters, to the given prefix.
std::string FileError(const char* what) {
  char text[80] = "";
  Message_IOFiles(GetError_IOFiles(), StrOut(text, 79));
  return std::string(what) + ": " + text;
}

void Report(const std::string& text, bool interactive) {
  if (interactive) OK_Alert(StrIn::C(text.c_str()));
  else WriteAlertLine_Hooks(text.c_str());
}

// snprintf cuts a message longer than 159 characters to fit.
TraceReadResult Failed(const std::string& text, bool alwaysAlert = false) {
  TraceReadResult r{false, alwaysAlert, ""};
  std::snprintf(r.message, sizeof r.message, "%s", text.c_str());
  return r;
}

// Longer lines hold no number of this form.
constexpr int32_t kMaxLine = 225;

TraceReadResult ReadASCII(IOHandle& file, int32_t points, float* values) {
  char line[1024];
  for (int32_t n = 1; n <= points; ++n) {
    // count goes in as the buffer size and comes back as the line's length, so it is set again
    // before each line.
    int32_t count = int32_t(sizeof line);
    if (!ReadLine_IOBytes(file, count, line)) {
      if (GetError_IOFiles() == -39) return Failed("File has fewer points than Trace");
      return Failed(FileError("Error reading file"));
    }
    double value = 0;
    // A line is refused when it is longer than kMaxLine or when Engineering_Encode does not answer
    // -1. The message names the line, counted from 1.
    if (count > kMaxLine || Engineering_Encode(StrIn(line, count), value) != -1)
      return Failed("Conversion error in line " + std::to_string(n));
    values[n - 1] = static_cast<float>(value);
  }
  return TraceReadResult{true, false, ""};
}

TraceReadResult ReadBinary(IOHandle& file, int32_t points, float* values) {
  int32_t bytes = points * 4;
  // Zero points succeed without reading anything.
  if (bytes <= 0) return TraceReadResult{true, false, ""};
  const bool ok = Read_IOBytes(file, bytes, values);
  // Every byte must arrive: 100 points need 400 bytes, and a file that yields only 360 is reported
  // as having too few points.
  if (ok && bytes == points * 4) return TraceReadResult{true, false, ""};
  if (GetError_IOFiles() == -39 || bytes < points * 4) return Failed("File has fewer points than Trace");
  return Failed(FileError("Error reading file"));
}

TraceReadResult ReadWave(IOHandle& file, int32_t points, float* values) {
  int32_t read = 0;
  // Only 0 means success. Codes -1, -2 and -4 are always alerts, -3 is not, and any other code
  // becomes a file-error message.
  const int32_t r = ReadIgorData_IgorBinary(file, values, 1, points, read);
  switch (r) {
    case 0:
      if (read < points) return Failed("Wave has fewer points than Trace");
      return TraceReadResult{true, false, ""};
    case -1: return Failed("This IGOR-wave has an unknown format", true);
    case -2: return Failed("This IGOR-wave has an unknown data format", true);
    case -3: return Failed(std::string("This IGOR-wave is not of type ") + "4-byte real (float)");
    case -4: return Failed("Parameter error reading IGOR-wave", true);
    default: {
      char text[80] = "";
      Message_IOFiles(r, StrOut(text, 79));
      return Failed(std::string("Error reading wave: ") + text);
    }
  }
}

// The trace's stored bytes, to be written back when storing fails half way.
struct StoredBytes {
  bool valid = false;
  std::vector<uint8_t> bytes;
};

StoredBytes KeepStored(const TraceRecord* trace) {
  StoredBytes kept;
  // Nothing is kept for interleaved traces or for traces with no stored offset; a failed store
  // then only restores the record.
  if (IsInterleaved_DataFile(trace) || trace->DataOffset < 0) return kept;
  const int64_t n = int64_t(std::max(trace->DataPoints, 0)) * BytesPerPoint_DataFile(trace->DataFormat);
  // The size is points times bytes per point, computed in 64 bits: 1000 points of 2 bytes keep
  // 2000 bytes. A size of zero, or one larger than an int32 can hold, keeps nothing.
  if (n <= 0 || n > 0x7FFFFFFF) return kept;
  IOHandle& file = GetCurrFileHandle_DataFile(trace);
  kept.bytes.resize(size_t(n));
  int32_t count = int32_t(n);
  // The copy is valid only when the seek and a full read both succeed.
  kept.valid = SetPosition_IOBytes(file, 0, trace->DataOffset) && Read_IOBytes(file, count, kept.bytes.data()) &&
               count == int32_t(n);
  return kept;
}

void WriteBack(const TraceRecord* trace, StoredBytes& kept) {
  if (!kept.valid) return;
  IOHandle& file = GetCurrFileHandle_DataFile(trace);
  int32_t count = int32_t(kept.bytes.size());
  // Writes the kept bytes back at the record's old data offset. A failure here is only reported.
  if (!SetPosition_IOBytes(file, 0, trace->DataOffset) || !Write_IOBytes(file, count, kept.bytes.data()))
    WriteAlertLine_Hooks("The trace's previous samples could not be written back.");
}

// Stores the buffer as the trace's samples in place. A store that fails
// half way writes the previous samples back and restores the record, so
// the trace is either the imported one or the one it was.
bool StoreImportedTrace_60(TraceRecord* trace, float* buffer, bool interactive) {
  bool saved = false;
  // Asynchronous updates stay blocked through the store and the display flush; the saved state is
  // restored at the end.
  BlockAsyncUpdates_DialogUt(saved);
  const TraceRecord before = *trace;
  StoredBytes kept = KeepStored(trace);
  // For the store, the record points at the buffer, counts all points as loaded, and has its Y
  // range recomputed from the new samples.
  trace->TraceData = buffer;
  trace->LoadedPoints = trace->DataPoints;
  trace->LoaderInt1 = 0;
  trace->YMinMaxValid = false;
  GetTraceYrange_DataFile(trace, buffer, trace->DataPoints);
  const bool ok = StoreTrace_DataFile(trace, 1, interactive, true);
  if (!ok) {
    // The old bytes are written back before the record copy is restored, so both the file and the
    // record match the previous trace.
    WriteBack(&before, kept);
    *trace = before;
  } else {
    // On success the record keeps what the store set, but takes back its old data pointer and load
    // state so it does not keep pointing at the temporary buffer.
    trace->TraceData = before.TraceData;
    trace->LoadedPoints = before.LoadedPoints;
    trace->LoaderInt1 = before.LoaderInt1;
  }
  FlushTrace_Display(trace->TraceID);
  RestoreAsyncUpdates_DialogUt(saved);
  return ok;
}

bool Import(int32_t kind, StrIn fileName, TraceRecord* trace, bool interactive) {
  float* buffer = nullptr;
  int32_t bytes = 0;
  bool held = false;
  if (!trace || !Get_TempBuffer(trace, 1, buffer, bytes, held) || !buffer) return false;
  // The buffer must hold DataPoints 4-byte values, counted in 64 bits: 1000 points need 4000
  // bytes.
  if (int64_t(trace->DataPoints) * 4 > bytes) return false;
  const TraceReadResult r = ReadTraceFile_TreeProcs(kind, fileName, trace->DataPoints, buffer);
  if (!r.ok) {
    // The message is an alert when interactive or when the reader marked it as always an alert;
    // otherwise it is an alert line.
    Report(r.message, interactive || r.alwaysAlert);
    return false;
  }
  return StoreImportedTrace_60(trace, buffer, interactive);
}

// An empty name becomes the data file's folder (unless it is hidden from
// the user) followed by the default name.
void CheckFilename_61(char* name, const char* defaultName) {
  if (name[0] != '\0') return;
  std::string folder;
  const std::string path = T().FilePath;
  // The folder keeps its trailing slash: for "/data/run.dat" and "trace" the name becomes
  // "/data/trace".
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && !IsHidden_FileIO(StrIn::C(path.c_str()), false)) folder = path.substr(0, slash + 1);
  Assign_Strings(StrOut(name, 255), StrIn::C((folder + defaultName).c_str()));
}

bool TraceSelected() { return T().Selection.Level == 4 && T().Selection.Trace != nullptr; }

// ---- export -------------------------------------------------------------------------------

bool SaveWhole(const char* path, const std::string& bytes) {
  SafeSave save;
  IOHandle file;
  // The file counts as written only when Begin_SafeSave, the whole write and Commit_SafeSave all
  // succeed. A short or failed write goes to Abort_SafeSave.
  if (!Begin_SafeSave(StrIn::C(path), nullptr, IOWrite, file, save)) {
    OK_Alert(StrIn::C(FileError("Error opening file").c_str()));
    return false;
  }
  int32_t n = int32_t(bytes.size());
  if (n > 0 && (!Write_IOBytes(file, n, bytes.data()) || n != int32_t(bytes.size()))) {
    const std::string text = FileError("Error writing file");
    Abort_SafeSave(file, save);
    OK_Alert(StrIn::C(text.c_str()));
    return false;
  }
  if (!Commit_SafeSave(file, save, false)) {
    OK_Alert(StrIn::C(FileError("Error writing file").c_str()));
    return false;
  }
  return true;
}

bool Choose(const char* defaultName, const char* prompt, const char* extension) {
  // The last export name is offered again; only an empty one is replaced by the folder and the
  // default name.
  char* name = Start_TreeProcs.exportName;
  CheckFilename_61(name, defaultName);
  return SelectFile_FileIO(StrOut(name, 255), StrIn::C(prompt), StrIn::C(extension), 0, false);
}

void WriteTraceToASCIIFile_65(const float* samples, int32_t count) {
  if (!Choose("trace", "ASCII Trace file", ".asc")) return;
  char end[4] = "";
  int32_t endCount = 0;
  LineEndMode_To_LineEndChars_IOBase(StrOut(end, 3), endCount);
  std::string text;
  // Each sample gets a right-aligned cell 14 characters wide, followed by the line end that the
  // line-end mode chooses. A 10-character number gets four leading spaces.
  text.reserve(size_t(count) * size_t(14 + endCount));
  for (int32_t i = 0; i < count; ++i) {
    char cell[40] = "";
    Scientific_Decode(samples[i], StrOut(cell, 39), 14);
    const size_t n = std::strlen(cell);
    if (n < 14) text.append(14 - n, ' ');
    text.append(cell, n);
    text.append(end, size_t(endCount));
  }
  SaveWhole(Start_TreeProcs.exportName, text);
}

void WriteTraceToBinaryFile_66(const float* samples, int32_t count, double factor, bool templateFile) {
  if (!(templateFile ? Choose("trace", "Template file", ".tpl") : Choose("trace", "binary Trace file", ".bin")))
    return;
  std::string bytes(size_t(count) * 4, '\0');
  // A factor of exactly 1.0 copies the floats unchanged. Any other factor multiplies each sample
  // in double and narrows the product to float.
  if (factor == 1.0) {
    std::memcpy(bytes.data(), samples, bytes.size());
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const float v = static_cast<float>(samples[i] * factor);
      std::memcpy(bytes.data() + size_t(i) * 4, &v, 4);
    }
  }
  SaveWhole(Start_TreeProcs.exportName, bytes);
}

// The wave layer saves a new wave whole over its place (a temporary beside
// it, flushed and renamed), so a kill leaves the old file or the new one and
// nothing else.
void WriteTraceToBinaryWave_67(const TraceRecord* trace, const float* samples, int32_t count) {
  char* name = Start_TreeProcs.exportName;
  CheckFilename_61(name, "wave");
  if (!SelectFile_FileIO(StrOut(name, 255), "IGOR-wave", ".ibw", 0, false)) return;
  // The wave name is the file name without folder and extension, cut to 31 characters.
  // "/data/run7.ibw" gives "run7" before CheckWaveName_IgorBinary adjusts it.
  std::string base = name;
  const size_t slash = base.rfind('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  if (base.size() > 31) base.resize(31);
  char wave[64] = "";
  Assign_Strings(wave, StrIn::C(base.c_str()));
  CheckWaveName_IgorBinary(wave);
  // A unit field may fill its whole size with no NUL, so strnlen bounds each one.
  auto unit = [](const char* u, size_t n) { return std::string(u, strnlen(u, n)); };
  const std::string xUnit = unit(trace->XUnit, sizeof trace->XUnit);
  const std::string yUnit = unit(trace->YUnit, sizeof trace->YUnit);
  Result_IOBase = 0;
  if (!WriteWave_IgorBinary(samples, count, 1, 1, false, false, trace->XInterval, StrIn::C(xUnit.c_str()),
                            StrIn::C(yUnit.c_str()), wave, StrIn::C(name), false) &&
      GetError_IOFiles() != 0)  // (the layer has shown its own alert for a wave it refuses)
    OK_Alert(StrIn::C(FileError("Error writing file").c_str()));
}

bool GetExportParameters_64(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, const float*& samples,
                            int32_t& count) {
  float* data = nullptr;
  int32_t first = 0;
  count = 0;
  if (!GetDataOffsets_TreeProcs(series, sweep, trace, data, first, count) || !data || count <= 0) {
    OK_Alert("There are no data to export");
    return false;
  }
  // The samples start first values into the loaded data and run for count values.
  samples = data + first;
  return true;
}

}  // namespace

DataOffsetsProc_TreeProcs GetDataOffsets_TreeProcs = NoOffsets;

TraceReadResult ReadTraceFile_TreeProcs(int32_t kind, StrIn fileName, int32_t points, float* values) {
  IOHandle file;
  if (!Open_IOBytes(fileName, nullptr, IORead | IOShared, file)) return Failed(FileError("Error opening file"));
  TraceReadResult r{false, false, ""};
  // Bad arguments give the parameter message for every kind. A kind other than 1 or 2 goes to the
  // wave reader.
  if (points < 0 || !values) r = Failed("Parameter error reading IGOR-wave", true);
  else if (kind == 1) r = ReadASCII(file, points, values);
  else if (kind == 2) r = ReadBinary(file, points, values);
  else r = ReadWave(file, points, values);
  Close_IOBytes(file);
  return r;
}

bool ImportTraceFromASCIIFile_TreeProcs(StrIn fileName, TraceRecord* trace, bool interactive) {
  return Import(1, fileName, trace, interactive);
}
bool ImportTraceFromBinaryFile_TreeProcs(StrIn fileName, TraceRecord* trace, bool interactive) {
  return Import(2, fileName, trace, interactive);
}
bool ImportTraceFromWave_TreeProcs(StrIn fileName, TraceRecord* trace, bool interactive) {
  return Import(3, fileName, trace, interactive);
}

void ImportTrace_TreeProcs(int32_t kind) {
  // The checks run in order: open file, write access, a trace selected, its point count against
  // Max. Sample Points, then the kind.
  if (!T().DataFile.isOpen) return OK_Alert("No open data file!");
  if (!T().Writable) return OK_Alert("File is read-only!");
  if (!TraceSelected()) return OK_Alert("The selection in the Replay window is not a Trace!");
  TraceRecord* trace = T().Selection.Trace;
  if (trace->DataPoints > State_StimBase.MaxSamplePoints)
    return OK_Alert("Number of data cannot be > Max. Sample Points!");
  if (kind < 1 || kind > 3) {
    WriteAlertLine_Hooks("unknown import format");
    return;
  }
  char* name = Start_TreeProcs.importName;
  CheckFilename_61(name, "trace");
  static const char* const kPrompts[3] = {"ASCII-Trace file", "binary Trace file", "IGOR-wave"};
  static const char* const kExtensions[3] = {".asc", ".bin", ".ibw"};
  // Cancel in the file dialog skips the import, but the flush and the redraw below run either way.
  if (SelectFile_FileIO(StrOut(name, 255), StrIn::C(kPrompts[kind - 1]), StrIn::C(kExtensions[kind - 1]), 1, false))
    Import(kind, StrIn::C(name), trace, true);
  if (Settings_Setup.FileFlush != 0) ReplaceTrace_FileIO(trace);
  Erase_Display(false, true);
  LastTrace_Display();
}

void ExportTrace_TreeProcs(int32_t kind) {
  if (!T().DataFile.isOpen) return OK_Alert("No open data file!");
  if (!TraceSelected()) return OK_Alert("The selection in the Replay window is not a Trace!");
  const TreeSelection& s = T().Selection;
  const float* samples = nullptr;
  int32_t count = 0;
  // The kind is checked before the samples are fetched, so an unknown kind never alerts about
  // missing data.
  if (kind < 1 || kind > 4) {
    WriteAlertLine_Hooks("unknown export format");
    return;
  }
  if (!GetExportParameters_64(s.Series, s.Sweep, s.Trace, samples, count)) return;
  switch (kind) {
    case 1: WriteTraceToASCIIFile_65(samples, count); break;
    case 2: WriteTraceToBinaryFile_66(samples, count, 1.0, false); break;
    case 3: WriteTraceToBinaryWave_67(s.Trace, samples, count); break;
    default: {
      // Only the patch-clamp and analysis editions scale a current
      // monitor's template; this edition writes the values as they are.
      double factor = 1.0;
      if (ProgramKind_StimBase <= 1 && (s.Trace->DataKind & IMonBit_Pulsed)) factor = 999999999.9999996;
      WriteTraceToBinaryFile_66(samples, count, factor, true);
      break;
    }
  }
}
