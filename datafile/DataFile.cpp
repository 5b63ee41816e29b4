/*
 * Reads and writes bundle data files: a 256-byte header with sub-file entries, and the samples of
 * traces stored in those files. ReadHeader_DataFile recognises the signature and format version
 * and converts the fields from the file's byte order. It does so through HeaderFields, which
 * WriteHeader_DataFile also uses in pack mode. It then clears impossible entries and decides
 * whether the file may be opened for writing. Reading (contiguous, block-interleaved or
 * sample-interleaved), storing, copying and compressing keep file positions below 2^31 bytes and
 * stage samples in the scratch vector of State_StimBase. Every sample write passes WriteSamples.
 * After a store, copy or compress, the trace's byte-order bit and interleave fields describe the
 * new layout on file.
 */
#include "datafile/DataFile.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/Bytes.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "datafile/DataHooks.h"
#include "datafile/DataTempFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "datafile/VectorUt.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// While positive, each sample write counts this down, and the write that brings it to 0 fails with
// 0 bytes written. For example, 3 makes the third write fail. Once at 0, no further writes fail.
int32_t FailSampleWrite_DataFile = 0;

namespace {

// File positions go through the int32 position calls of IOBytes, so no byte may lie past this
// offset.
constexpr int64_t kMaxFileBytes = std::numeric_limits<int32_t>::max();  // 2^31 - 1
constexpr int32_t kStoreChunkBytes = 1024 * 1024;  // bytes converted per write of a stored trace

// Indexed by sub-file item number; item 6 has no extension. ItemExtension_DataFile guards the
// index.
const char* const kExtensions[kMaxItems_DataFile] = {".dat", ".pul", ".pgf", ".amp", ".sol",
                                                     ".txt", "",     ".mrk", ".mth", ".onl"};

// ---- header fields ----------------------------------------------------------------

// The header's fields with their file offsets. entries: how many sub-file
// entries are converted; formatVersion and reserved: whether those bytes
// are carried.
void HeaderFields(BundleHeader& h, int32_t entries, bool formatVersion, bool reserved) {
  // The mode set by InitProcs_Bytes decides the direction: copy or swap when reading raw bytes,
  // pack when writing. Entry i starts at 64 + 16 * i. For example, entry 2 has Start at 96, Length
  // at 100 and Extension at 104. Ten entries end at 224, where Reserved2 begins.
  ProcessPoly8_Bytes(0, h.Signature, 8);
  ProcessPoly8_Bytes(8, h.Version, 32);
  ProcessLReal_Bytes(40, h.Created);
  ProcessInt32_Bytes(48, h.Items);
  ProcessBool_Bytes(52, h.Little);
  ProcessByte_Bytes(53, h.WriterMark);
  if (reserved) ProcessPoly8_Bytes(54, h.Reserved1, 2);
  if (formatVersion) ProcessInt32_Bytes(56, h.FormatVersion);
  ProcessCard32_Bytes(60, h.HeaderCRC);
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t at = 64 + 16 * i;
    ProcessInt32_Bytes(at, h.BundleItems[i].Start);
    ProcessInt32_Bytes(at + 4, h.BundleItems[i].Length);
    ProcessPoly8_Bytes(at + 8, h.BundleItems[i].Extension, 8);
  }
  if (reserved) ProcessPoly8_Bytes(224, h.Reserved2, 32);
}

bool SignatureIs(const char* bytes, const char* text) {
  // At most 7 bytes of the field are taken as text, so a signature field without a NUL still
  // compares.
  return Equal_Strings(StrIn(bytes, 7), StrIn::C(text));
}

int32_t Int32At(const uint8_t* bytes) {
  // memcpy avoids an unaligned load; the value keeps the raw bytes' order, unswapped.
  int32_t v = 0;
  std::memcpy(&v, bytes, 4);
  return v;
}

void AlertLine(const char* text) { WriteAlertLine_Hooks(text); }

void Alert(const char* text) { OKAlert_Hooks(text); }

// A message as an alert or as a highlighted Notebook line.
void Report(const char* text, bool asAlert) {
  if (asAlert)
    Alert(text);
  else
    AlertLine(text);
}

