// The experiment data file (".dat"): its 256-byte bundle header with the
// table of ten sub-files, and the trace samples that follow it.
//
// Header: recognising "DAT2" (bundle), "DAT1" (trees in separate files),
// "DATA" (oldest files, samples from byte 4) and headerless files, in either
// byte order; writing a fresh or updated header; the sample start; the
// Notebook listing; reporting file errors.
//
// Samples: how a trace's samples lie in its file (contiguous, or interleaved
// in blocks during continuous acquisition), storing them (append or
// replace), reading them back de-interleaved and swapped, converting
// between the stored formats and real32 through the trace's working factor
// and offsets, compressing a stored trace in place, copying it between files
// and byte orders. Every transfer passes through the program state's scratch
// vector (State_StimBase.ScratchVector, ScratchSize bytes), whose size bounds
// one read; stores and copies go through it chunk by chunk.
//
// Files are addressed with 32-bit positions: nothing is ever placed at or
// read from beyond 2^31 - 1 bytes; a request that would pass that limit is
// refused, never wrapped.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/Strings.h"

struct TraceRecord;

// ---- bundle header -------------------------------------------------------------

constexpr int32_t kHeaderSize_DataFile = 256;
constexpr int32_t kMaxItems_DataFile = 10;
constexpr int32_t kFormatVersion_DataFile = 1000;
constexpr uint8_t kWriterMark_DataFile = 2;

// File kinds (GetFileKind_DataFile).
constexpr uint8_t PlainKind_DataFile = 0;  // no header, samples from byte 0
constexpr uint8_t DataKind_DataFile = 1;   // "DATA", samples from byte 4
constexpr uint8_t Dat1Kind_DataFile = 2;   // "DAT1", trees in separate files
constexpr uint8_t Dat2Kind_DataFile = 3;   // "DAT2", trees inside the file

// Sub-file indices; a reader finds a sub-file by its index only.
enum BundleIndex_DataFile : int32_t {
  SamplesItem_DataFile = 0,   // ".dat"
  PulsedItem_DataFile = 1,    // ".pul"
  StimItem_DataFile = 2,      // ".pgf"
  AmplItem_DataFile = 3,      // ".amp"
  SolItem_DataFile = 4,       // ".sol"
  NotebookItem_DataFile = 5,  // ".txt"
  AuditItem_DataFile = 6,     // "" (never written by this system)
  MarkerItem_DataFile = 7,    // ".mrk"
  MethodItem_DataFile = 8,    // ".mth"
  OnlineItem_DataFile = 9,    // ".onl"
};

// 16 bytes in the file.
struct BundleItem {
  int32_t Start;   // byte offset from the start of the data file
  int32_t Length;  // bytes
  char Extension[8];  // NUL-padded
};

// 256 bytes in the file, every field at the same offset as here, in the
// byte order named by Little.
struct BundleHeader {
  char Signature[8];  // "DAT2" or "DAT1", NUL-padded
  char Version[32];   // NUL-terminated unless it fills the field
  double Created;     // RealTimeSeconds
  int32_t Items;      // valid entries: 10 in a bundle, 0 in "DAT1"
  bool Little;        // written little-endian
  uint8_t WriterMark; // 2 from this system, 0 from older programs
  uint8_t Reserved1[2];
  int32_t FormatVersion;  // 1000, 0 in files of older programs
  uint32_t HeaderCRC;     // not 0: GLP protected, read only
  BundleItem BundleItems[kMaxItems_DataFile];
  uint8_t Reserved2[32];
};
static_assert(sizeof(BundleItem) == 16);
static_assert(sizeof(BundleHeader) == kHeaderSize_DataFile);

// The extension of sub-file index (".pul", ...; "" for the audit log and
// for indices outside 0..9).
const char* ItemExtension_DataFile(int32_t index);

// Reads the header of the open file into header, converted to the host's
// byte order. TRUE also for a file without a bundle header: then only its
// first four bytes are kept (the rest is 0) and GetFileKind_DataFile tells
// the kind. FALSE after a seek or read failure (Notebook line, header all
// 0) and, with check, when the file may not be opened for writing: more
// than 10 sub-files, or GLP protection. Sub-file entries that lie before
// the start, beyond the file's end or beyond 2^31 - 1 bytes are cleared
// (absent) with a Notebook line.
bool ReadHeader_DataFile(BundleHeader& header, IOHandle& file, bool forWriting, bool check);
// Writes header at offset 0 in the host's byte order (writer mark 2, CRC
// 0). initialise first makes it a fresh "DAT1" header of this program's
// version with no entries; keepTime keeps its creation time. No message.
bool WriteHeader_DataFile(BundleHeader& header, IOHandle& file, bool initialise, bool keepTime);
// 3 "DAT2", 2 "DAT1", 1 "DATA", 0 anything else (the text up to its NUL).
uint8_t GetFileKind_DataFile(const char signature[8]);
// Where the samples begin: 256 after "DAT2"/"DAT1", 4 after "DATA", else 0.
int32_t StartPosition_DataFile(IOHandle& file);
// Four Notebook lines: signature, version, creation time, items and order.
void ListHeader_DataFile(const BundleHeader& header);
// text, ": " and the message of the last file error (at most 80
// characters), as an alert (with a beep) or as a highlighted Notebook line.
void IOError_DataFile(StrIn text, bool asAlert);

