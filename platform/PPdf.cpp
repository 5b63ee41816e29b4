/*
 * Writes a PDF file object by object as pages are drawn, recording each object's byte offset for
 * the cross-reference table written at the end. PPdfPage methods append content operators to a
 * per-page string, and EndPage_PPdf packs that string with Deflate_PPdf, a one-block deflate coder
 * whose codes are fitted to byte counts, then writes it with its page object. Patterns, images and
 * fonts used by pages are numbered in PPdfDoc as they appear, and Close_PPdf writes the one
 * resource dictionary (object 3) that names them all, then the page tree, catalog, information,
 * cross-reference table and trailer. Objects 1 to 4 are reserved at Open_PPdf so pages can refer
 * to them before they exist, and the file is renamed into place only when every write and the sync
 * succeed.
 */
#include "platform/PPdf.h"

#include "platform/PFileNames.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

namespace {

// Codes 1 to 24 carry the characters of the program's set that the
// Windows Latin encoding lacks.
struct Extra {
  uint32_t unicode;
  const char* name;
};
// Order matters: the entry at index i is code i + 1, both in CodeOf_PPdf and in the /Differences
// array Close_PPdf writes starting at code 1.
const Extra kExtras[] = {
    {0x2260, "notequal"},   {0x221E, "infinity"},  {0x2264, "lessequal"}, {0x2265, "greaterequal"},
    {0x2202, "partialdiff"}, {0x2211, "summation"}, {0x220F, "product"},   {0x03C0, "pi"},
    {0x222B, "integral"},   {0x03A9, "Omega"},     {0x221A, "radical"},   {0x2248, "approxequal"},
    {0x2206, "Delta"},      {0x25CA, "lozenge"},   {0x2044, "fraction"},  {0xFB01, "fi"},
    {0xFB02, "fl"},         {0x0131, "dotlessi"},  {0x02D8, "breve"},     {0x02D9, "dotaccent"},
    {0x02DA, "ring"},       {0x02DD, "hungarumlaut"}, {0x02DB, "ogonek"}, {0x02C7, "caron"},
};
constexpr int kExtraCount = int(sizeof(kExtras) / sizeof(kExtras[0]));

// The Windows Latin characters at 0x80 to 0x9F (0: unused).
const uint16_t kWin80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Appends the decimal digits of v with no separator; 24 bytes hold any 64-bit value with its sign.
void PutInt(std::string& s, int64_t v) {
  char buf[24];
  s.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}

// A number to three decimals, without trailing zeros, and a space.
void PutNum(std::string& s, double v) {
  // NaN fails both tests and becomes 0; values beyond ±1e9 saturate so that v * 1000 stays inside
  // int64 for llround.
  if (!(v > -1e9 && v < 1e9)) v = v > 0 ? 1e9 : v < 0 ? -1e9 : 0;
  // Rounds to thousandths first so the digit tests below see the rounded value, e.g. 2.0004 gives
  // m = 2000 and prints as "2 ".
  int64_t m = std::llround(v * 1000);
  if (m % 1000 == 0) {
    PutInt(s, m / 1000);
    s += ' ';
    return;
  }
  // The sign is written on its own because m / 1000 is 0 for values between -1 and 0; e.g. -0.25
  // gives m = -250 and must print "-0.25".
  if (m < 0) {
    s += '-';
    m = -m;
  }
  PutInt(s, m / 1000);
  const int f = int(m % 1000);
  char d[4] = {'.', char('0' + f / 100), char('0' + f / 10 % 10), char('0' + f % 10)};
  // Keeps the point and only the needed digits: f = 500 keeps ".5", f = 50 keeps ".05", f = 7
  // keeps ".007".
  size_t n = f % 10 ? 4 : f % 100 ? 3 : 2;
  s.append(d, n);
  s += ' ';
}

// Two uppercase hex digits of b, high nibble first, as a PDF hex string wants.
void PutHex(std::string& s, uint8_t b) {
  static const char kHex[] = "0123456789ABCDEF";
  s += kHex[b >> 4];
  s += kHex[b & 15];
}

// ---- packing -----------------------------------------------------------------------
// Page content is text of a few dozen different characters (digits, spaces
// and operators), so one deflate block of codes fitted to the characters'
// counts, without a search for repeats, packs it to less than half in one
// pass over the bytes; a general compressor spent a quarter of a print in
// its search.

// Code lengths of at most limit bits for the counts (0 for an unused
// symbol); at least two symbols get a code, so the code is complete.
void CodeLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
  // A 64-bit copy, so the flattening below can change the counts without touching the caller's
  // array.
  std::vector<uint64_t> freq(counts, counts + n);
  int used = 0;
  for (int i = 0; i < n; ++i) used += freq[size_t(i)] != 0;
  // Gives count 1 to the first unused symbols until two are in use, since a one-symbol tree would
  // give a zero-length code; with all counts zero, symbols 0 and 1 get length 1.
  for (int i = 0; used < 2 && i < n; ++i)
    if (!freq[size_t(i)]) {
      freq[size_t(i)] = 1;
      ++used;
    }
  for (;;) {
    // Huffman's merging of the two rarest, with parents to read depths.
    struct Node {
      uint64_t weight;
      int index;
    };
    std::vector<Node> heap;
    // Leaves are indices 0 to n-1 and merged nodes take n upward, so at most 2n - 1 nodes need a
    // parent slot.
    std::vector<int> parent(size_t(2 * n), -1);
    for (int i = 0; i < n; ++i)
      if (freq[size_t(i)]) heap.push_back({freq[size_t(i)], i});
    // Orders the min-heap by weight, then by index, so equal weights merge in a fixed order and
    // the lengths come out the same on every run.
    auto later = [](const Node& a, const Node& b) { return a.weight != b.weight ? a.weight > b.weight : a.index > b.index; };
    std::make_heap(heap.begin(), heap.end(), later);
    int next = n;
    while (heap.size() > 1) {
      std::pop_heap(heap.begin(), heap.end(), later);
      const Node a = heap.back();
      heap.pop_back();
      std::pop_heap(heap.begin(), heap.end(), later);
      const Node b = heap.back();
      heap.pop_back();
      parent[size_t(a.index)] = parent[size_t(b.index)] = next;
      heap.push_back({a.weight + b.weight, next++});
      std::push_heap(heap.begin(), heap.end(), later);
    }
    std::vector<int> depth(size_t(next), 0);
    // The root, next - 1, keeps depth 0; walking downwards from it sets each parent's depth before
    // any of its children are reached.
    for (int i = next - 2; i >= 0; --i)  // parents come after their children
      if (parent[size_t(i)] >= 0) depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;
    int longest = 0;
    for (int i = 0; i < n; ++i) {
      lengths[i] = freq[size_t(i)] ? uint8_t(depth[size_t(i)]) : 0;
      longest = std::max<int>(longest, lengths[i]);
    }
    // Otherwise each count is halved but kept at least 1, so no used symbol is dropped while the
    // spread narrows, and the tree is rebuilt until no code exceeds limit; e.g. counts 1 and 5
    // become 1 and 3.
    if (longest <= limit) return;
    for (uint64_t& f : freq)  // flatten the counts until the code fits
      if (f) f = (f >> 1) | 1;
  }
}