// Clears the entries that cannot be what they claim: negative, past the
// 2 GB limit or past the end of the file.
void DropImpossibleItems(BundleHeader& h, int64_t fileLength) {
  // The stored count is clamped to 0..kMaxItems_DataFile so the loop stays inside BundleItems.
  const int32_t entries = h.Items < 0 ? 0 : (h.Items > kMaxItems_DataFile ? kMaxItems_DataFile : h.Items);
  for (int32_t i = 0; i < entries; ++i) {
    BundleItem& item = h.BundleItems[i];
    // The end is summed in 64 bits so that Start + Length cannot overflow. For example, Start
    // 2,000,000,000 with Length 200,000,000 gives 2.2e9, past the limit.
    const int64_t end = static_cast<int64_t>(item.Start) + item.Length;
    const char* why = nullptr;
    if (item.Start < 0 || item.Length < 0 || end > kMaxFileBytes)
      why = "\" lies beyond the 2 GB limit; ignored.";
    else if (fileLength >= 0 && end > fileLength)
      why = "\" lies beyond the end of the file; ignored.";
    if (!why) continue;
    char text[160] = "Sub-file ";
    Integer_Decode(i, text, 0);
    Concat_Strings(text, " \"");
    Concat_Strings(text, StrIn(item.Extension, 7));
    Concat_Strings(text, StrIn::C(why));
    AlertLine(text);
    // The entry is zeroed, so later code sees an unused sub-file.
    item = BundleItem{};
  }
}

// ---- samples: module state ----------------------------------------------------------

std::unique_ptr<uint8_t[]> gDeinterleave;  // NIL until the first sample-mode read
// Holds the byte size of gDeinterleave, kept in step with it by GetDeinterleaveBuffer and the two
// resets.
int32_t gDeinterleaveSize = 0;

bool HostLittle() { return IsLittleEndian(); }

// Every write of samples (store, copy, compression) passes here, so that a
// test can make the n-th of them fail as a full disk would.
bool WriteSamples(IOHandle& file, int32_t& bytes, const void* source) {
  // Only the write that takes the counter from 1 to 0 fails; any other write goes through to the
  // file.
  if (FailSampleWrite_DataFile > 0 && --FailSampleWrite_DataFile == 0) {
    bytes = 0;
    return false;
  }
  return Write_IOBytes(file, bytes, source);
}

// The scratch vector is shared with the stimulus state, so store, copy and compress overwrite
// whatever it held.
uint8_t* Scratch() { return static_cast<uint8_t*>(State_StimBase.ScratchVector); }

int32_t ScratchBytes() {
  // Returns 0 when there is no scratch vector, which the callers turn into a "no scratch vector"
  // alert.
  return Scratch() && State_StimBase.ScratchSize > 0 ? State_StimBase.ScratchSize : 0;
}

void LengthAlert() {
  char text[80] = "File length is limited to ";
  // The limit is shown in units of 2^30 bytes, just under 2.
  Fixed_Decode(static_cast<double>(kMaxFileBytes) / 1073741824.0, text, 5, 1);
  Concat_Strings(text, "byte of data !");
  Alert(text);
}

bool GetDeinterleaveBuffer() {
  // Allocated once and kept. A later change of MaxSamplePoints does not resize it until
  // Shutdown_DataFile releases it.
  if (gDeinterleave) return true;
  // Four bytes per sample point, at least 64 bytes and at most the file limit. For example,
  // 100,000 points gives 400,000 bytes.
  int64_t size = static_cast<int64_t>(State_StimBase.MaxSamplePoints) * 4;
  if (size < 64) size = 64;
  if (size > kMaxFileBytes) size = kMaxFileBytes;
  gDeinterleave.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!gDeinterleave) return false;
  gDeinterleaveSize = static_cast<int32_t>(size);
  return true;
}

bool SeekTo(IOHandle& file, int64_t position) {
  // A position outside 0..kMaxFileBytes cannot be passed to the int32 seek, so it fails here with
  // Result_IOBase set to -40.
  if (position < 0 || position > kMaxFileBytes) {
    Result_IOBase = -40;
    return false;
  }
  return SetPosition_IOBytes(file, 0, static_cast<int32_t>(position));
}

// Reads exactly count bytes at the current position.
bool ReadExactly(IOHandle& file, int32_t count, void* destination) {
  int32_t n = count;
  const bool ok = Read_IOBytes(file, n, destination);
  // A read that reports success but delivers fewer bytes still fails, with Result_IOBase set to
  // -39. A failing read keeps the error it set.
  if (n == count) return true;
  if (ok) Result_IOBase = -39;
  return false;
}

void ReadError(const char* text, bool alerts) {
  // Nothing is shown when alerts is FALSE; the caller still returns FALSE.
  if (alerts) IOError_DataFile(StrIn::C(text), true);
}

void SetHostOrder(TraceRecord* trace, bool little) {
  // Only the little-endian bit of DataKind changes; the other kind bits stay.
  if (little)
    trace->DataKind |= LittleEndianBit_Pulsed;
  else
    trace->DataKind &= static_cast<uint16_t>(~LittleEndianBit_Pulsed);
}


}  // namespace

