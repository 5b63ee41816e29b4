#include "platform/PNGPack.h"

#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstring>
#include <memory>

namespace {

uint32_t Crc32(const uint8_t* d, size_t n) { return uint32_t(crc32(0, d, uInt(n))); }

void PutBE32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

// A chunk: its length, then its type and body, then their CRC.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  PutBE32(out, uint32_t(body.size()));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  PutBE32(out, Crc32(out.data() + at, out.size() - at));
}

// --- packing a picture's rows -------------------------------------------------
// The rows of a PNG picture (8-bit RGB, no filter) as one zlib stream. A
// picture is mostly runs of one colour (background, grid lines, trace
// strokes), so each run of equal pixels becomes copies of the pixel before
// it (deflate matches at a distance of 3 bytes), a line dotted every other
// pixel copies of the pixel two before it (6 bytes), and every other pixel
// its three bytes, in one block of the fixed codes. That takes one look at
// each pixel: a general compressor searching its window took most of a
// picture export's time.

// Bits into storage that holds the most a picture can take (codes of at
// most 32 bits at a time), four bytes at a time.
struct BitSink {
  uint8_t* at;
  uint64_t bits = 0;
  int count = 0;
  void Put(uint32_t value, int n) {
    bits |= uint64_t(value) << count;
    count += n;
    if (count >= 32) {
      const uint32_t word = uint32_t(bits);
      std::memcpy(at, &word, 4);  // little-endian, as the stream is read
      at += 4;
      bits >>= 32;
      count -= 32;
    }
  }
  void Finish() {
    for (; count > 0; count -= 8) {
      *at++ = uint8_t(bits);
      bits >>= 8;
    }
    count = 0;
  }
};

uint32_t Reversed(uint32_t code, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i) r |= ((code >> i) & 1u) << (n - 1 - i);
  return r;
}

struct Coded {
  uint32_t bits = 0;
  int count = 0;
};

// The fixed literal/length code of a symbol, bits in the order written.
Coded SymbolCode(uint32_t symbol) {
  if (symbol < 144) return {Reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {Reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {Reversed(symbol - 256, 7), 7};
  return {Reversed(0xC0 + symbol - 280, 8), 8};
}

// The codes of the bytes and the end of block (256), and of a length (3
// to 258) with its extra bits followed by the distance: copy[0] 3 bytes
// back (the pixel before), copy[1] 6 bytes back (the pixel two before).
struct FixedCodes {
  std::array<Coded, 257> literal;
  std::array<std::array<Coded, 259>, 2> copy;
  FixedCodes() {
    for (uint32_t c = 0; c <= 256; ++c) literal[c] = SymbolCode(c);
    static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Distance code 2 is 3 exactly; code 4 with its extra bit 1 is 6.
    const Coded distance[2] = {{Reversed(2, 5), 5}, {Reversed(4, 5) | (1u << 5), 6}};
    for (int length = 3; length <= 258; ++length) {
      int k = 28;
      while (base[k] > length) --k;
      const Coded symbol = SymbolCode(uint32_t(257 + k));
      for (int d = 0; d < 2; ++d) {
        Coded& c = copy[size_t(d)][size_t(length)];
        c.bits = symbol.bits | (uint32_t(length - base[k]) << symbol.count) |
                 (distance[d].bits << (symbol.count + extra[k]));
        c.count = symbol.count + extra[k] + distance[d].count;
      }
    }
  }
};

// The stream's checksum, taken a pixel (three bytes) or a run of equal
// pixels at a time. Both sums stay far from overflowing within a row, so
// they are reduced once a row.
struct Adler {
  uint64_t a = 1, b = 0;
  void Byte(uint32_t x) {
    a += x;
    b += a;
  }
  // The bytes r, g, b, m times over.
  void Pixels(uint64_t r, uint64_t g, uint64_t bl, uint64_t m) {
    const uint64_t sum = r + g + bl;
    b += 3 * m * a + 3 * sum * (m * (m - 1) / 2) + m * (3 * r + 2 * g + bl);
    a += m * sum;
  }
  void Reduce() {
    a %= 65521;
    b %= 65521;
  }
};

// Where the stretch from x of pixels equal (in their colour bits) to the
// pixel back places before each ends, at most w: back 1 follows a run of
// one colour, back 2 a line dotted every other pixel.
inline int32_t MatchEnd(const uint32_t* row, int32_t x, int32_t w, int32_t back) {
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  auto same4 = [&](int32_t at) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at - back));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, mask), _mm_and_si128(q, mask))));
  };
  while (x + 8 <= w) {
    const uint32_t same = same4(x) | (same4(x + 4) << 16);
    if (same != 0xFFFFFFFFu) return x + __builtin_ctz(~same) / 4;
    x += 8;
  }