// The canonical codes of the lengths, bit-reversed as deflate sends them.
void Codes(const uint8_t* lengths, int n, uint16_t* codes) {
  // count[len] tallies the codes of each length; next[len] becomes the first code of that length,
  // following deflate's canonical assignment.
  int count[16] = {}, next[16] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  // Unused symbols have length 0 and must not shift the codes of length 1.
  count[0] = 0;
  for (int bits = 1, code = 0; bits < 16; ++bits) {
    // Each length's first code is the previous first code plus the number of codes of the previous
    // length, shifted left; e.g. lengths 1, 2, 2 give the codes 0, 10 and 11.
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int i = 0; i < n; ++i) {
    const int len = lengths[i];
    if (!len) continue;
    // Symbols of one length take consecutive codes in symbol order.
    int c = next[len]++, r = 0;
    // Deflate sends a Huffman code from its top bit while Bits packs from the low bit, so the code
    // is reversed; e.g. the 3-bit code 110 is stored as 011.
    for (int b = 0; b < len; ++b) r |= ((c >> b) & 1) << (len - 1 - b);
    codes[i] = uint16_t(r);
  }
}

// Packs values low bit first into a 64-bit accumulator and stores 32 bits at a time; at must have
// room for every byte written, which Deflate_PPdf's sizing of out provides.
struct Bits {
  uint8_t* at;
  uint64_t bits = 0;
  int count = 0;
  // count is below 32 on entry and callers pass at most 15 bits, so count + n always fits the
  // 64-bit accumulator.
  void Put(uint32_t value, int n) {
    bits |= uint64_t(value) << count;
    count += n;
    if (count >= 32) {
      std::memcpy(at, &bits, 4);  // little-endian, as deflate's bit order
      at += 4;
      bits >>= 32;
      count -= 32;
    }
  }
  // Writes the remaining bits, padded with zeros, as whole bytes so the next data starts on a byte
  // boundary.
  void Finish() {
    while (count > 0) {
      *at++ = uint8_t(bits);
      bits >>= 8;
      count -= 8;
    }
    count = 0;
  }
};

}  // namespace