// ---- bundle header ------------------------------------------------------------------

const char* ItemExtension_DataFile(int32_t index) {
  // Indices outside the table give an empty extension rather than reading past it.
  return index >= 0 && index < kMaxItems_DataFile ? kExtensions[index] : "";
}

void IOError_DataFile(StrIn text, bool asAlert) {
  // The message text comes from the last IO error, so this must be called before any other file
  // call changes that error.
  const int16_t code = GetError_IOFiles();
  char message[81] = {};
  Message_IOFiles(code, message);
  char shown[512] = {};
  Assign_Strings(shown, text);
  Concat_Strings(shown, ": ");
  Concat_Strings(shown, message);
  if (asAlert) {
    Beep_DataHooks();
    Alert(shown);
  } else {
    AlertLine(shown);
  }
}

uint8_t GetFileKind_DataFile(const char signature[8]) {
  // A NIL signature, and any signature other than DAT2, DAT1 or DATA, is a plain file.
  if (!signature) return PlainKind_DataFile;
  if (SignatureIs(signature, "DAT2")) return Dat2Kind_DataFile;
  if (SignatureIs(signature, "DAT1")) return Dat1Kind_DataFile;
  if (SignatureIs(signature, "DATA")) return DataKind_DataFile;
  return PlainKind_DataFile;
}

bool ReadHeader_DataFile(BundleHeader& header, IOHandle& file, bool forWriting, bool check) {
  // 1. The first 256 bytes.
  std::memset(&header, 0, sizeof header);
  if (!SetPosition_IOBytes(file, 0, 0)) {
    IOError_DataFile("Seek error (#0)", false);
    return false;
  }
  uint8_t raw[kHeaderSize_DataFile] = {};
  int32_t count = kHeaderSize_DataFile;
  // A short read is accepted when the error is -39 and the count is not negative; the count then
  // decides below whether the header is whole.
  if (!Read_IOBytes(file, count, raw) && (GetError_IOFiles() != -39 || count < 0)) {
    IOError_DataFile("Error reading file header", false);
    return false;
  }
  // An impossible count is taken as 0, which leads to the unrecognised path.
  if (count < 0 || count > kHeaderSize_DataFile) count = 0;

  // 2. Recognise: the whole header, a known format version (as stored, or
  // stored in the other byte order) and a bundle signature.
  const bool hostLittle = HostLittle();
  // Byte 52 is the Little flag. It is read from the raw bytes because it decides whether the
  // fields must be swapped.
  const bool fileLittle = raw[52] != 0;
  const bool swapped = fileLittle != hostLittle;
  const int32_t version = Int32At(raw + 56);
  // Version 0 is accepted, as is kFormatVersion_DataFile, read as stored or, when the orders
  // differ, byte-swapped.
  const bool knownVersion = version == 0 || version == kFormatVersion_DataFile ||
                            (swapped && SwappedInt32_Bytes(version) == kFormatVersion_DataFile);
  const char* signature = reinterpret_cast<const char*>(raw);
  if (count < kHeaderSize_DataFile || !knownVersion ||
      !(SignatureIs(signature, "DAT2") || SignatureIs(signature, "DAT1"))) {
    // The call still succeeds. The caller sees through GetFileKind_DataFile a DATA or a plain
    // file.
    std::memcpy(header.Signature, raw, 4);
    return true;
  }

  // 3. Convert. A header of the other byte order carries only its entries
  // in use and no reserved bytes.
  if (swapped) {
    // The entry count is swapped by hand before conversion and clamped, so HeaderFields converts
    // only entries inside BundleItems.
    int32_t items = SwappedInt32_Bytes(Int32At(raw + 48));
    if (items < 0) items = 0;
    if (items > kMaxItems_DataFile) items = kMaxItems_DataFile;
    InitProcs_Bytes(raw, SwapMode_Bytes);
    HeaderFields(header, items, true, false);
  } else {
    InitProcs_Bytes(raw, CopyMode_Bytes);
    HeaderFields(header, kMaxItems_DataFile, true, true);
  }
  // The byte procedures are pointed away from the local raw buffer, so later calls cannot touch
  // it.
  InitProcs_Bytes(nullptr, CopyMode_Bytes);

  int32_t fileLength = -1;
  if (!GetLength_IOBytes(file, fileLength)) fileLength = -1;
  DropImpossibleItems(header, fileLength);

  // 4. May it be opened as asked?
  if (check) {
    // header.Items still holds the stored count; the clamping in DropImpossibleItems bounded only
    // its loop.
    if (header.Items > kMaxItems_DataFile) {
      AlertLine("File has more sub-files than the present version!");
      if (forWriting) {
        Alert("File has more sub-files than the present version! It cannot be opened for writing!");
        return false;
      }
    }
    // A nonzero HeaderCRC marks GLP protection, and such a file is refused for writing.
    if (forWriting && header.HeaderCRC != 0) {
      Beep_DataHooks();
      Alert("Files with GLP protection cannot be modified by programs without GLP support.");
      return false;
    }
  }

  // 5. An older bundle whose trees never reached it.
  if (header.WriterMark == 0 && SignatureIs(header.Signature, "DAT2") && header.Items == 7 &&
      fileLength >= 0 &&
      static_cast<int64_t>(fileLength) ==
          static_cast<int64_t>(header.BundleItems[0].Start) + header.BundleItems[0].Length) {
    std::memset(header.Signature, 0, sizeof header.Signature);
    std::memcpy(header.Signature, "DAT1", 4);
  }
  return true;
}