// ---- trace samples --------------------------------------------------------------

constexpr int32_t Int16Format_DataFile = 0;
constexpr int32_t Int32Format_DataFile = 1;
constexpr int32_t Real32Format_DataFile = 2;
constexpr int32_t Real64Format_DataFile = 3;

// For tests: when above 0, the sample write that brings it down to 0 fails
// (1 the next one); 0 never.
extern int32_t FailSampleWrite_DataFile;

// Module set-up (once) and the release of the de-interleave buffer.
void InitModule_DataFile();
void Shutdown_DataFile();

// 2, 4, 4, 8 for formats 0..3; 2 for any other value.
int32_t BytesPerPoint_DataFile(int32_t format);
// Interleave size above 0 that differs from the trace's size in bytes or
// from its skip.
bool IsInterleaved_DataFile(const TraceRecord* trace);
// The trace's stored byte order differs from the host's.
bool SwapTrace_DataFile(const TraceRecord* trace);
// The temporary data file for a trace kept there, else the data file.
IOHandle& GetCurrFileHandle_DataFile(const TraceRecord* trace);

// Writes the trace's loaded samples (LoadedPoints from TraceData). mode 1
// replaces them at the trace's File Offset, any other mode appends at the
// write position (of the temporary file for a trace kept there). fromReal
// converts the real32 samples into the Data Format with the working factor
// and offsets; otherwise the caller has put the stored form into the
// scratch vector. alerts shows file errors as alerts, else as Notebook
// lines. FALSE with a message when refused or failed.
bool StoreTrace_DataFile(TraceRecord* trace, int32_t mode, bool alerts, bool fromReal);
// value = stored x working factor + offset, where offset = integer offset
// (int16 and int32 only) + working offset; toReal FALSE is the inverse.
bool ConvertFormat_DataFile(const TraceRecord* trace, int32_t fromFormat, int32_t toFormat,
                            const void* source, void* destination, int32_t count, bool toReal);
// Reads count samples of width bytes of the trace, beginning at byte
// position of file (File Offset + first index x width), de-interleaving
// them, into destination (count x width bytes), byte-reversed when swap.
// Errors are shown as alerts only with alerts.
bool ReadTraceData_DataFile(const TraceRecord* trace, IOHandle& file, int32_t position,
                            int32_t count, int32_t width, void* destination, bool swap,
                            bool alerts);
// Copies the trace's samples to position of destination, little-endian
// unless toBigEndian, and advances position; File Offset stays.
bool CopyTrace_DataFile(TraceRecord* trace, bool toBigEndian, int32_t& position,
                        IOHandle& source, IOHandle& destination);
// Averages groups of factor stored samples in place (int16, real32,
// real64); Data Points div factor remain, X-interval x factor.
bool CompressTrace_DataFile(TraceRecord* trace, int32_t factor);

// ---- end, write position, compaction, byte order, rebuild, closing --------------
// The open data file's write position is CurrTree_TreeTools.StartPosition.
// Set by the data tree operations when targets were deleted; cleared on close.
extern bool DeletedData_DataFile;

// Where the samples of the stored traces end (the sample start when there
// are none); 0 when no file is open.
int32_t EndPosition_DataFile();
// Write position := EndPosition_DataFile(); returns it.
int32_t ResetCurrWritePos_DataFile();
// Write position := end position; a writable file is cut to it. FALSE
// after the alert "Error truncating file".
bool Truncate_DataFile();
// Opens name for writing, sets its length to 0, closes it; TRUE when opened.
bool SetZeroLength_DataFile(StrIn name);

// The sequence test over the stored traces (series up to the first one not
// stored): TRUE when each contiguous trace starts where the one before
// ended and each interleaved sweep starts at or after it.
struct SequenceResult_DataFile {
  bool native;       // the first trace is in the host's byte order
  bool sameOrder;    // all traces share one byte order
  bool interleaved;  // some trace is interleaved
  int32_t extent;    // largest File Offset + bytes
  int32_t packedEnd; // where the samples would end without holes
};
bool IsSequential_DataFile(SequenceResult_DataFile& result);
// File kind 2 or 3, sequential, all in the host's order, not interleaved.
bool IsNative_DataFile();
// FALSE only when the deleted-data flag is set and compaction pays: not
// sequential, at least 10,485,760 bytes of holes and packed end / extent
// at most 0.9.
bool NoCompactionNeeded_DataFile();
// Makes the samples native (rebuilding after a question where needed).
bool Compact_DataFile();
bool ConvertToPPC_DataFile();
bool ConvertToIntel_DataFile();
// Rebuilds the data file through the copy base + ".da0"; the old file is
// kept under oldName (base + ".old", or ".old1", ".old2", ... when that
// name is taken). The trees are not part of the copy; the header is a
// fresh "DAT1" with no entries. FALSE after an alert; the data file stays.
bool CreateCopy_DataFile(StrOut oldName);
// Packs the trees of the open data file behind the samples of another file
// (ending at samplesEnd) and writes header there as a bundle header; the
// rebuilds of the conversions and of compaction put the trees into their
// copy this way before it replaces the data file, so that the file on the
// disk always describes its own samples (NIL: the copy stays "DAT1").
using PackTreesProc_DataFile = bool (*)(IOHandle& file, StrIn path, BundleHeader& header,
                                        int32_t samplesEnd);