// Counts the bytes, builds literal codes and then a code-length code for their lengths, and writes
// the zlib header, one dynamic block and the Adler-32 trailer.
size_t Deflate_PPdf(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
  uint32_t counts[257] = {};
  {
    uint32_t c4[4][256] = {};  // four tables, so counting runs without waiting on itself
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++c4[0][data[i]];
      ++c4[1][data[i + 1]];
      ++c4[2][data[i + 2]];
      ++c4[3][data[i + 3]];
    }
    for (; i < n; ++i) ++c4[0][data[i]];
    for (int s = 0; s < 256; ++s) {
      const uint64_t sum = uint64_t(c4[0][s]) + c4[1][s] + c4[2][s] + c4[3][s];
      // A count past 32 bits is refused, which gives the 0 return for inputs beyond 4 GB; the
      // caller then stores the bytes unpacked.
      if (sum > 0xFFFFFFFFu) return 0;
      counts[s] = uint32_t(sum);
    }
  }
  // End-of-block needs a code even after empty data, when it is the only symbol sent.
  counts[256] = 1;  // the end of the block
  uint8_t lengths[259] = {};
  // Deflate caps literal code lengths at 15 bits.
  CodeLengths(counts, 257, 15, lengths);
  // The header declares two distance codes; giving both length 1 keeps that code complete though
  // no match is ever sent.
  lengths[257] = lengths[258] = 1;  // two distance codes, never used
  uint16_t codes[257] = {};
  Codes(lengths, 257, codes);

  // The lengths as run-length symbols of the code-length alphabet.
  struct Run {
    uint8_t symbol, extra, bits;
  };
  // Lengths 0 to 256 are the literals and 257, 258 the distance lengths; deflate reads them as one
  // sequence, so a run may cross between them.
  std::vector<Run> runs;
  for (int i = 0; i < 259;) {
    const uint8_t len = lengths[i];
    int j = i + 1;
    while (j < 259 && lengths[j] == len) ++j;
    int left = j - i;
    if (len == 0) {
      // Zeros go as symbol 18 (11 to 138, 7 extra bits) and then 17 (3 to 10, 3 extra bits); e.g.
      // 20 zeros send 18 with extra 9, and 145 zeros send 18 with extra 127, then 17 with extra 4.
      while (left >= 11) {
        const int take = std::min(left, 138);
        runs.push_back({18, uint8_t(take - 11), 7});
        left -= take;
      }
      if (left >= 3) {
        runs.push_back({17, uint8_t(left - 3), 3});
        left = 0;
      }
    } else {
      // A nonzero length is sent once, then symbol 16 repeats the previous length 3 to 6 times (2
      // extra bits); e.g. eight 7s send 7, then 16 with extra 3, then one more 7.
      runs.push_back({len, 0, 0});
      --left;
      while (left >= 3) {
        const int take = std::min(left, 6);
        runs.push_back({16, uint8_t(take - 3), 2});
        left -= take;
      }
    }
    // Leftovers of one or two, too short for any repeat symbol, are sent as plain lengths.
    for (; left > 0; --left) runs.push_back({len, 0, 0});
    i = j;
  }
  uint32_t clCounts[19] = {};
  for (const Run& r : runs) ++clCounts[r.symbol];
  uint8_t clLengths[19] = {};
  // Code-length codes are limited to 7 bits, since their lengths travel in 3-bit fields.
  CodeLengths(clCounts, 19, 7, clLengths);
  uint16_t clCodes[19] = {};
  Codes(clLengths, 19, clCodes);
  // Deflate's fixed order for sending the code-length code lengths.
  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // Trailing zeros in that order may be left out, down to the 4 entries deflate requires.
  int hclen = 19;
  while (hclen > 4 && clLengths[kOrder[hclen - 1]] == 0) --hclen;

  // Each byte costs at most 15 bits, under 2 bytes, so twice n plus room for the headers and
  // trailer bounds the output; out is never shrunk.
  if (out.size() < n * 2 + 1024) out.resize(n * 2 + 1024);
  // 0x7801 is a multiple of 31, as the zlib header check requires.
  out[0] = 0x78;  // deflate, 32 KB window
  out[1] = 0x01;
  Bits sink{out.data() + 2};
  sink.Put(1, 1);  // the last block
  sink.Put(2, 2);  // of codes sent with it
  sink.Put(0, 5);  // 257 literal and length codes
  sink.Put(1, 5);  // 2 distance codes
  sink.Put(uint32_t(hclen - 4), 4);
  for (int k = 0; k < hclen; ++k) sink.Put(clLengths[kOrder[k]], 3);
  for (const Run& r : runs) {
    sink.Put(clCodes[r.symbol], clLengths[r.symbol]);
    if (r.bits) sink.Put(r.extra, r.bits);
  }
  // The data itself, one literal code per byte; no length or distance code is ever sent.
  for (size_t i = 0; i < n; ++i) sink.Put(codes[data[i]], lengths[data[i]]);
  sink.Put(codes[256], lengths[256]);
  sink.Finish();
  // Bytes written so far, the two header bytes included.
  size_t size = size_t(sink.at - out.data());
  uLong a = adler32(0L, Z_NULL, 0);
  // adler32 takes a uInt length, so large inputs are summed in chunks of 1 GB.
  for (size_t done = 0; done < n;) {
    const size_t take = std::min<size_t>(n - done, size_t(1) << 30);
    a = adler32(a, data + done, uInt(take));
    done += take;
  }
  // The Adler-32 checksum goes most significant byte first, as zlib requires; the sizing above
  // left room for it.
  for (int k = 0; k < 4; ++k) out[size + size_t(k)] = uint8_t(a >> (24 - 8 * k));
  return size + 4;
}