bool WriteHeader_DataFile(BundleHeader& header, IOHandle& file, bool initialise, bool keepTime) {
  if (initialise) {
    // Created is saved before the memset so that keepTime can restore it.
    const double created = header.Created;
    std::memset(&header, 0, sizeof header);
    // The version text fills the field without a NUL when it is long.
    const int32_t n = Length_Strings(TextVersion_StimBase);
    // At most 32 bytes are copied; a 32-character version has no terminating NUL.
    std::memcpy(header.Version, TextVersion_StimBase,
                static_cast<size_t>(n < 32 ? n : 32));
    std::memcpy(header.Signature, "DAT1", 4);
    header.FormatVersion = kFormatVersion_DataFile;
    header.Items = 0;
    header.Created = keepTime ? created : GetTime_RealTime();
  }
  // These fields are set on every write, even without initialise, so a rewritten header always
  // carries this writer's mark and byte order and a HeaderCRC of 0.
  header.WriterMark = kWriterMark_DataFile;
  header.Little = HostLittle();
  header.HeaderCRC = 0;

  uint8_t raw[kHeaderSize_DataFile] = {};
  InitProcs_Bytes(raw, PackMode_Bytes);
  HeaderFields(header, kMaxItems_DataFile, true, true);
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  if (!SetPosition_IOBytes(file, 0, 0)) return false;
  int32_t count = kHeaderSize_DataFile;
  // Success requires that all 256 bytes were written.
  return Write_IOBytes(file, count, raw) && count == kHeaderSize_DataFile;
}

int32_t StartPosition_DataFile(IOHandle& file) {
  char first[4] = {};
  // A file that cannot be read is taken as having no header, position 0.
  if (!SetPosition_IOBytes(file, 0, 0) || !ReadExactly(file, 4, first)) return 0;
  // Bundle data begins after the 256-byte header, a DATA file after its 4-byte tag, and any other
  // file at 0.
  if (std::memcmp(first, "DAT2", 4) == 0 || std::memcmp(first, "DAT1", 4) == 0)
    return kHeaderSize_DataFile;
  if (std::memcmp(first, "DATA", 4) == 0) return 4;
  return 0;
}

void ListHeader_DataFile(const BundleHeader& header) {
  char line[128] = "bundle file - signature: ";
  Concat_Strings(line, StrIn(header.Signature, 7));
  WriteLine_Hooks(line);
  Assign_Strings(line, "            - version:   ");
  Concat_Strings(line, StrIn(header.Version, 31));
  WriteLine_Hooks(line);
  Assign_Strings(line, "            - created:   ");
  char date[40] = {};
  ToDate_RealTime(header.Created, date, true, true);
  Concat_Strings(line, date);
  WriteLine_Hooks(line);
  Assign_Strings(line, "            - items:     ");
  Integer_Decode(header.Items, line, 0);
  Concat_Strings(line, ", little=");
  Concat_Strings(line, header.Little ? " TRUE" : "FALSE");
  WriteLine_Hooks(line);
}

// ---- trace samples ---------------------------------------------------------------------

void InitModule_DataFile() {
  // Only the first call does the work; later calls leave the de-interleave buffer as it is.
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_IOBytes();
  InitModule_IOFiles();
  InitModule_Bytes();
  InitModule_TreeTools();
  InitModule_DataTempFile();
  InitModule_VectorUt();
  gDeinterleave.reset();
  gDeinterleaveSize = 0;
}

void Shutdown_DataFile() {
  gDeinterleave.reset();
  gDeinterleaveSize = 0;
}

int32_t BytesPerPoint_DataFile(int32_t format) {
  switch (format) {
    case Int32Format_DataFile:
    case Real32Format_DataFile: return 4;
    case Real64Format_DataFile: return 8;
    // Int16 and any unknown format count as 2 bytes per point.
    default: return 2;
  }
}

