// Plain memory procedures (compare, fill, move, byte reversal) and the
// byte-order field processors through which every binary file record of
// the program is converted between its file layout and its memory layout.
//
// A record converter is one procedure that lists the record's fields, each
// with its byte offset in the file record:
//
//   void Fields(MyRecord& r) {
//     ProcessInt32_Bytes(0, r.mark);
//     ProcessPoly8_Bytes(4, r.label, 32);
//     ProcessLReal_Bytes(128, r.time);
//   }
//
// Reading: copy the file image into a work buffer, clear the memory record,
// InitProcs_Bytes(work, swap ? SwapMode_Bytes : CopyMode_Bytes), Fields(r).
// Writing: clear the work buffer, InitProcs_Bytes(work, PackMode_Bytes),
// Fields(r); the work buffer then is the file image (uncovered bytes stay
// zero). Files are always written in the host's byte order.
//
// The mode is chosen once per record by setting the procedure variables
// (only when it changes), so a field costs one indirect call and a few byte
// moves. Where a converter is a plain list of fields, its layout can be
// taken down once and applied to many records without a call per field
// (Describe_Bytes, Apply_Bytes below). Fields may sit at
// any offset; every access is byte-wise. One conversion at a time (main
// thread): a converter that runs another converter between its fields calls
// InitProcs_Bytes again afterwards.
#pragma once
#include <cstdint>
#include <vector>

using BytesProcessMode = uint8_t;
// Any other value acts as copy.
constexpr BytesProcessMode CopyMode_Bytes = 0;  // file -> memory, same order
constexpr BytesProcessMode SwapMode_Bytes = 1;  // file -> memory, reversed
constexpr BytesProcessMode PackMode_Bytes = 2;  // memory -> file, host order

// ---- Memory procedures (NIL addresses and counts <= 0 do nothing) -------

// TRUE when the n bytes at a and b are equal; TRUE for n <= 0; FALSE when
// a or b is NIL (and n > 0).
bool Equal_Bytes(const void* a, const void* b, int32_t n);
// Fills n bytes with value.
void SetArray_Bytes(void* a, int32_t n, uint8_t value);
// Moves n bytes from src to dst; overlapping ranges are handled.
void CopyArray_Bytes(const void* src, void* dst, int32_t n);
// For each of count elements of 2, 4 or 8 bytes, writes its bytes reversed
// to dst. Each element is read whole before it is written, so src == dst
// swaps in place.
void SwapByte2Array_Bytes(const void* src, void* dst, int32_t count);
void SwapByte4Array_Bytes(const void* src, void* dst, int32_t count);
void SwapByte8Array_Bytes(const void* src, void* dst, int32_t count);
// The procedure above for elementSize 2, 4 or 8; any other size does
// nothing.
void SwapArray_Bytes(int32_t elementSize, const void* src, void* dst, int32_t count);

int16_t SwappedInt16_Bytes(int16_t v);
uint16_t SwappedCard16_Bytes(uint16_t v);
uint16_t SwappedSet16_Bytes(uint16_t v);
int32_t SwappedInt32_Bytes(int32_t v);
uint32_t SwappedCard32_Bytes(uint32_t v);
float SwappedSReal_Bytes(float v);
double SwappedLReal_Bytes(double v);

// ---- Field processing ----------------------------------------------------

// Scalar processors: (offset of the field in the file record, memory field).
using ProcessCharProc = void (*)(int32_t offset, char& v);
using ProcessBoolProc = void (*)(int32_t offset, bool& v);
using ProcessByteProc = void (*)(int32_t offset, uint8_t& v);
using ProcessSet16Proc = void (*)(int32_t offset, uint16_t& v);
using ProcessInt16Proc = void (*)(int32_t offset, int16_t& v);
using ProcessCard16Proc = void (*)(int32_t offset, uint16_t& v);
using ProcessWord16Proc = void (*)(int32_t offset, uint16_t& v);
using ProcessInt32Proc = void (*)(int32_t offset, int32_t& v);
using ProcessCard32Proc = void (*)(int32_t offset, uint32_t& v);
using ProcessSRealProc = void (*)(int32_t offset, float& v);
using ProcessLRealProc = void (*)(int32_t offset, double& v);
// 32-bit real in the file, 64-bit real in memory.
using ProcessSToLRealProc = void (*)(int32_t offset, double& v);
// Run processors: (offset, memory array, count). Poly8 counts bytes, the
// others count elements.
using ProcessPolyProc = void (*)(int32_t offset, void* array, int32_t count);
using ProcessSToLRealsProc = void (*)(int32_t offset, double* array, int32_t count);

// The record buffer being converted; fields are at BasePtr_Bytes + offset.
extern uint8_t* BasePtr_Bytes;