// Printable ASCII and 0xA0 to 0xFF have the same values in the encoding as in Unicode; the 0x80 to
// 0x9F table and then the extra codes 1 to 24 are searched linearly.
uint8_t CodeOf_PPdf(uint32_t u) {
  if (u >= 0x20 && u < 0x7F) return uint8_t(u);
  if (u >= 0xA0 && u <= 0xFF) return uint8_t(u);
  for (int i = 0; i < 32; ++i)
    if (kWin80[i] && kWin80[i] == u) return uint8_t(0x80 + i);
  for (int i = 0; i < kExtraCount; ++i)
    if (kExtras[i].unicode == u) return uint8_t(1 + i);
  return '?';
}

// The inverse of CodeOf_PPdf; code 0, codes 25 to 0x1F, 0x7F and the table's unused slots give 0,
// which ToUnicodeMap skips.
uint32_t UnicodeOf_PPdf(uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return code;
  if (code >= 0xA0) return code;
  if (code >= 0x80) return kWin80[code - 0x80];
  if (code >= 1 && code <= kExtraCount) return kExtras[code - 1].unicode;
  return 0;
}

// State of one open document; object numbers come from NewObject, and every number taken must be
// written before Close_PPdf writes the cross-reference table.
struct PPdfDoc {
  FILE* file = nullptr;
  std::string path, temp;
  // Set by the first short write and never cleared; later writes are skipped and Close_PPdf
  // reports failure.
  bool failed = false;
  // Running byte count of the file, which Begin records as each object's offset.
  uint64_t offset = 0;
  // Entry 0 is the free head of the cross-reference table, so object numbers start at 1.
  std::vector<uint64_t> offsets{0};  // by object number
  // width and height in points; sx and sy in points per pixel, set by Open_PPdf.
  double width = 0, height = 0, sx = 1, sy = 1;
  std::string creator;
  std::vector<int> pages;
  PPdfPage* page = nullptr;
  std::string spare;  // the last page's content storage, for the next
  std::vector<const PPdfFont*> fonts;
  // Maps a tile's bits and colours to its /P name number, so a repeated tile reuses one pattern
  // object.
  std::map<std::tuple<uint64_t, uint32_t, uint32_t>, int> tileNames;
  // Their 1-based positions are the /P and /I names used in page content and resolved by
  // Close_PPdf.
  std::vector<int> tiles, images;  // object numbers
  // Set once any page used Difference, so that Close_PPdf adds the /Gd graphics state.
  bool difference = false;
  // Deflate output reused by every stream; only its first packedSize bytes are valid after Pack.
  std::vector<uint8_t> packed;
  std::string scratch;

  int NewObject() {
    offsets.push_back(0);
    return int(offsets.size() - 1);
  }
  void Write(const void* d, size_t n) {
    // Once failed, nothing more reaches the file; n == 0 skips fwrite.
    if (failed || n == 0) return;
    if (std::fwrite(d, 1, n, file) != n) failed = true;
    offset += n;
  }
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  void Begin(int object) {
    // The object's offset is where its "N 0 obj" line starts, as the cross-reference table
    // requires.
    offsets[size_t(object)] = offset;
    scratch.clear();
    PutInt(scratch, object);
    scratch += " 0 obj\n";
    Write(scratch);
  }
  void Object(int object, const std::string& body) {
    Begin(object);
    Write(body);
    Write("\nendobj\n", 8);
  }
  size_t packedSize = 0;
  bool Pack(const void* data, size_t n) {
    packedSize = Deflate_PPdf(static_cast<const uint8_t*>(data), n, packed);
    return packedSize != 0;
  }
  // A stream object of the bytes, packed, after the dictionary's entries.
  void Stream(int object, const std::string& entries, const void* data, size_t n) {
    // Packed before the dictionary is written because /Length must give the packed size; when
    // packing returns 0 the bytes go unpacked, without /Filter.
    const bool packs = Pack(data, n);
    Begin(object);
    std::string head = "<< " + entries;
    if (packs) head += " /Filter /FlateDecode";
    head += " /Length ";
    PutInt(head, int64_t(packs ? packedSize : n));
    head += " >>\nstream\n";
    Write(head);
    if (packs)
      Write(packed.data(), packedSize);
    else
      Write(data, n);
    Write("\nendstream\nendobj\n", 18);
  }
  // The page's base transform as a matrix array: pattern space starts from the page's default
  // space, not the current transform, so tiles need the same pixel-to-point flip to line up with
  // the port's pixels.
  std::string BaseMatrix() const {
    std::string m = "[";
    PutNum(m, sx);
    m += "0 0 ";
    PutNum(m, -sy);
    m += "0 ";
    PutNum(m, height);
    m += "]";
    return m;
  }
  ~PPdfDoc() { delete page; }
};

