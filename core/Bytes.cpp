/*
 * Reads and writes binary records through procedure variables that one field function can drive in
 * three modes. Copy and swap read each field from the file record at BasePtr_Bytes plus its offset
 * into a memory variable, swap with its bytes reversed; pack writes the variables into the file
 * record. InitProcs_Bytes sets the base pointer and installs the mode's members. Describe_Bytes
 * instead installs note members, runs the field function once and compiles the noted steps into a
 * FieldLayout_Bytes. The layout holds joined step lists, a 16-byte shuffle program for swap mode
 * and a 64-byte permute program per mode. Apply_Bytes then runs the fastest of these the processor
 * and the two records allow, with no calls per field.
 */
#include "core/Bytes.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

uint8_t* BasePtr_Bytes = nullptr;

namespace {

// Unaligned, byte-wise loads and stores; the compiler turns each into one
// move (and a bswap where reversed).
template <typename T>
inline T Load(const uint8_t* p) {
  T v;
  // memcpy makes the load legal at any alignment and for any type, without breaking aliasing
  // rules.
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
inline void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

inline uint16_t Rev16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t Rev32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Rev64(uint64_t v) { return __builtin_bswap64(v); }

// A value of any 2-, 4- or 8-byte type with its bytes reversed.
template <typename T>
inline T Reversed(T v) {
  // The value is reinterpreted as an unsigned integer of its size, so floats and doubles are
  // reversed bit-exactly, with no conversion.
  static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  if constexpr (sizeof(T) == 2) {
    uint16_t u;
    std::memcpy(&u, &v, 2);
    u = Rev16(u);
    std::memcpy(&v, &u, 2);
  } else if constexpr (sizeof(T) == 4) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = Rev32(u);
    std::memcpy(&v, &u, 4);
  } else {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    u = Rev64(u);
    std::memcpy(&v, &u, 8);
  }
  return v;
}

#if defined(__x86_64__) || defined(__i386__)
// Whole blocks of 32 bytes, the bytes of each element reversed by one
// shuffle, on processors with AVX2; the number of elements done. A block is
// read whole before it is written, so a destination at or before the
// source comes out as element by element.
template <int Size>
__attribute__((target("avx2"))) int32_t SwapBlocks(const uint8_t* s, uint8_t* d, int32_t count) {
  static_assert(Size == 2 || Size == 4 || Size == 8);
  alignas(32) uint8_t order[32];
  // _mm256_shuffle_epi8 indexes within each 16-byte lane, so the pattern repeats every 16 bytes
  // and reverses each Size-byte group. For Size 4, k = 0..3 gives 3, 2, 1, 0 and k = 4..7 gives 7,
  // 6, 5, 4.
  for (int k = 0; k < 32; ++k) order[k] = static_cast<uint8_t>((k % 16) / Size * Size + Size - 1 - k % Size);
  const __m256i reverse = _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
  constexpr int32_t perBlock = 32 / Size;
  // Only whole 32-byte blocks are done here; the caller's scalar loop finishes the remaining count
  // - blocks * perBlock elements.
  const int32_t blocks = count / perBlock;
  for (int32_t b = 0; b < blocks; ++b) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * static_cast<size_t>(b)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * static_cast<size_t>(b)), _mm256_shuffle_epi8(v, reverse));
  }
  return blocks * perBlock;
}
#endif