extern PackTreesProc_DataFile PackTrees_DataFile;
// Closes the data file and clears the open state.
void Close_DataFile();
// Closes only the data file's handle; TRUE when it was closed or not open.
bool CloseHandle_DataFile();
// Stores the data tree after a failed in-place conversion (NIL: nothing).
using StorePlainProc_DataFile = void (*)();
extern StorePlainProc_DataFile StoreTrees_DataFile;
// The data file handling closes the data file and its trees after a failed
// conversion or rebuild (NIL: Close_DataFile only).
using CloseFilesProc_DataFile = void (*)();
extern CloseFilesProc_DataFile CloseFiles_DataFile;
// Batch control hears that the data file was closed (NIL: nothing).
extern CloseFilesProc_DataFile DataFileClosed_DataFile;

// ---- trace loading --------------------------------------------------------------
// A loaded trace keeps its samples as real32 values in memory-only fields
// of its record: TraceData the samples, LoadedPoints their number,
// TraceData2 the buffer (BufferHandle) they were allocated in (NIL when
// they lie in a display slot's block), LoaderInt1 the index of the first
// loaded sample, LoaderInt2 the bytes allocated for them, LoaderByte1 TRUE
// when YMin and YMax belong to the loaded samples. TraceID is the trace's
// display number.

struct SweepRecord;
struct SeriesRecord;
struct RootRecord;

// The working factor and offset of a trace for a load: the amplifier front
// end's corrections (default: CurrentFactor, DataFactor when that is 0,
// and CurrentOffset).
using WorkingScaleProc = void (*)(const TraceRecord* trace, double& factor, double& offset);
extern WorkingScaleProc WorkingScale_DataFile;

// Loads up to maxPoints samples from firstIndex, as stored, converted to
// real values with the working factor and offsets, into the trace's vector
// (allocated in buffer when mayAllocate and it is missing or too small).
// FALSE with a message when the file is closed, the range lies beyond the
// trace's end (an alert only with alerts), the scratch vector or the vector
// is too small, or reading or converting fails (no samples kept then).
bool LoadRawTrace_DataFile(SweepRecord* sweep, TraceRecord* trace, BufferHandle buffer,
                           int32_t maxPoints, int32_t firstIndex, bool mayAllocate, bool alerts);
// The load of every viewer: raw, then the leak trace added back (unless
// "SubtractLeak"), then the replay corrections. Traces with a display
// number above 32 are refused.
bool LoadTrace_DataFile(SweepRecord* sweep, TraceRecord* trace, BufferHandle buffer,
                        int32_t maxPoints, int32_t firstIndex, bool mayAllocate, bool alerts);
// Loads into the temporary block of display slot without taking the
// trace's own vector; data points to the samples (the trace's own vector
// when it has one). With subtractZero the zero offset is taken off.
bool LoadTempTrace_DataFile(SweepRecord* sweep, TraceRecord* trace, int32_t slot, float*& data,
                            int32_t maxPoints, int32_t firstIndex, bool alerts,
                            bool subtractZero);
// Zero offset, reference series, digital filter and trace-buffer
// subtraction, each when its setting is on; FALSE at the first failure.
bool ApplySettingsToTrace_DataFile(SweepRecord* sweep, TraceRecord* trace);
// Subtracts the Zero Offset (when not 0) from the loaded samples.
void SubtractZeroData_DataFile(TraceRecord* trace);
// The Gaussian filter of "DigBandwidth" of the trace's Y-scale index.
bool ApplyFilterToTrace_DataFile(TraceRecord* trace);
// Gaussian filter of relative corner frequency fc (a fraction of the
// sample rate) over count samples, the ends held at the first and last
// sample; source and destination may be the same.
bool ApplyFilterToBuffer_DataFile(const float* source, float* destination, int32_t count,
                                  double fc);
// Minimum and maximum of count loaded values into YMin and YMax, once per
// load; values that are not numbers (and zeros of lock-in traces) skipped.
void GetTraceYrange_DataFile(TraceRecord* trace, const float* data, int32_t count);
// Return loaded samples to their buffer and forget them.
void DeallocateTrace_DataFile(TraceRecord* trace);
void DeallocateSweep_DataFile(SweepRecord* sweep);
void DeallocateSeries_DataFile(SeriesRecord* series);
void DeallocateRoot_DataFile(RootRecord* root);