// ---- page content -----------------------------------------------------------------

void PPdfPage::Int(int64_t v) {
  // 23 bytes for the digits leave the last byte for the space.
  char buf[24];
  char* end = std::to_chars(buf, buf + 23, v).ptr;
  *end++ = ' ';
  out_.append(buf, size_t(end - buf));
}

void PPdfPage::Point(int64_t x, int64_t y, char op) {
  // Each number gets 20 bytes, enough for any int64 with its sign, plus two spaces, the operator
  // and the newline: 44 of 48.
  char buf[48];
  char* p = std::to_chars(buf, buf + 20, x).ptr;
  *p++ = ' ';
  p = std::to_chars(p, p + 20, y).ptr;
  *p++ = ' ';
  *p++ = op;
  *p++ = '\n';
  out_.append(buf, size_t(p - buf));
}

void PPdfPage::Num(double v) { PutNum(out_, v); }

void PPdfPage::Move(double x, double y) {
  PutNum(out_, x);
  PutNum(out_, y);
  out_ += "m\n";
}

void PPdfPage::Line(double x, double y) {
  PutNum(out_, x);
  PutNum(out_, y);
  out_ += "l\n";
}

void PPdfPage::Curve(double x1, double y1, double x2, double y2, double x3, double y3) {
  for (double v : {x1, y1, x2, y2, x3, y3}) PutNum(out_, v);
  out_ += "c\n";
}

void PPdfPage::Rect(double x, double y, double w, double h) {
  for (double v : {x, y, w, h}) PutNum(out_, v);
  out_ += "re\n";
}

void PPdfPage::Transform(double a, double b, double c, double d, double e, double f) {
  for (double v : {a, b, c, d, e, f}) PutNum(out_, v);
  out_ += "cm\n";
}

// Each 16-bit channel becomes a fraction from 0 to 1, e.g. 32768 writes 0.5.
void PPdfPage::Colour(uint16_t r, uint16_t g, uint16_t b, bool stroke) {
  PutNum(out_, r / 65535.0);
  PutNum(out_, g / 65535.0);
  PutNum(out_, b / 65535.0);
  out_ += stroke ? "RG\n" : "rg\n";
}

// The state named /Gd is defined only by Close_PPdf, from the flag set here.
void PPdfPage::Difference() {
  doc_->difference = true;
  out_ += "/Gd gs\n";
}

// The first time a (rows, setPixel, clearPixel) triple appears, its pattern content is built and
// written at once as a stream object; later uses only select it by name.
void PPdfPage::Tile(uint64_t rows, uint32_t setPixel, uint32_t clearPixel, bool stroke) {
  auto key = std::make_tuple(rows, setPixel, clearPixel);
  auto it = doc_->tileNames.find(key);
  int name;
  if (it != doc_->tileNames.end()) {
    name = it->second;
  } else {
    std::string c;
    auto colour = [&](uint32_t p) {
      PutNum(c, ((p >> 16) & 0xFF) / 255.0);
      PutNum(c, ((p >> 8) & 0xFF) / 255.0);
      PutNum(c, (p & 0xFF) / 255.0);
      c += "rg\n";
    };
    // A nonzero alpha byte paints the whole cell in clearPixel first; alpha 0 leaves clear bits
    // transparent.
    if (clearPixel >> 24) {
      colour(clearPixel);
      c += "0 0 8 8 re f\n";
    }
    colour(setPixel);
    for (int y = 0; y < 8; ++y) {
      // Row y is byte y of rows, lowest byte first; under the base matrix's flip, y 0 is the top
      // row.
      const uint8_t row = uint8_t(rows >> (8 * y));
      // Each run of set bits becomes one rectangle of height 1; e.g. the row 11000110 gives
      // rectangles at x 0 and x 5, each 2 wide.
      for (int x = 0; x < 8;) {
        if (!((row >> (7 - x)) & 1)) {
          ++x;
          continue;
        }
        int e = x;
        while (e < 8 && ((row >> (7 - e)) & 1)) ++e;
        PutInt(c, x);
        c += ' ';
        PutInt(c, y);
        c += ' ';
        PutInt(c, e - x);
        c += " 1 re\n";
        x = e;
      }
    }
    // All rectangles are filled together, in setPixel's colour.
    c += "f\n";
    const int object = doc_->NewObject();
    doc_->Stream(object,
                 "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
                 "/Resources << >> /Matrix " +
                     doc_->BaseMatrix(),
                 c.data(), c.size());
    doc_->tiles.push_back(object);
    // The name is the 1-based position in tiles, matching the /Pattern entries Close_PPdf writes.
    name = int(doc_->tiles.size());
    doc_->tileNames[key] = name;
  }
  // Selects the Pattern colour space and the tile for filling, or for stroking when stroke is set.
  out_ += stroke ? "/Pattern CS /P" : "/Pattern cs /P";
  PutInt(out_, name);
  out_ += stroke ? " SCN\n" : " scn\n";
}