template <typename T>
void SwapElements(const void* src, void* dst, int32_t count) {
  if (src == nullptr || dst == nullptr || count <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  int32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  // The CPU check runs once, when the function is first used for each element type.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  // The vector path is taken only when the destination starts at or before the source, or outside
  // it. A destination inside the source but after its start would overwrite source bytes of later
  // blocks before they are read.
  if (avx2 && (d <= s || d >= s + static_cast<size_t>(count) * sizeof(T)))
    i = SwapBlocks<sizeof(T)>(s, d, count);
#endif
  for (; i < count; ++i) {
    // Read whole, then write: src == dst swaps in place.
    T v = Load<T>(s + static_cast<size_t>(i) * sizeof(T));
    Store<T>(d + static_cast<size_t>(i) * sizeof(T), Reversed(v));
  }
}

// Offsets are relative to BasePtr_Bytes, the file record installed by InitProcs_Bytes; the members
// do no range checks.
inline uint8_t* At(int32_t offset) { return BasePtr_Bytes + offset; }

// ---- Members behind the field processors ------------------------------

// 1-byte fields: swap mode uses the copy members.
void CopyChar_Bytes(int32_t o, char& v) { v = static_cast<char>(*At(o)); }
void PackChar_Bytes(int32_t o, char& v) { *At(o) = static_cast<uint8_t>(v); }
void CopyBool_Bytes(int32_t o, bool& v) { v = *At(o) != 0; }
void PackBool_Bytes(int32_t o, bool& v) { *At(o) = v ? 1 : 0; }
void CopyByte_Bytes(int32_t o, uint8_t& v) { v = *At(o); }
void PackByte_Bytes(int32_t o, uint8_t& v) { *At(o) = v; }

template <typename T>
void CopyField(int32_t o, T& v) { v = Load<T>(At(o)); }
template <typename T>
void SwapField(int32_t o, T& v) { v = Reversed(Load<T>(At(o))); }
template <typename T>
void PackField(int32_t o, T& v) { Store<T>(At(o), v); }

constexpr auto CopySet16_Bytes = CopyField<uint16_t>;
constexpr auto SwapSet16_Bytes = SwapField<uint16_t>;
constexpr auto PackSet16_Bytes = PackField<uint16_t>;
constexpr auto CopyInt16_Bytes = CopyField<int16_t>;
constexpr auto SwapInt16_Bytes = SwapField<int16_t>;
constexpr auto PackInt16_Bytes = PackField<int16_t>;
constexpr auto CopyCard16_Bytes = CopyField<uint16_t>;
constexpr auto SwapCard16_Bytes = SwapField<uint16_t>;
constexpr auto PackCard16_Bytes = PackField<uint16_t>;
constexpr auto CopyWord16_Bytes = CopyField<uint16_t>;
constexpr auto SwapWord16_Bytes = SwapField<uint16_t>;
constexpr auto PackWord16_Bytes = PackField<uint16_t>;
constexpr auto CopyInt32_Bytes = CopyField<int32_t>;
constexpr auto SwapInt32_Bytes = SwapField<int32_t>;
constexpr auto PackInt32_Bytes = PackField<int32_t>;
constexpr auto CopyCard32_Bytes = CopyField<uint32_t>;
constexpr auto SwapCard32_Bytes = SwapField<uint32_t>;
constexpr auto PackCard32_Bytes = PackField<uint32_t>;
constexpr auto CopySReal_Bytes = CopyField<float>;
constexpr auto SwapSReal_Bytes = SwapField<float>;
constexpr auto PackSReal_Bytes = PackField<float>;
constexpr auto CopyLReal_Bytes = CopyField<double>;
constexpr auto SwapLReal_Bytes = SwapField<double>;
constexpr auto PackLReal_Bytes = PackField<double>;

// 32-bit real in the file, 64-bit real in memory.
void CopySToLReal_Bytes(int32_t o, double& v) { v = Load<float>(At(o)); }
void SwapSToLReal_Bytes(int32_t o, double& v) { v = Reversed(Load<float>(At(o))); }
void PackLToSReal_Bytes(int32_t o, double& v) { Store<float>(At(o), static_cast<float>(v)); }

// Runs. Copy and swap read from the record, pack writes into it.
template <int Size>
void CopyRun(int32_t o, void* a, int32_t n) {
  // Runs go through CopyArray_Bytes, which does nothing for a NIL pointer or for source equal to
  // destination, and allows overlap.
  if (n > 0) CopyArray_Bytes(At(o), a, n * Size);
}
template <int Size>
void PackRun(int32_t o, void* a, int32_t n) {
  if (n > 0) CopyArray_Bytes(a, At(o), n * Size);
}

constexpr auto CopyBytes8_Bytes = CopyRun<1>;
constexpr auto PackBytes8_Bytes = PackRun<1>;
constexpr auto CopyBytes16_Bytes = CopyRun<2>;
constexpr auto PackBytes16_Bytes = PackRun<2>;
constexpr auto CopyBytes32_Bytes = CopyRun<4>;
constexpr auto PackBytes32_Bytes = PackRun<4>;
constexpr auto CopyBytes64_Bytes = CopyRun<8>;
constexpr auto PackBytes64_Bytes = PackRun<8>;
void SwapBytes16_Bytes(int32_t o, void* a, int32_t n) { SwapByte2Array_Bytes(At(o), a, n); }
void SwapBytes32_Bytes(int32_t o, void* a, int32_t n) { SwapByte4Array_Bytes(At(o), a, n); }
void SwapBytes64_Bytes(int32_t o, void* a, int32_t n) { SwapByte8Array_Bytes(At(o), a, n); }

void CopySToLReals_Bytes(int32_t o, double* a, int32_t n) {
  if (a == nullptr) return;
  const uint8_t* p = At(o);
  // Each 4-byte file float is widened into an 8-byte double element of the array.
  for (int32_t i = 0; i < n; ++i) a[i] = Load<float>(p + 4 * static_cast<size_t>(i));
}
void SwapSToLReals_Bytes(int32_t o, double* a, int32_t n) {
  if (a == nullptr) return;
  const uint8_t* p = At(o);
  for (int32_t i = 0; i < n; ++i) a[i] = Reversed(Load<float>(p + 4 * static_cast<size_t>(i)));
}
void PackLToSReals_Bytes(int32_t o, double* a, int32_t n) {
  if (a == nullptr) return;
  uint8_t* p = At(o);
  // Narrowing to float rounds, and values out of float range become infinities.
  for (int32_t i = 0; i < n; ++i) Store<float>(p + 4 * static_cast<size_t>(i), static_cast<float>(a[i]));
}

}  // namespace