extern ProcessCharProc ProcessChar_Bytes;
extern ProcessBoolProc ProcessBool_Bytes;  // memory side is FALSE/TRUE; any non-zero byte reads as TRUE
extern ProcessByteProc ProcessByte_Bytes;
extern ProcessSet16Proc ProcessSet16_Bytes;
extern ProcessInt16Proc ProcessInt16_Bytes;
extern ProcessCard16Proc ProcessCard16_Bytes;
extern ProcessWord16Proc ProcessWord16_Bytes;
extern ProcessInt32Proc ProcessInt32_Bytes;
extern ProcessCard32Proc ProcessCard32_Bytes;
extern ProcessSRealProc ProcessSReal_Bytes;
extern ProcessLRealProc ProcessLReal_Bytes;
extern ProcessSToLRealProc ProcessSToLReal_Bytes;
extern ProcessPolyProc ProcessPoly8_Bytes;
extern ProcessPolyProc ProcessPoly16_Bytes;
extern ProcessPolyProc ProcessPoly32_Bytes;
extern ProcessPolyProc ProcessPoly64_Bytes;
extern ProcessSToLRealsProc ProcessSToLReals_Bytes;

// Sets BasePtr_Bytes to the record buffer and every processor to the member
// of the mode.
void InitProcs_Bytes(void* recordBuffer, BytesProcessMode mode);

// InitProcs_Bytes(NIL, copy). Called once at start-up by the dialog
// framework's module set-up.
void InitModule_Bytes();


// ---- Known layouts -------------------------------------------------------
//
// A converter that is a plain list of fields (the same fields every time,
// each memory field inside the record) can be taken down once and then
// applied to any number of records of its type. Fields that lie alike in
// file and memory and follow each other in both move as one block; swap
// mode reverses runs of equal element sizes in one loop. Where the processor
// has byte shuffles (SSSE3, checked when the program runs), swap mode
// converts a record as a few 16-byte shuffles instead, the same bytes
// either way.

struct FieldStep_Bytes {
  int32_t file;    // offset in the file record
  int32_t memory;  // offset in the memory record
  int32_t count;   // elements
  uint8_t kind;    // raw bytes, a Boolean, or 32-bit reals read as 64-bit
  uint8_t size;    // element size in the file: 1, 2, 4 or 8
};

// One 16-byte block of the destination record gathered from at most four
// 16-byte blocks of the source record by byte shuffles.
struct ShuffleBlock_Bytes {
  uint8_t keep[16];     // 0xFF where the destination keeps its byte
  uint8_t pick[4][16];  // index into the source block, 0x80 for none
  int32_t to;           // offset in the memory record
  int32_t from[4];      // offsets in the file record
  int32_t sources;
  bool kept;  // any byte kept
};

// A layout compiled for swap mode: the raw fields as shuffles, the rest
// (Booleans, widened reals) one by one after them. Usable only where no
// two fields write the same byte and both sides span 16 bytes or more.
struct ShuffleProgram_Bytes {
  std::vector<ShuffleBlock_Bytes> blocks;
  std::vector<FieldStep_Bytes> rest;
  int32_t fileExtent = 0;    // bytes of the file record the fields reach
  int32_t memoryExtent = 0;  // bytes of the memory record the fields reach
  bool usable = false;
};

// One 64-byte block of the destination record gathered from a 128-byte
// window of the source record by one byte permute; only the bytes of the
// write mask are stored, only those of the load masks read.
struct WideBlock_Bytes {
  uint8_t index[64];  // byte of the window, 0..127
  uint64_t write;     // destination bytes the raw fields give
  uint64_t load[2];   // window bytes inside the source record
  int32_t to;         // offset in the destination record
  int32_t from;       // offset of the window in the source record
};

// A layout compiled for one mode into such blocks (processors with byte
// permutes over 64 bytes), the rest (Booleans, widened reals) one by one
// after them. Usable only where no two fields write the same byte and each
// block's sources lie within 128 bytes.
struct WideProgram_Bytes {
  std::vector<WideBlock_Bytes> blocks;
  std::vector<FieldStep_Bytes> rest;
  int32_t sourceExtent = 0;       // bytes of the source record read
  int32_t destinationExtent = 0;  // bytes of the destination record written
  bool usable = false;
};

struct FieldLayout_Bytes {
  std::vector<FieldStep_Bytes> steps;      // copy and pack mode
  std::vector<FieldStep_Bytes> swapSteps;  // swap mode
  ShuffleProgram_Bytes swapShuffles;
  WideProgram_Bytes wide[3];  // by mode
  bool valid = false;
};

// Runs fields(record) once to take down the fields it processes for the
// memory record at `record` of recordSize bytes; the record is not changed.
// FALSE (and an unusable layout) when a field lies outside the record.
// Leaves the processors in copy mode.
bool Describe_Bytes(FieldLayout_Bytes& layout, void* record, int32_t recordSize,
                    void (*fields)(void* record));

// The fields of the layout between the file record at recordBuffer and the
// memory record, in the mode: the same bytes as running the converter
// after InitProcs_Bytes(recordBuffer, mode). Nothing for an unusable layout.
void Apply_Bytes(const FieldLayout_Bytes& layout, void* recordBuffer, void* record,
                 BytesProcessMode mode);