void PPdfPage::Text(const PPdfFont* font, double size, double x, double y, const uint8_t* codes, size_t n) {
  if (!font || n == 0) return;
  size_t index = 0;
  while (index < doc_->fonts.size() && doc_->fonts[index] != font) ++index;
  if (index == doc_->fonts.size()) doc_->fonts.push_back(font);
  out_ += "BT /F";
  PutInt(out_, int64_t(index + 1));
  out_ += ' ';
  PutNum(out_, size);
  // The text matrix flips y back, since the page's base transform points y downwards, so glyphs
  // stand upright at (x, y).
  out_ += "Tf 1 0 0 -1 ";
  PutNum(out_, x);
  PutNum(out_, y);
  out_ += "Tm <";
  // Codes go as a hex string, so no byte needs escaping.
  for (size_t i = 0; i < n; ++i) PutHex(out_, codes[i]);
  out_ += "> Tj ET\n";
}

void PPdfPage::Image(const uint8_t* rgb, const uint8_t* alpha, int32_t w, int32_t h, double x, double y, double dw,
                     double dh) {
  // An empty image writes and draws nothing.
  if (w <= 0 || h <= 0) return;
  std::string size = "/Width ";
  PutInt(size, w);
  size += " /Height ";
  PutInt(size, h);
  size += " /BitsPerComponent 8";
  std::string entries = "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceRGB";
  // The alpha plane is written first as a gray soft mask, one byte a pixel, and the image refers
  // to it by object number.
  if (alpha) {
    const int mask = doc_->NewObject();
    doc_->Stream(mask, "/Type /XObject /Subtype /Image " + size + " /ColorSpace /DeviceGray", alpha, size_t(w) * h);
    entries += " /SMask ";
    PutInt(entries, mask);
    entries += " 0 R";
  }
  const int object = doc_->NewObject();
  doc_->Stream(object, entries, rgb, size_t(w) * h * 3);
  doc_->images.push_back(object);
  // q and Q keep the transform local to this image.
  out_ += "q\n";
  // Maps the image's unit square onto the rectangle; the negative height and the y + dh offset put
  // the first row at the top edge, y.
  Transform(dw, 0, 0, -dh, x, y + dh);
  out_ += "/I";
  // The name is the 1-based position in images.
  PutInt(out_, int64_t(doc_->images.size()));
  out_ += " Do\nQ\n";
}

// ---- the document ---------------------------------------------------------------------

PPdfDoc* Open_PPdf(const std::string& path, double widthPt, double heightPt, double hRes, double vRes,
                   const std::string& creator) {
  std::string os;
  // An empty or unconvertible path gives null before any file is created.
  if (path.empty() || !ToOS_PFileNames(path, os)) return nullptr;
  auto* doc = new PPdfDoc();
  doc->path = os;
  // Written under the temporary name until Close_PPdf renames it over the path.
  doc->temp = os + ".tmp";
  doc->file = std::fopen(doc->temp.c_str(), "wb");
  if (!doc->file) {
    delete doc;
    return nullptr;
  }
  // A 1 MB buffer lets the many small writes reach the system in large pieces.
  std::setvbuf(doc->file, nullptr, _IOFBF, size_t(1) << 20);
  doc->width = widthPt;
  doc->height = heightPt;
  // Points per pixel: at 300 dpi sx is 0.24; a nonpositive resolution counts as 72, one point a
  // pixel.
  doc->sx = 72.0 / (hRes > 0 ? hRes : 72.0);
  doc->sy = 72.0 / (vRes > 0 ? vRes : 72.0);
  doc->creator = creator;
  // Reserved first so they get numbers 1 to 4, which pages and the trailer name before Close_PPdf
  // writes them.
  for (int i = 0; i < 4; ++i) doc->NewObject();  // catalog, page tree, resources, information
  doc->Write("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n", 15);
  return doc;
}