// Copy mode before InitModule_Bytes runs, so a stray call never jumps to 0.
ProcessCharProc ProcessChar_Bytes = CopyChar_Bytes;
ProcessBoolProc ProcessBool_Bytes = CopyBool_Bytes;
ProcessByteProc ProcessByte_Bytes = CopyByte_Bytes;
ProcessSet16Proc ProcessSet16_Bytes = CopySet16_Bytes;
ProcessInt16Proc ProcessInt16_Bytes = CopyInt16_Bytes;
ProcessCard16Proc ProcessCard16_Bytes = CopyCard16_Bytes;
ProcessWord16Proc ProcessWord16_Bytes = CopyWord16_Bytes;
ProcessInt32Proc ProcessInt32_Bytes = CopyInt32_Bytes;
ProcessCard32Proc ProcessCard32_Bytes = CopyCard32_Bytes;
ProcessSRealProc ProcessSReal_Bytes = CopySReal_Bytes;
ProcessLRealProc ProcessLReal_Bytes = CopyLReal_Bytes;
ProcessSToLRealProc ProcessSToLReal_Bytes = CopySToLReal_Bytes;
ProcessPolyProc ProcessPoly8_Bytes = CopyBytes8_Bytes;
ProcessPolyProc ProcessPoly16_Bytes = CopyBytes16_Bytes;
ProcessPolyProc ProcessPoly32_Bytes = CopyBytes32_Bytes;
ProcessPolyProc ProcessPoly64_Bytes = CopyBytes64_Bytes;
ProcessSToLRealsProc ProcessSToLReals_Bytes = CopySToLReals_Bytes;