bool IsInterleaved_DataFile(const TraceRecord* trace) {
  // A trace is interleaved unless it has no interleave size, or one block of exactly its own bytes
  // with size equal to skip. For example, 1000 Int16 points with size 2000 and skip 2000 are
  // contiguous; size 2 and skip 8 are interleaved.
  if (!trace || trace->InterleaveSize <= 0) return false;
  const int64_t bytes =
      static_cast<int64_t>(trace->DataPoints) * BytesPerPoint_DataFile(trace->DataFormat);
  return trace->InterleaveSize != bytes || trace->InterleaveSize != trace->InterleaveSkip;
}

bool SwapTrace_DataFile(const TraceRecord* trace) {
  if (!trace) return false;
  // Swapping is needed when the trace's byte-order bit differs from the host's order.
  return ((trace->DataKind & LittleEndianBit_Pulsed) != 0) != HostLittle();
}

IOHandle& GetCurrFileHandle_DataFile(const TraceRecord* trace) {
  FileTrees& t = CurrTree_TreeTools;
  // Traces marked InTempFile live in the tree's temporary data file, all others in its data file.
  return trace && trace->InTempFile ? t.TempDataFile : t.DataFile;
}

bool ConvertFormat_DataFile(const TraceRecord* trace, int32_t fromFormat, int32_t toFormat,
                            const void* source, void* destination, int32_t count, bool toReal) {
  if (!trace) return false;
  const int32_t stored = toReal ? fromFormat : toFormat;
  const bool integer = stored == Int16Format_DataFile || stored == Int32Format_DataFile;
  // The integer offset applies only when the stored side is Int16 or Int32. toReal picks which
  // side that is.
  const double offset = (integer ? trace->IntegerDataOffset : 0.0) + trace->CurrentOffset;
  const double factor = trace->CurrentFactor;
  // To real: real = factor * stored + offset.
  if (toReal)
    return ConvertFormat_VectorUt(fromFormat, toFormat, source, destination, count, factor, offset,
                                  true);
  // Back to stored: stored = (real - offset) / factor, which needs a finite nonzero factor. For
  // example, factor 0.5 and offset 1 turn real 3 into stored 4.
  if (factor == 0.0 || !std::isfinite(factor)) {
    AlertLine("Error: the working factor of the trace is 0 or not a number.");
    return false;
  }
  return ConvertFormat_VectorUt(fromFormat, toFormat, source, destination, count, 1.0 / factor,
                                -offset / factor, false);
}

bool ReadTraceData_DataFile(const TraceRecord* trace, IOHandle& file, int32_t position,
                            int32_t count, int32_t width, void* destination, bool swap,
                            bool alerts) {
  if (!trace || !destination || count <= 0 || width <= 0 || position < 0) {
    if (alerts) Alert("Read - illegal request.");
    return false;
  }
  const int64_t total = static_cast<int64_t>(count) * width;
  auto* out = static_cast<uint8_t*>(destination);

  if (!IsInterleaved_DataFile(trace)) {
    // Contiguous.
    if (position + total > kMaxFileBytes || total > kMaxFileBytes) {
      if (alerts) LengthAlert();
      return false;
    }
    if (!SeekTo(file, position)) {
      ReadError("Read - Error seeking data", alerts);
      return false;
    }
    if (!ReadExactly(file, static_cast<int32_t>(total), out)) {
      ReadError("Read - Error reading data", alerts);
      return false;
    }
  } else {
    const int64_t size = trace->InterleaveSize;
    const int64_t skip = trace->InterleaveSkip;
    const int64_t offset = trace->DataOffset;
    // position counts bytes of the trace's own sample stream, with DataOffset its start on file.
    // It is mapped onto the file by blocks of size bytes that are skip bytes apart.
    const int64_t relative = static_cast<int64_t>(position) - offset;
    if (relative < 0 || skip < size || skip < width || offset < 0) {
      if (alerts) Alert("Read - illegal interleave size or skip.");
      return false;
    }
    if (size > width) {
      // Block mode: whole runs of the current block.
      int64_t at = offset + (relative / size) * skip + relative % size;
      int64_t inBlock = relative % size;
      int64_t done = 0;
      while (done < total) {
        int64_t run = size - inBlock;
        if (run > total - done) run = total - done;
        if (at + run > kMaxFileBytes) {
          if (alerts) LengthAlert();
          return false;
        }
        if (!SeekTo(file, at)) {
          ReadError("Read - Error seeking data", alerts);
          return false;
        }
        if (!ReadExactly(file, static_cast<int32_t>(run), out + done)) {
          ReadError("Read - Error reading data", alerts);
          return false;
        }
        done += run;
        // From a partial block this moves to the next block's start. For example, 126 + 12 - 2 =
        // 136, which is 100 + 3 * 12.
        at += skip - inBlock;
        inBlock = 0;
      }
    } else {
      // Sample mode: one sample per block, through the de-interleave buffer.
      if (!GetDeinterleaveBuffer()) {
        Alert("Load Trace: De-interleave buffer could not be allocated.");
        return false;
      }
      int64_t at = offset + (relative / size) * skip + relative % size;
      int64_t remaining = count;
      uint8_t* buffer = gDeinterleave.get();
      while (remaining > 0) {
        // The bytes that span all remaining samples: the last sample plus skip bytes before each
        // of the others. The buffer size and the file limit cap the read.
        int64_t want = width + skip * (remaining - 1);
        if (want > gDeinterleaveSize) want = gDeinterleaveSize;
        if (at + want > kMaxFileBytes) want = kMaxFileBytes - at;
        int32_t got = want > 0 ? static_cast<int32_t>(want) : 0;
        if (got > 0 && SeekTo(file, at)) {
          Read_IOBytes(file, got, buffer);  // a short read at the end is fine
        } else {
          got = 0;
        }
        // The whole samples in the bytes read. For example, width 2, skip 8 and 26 bytes give (26
        // + 6) / 8 = 4 samples, at 0, 8, 16 and 24.
        int64_t samples = got >= width ? (got + skip - width) / skip : 0;
        if (samples > remaining) samples = remaining;
        // No whole sample means the read ran off the file's end, and the loop could not progress.
        if (samples <= 0) {
          if (alerts) Alert("Error: loading beyond Trace end");
          return false;
        }
        for (int64_t k = 0; k < samples; ++k)
          std::memcpy(out + (count - remaining + k) * width, buffer + k * skip,
                      static_cast<size_t>(width));
        remaining -= samples;
        at += samples * skip;
      }
    }
  }
  // Byte order is fixed once, after all samples are in place.
  if (swap) SwapArray_Bytes(width, out, out, count);
  return true;
}