PPdfPage* BeginPage_PPdf(PPdfDoc* doc) {
  if (!doc) return nullptr;
  // One page is open at a time; a page still open is written out first.
  if (doc->page) EndPage_PPdf(doc);
  doc->page = new PPdfPage(doc);
  std::string& out = doc->page->Out();
  // Takes over the last page's content storage, so its capacity is reused.
  out.swap(doc->spare);
  out.clear();
  // The base transform [sx 0 0 -sy 0 height] puts pixel (0, 0) at the sheet's top left with y
  // growing downwards; e.g. at 300 dpi on A4, pixel y 3508 lands near the bottom edge.
  PutNum(out, doc->sx);
  out += "0 0 ";
  PutNum(out, -doc->sy);
  out += "0 ";
  PutNum(out, doc->height);
  out += "cm\n";
  return doc->page;
}

void EndPage_PPdf(PPdfDoc* doc) {
  if (!doc || !doc->page) return;
  const std::string& out = doc->page->Out();
  // The content stream is written before the page object and both go out at once, so only their
  // numbers stay in memory.
  const int content = doc->NewObject();
  doc->Stream(content, "", out.data(), out.size());
  const int page = doc->NewObject();
  // Every page shares the resource dictionary, object 3, and the page tree, object 2.
  std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  PutNum(body, doc->width);
  PutNum(body, doc->height);
  body += "] /Resources 3 0 R /Contents ";
  PutInt(body, content);
  body += " 0 R >>";
  doc->Object(page, body);
  doc->pages.push_back(page);
  // The content storage moves back to spare before the page is freed.
  doc->spare.swap(doc->page->Out());
  delete doc->page;
  doc->page = nullptr;
}

namespace {

// The characters of the codes, for text extraction.
std::string ToUnicodeMap() {
  // Every code from 1 to 255 that has a character, in code order.
  std::vector<std::pair<int, uint32_t>> codes;
  for (int c = 1; c < 256; ++c)
    if (uint32_t u = UnicodeOf_PPdf(uint8_t(c))) codes.emplace_back(c, u);
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  // Entries go in groups of at most 100, the limit for one bfchar section.
  for (size_t i = 0; i < codes.size(); i += 100) {
    const size_t n = std::min<size_t>(100, codes.size() - i);
    PutInt(m, int64_t(n));
    m += " beginbfchar\n";
    for (size_t k = i; k < i + n; ++k) {
      char line[32];
      // Codes as two hex digits and characters as four; every character of the encoding fits in
      // four.
      std::snprintf(line, sizeof line, "<%02X> <%04X>\n", codes[k].first, unsigned(codes[k].second));
      m += line;
    }
    m += "endbfchar\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return m;
}

// A text string of the PDF (printable ASCII kept, the rest escaped).
std::string PdfString(const std::string& s) {
  std::string out = "(";
  for (unsigned char c : s) {
    // Parentheses and backslash get a backslash; other bytes outside printable ASCII become
    // three-digit octal escapes.
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char e[8];
      std::snprintf(e, sizeof e, "\\%03o", c);
      out += e;
    }
  }
  return out + ")";
}

}  // namespace