bool Equal_Bytes(const void* a, const void* b, int32_t n) {
  // An empty range is equal even with NIL pointers; a non-empty range with a NIL pointer is
  // unequal.
  if (n <= 0) return true;
  if (a == nullptr || b == nullptr) return false;
  return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

void SetArray_Bytes(void* a, int32_t n, uint8_t value) {
  if (a == nullptr || n <= 0) return;
  std::memset(a, value, static_cast<size_t>(n));
}

void CopyArray_Bytes(const void* src, void* dst, int32_t n) {
  // Overlapping ranges are allowed because memmove is used; equal pointers need no work.
  if (src == nullptr || dst == nullptr || src == dst || n <= 0) return;
  std::memmove(dst, src, static_cast<size_t>(n));
}

void SwapByte2Array_Bytes(const void* src, void* dst, int32_t count) {
  SwapElements<uint16_t>(src, dst, count);
}
void SwapByte4Array_Bytes(const void* src, void* dst, int32_t count) {
  SwapElements<uint32_t>(src, dst, count);
}
void SwapByte8Array_Bytes(const void* src, void* dst, int32_t count) {
  SwapElements<uint64_t>(src, dst, count);
}

void SwapArray_Bytes(int32_t elementSize, const void* src, void* dst, int32_t count) {
  switch (elementSize) {
    case 2: SwapByte2Array_Bytes(src, dst, count); break;
    case 4: SwapByte4Array_Bytes(src, dst, count); break;
    case 8: SwapByte8Array_Bytes(src, dst, count); break;
    // Any element size other than 2, 4 or 8 leaves dst untouched.
    default: break;
  }
}

int16_t SwappedInt16_Bytes(int16_t v) { return Reversed(v); }
uint16_t SwappedCard16_Bytes(uint16_t v) { return Reversed(v); }
uint16_t SwappedSet16_Bytes(uint16_t v) { return Reversed(v); }
int32_t SwappedInt32_Bytes(int32_t v) { return Reversed(v); }
uint32_t SwappedCard32_Bytes(uint32_t v) { return Reversed(v); }
float SwappedSReal_Bytes(float v) { return Reversed(v); }
double SwappedLReal_Bytes(double v) { return Reversed(v); }

namespace {
// The mode the procedure variables hold (any value other than swap and
// pack counts as copy); kNoMode after a layout was taken down.
constexpr BytesProcessMode kNoMode = 255;
BytesProcessMode currentMode = CopyMode_Bytes;
}  // namespace

void InitProcs_Bytes(void* recordBuffer, BytesProcessMode mode) {
  BasePtr_Bytes = static_cast<uint8_t*>(recordBuffer);
  // Every mode value other than swap and pack is stored as copy.
  if (mode != SwapMode_Bytes && mode != PackMode_Bytes) mode = CopyMode_Bytes;
  // When the mode is unchanged, only the base pointer moves, so switching records costs one store.
  // Describe_Bytes sets currentMode to kNoMode for this reason, to force the copy members back in
  // after it.
  if (mode == currentMode) return;
  currentMode = mode;
  switch (mode) {
    case SwapMode_Bytes:
      ProcessChar_Bytes = CopyChar_Bytes;
      ProcessBool_Bytes = CopyBool_Bytes;
      ProcessByte_Bytes = CopyByte_Bytes;
      ProcessSet16_Bytes = SwapSet16_Bytes;
      ProcessInt16_Bytes = SwapInt16_Bytes;
      ProcessCard16_Bytes = SwapCard16_Bytes;
      ProcessWord16_Bytes = SwapWord16_Bytes;
      ProcessInt32_Bytes = SwapInt32_Bytes;
      ProcessCard32_Bytes = SwapCard32_Bytes;
      ProcessSReal_Bytes = SwapSReal_Bytes;
      ProcessLReal_Bytes = SwapLReal_Bytes;
      ProcessSToLReal_Bytes = SwapSToLReal_Bytes;
      ProcessPoly8_Bytes = CopyBytes8_Bytes;
      ProcessPoly16_Bytes = SwapBytes16_Bytes;
      ProcessPoly32_Bytes = SwapBytes32_Bytes;
      ProcessPoly64_Bytes = SwapBytes64_Bytes;
      ProcessSToLReals_Bytes = SwapSToLReals_Bytes;
      break;
    case PackMode_Bytes:
      ProcessChar_Bytes = PackChar_Bytes;
      ProcessBool_Bytes = PackBool_Bytes;
      ProcessByte_Bytes = PackByte_Bytes;
      ProcessSet16_Bytes = PackSet16_Bytes;
      ProcessInt16_Bytes = PackInt16_Bytes;
      ProcessCard16_Bytes = PackCard16_Bytes;
      ProcessWord16_Bytes = PackWord16_Bytes;
      ProcessInt32_Bytes = PackInt32_Bytes;
      ProcessCard32_Bytes = PackCard32_Bytes;
      ProcessSReal_Bytes = PackSReal_Bytes;
      ProcessLReal_Bytes = PackLReal_Bytes;
      ProcessSToLReal_Bytes = PackLToSReal_Bytes;
      ProcessPoly8_Bytes = PackBytes8_Bytes;
      ProcessPoly16_Bytes = PackBytes16_Bytes;
      ProcessPoly32_Bytes = PackBytes32_Bytes;
      ProcessPoly64_Bytes = PackBytes64_Bytes;
      ProcessSToLReals_Bytes = PackLToSReals_Bytes;
      break;
    default:  // copy, and any other value
      ProcessChar_Bytes = CopyChar_Bytes;
      ProcessBool_Bytes = CopyBool_Bytes;
      ProcessByte_Bytes = CopyByte_Bytes;
      ProcessSet16_Bytes = CopySet16_Bytes;
      ProcessInt16_Bytes = CopyInt16_Bytes;
      ProcessCard16_Bytes = CopyCard16_Bytes;
      ProcessWord16_Bytes = CopyWord16_Bytes;
      ProcessInt32_Bytes = CopyInt32_Bytes;
      ProcessCard32_Bytes = CopyCard32_Bytes;
      ProcessSReal_Bytes = CopySReal_Bytes;
      ProcessLReal_Bytes = CopyLReal_Bytes;
      ProcessSToLReal_Bytes = CopySToLReal_Bytes;
      ProcessPoly8_Bytes = CopyBytes8_Bytes;
      ProcessPoly16_Bytes = CopyBytes16_Bytes;
      ProcessPoly32_Bytes = CopyBytes32_Bytes;
      ProcessPoly64_Bytes = CopyBytes64_Bytes;
      ProcessSToLReals_Bytes = CopySToLReals_Bytes;
      break;
  }
}

// currentMode starts as copy, so on the first call this only clears the base pointer; the
// procedure variables already hold the copy members.
void InitModule_Bytes() { InitProcs_Bytes(nullptr, CopyMode_Bytes); }

// ---- Known layouts ----------------------------------------------------------

namespace {

// Step kinds: kRaw moves bytes, or reverses elements of step size; kBool maps a byte to a bool;
// kSToL widens 4-byte file floats to 8-byte doubles.
enum : uint8_t { kRaw = 0, kBool = 1, kSToL = 2 };

// The layout being taken down.
FieldLayout_Bytes* describing = nullptr;
const uint8_t* describedRecord = nullptr;
int32_t describedSize = 0;

void Note(int32_t offset, const void* field, int32_t count, uint8_t kind, uint8_t size) {
  if (!describing || count <= 0) return;
  // The memory offset of a field is its distance from the record passed to Describe_Bytes. A field
  // outside that record, a NIL field or a negative file offset marks the whole layout invalid.
  const int64_t memory = static_cast<const uint8_t*>(field) - describedRecord;
  // A widened real takes 8 bytes in memory although it has size 4 in the file.
  const int64_t bytes = int64_t{count} * (kind == kSToL ? 8 : size);
  if (field == nullptr || memory < 0 || memory + bytes > describedSize || offset < 0) {
    describing->valid = false;
    return;
  }
  describing->steps.push_back(
      FieldStep_Bytes{offset, static_cast<int32_t>(memory), count, kind, size});
}

void NoteChar(int32_t o, char& v) { Note(o, &v, 1, kRaw, 1); }
void NoteBool(int32_t o, bool& v) { Note(o, &v, 1, kBool, 1); }
void NoteByte(int32_t o, uint8_t& v) { Note(o, &v, 1, kRaw, 1); }
template <typename T>
void NoteField(int32_t o, T& v) { Note(o, &v, 1, kRaw, sizeof(T)); }
void NoteSToL(int32_t o, double& v) { Note(o, &v, 1, kSToL, 4); }
template <int Size>
void NoteRun(int32_t o, void* a, int32_t n) { Note(o, a, n, kRaw, Size); }
void NoteSToLs(int32_t o, double* a, int32_t n) {
  if (a != nullptr) Note(o, a, n, kSToL, 4);
}

// Neighbouring raw steps that continue each other in file and memory (and,
// for swapping, have the same element size) become one.
std::vector<FieldStep_Bytes> Joined(const std::vector<FieldStep_Bytes>& in, bool forSwap) {
  std::vector<FieldStep_Bytes> out;
  for (FieldStep_Bytes s : in) {
    // For copy and pack, the element size of a raw step does not matter, so it becomes a byte run.
    // Then an int32_t at file 0, memory 0 and an int16_t at file 4, memory 4 join into one 6-byte
    // step. For swap they stay two steps, because their sizes differ.
    if (s.kind == kRaw && !forSwap) {  // copying: bytes are bytes
      s.count *= s.size;
      s.size = 1;
    }
    if (!out.empty()) {
      FieldStep_Bytes& last = out.back();
      const int32_t bytes = last.count * last.size;
      if (s.kind == kRaw && last.kind == kRaw && s.size == last.size &&
          s.file == last.file + bytes && s.memory == last.memory + bytes) {
        last.count += s.count;
        continue;
      }
    }
    out.push_back(s);
  }
  return out;
}

// n bytes from src to dst, everything read before anything is written (so
// overlapping ranges are safe); short runs without a library call.
inline void MoveBytes(uint8_t* dst, const uint8_t* src, size_t n) {
  // Two overlapping 16-byte halves cover any length from 16 to 32. For n = 20, bytes 0 to 15 and 4
  // to 19 are both loaded before either is stored.
  if (n >= 16 && n <= 32) {
    uint8_t a[16], b[16];
    std::memcpy(a, src, 16);
    std::memcpy(b, src + n - 16, 16);
    std::memcpy(dst, a, 16);
    std::memcpy(dst + n - 16, b, 16);
  } else if (n >= 8 && n < 16) {
    const uint64_t a = Load<uint64_t>(src), b = Load<uint64_t>(src + n - 8);
    Store<uint64_t>(dst, a);
    Store<uint64_t>(dst + n - 8, b);
  } else if (n >= 4 && n < 8) {
    const uint32_t a = Load<uint32_t>(src), b = Load<uint32_t>(src + n - 4);
    Store<uint32_t>(dst, a);
    Store<uint32_t>(dst + n - 4, b);
  } else if (n > 32 && n <= 64) {
    uint8_t a[32], b[32];
    std::memcpy(a, src, 32);
    std::memcpy(b, src + n - 32, 32);
    std::memcpy(dst, a, 32);
    std::memcpy(dst + n - 32, b, 32);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];  // n <= 3: src == dst or apart
  } else {
    std::memmove(dst, src, n);
  }
}

template <typename T>
inline void SwapRun(const uint8_t* f, uint8_t* m, int32_t count) {
  // A single element is reversed inline, without the call and the checks of SwapElements.
  if (count == 1)
    Store<T>(m, Reversed(Load<T>(f)));
  else
    SwapElements<T>(f, m, count);
}

template <bool Swap>
void Unpack(const std::vector<FieldStep_Bytes>& steps, const uint8_t* file, uint8_t* memory) {
  for (const FieldStep_Bytes& s : steps) {
    const uint8_t* f = file + s.file;
    uint8_t* m = memory + s.memory;
    switch (s.kind) {
      case kRaw:
        if (!Swap || s.size == 1)
          MoveBytes(m, f, static_cast<size_t>(s.count) * s.size);
        else if (s.size == 2)
          SwapRun<uint16_t>(f, m, s.count);
        else if (s.size == 4)
          SwapRun<uint32_t>(f, m, s.count);
        else
          SwapRun<uint64_t>(f, m, s.count);
        break;
      case kBool: {
        // Any non-zero file byte becomes true, so the memory bool always holds a valid value.
        const bool v = *f != 0;
        std::memcpy(m, &v, 1);
        break;
      }
      default:
        // The default case is kSToL: count floats at 4-byte steps in the file become doubles at
        // 8-byte steps in memory.
        for (int32_t i = 0; i < s.count; ++i) {
          float x = Load<float>(f + 4 * static_cast<size_t>(i));
          if (Swap) x = Reversed(x);
          Store<double>(m + 8 * static_cast<size_t>(i), x);
        }
        break;
    }
  }
}

void Pack(const std::vector<FieldStep_Bytes>& steps, uint8_t* file, const uint8_t* memory) {
  for (const FieldStep_Bytes& s : steps) {
    uint8_t* f = file + s.file;
    const uint8_t* m = memory + s.memory;
    switch (s.kind) {
      case kRaw: MoveBytes(f, m, static_cast<size_t>(s.count) * s.size); break;
      case kBool: {
        bool v;
        std::memcpy(&v, m, 1);
        *f = v ? 1 : 0;
        break;
      }
      default:
        for (int32_t i = 0; i < s.count; ++i)
          Store<float>(f + 4 * static_cast<size_t>(i),
                       static_cast<float>(Load<double>(m + 8 * static_cast<size_t>(i))));
        break;
    }
  }
}

// ---- Shuffled layouts -------------------------------------------------------

// The layout's fields (as taken down, not joined) compiled for swap mode.
// Each memory byte that a raw field writes gets the file byte it comes
// from; Booleans and widened reals stay steps. Nothing usable when two
// fields write the same byte (their order would matter), when a side is
// shorter than a block, or when a block would need more than four sources.
// (Copy and pack mode move whole runs of bytes already; shuffles do not
// make them faster.)
ShuffleProgram_Bytes CompileSwap(const std::vector<FieldStep_Bytes>& steps, int32_t recordSize) {
  ShuffleProgram_Bytes program;
  for (const FieldStep_Bytes& s : steps) {
    program.fileExtent = std::max(program.fileExtent, s.file + s.count * s.size);
    program.memoryExtent =
        std::max(program.memoryExtent, s.memory + s.count * (s.kind == kSToL ? 8 : s.size));
  }
  // The memory record is whole: blocks there need not overlap at its end.
  program.memoryExtent = recordSize;
  const int32_t dstEnd = program.memoryExtent;
  const int32_t srcEnd = program.fileExtent;
  // With a side shorter than 16 bytes no block fits, and the program stays unusable.
  if (dstEnd < 16 || srcEnd < 16) return program;
  // source maps each memory byte to the file byte a raw field moves into it, or -1. taken rejects
  // the program as soon as two steps claim the same memory byte.
  std::vector<int32_t> source(static_cast<size_t>(dstEnd), -1);
  std::vector<uint8_t> taken(static_cast<size_t>(dstEnd), 0);
  auto take = [&](int32_t at) {
    if (taken[static_cast<size_t>(at)]) return false;
    taken[static_cast<size_t>(at)] = 1;
    return true;
  };
  for (const FieldStep_Bytes& s : steps) {
    if (s.kind != kRaw) {
      // Booleans and widened reals claim their memory bytes here too, so a raw field overlapping
      // them is caught. Their bytes are kept by the blocks and written afterwards from rest.
      const int32_t n = s.kind == kBool ? 1 : s.count * 8;
      for (int32_t i = 0; i < n; ++i)
        if (!take(s.memory + i)) return ShuffleProgram_Bytes{};
      program.rest.push_back(s);
      continue;
    }
    for (int32_t e = 0; e < s.count; ++e) {
      for (int32_t b = 0; b < s.size; ++b) {
        const int32_t f = s.file + e * s.size + b;
        // Swapping reverses within the element: for a 4-byte field at file 0 and memory 0, memory
        // byte 0 gets file byte 3 and memory byte 3 gets file byte 0.
        const int32_t m = s.memory + e * s.size + s.size - 1 - b;
        if (!take(m)) return ShuffleProgram_Bytes{};
        source[static_cast<size_t>(m)] = f;
      }
    }
  }
  std::vector<uint8_t> placed(static_cast<size_t>(dstEnd), 0);
  for (int32_t d = 0; d < dstEnd; ++d) {
    if (source[static_cast<size_t>(d)] < 0 || placed[static_cast<size_t>(d)]) continue;
    ShuffleBlock_Bytes block{};
    // A block never starts past dstEnd - 16, so the last one stays inside the record and overlaps
    // the one before it. Bytes already placed are then kept, not written again.
    block.to = std::min(d, dstEnd - 16);
    std::memset(block.keep, 0xFF, sizeof block.keep);
    // Each byte starts as kept, and each pick starts at 0x80, for which pshufb yields zero. ORing
    // the sources' shuffles then sets only the bytes each source provides.
    std::memset(block.pick, 0x80, sizeof block.pick);
    // The source blocks: from the lowest source byte wanted up.
    int32_t wanted[16];
    int32_t n = 0;
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t t = block.to + i;
      if (source[static_cast<size_t>(t)] >= 0 && !placed[static_cast<size_t>(t)])
        wanted[n++] = source[static_cast<size_t>(t)];
    }
    std::sort(wanted, wanted + n);
    for (int32_t i = 0; i < n; ++i) {
      // A source byte inside the previous 16-byte window needs no new window. A fifth window makes
      // the whole program unusable.
      if (block.sources > 0 && wanted[i] < block.from[block.sources - 1] + 16) continue;
      if (block.sources == 4) return ShuffleProgram_Bytes{};
      // A window is moved back so that its 16-byte load ends within the file extent; it still
      // covers the wanted byte.
      block.from[block.sources++] = std::min(wanted[i], srcEnd - 16);
    }
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t t = block.to + i;
      const int32_t from = source[static_cast<size_t>(t)];
      if (from < 0 || placed[static_cast<size_t>(t)]) continue;
      int32_t k = 0;
      while (from >= block.from[k] + 16) ++k;
      block.keep[i] = 0;
      block.pick[k][i] = static_cast<uint8_t>(from - block.from[k]);
      placed[static_cast<size_t>(t)] = 1;
    }
    // kept tells RunShuffles whether the destination must be read and merged, or can simply be
    // overwritten.
    for (uint8_t k : block.keep) block.kept |= k != 0;
    program.blocks.push_back(block);
  }
  program.usable = true;
  return program;
}