bool StoreTrace_DataFile(TraceRecord* trace, int32_t mode, bool alerts, bool fromReal) {
  // 1. Something to store.
  if (!trace || !trace->TraceData || trace->LoadedPoints <= 0) return false;
  IOHandle& file = GetCurrFileHandle_DataFile(trace);
  // Mode 1 rewrites the trace at its DataOffset; any other mode appends it.
  const bool replace = mode == 1;
  const int32_t format = trace->DataFormat;
  const int32_t width = BytesPerPoint_DataFile(format);
  const int32_t points = trace->LoadedPoints;

  // 2. Where.
  int64_t position = 0;
  if (replace) {
    if (trace->DataOffset < 0) {
      Alert("Illegal Data File Offset!");
      return false;
    }
    position = trace->DataOffset;
  } else if (trace->InTempFile) {
    // Appends to the temporary file go where DataTempFile says. The main file uses the tree's
    // StartPosition.
    position = GetWritePos_DataTempFile();
    if (position < 0) {
      IOError_DataFile("Error appending trace", alerts);
      return false;
    }
  } else {
    position = CurrTree_TreeTools.StartPosition;
    if (position < 0) {
      Report("Illegal write position", alerts);
      return false;
    }
  }

  // 4. The 2 GB limit.
  const int64_t size = static_cast<int64_t>(width) * points;
  if (position + size > kMaxFileBytes) {
    LengthAlert();
    return false;
  }
  // 6. Only whole traces are replaced in place.
  if (replace && IsInterleaved_DataFile(trace)) {
    Alert("Replace trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  if (replace && points > trace->DataPoints) {
    Alert("Replace trace: more samples than the trace holds on file.");
    return false;
  }
  // 5. The stored form passes through the scratch vector.
  const int32_t scratch = ScratchBytes();
  // Without fromReal the stored samples are taken from the scratch vector as they are, in a single
  // write, so they must fit in it.
  if (scratch < width) {
    Alert("Error: no scratch vector.");
    return false;
  }
  if (!fromReal && size > scratch) {
    Alert("Error: Trace too long for scratch vector.");
    return false;
  }

  // 7. Position the file.
  if (!SeekTo(file, position)) {
    if (replace) {
      IOError_DataFile("Seek error (#1)", alerts);
      return false;
    }
    int32_t length = 0;
    if (!GetLength_IOBytes(file, length)) {
      IOError_DataFile("Error appending trace", alerts);
      return false;
    }
    if (position < length) {
      Report("Illegal write position", alerts);
      return false;
    }
    if (!SetLength_IOBytes(file, static_cast<int32_t>(position))) {
      IOError_DataFile("Error setting write position", alerts);
      return false;
    }
    if (!SeekTo(file, position)) {
      IOError_DataFile("Seek error (#2)", alerts);
      return false;
    }
  }

  // 5, 8. Convert chunk by chunk and write. Chunks of 1 MB of stored
  // bytes, about a core's second-level cache: the converted bytes are
  // still near when the system copies them into the file, and each write
  // carries enough pages that the file system's work per call is small
  // (1 MB stored a trace 15 % faster than 128 KB).
  int32_t chunk = fromReal ? scratch / (width > 4 ? width : 4) : points;
  if (fromReal && chunk > kStoreChunkBytes / width) chunk = kStoreChunkBytes / width;
  for (int32_t done = 0; done < points;) {
    const int32_t n = points - done < chunk ? points - done : chunk;
    if (fromReal && !ConvertFormat_DataFile(trace, Real32Format_DataFile, format,
                                            trace->TraceData + done, Scratch(), n, false))
      return false;
    int32_t bytes = n * width;
    // A short write counts as a failure too; samples already written stay in the file.
    if (!WriteSamples(file, bytes, Scratch()) || bytes != n * width) {
      IOError_DataFile("write error", alerts);
      return false;
    }
    done += n;
  }

  // 3, 9. The samples are now in the host's order, contiguous, unchecked.
  SetHostOrder(trace, HostLittle());
  trace->DataCRC = 0;
  trace->InterleaveSize = 0;
  trace->InterleaveSkip = 0;

  // 10. Appended: where the trace is, where the next one goes.
  if (!replace) {
    trace->DataOffset = static_cast<int32_t>(position);
    const int64_t end = position + size;
    if (end > Settings_Setup.MaxFileBytes) {
      char text[120] = " ### Warning - file is getting too long: ";
      const int64_t kbytes = end / 1024;
      // For example, an end of 3,000,000 bytes is 2929 kbytes, above 2048, so it is reported as 2
      // MB.
      if (kbytes <= 2048) {
        Integer_Decode(static_cast<int32_t>(kbytes), text, 0);
        Concat_Strings(text, " kbytes! ### ");
      } else {
        Integer_Decode(static_cast<int32_t>(kbytes / 1024), text, 0);
        Concat_Strings(text, " MB! ### ");
      }
      WriteLine_Hooks(text);
    }
    // Only the main file's next write position moves; the temporary file keeps its own.
    if (!trace->InTempFile) CurrTree_TreeTools.StartPosition = static_cast<int32_t>(end);
  }
  return true;
}

// position is where the copy goes in destination, and on success it moves past the copied bytes.
bool CopyTrace_DataFile(TraceRecord* trace, bool toBigEndian, int32_t& position,
                        IOHandle& source, IOHandle& destination) {
  if (!trace) return false;
  const int32_t width = BytesPerPoint_DataFile(trace->DataFormat);
  const int64_t size = static_cast<int64_t>(trace->DataPoints) * width;
  if (trace->DataPoints < 0 || trace->DataOffset < 0 || position < 0) {
    Alert("Copy trace: illegal File Offset or Data Points.");
    return false;
  }
  const bool chosenLittle = !toBigEndian;
  const bool traceLittle = (trace->DataKind & LittleEndianBit_Pulsed) != 0;
  const bool swap = traceLittle != chosenLittle;
  const bool sameFile = source.isOpen && destination.isOpen && source.fileRef == destination.fileRef;
  const bool interleaved = IsInterleaved_DataFile(trace);

  // Copying an interleaved trace onto itself is refused.
  if (sameFile && position == trace->DataOffset && interleaved) {
    Alert("Copy trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  if (static_cast<int64_t>(position) + size > kMaxFileBytes) {
    LengthAlert();
    return false;
  }
  // Same file, same place, same order: nothing to move, so only the position advances.
  if (sameFile && position == trace->DataOffset && !swap) {
    position += static_cast<int32_t>(size);
    return true;
  }
  // In one file the copy may move the samples towards the start, where each
  // chunk is read before anything is written over it, or behind their end.
  if (sameFile && position > trace->DataOffset && position < trace->DataOffset + size) {
    Alert("Copy trace: the target overlaps the trace.");
    return false;
  }
  const int32_t scratch = ScratchBytes();
  const int32_t chunk = scratch / width;
  if (chunk <= 0) {
    Alert("Error: no scratch vector.");
    return false;
  }
  int64_t at = position;
  for (int32_t done = 0; done < trace->DataPoints;) {
    const int32_t n = trace->DataPoints - done < chunk ? trace->DataPoints - done : chunk;
    // This is a position in the trace's sample stream; ReadTraceData_DataFile maps it onto
    // interleaved blocks and swaps to the chosen order.
    const int64_t from = static_cast<int64_t>(trace->DataOffset) + static_cast<int64_t>(done) * width;
    if (from > kMaxFileBytes) {
      LengthAlert();
      return false;
    }
    if (!ReadTraceData_DataFile(trace, source, static_cast<int32_t>(from), n, width, Scratch(),
                                swap, true))
      return false;
    if (!SeekTo(destination, at)) {
      IOError_DataFile("Copy - Error seeking write data", true);
      return false;
    }
    int32_t bytes = n * width;
    if (!WriteSamples(destination, bytes, Scratch()) || bytes != n * width) {
      IOError_DataFile("Copy - Error writing data", true);
      return false;
    }
    at += static_cast<int64_t>(n) * width;
    done += n;
  }
  // DataOffset is left as it was; the trace's samples on destination are contiguous and in the
  // chosen order.
  SetHostOrder(trace, chosenLittle);
  trace->InterleaveSize = 0;
  trace->InterleaveSkip = 0;
  position = static_cast<int32_t>(at);
  return true;
}

bool CompressTrace_DataFile(TraceRecord* trace, int32_t factor) {
  // 1.
  if (factor <= 1) return true;
  if (!trace || !GetCurrFileHandle_DataFile(trace).isOpen) {
    AlertLine("Trace = NIL or file not opened.");
    return false;
  }
  IOHandle& file = GetCurrFileHandle_DataFile(trace);
  // 2.
  if (IsInterleaved_DataFile(trace)) {
    Alert("Compress trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  const int32_t format = trace->DataFormat;
  // Int32 samples have no compression here and are refused.
  if (format != Int16Format_DataFile && format != Real32Format_DataFile &&
      format != Real64Format_DataFile) {
    AlertLine("Compress - unknown data-format.");
    return false;
  }
  if (trace->DataOffset < 0 || trace->DataPoints < 0) {
    Alert("Compress trace: illegal File Offset or Data Points.");
    return false;
  }
  const int32_t width = BytesPerPoint_DataFile(format);
  const int64_t groupBytes = static_cast<int64_t>(factor) * width;
  // Each chunk holds whole groups of factor samples, so no group is split across two reads.
  const int64_t perChunk = ScratchBytes() / groupBytes;
  if (perChunk <= 0) {
    Alert("Error: Trace too long for scratch vector.");
    return false;
  }
  trace->DataCRC = 0;

  // 3. Chunks of whole groups, read swapped to the host's order, averaged in
  // place and written from the trace's start on.
  const bool swap = SwapTrace_DataFile(trace);
  // Samples after the last whole group are dropped. For example, 1003 points with factor 4 give
  // 250 groups, and 3 points are lost.
  const int32_t groups = trace->DataPoints / factor;
  int64_t readAt = trace->DataOffset;
  int64_t writeAt = trace->DataOffset;
  // writeAt stays at or behind readAt, so writing over the trace's own start never overwrites
  // samples still to be read.
  for (int32_t done = 0; done < groups;) {
    const int32_t g = groups - done < perChunk ? groups - done : static_cast<int32_t>(perChunk);
    const int32_t n = g * factor;
    if (readAt > kMaxFileBytes) {
      LengthAlert();
      return false;
    }
    if (!ReadTraceData_DataFile(trace, file, static_cast<int32_t>(readAt), n, width, Scratch(),
                                swap, true))
      return false;
    switch (format) {
      case Int16Format_DataFile: {
        auto* p = reinterpret_cast<int16_t*>(Scratch());
        CompressInt_VectorInt(p, p, n, factor);
        break;
      }
      case Real32Format_DataFile: {
        auto* p = reinterpret_cast<float*>(Scratch());
        Compress_VectorReal(p, p, n, factor, 1.0, 0.0);
        break;
      }
      default: {
        auto* p = reinterpret_cast<double*>(Scratch());
        Compress_VectorLongReal(p, p, n, factor, 1.0, 0.0);
        break;
      }
    }
    if (!SeekTo(file, writeAt)) {
      IOError_DataFile("Compress - Error seeking write data", true);
      return false;
    }
    int32_t bytes = g * width;
    if (!WriteSamples(file, bytes, Scratch()) || bytes != g * width) {
      IOError_DataFile("Compress - Error writing data", true);
      return false;
    }
    readAt += static_cast<int64_t>(n) * width;
    writeAt += static_cast<int64_t>(g) * width;
    done += g;
  }

  // 4.
  trace->DataPoints = groups;
  trace->XInterval *= factor;
  trace->LoadedPoints = 0;
  SetHostOrder(trace, HostLittle());
  return true;
}