#endif
  while (x < w && ((row[x] ^ row[x - back]) & 0x00FFFFFFu) == 0) ++x;
  return x;
}

void PackRows(const unsigned char* data, int32_t w, int32_t h, int32_t stride, std::vector<uint8_t>& out) {
  static const FixedCodes codes;
  // At most 9 bits a byte, and the pixels' bytes and row filters of a
  // picture of up to 2^26 pixels.
  const size_t most = (size_t(h) * (size_t(w) * 3 + 1) * 9) / 8 + 64;
  static thread_local std::unique_ptr<uint8_t[]> storage;
  static thread_local size_t capacity = 0;
  if (capacity < most) {
    storage.reset(new uint8_t[most]);
    capacity = most;
  }
  uint8_t* const begin = storage.get();
  begin[0] = 0x78;  // deflate, 32 KB window
  begin[1] = 0x01;
  BitSink sink{begin + 2};
  sink.Put(1, 1);  // the last block
  sink.Put(1, 2);  // of the fixed codes
  // The three literals of the last pixel coded, in one code of at most
  // 27 bits: neighbouring runs mostly share a few colours.
  uint32_t lastColour = 0xFFFFFFFFu, pixelBits = 0;
  int pixelCount = 0;
  // bytes copied from distance kind d (see FixedCodes), 258 at most a code.
  auto copies = [&](int d, uint64_t bytes) {
    while (bytes > 0) {
      const uint64_t take = std::min<uint64_t>(bytes, 258);
      const Coded& code = codes.copy[size_t(d)][size_t(take)];
      sink.Put(code.bits, code.count);
      bytes -= take;
    }
  };
  Adler adler;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    sink.Put(codes.literal[0].bits, codes.literal[0].count);  // no filter
    adler.Byte(0);
    int32_t x = 0;
    while (x < w) {
      const uint32_t c = row[x] & 0x00FFFFFFu;
      const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (c != lastColour) {
        const Coded& cr = codes.literal[r];
        const Coded& cg = codes.literal[g];
        const Coded& cb = codes.literal[b];
        pixelBits = cr.bits | (cg.bits << cr.count) | (cb.bits << (cr.count + cg.count));
        pixelCount = cr.count + cg.count + cb.count;
        lastColour = c;
      }
      sink.Put(pixelBits, pixelCount);
      // The run of pixels like it: those after the first copy the pixel
      // before them.
      const int32_t n = MatchEnd(row, x + 1, w, 1) - x;
      adler.Pixels(r, g, b, uint64_t(n));
      copies(0, uint64_t(n - 1) * 3);
      x += n;
      // A single pixel between two of another colour may start a dotted
      // stretch, whose pixels copy the pixel two before them.
      if (n == 1 && x >= 2 && x < w) {
        const int32_t end = MatchEnd(row, x, w, 2);
        if (end > x) {
          copies(1, uint64_t(end - x) * 3);
          for (; x < end; ++x) {
            const uint32_t d = row[x];
            adler.Pixels((d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF, 1);
          }
        }
      }
    }
    adler.Reduce();
  }
  sink.Put(codes.literal[256].bits, codes.literal[256].count);  // end of block
  sink.Finish();
  out.assign(begin, sink.at);
  PutBE32(out, uint32_t((adler.b << 16) | adler.a));
}

}  // namespace

bool Pack_PNGPack(const unsigned char* d, int32_t w, int32_t h, int32_t stride, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (!d || w <= 0 || h <= 0 || stride < w * 4) return false;
  // The packed rows' storage is kept: fresh storage of that size costs
  // page faults that take longer than the packing.
  static thread_local std::vector<uint8_t> idat;
  idat.reserve(size_t(w) * 16);
  PackRows(d, w, h, stride, idat);
  static const uint8_t signature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};
  bytes.reserve(idat.size() + 128);
  bytes.assign(signature, signature + 8);
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, uint32_t(w));
  PutBE32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
  PutChunk(bytes, "IHDR", ihdr);
  // 72 dots per inch = 2835 per metre.
  std::vector<uint8_t> phys;
  PutBE32(phys, 2835);
  PutBE32(phys, 2835);
  phys.push_back(1);
  PutChunk(bytes, "pHYs", phys);
  PutChunk(bytes, "IDAT", idat);
  PutChunk(bytes, "IEND", {});
  return true;
}