#if defined(__x86_64__) || defined(__i386__)
bool HaveShuffles() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// The bytes of a block's k-th source, each where the block wants it.
__attribute__((target("ssse3"))) inline __m128i Picked(const ShuffleBlock_Bytes& b,
                                                      const uint8_t* src, int32_t k) {
  const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b.from[k]));
  return _mm_shuffle_epi8(in, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.pick[k])));
}

// Each block: the destination's kept bytes, with the bytes picked from
// its sources put in. A block overlapping the one before keeps what that
// one wrote.
__attribute__((target("ssse3"))) void RunShuffles(const std::vector<ShuffleBlock_Bytes>& blocks,
                                                  const uint8_t* src, uint8_t* dst) {
  for (const ShuffleBlock_Bytes& b : blocks) {
    __m128i* to = reinterpret_cast<__m128i*>(dst + b.to);
    // Every block has at least one source, because a block is started only at a byte with a
    // source.
    __m128i v = Picked(b, src, 0);
    switch (b.sources) {
      case 4: v = _mm_or_si128(v, Picked(b, src, 3)); [[fallthrough]];
      case 3: v = _mm_or_si128(v, Picked(b, src, 2)); [[fallthrough]];
      case 2: v = _mm_or_si128(v, Picked(b, src, 1)); break;
      default: break;
    }
    // Bytes marked in keep come from the destination as it is: bytes an earlier overlapping block
    // wrote, or bytes no raw field writes.
    if (b.kept)
      v = _mm_or_si128(v, _mm_and_si128(_mm_loadu_si128(to),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.keep))));
    _mm_storeu_si128(to, v);
  }
}
#else
bool HaveShuffles() { return false; }
void RunShuffles(const std::vector<ShuffleBlock_Bytes>&, const uint8_t*, uint8_t*) {}
#endif