// Writes the objects that depend on every page, then the cross-reference table and trailer, then
// syncs and renames; doc is freed and set to null whatever the outcome.
bool Close_PPdf(PPdfDoc*& doc) {
  if (!doc) return false;
  if (doc->page) EndPage_PPdf(doc);
  if (doc->pages.empty()) {  // a document has at least one page
    BeginPage_PPdf(doc);
    EndPage_PPdf(doc);
  }
  std::string resources = "<< /ProcSet [/PDF /Text /ImageC]";
  if (!doc->fonts.empty()) {
    // One encoding and one ToUnicode map serve all fonts, and are written only when some page
    // showed text.
    const int encoding = doc->NewObject();
    std::string e = "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [1";
    // The extra names follow /Differences' starting code 1 in kExtras' order, matching
    // CodeOf_PPdf.
    for (const Extra& x : kExtras) e += std::string(" /") + x.name;
    doc->Object(encoding, e + "] >>");
    const std::string map = ToUnicodeMap();
    const int unicode = doc->NewObject();
    doc->Stream(unicode, "", map.data(), map.size());
    resources += " /Font <<";
    for (size_t i = 0; i < doc->fonts.size(); ++i) {
      const PPdfFont& f = *doc->fonts[i];
      const int descriptor = doc->NewObject();
      std::string d = "<< /Type /FontDescriptor /FontName /" + f.base + " /Flags ";
      // Descriptor flags: 32 nonsymbolic, plus 1 fixed pitch, 2 serif, 64 italic.
      PutInt(d, 32 + (f.fixed ? 1 : 0) + (f.serif ? 2 : 0) + (f.italic ? 64 : 0));
      d += " /FontBBox [-200 ";
      PutInt(d, -int64_t(std::lround(f.descent)));
      d += " 1200 ";
      PutInt(d, int64_t(std::lround(f.ascent)));
      d += "] /ItalicAngle ";
      d += f.italic ? "-12" : "0";
      d += " /Ascent ";
      PutInt(d, int64_t(std::lround(f.ascent)));
      d += " /Descent ";
      PutInt(d, -int64_t(std::lround(f.descent)));
      d += " /CapHeight 720 /StemV ";
      d += f.bold ? "140" : "80";
      doc->Object(descriptor, d + " >>");
      const int font = doc->NewObject();
      std::string b = "<< /Type /Font /Subtype /Type1 /BaseFont /" + f.base + " /FirstChar 1 /LastChar 255 /Widths [";
      // Widths of codes 1 to 255 in thousandths, matching /FirstChar and /LastChar.
      for (int c = 1; c < 256; ++c) PutNum(b, f.widths[c]);
      b += "] /FontDescriptor ";
      PutInt(b, descriptor);
      b += " 0 R /Encoding ";
      PutInt(b, encoding);
      b += " 0 R /ToUnicode ";
      PutInt(b, unicode);
      doc->Object(font, b + " 0 R >>");
      resources += " /F";
      PutInt(resources, int64_t(i + 1));
      resources += ' ';
      PutInt(resources, font);
      resources += " 0 R";
    }
    resources += " >>";
  }
  if (doc->difference) {
    const int gs = doc->NewObject();
    doc->Object(gs, "<< /Type /ExtGState /BM /Difference >>");
    resources += " /ExtGState << /Gd ";
    PutInt(resources, gs);
    resources += " 0 R >>";
  }
  // Writes a name dictionary mapping prefix plus each 1-based position to its object, the names
  // the page content used.
  auto names = [&](const char* key, const char* prefix, const std::vector<int>& objects) {
    if (objects.empty()) return;
    resources += std::string(" /") + key + " <<";
    for (size_t i = 0; i < objects.size(); ++i) {
      resources += std::string(" /") + prefix;
      PutInt(resources, int64_t(i + 1));
      resources += ' ';
      PutInt(resources, objects[i]);
      resources += " 0 R";
    }
    resources += " >>";
  };
  names("Pattern", "P", doc->tiles);
  names("XObject", "I", doc->images);
  // The resource dictionary can be written only now, once every page has named its resources.
  doc->Object(3, resources + " >>");
  std::string kids = "<< /Type /Pages /Kids [";
  for (int p : doc->pages) {
    PutInt(kids, p);
    kids += " 0 R ";
  }
  kids += "] /Count ";
  PutInt(kids, int64_t(doc->pages.size()));
  doc->Object(2, kids + " >>");
  doc->Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  doc->Object(4, "<< /Creator " + PdfString(doc->creator) + " /Producer " + PdfString(doc->creator) + " >>");
  // The table's position, which startxref gives.
  const uint64_t xref = doc->offset;
  std::string x = "xref\n0 ";
  PutInt(x, int64_t(doc->offsets.size()));
  // Entry 0 is the free head; every line is 20 bytes, offsets padded to 10 digits, as the format
  // requires.
  x += "\n0000000000 65535 f \n";
  for (size_t i = 1; i < doc->offsets.size(); ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(doc->offsets[i]));
    x += line;
  }
  x += "trailer\n<< /Size ";
  PutInt(x, int64_t(doc->offsets.size()));
  x += " /Root 1 0 R /Info 4 0 R >>\nstartxref\n";
  PutInt(x, int64_t(xref));
  x += "\n%%EOF\n";
  doc->Write(x);
  // On the disk before it takes the name, so that a crash leaves the old
  // print or none, never half of one.
  bool ok = !doc->failed && std::fflush(doc->file) == 0 && !std::ferror(doc->file) &&
            fsync(fileno(doc->file)) == 0;
  // fclose runs even after a failure so the file is released, and its result still counts.
  ok = std::fclose(doc->file) == 0 && ok;
  doc->file = nullptr;
  // Only a fully written and synced file replaces the path; otherwise the temporary file is
  // removed and the path is left as it was.
  if (ok) ok = std::rename(doc->temp.c_str(), doc->path.c_str()) == 0;
  if (!ok) std::remove(doc->temp.c_str());
  delete doc;
  doc = nullptr;
  return ok;
}