// The layout compiled for 64-byte permutes in a mode: each destination
// byte a raw field writes gets the source byte it comes from (reversed
// within an element when swapping; in pack mode the destination is the
// file record). Booleans and widened reals stay steps.
WideProgram_Bytes CompileWide(const std::vector<FieldStep_Bytes>& steps, int32_t recordSize,
                              BytesProcessMode mode) {
  WideProgram_Bytes program;
  // In pack mode the file record is the destination and the memory record the source, so each byte
  // map points the other way.
  const bool pack = mode == PackMode_Bytes;
  int32_t fileExtent = 0;
  for (const FieldStep_Bytes& s : steps) fileExtent = std::max(fileExtent, s.file + s.count * s.size);
  program.sourceExtent = pack ? recordSize : fileExtent;
  program.destinationExtent = pack ? fileExtent : recordSize;
  const int32_t dstEnd = program.destinationExtent;
  std::vector<int32_t> source(static_cast<size_t>(dstEnd), -1);
  std::vector<uint8_t> taken(static_cast<size_t>(dstEnd), 0);
  auto take = [&](int32_t at) {
    // Unlike CompileSwap, positions outside the destination extent are rejected rather than
    // indexed.
    if (at < 0 || at >= dstEnd || taken[static_cast<size_t>(at)]) return false;
    taken[static_cast<size_t>(at)] = 1;
    return true;
  };
  for (const FieldStep_Bytes& s : steps) {
    if (s.kind != kRaw) {
      const int32_t at = pack ? s.file : s.memory;
      // Non-raw steps reserve the bytes they write on the destination side: 4 file bytes per
      // widened real when packing, 8 memory bytes when unpacking.
      const int32_t n = s.kind == kBool ? 1 : s.count * (pack ? 4 : 8);
      for (int32_t i = 0; i < n; ++i)
        if (!take(at + i)) return WideProgram_Bytes{};
      program.rest.push_back(s);
      continue;
    }
    for (int32_t e = 0; e < s.count; ++e) {
      for (int32_t b = 0; b < s.size; ++b) {
        const int32_t f = s.file + e * s.size + b;
        // Only swap mode reverses within the element; copy and pack map byte to byte.
        const int32_t m = s.memory + e * s.size + (mode == SwapMode_Bytes ? s.size - 1 - b : b);
        const int32_t to = pack ? f : m;
        if (!take(to)) return WideProgram_Bytes{};
        source[static_cast<size_t>(to)] = pack ? m : f;
      }
    }
  }
  for (int32_t d = 0; d < dstEnd; d += 64) {
    WideBlock_Bytes block{};
    int32_t lo = INT32_MAX, hi = -1;
    for (int32_t i = 0; i < 64 && d + i < dstEnd; ++i) {
      const int32_t from = source[static_cast<size_t>(d + i)];
      if (from < 0) continue;
      lo = std::min(lo, from);
      hi = std::max(hi, from);
    }
    if (hi < 0) continue;
    // _mm512_permutex2var_epi8 selects from two 64-byte registers with indices 0 to 127, so all
    // sources of a 64-byte window must lie within 128 bytes of the lowest. For example, a span of
    // 130 makes the program unusable.
    if (hi - lo >= 128) return WideProgram_Bytes{};
    block.to = d;
    block.from = lo;
    for (int32_t i = 0; i < 64 && d + i < dstEnd; ++i) {
      const int32_t from = source[static_cast<size_t>(d + i)];
      if (from < 0) continue;
      block.index[i] = static_cast<uint8_t>(from - lo);
      // write marks only bytes some raw field sets; the masked store leaves the others alone,
      // including those the rest steps fill.
      block.write |= uint64_t{1} << i;
    }
    for (int32_t w = 0; w < 2; ++w)
      for (int32_t i = 0; i < 64; ++i)
        if (lo + 64 * w + i < program.sourceExtent) block.load[w] |= uint64_t{1} << i;
    program.blocks.push_back(block);
  }
  program.usable = true;
  return program;
}

#if defined(__x86_64__) || defined(__i386__)
bool HaveWide() {
  static const bool have = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return have;
}

// Each block: the bytes of its window permuted into place, stored where
// the fields write.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void RunWide(const std::vector<WideBlock_Bytes>& blocks,
                                                                    const uint8_t* src, uint8_t* dst) {
  for (const WideBlock_Bytes& b : blocks) {
    const __m512i low = _mm512_maskz_loadu_epi8(b.load[0], src + b.from);
    // A window needing only its first 64 source bytes skips the second load.
    const __m512i high = b.load[1] ? _mm512_maskz_loadu_epi8(b.load[1], src + b.from + 64) : _mm512_setzero_si512();
    const __m512i index = _mm512_loadu_si512(b.index);
    _mm512_mask_storeu_epi8(dst + b.to, b.write, _mm512_permutex2var_epi8(low, index, high));
  }
}
#else
bool HaveWide() { return false; }
void RunWide(const std::vector<WideBlock_Bytes>&, const uint8_t*, uint8_t*) {}
#endif

// The shuffles read the whole source side before the destination is
// written only block by block, so the two records must not share bytes.
bool Apart(const uint8_t* a, int32_t an, const uint8_t* b, int32_t bn) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  // The ranges are half-open, so records that only touch at their ends count as apart.
  return x + static_cast<uintptr_t>(an) <= y || y + static_cast<uintptr_t>(bn) <= x;
}

}  // namespace

bool Describe_Bytes(FieldLayout_Bytes& layout, void* record, int32_t recordSize,
                    void (*fields)(void* record)) {
  layout.steps.clear();
  layout.swapSteps.clear();
  // Every compiled program is cleared first, so a failed description leaves nothing usable behind.
  layout.swapShuffles = ShuffleProgram_Bytes{};
  for (WideProgram_Bytes& w : layout.wide) w = WideProgram_Bytes{};
  layout.valid = record != nullptr && recordSize > 0 && fields != nullptr;
  if (!layout.valid) return false;
  describing = &layout;
  describedRecord = static_cast<const uint8_t*>(record);
  describedSize = recordSize;
  // kNoMode makes the InitProcs_Bytes call after the field function install the copy members
  // again. Otherwise, with copy as the current mode, it would return early and leave the note
  // members in place.
  currentMode = kNoMode;
  // The note members never touch the record, and no base pointer is valid while describing.
  BasePtr_Bytes = nullptr;
  ProcessChar_Bytes = NoteChar;
  ProcessBool_Bytes = NoteBool;
  ProcessByte_Bytes = NoteByte;
  ProcessSet16_Bytes = NoteField<uint16_t>;
  ProcessInt16_Bytes = NoteField<int16_t>;
  ProcessCard16_Bytes = NoteField<uint16_t>;
  ProcessWord16_Bytes = NoteField<uint16_t>;
  ProcessInt32_Bytes = NoteField<int32_t>;
  ProcessCard32_Bytes = NoteField<uint32_t>;
  ProcessSReal_Bytes = NoteField<float>;
  ProcessLReal_Bytes = NoteField<double>;
  ProcessSToLReal_Bytes = NoteSToL;
  ProcessPoly8_Bytes = NoteRun<1>;
  ProcessPoly16_Bytes = NoteRun<2>;
  ProcessPoly32_Bytes = NoteRun<4>;
  ProcessPoly64_Bytes = NoteRun<8>;
  ProcessSToLReals_Bytes = NoteSToLs;
  // The field function calls the procedure variables for its fields in order, so each field
  // becomes one step with its file offset and its place in record.
  fields(record);
  describing = nullptr;
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  // A field outside the record invalidates the layout; its partial steps are dropped so
  // Apply_Bytes does nothing with it.
  if (!layout.valid) {
    layout.steps.clear();
    return false;
  }
  // Both compilers need the steps as noted, with element sizes intact, so they run before Joined
  // replaces layout.steps. swapSteps is joined before steps for the same reason.
  layout.swapShuffles = CompileSwap(layout.steps, recordSize);
  for (BytesProcessMode mode : {CopyMode_Bytes, SwapMode_Bytes, PackMode_Bytes})
    layout.wide[mode] = CompileWide(layout.steps, recordSize, mode);
  layout.swapSteps = Joined(layout.steps, true);
  layout.steps = Joined(layout.steps, false);
  return true;
}

void Apply_Bytes(const FieldLayout_Bytes& layout, void* recordBuffer, void* record,
                 BytesProcessMode mode) {
  if (!layout.valid || recordBuffer == nullptr || record == nullptr) return;
  auto* file = static_cast<uint8_t*>(recordBuffer);
  auto* memory = static_cast<uint8_t*>(record);
  // Only copy, swap and pack index layout.wide, which Describe_Bytes fills for those three modes.
  if (mode <= PackMode_Bytes) {
    const WideProgram_Bytes& wide = layout.wide[mode];
    const bool pack = mode == PackMode_Bytes;
    // The permute path needs the program, the AVX-512 instructions and records that share no
    // bytes. If any is missing, the shuffle path is tried next, then the plain steps.
    if (wide.usable && HaveWide() &&
        Apart(file, pack ? wide.destinationExtent : wide.sourceExtent, memory,
              pack ? wide.sourceExtent : wide.destinationExtent)) {
      if (pack) {
        RunWide(wide.blocks, memory, file);
        // The wide blocks wrote every raw byte, so only the rest steps (Booleans and narrowed
        // reals) remain.
        Pack(wide.rest, file, memory);
      } else {
        RunWide(wide.blocks, file, memory);
        if (mode == SwapMode_Bytes)
          Unpack<true>(wide.rest, file, memory);
        else
          Unpack<false>(wide.rest, file, memory);
      }
      return;
    }
  }
  const ShuffleProgram_Bytes& shuffled = layout.swapShuffles;
  // The 16-byte shuffle program exists for swap mode only; copy and pack fall through to their
  // joined steps.
  if (mode == SwapMode_Bytes && shuffled.usable && HaveShuffles() &&
      Apart(file, shuffled.fileExtent, memory, shuffled.memoryExtent)) {
    RunShuffles(shuffled.blocks, file, memory);
    Unpack<true>(shuffled.rest, file, memory);
    return;
  }
  // Any mode value other than pack and swap is handled as copy here.
  if (mode == PackMode_Bytes)
    Pack(layout.steps, file, memory);
  else if (mode == SwapMode_Bytes)
    Unpack<true>(layout.swapSteps, file, memory);
  else
    Unpack<false>(layout.steps, file, memory);
}
