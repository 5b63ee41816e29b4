/*
 * Maps the program's font numbers onto three families, builds their cairo faces, and converts
 * between the 8-bit character set and Unicode. Scaled faces are cached by family, style and size,
 * never by font number, so numbers of one family share a face. Page fonts take their per-code
 * widths from those same scaled faces, so a document lays text out as it was measured on screen.
 * Measuring converts the 8-bit text to UTF-8 and asks cairo for the advance.
 */
#include "platform/PFonts.h"

#include <cairo.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace {

struct FontName {
  int16_t number;
  const char* name;
  // Indexes kFamilies and the rows of the page base-font table.
  int family;  // 0 sans, 1 serif, 2 mono
};
const FontName kFonts[] = {
    {0, "System", 0},   {1, "Application", 0}, {2, "New York", 1}, {3, "Geneva", 0},    {4, "Monaco", 2},
    {16, "Paladino", 1}, {20, "Times", 1},      {21, "Helvetica", 0}, {22, "Courier", 2},
};
const char* const kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"};

// An unknown number falls back to family 0, so every number yields a face.
int FamilyOf(int16_t font) {
  for (const FontName& f : kFonts)
    if (f.number == font) return f.family;
  return 0;
}

}  // namespace

cairo_scaled_font_t* ScaledFont_PFonts(int16_t font, int16_t size, uint8_t face) {
  // Entries are never released; each face lives as long as the program.
  static std::map<std::tuple<int, bool, bool, int>, cairo_scaled_font_t*> cache;
  if (size <= 0) size = 12;
  int fam = FamilyOf(font);
  bool bold = face & Bold_PDraw, italic = face & Italic_PDraw;
  auto key = std::make_tuple(fam, bold, italic, int(size));
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  cairo_font_face_t* ff = cairo_toy_font_face_create(
      kFamilies[fam], italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t fm, ctm;
  // The font matrix scales the em to size user units; with the identity device matrix, size 12
  // gives a 12-pixel em.
  cairo_matrix_init_scale(&fm, size, size);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(ff, &fm, &ctm, opt);
  cairo_font_options_destroy(opt);
  // The scaled font keeps its own reference to the face, so both the face and the options can be
  // dropped here.
  cairo_font_face_destroy(ff);
  cache[key] = sf;
  return sf;
}

int32_t Advance_PFonts(cairo_scaled_font_t* sf, const std::string& utf8) {
  if (utf8.empty()) return 0;
  cairo_text_extents_t te;
  cairo_scaled_font_text_extents(sf, utf8.c_str(), &te);
  return RoundSaturate32_PTypes(te.x_advance);
}

int16_t GetFNum_PDraw(const char* name) {
  // A null or empty name gives 0, the same as an unknown name.
  if (!name || !*name) return 0;
  for (const FontName& f : kFonts)
    if (strcasecmp(f.name, name) == 0) return f.number;
  return 0;
}

void GetFontName_PDraw(int16_t font, std::string& name) {
  name.clear();
  for (const FontName& f : kFonts)
    if (f.number == font) name = f.name;
}

// The program's 8-bit character set: ASCII below 0x80 and the Roman set
// above it (the micro sign is 0xB5, the degree sign 0xA1, omega 0xBD).
namespace {
// Indexed by the byte minus 0x80; an entry of 0xFFFD marks a byte that stands for no character.
const uint16_t kRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xFFFD, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

}  // namespace

const uint8_t* PageCodes_PFonts() {
  // Built once, on the first call. Control bytes, 0x7F and a byte with no character become '?'.
  static const std::array<uint8_t, 256> codes = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const uint32_t u = b < 0x80 ? uint32_t(b) : kRoman[b - 0x80];
      t[size_t(b)] = b < 0x20 || b == 0x7F || u == 0xFFFD ? uint8_t('?') : CodeOf_PPdf(u);
    }
    return t;
  }();
  return codes.data();
}

const PPdfFont* PageFont_PFonts(int16_t font, int16_t size, uint8_t face) {
  static std::map<std::tuple<int, bool, bool, int>, std::unique_ptr<PPdfFont>> fonts;
  if (size <= 0) size = 12;
  const int fam = FamilyOf(font);
  const bool bold = face & Bold_PDraw, italic = face & Italic_PDraw;
  // The first lookup inserts an empty pointer, which is filled below and reused after that.
  std::unique_ptr<PPdfFont>& f = fonts[std::make_tuple(fam, bold, italic, int(size))];
  if (f) return f.get();
  static const char* const kBases[3][4] = {
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
  };
  f = std::make_unique<PPdfFont>();
  // Bold adds 1 and italic adds 2: a bold italic serif face takes kBases[1][3].
  f->base = kBases[fam][(bold ? 1 : 0) + (italic ? 2 : 0)];
  f->fixed = fam == 2;
  f->serif = fam == 1;
  f->bold = bold;
  f->italic = italic;
  cairo_scaled_font_t* sf = ScaledFont_PFonts(font, size, face);
  // Code 0, and codes without a Unicode value, keep their default width.
  for (int c = 1; c < 256; ++c) {
    const uint32_t u = UnicodeOf_PPdf(uint8_t(c));
    if (!u) continue;
    char utf8[4] = {};
    // The zero-filled fourth byte ends the string for cairo.
    if (u < 0x80) {
      utf8[0] = char(u);
    } else if (u < 0x800) {
      utf8[0] = char(0xC0 | (u >> 6));
      utf8[1] = char(0x80 | (u & 0x3F));
    } else {
      utf8[0] = char(0xE0 | (u >> 12));
      utf8[1] = char(0x80 | ((u >> 6) & 0x3F));
      utf8[2] = char(0x80 | (u & 0x3F));
    }
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(sf, utf8, &te);
    // Thousandths of the size: an advance of 6.6 pixels at size 12 gives 550.
    f->widths[c] = te.x_advance * 1000.0 / size;
  }
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sf, &fe);
  f->ascent = fe.ascent * 1000.0 / size;
  f->descent = fe.descent * 1000.0 / size;
  return f.get();
}
std::string ToUTF8_PDraw(const char* text, int32_t length) {
  std::string out;
  if (!text) return out;
  // Only a hint: a byte above 0x7F becomes two or three UTF-8 bytes.
  out.reserve(size_t(std::max(length, 0)) + 8);
  for (int32_t i = 0; i < length; ++i) {
    uint8_t c = uint8_t(text[i]);
    // A NUL ends the text even before length is reached.
    if (c == 0) break;
    uint32_t u = c < 0x80 ? c : kRoman[c - 0x80];
    if (u < 0x80) {
      out.push_back(char(u));
    } else if (u < 0x800) {
      out.push_back(char(0xC0 | (u >> 6)));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (u >> 12)));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

int32_t FromUnicode_PDraw(uint32_t u) {
  if (u < 0x80) return int32_t(u);
  for (int32_t i = 0; i < 128; ++i)
    if (kRoman[i] == u && u != 0xFFFD) return 0x80 + i;
  return -1;
}

uint32_t NextUTF8_PDraw(const char*& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t u = *p;
  // The length comes from the lead byte alone, and only the low six bits of each following byte
  // are used.
  int n = u < 0x80 ? 1 : u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
  if (n == 2) u &= 0x1F;
  else if (n == 3) u &= 0x0F;
  else if (n == 4) u &= 0x07;
  int k = 1;
  // Stops at a NUL: for "\xC3" followed by NUL, n is 2 and k is 1, so text moves one byte and the
  // result is 0xFFFD.
  for (; k < n && p[k]; ++k) u = (u << 6) | (p[k] & 0x3F);
  text += k;
  return k == n ? u : 0xFFFD;
}

std::string FromUTF8_PDraw(const char* text) {
  std::string out;
  while (text && *text) {
    int32_t c = FromUnicode_PDraw(NextUTF8_PDraw(text));
    // Characters the set lacks become '?'.
    out.push_back(c >= 0 ? char(c) : '?');
  }
  return out;
}

int32_t MeasureText_PDraw(int16_t font, int16_t size, uint8_t face, const char* text, int32_t length) {
  if (!text || length <= 0) return 0;
  return Advance_PFonts(ScaledFont_PFonts(font, size, face), ToUTF8_PDraw(text, length));
}

void FontMetrics_PDraw(int16_t font, int16_t size, uint8_t face, PFontInfo& info) {
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(ScaledFont_PFonts(font, size, face), &fe);
  info.ascent = int16_t(std::ceil(fe.ascent));
  info.descent = int16_t(std::ceil(fe.descent));
  info.widMax = int16_t(std::ceil(fe.max_x_advance));
  // Leading is the rounded line height beyond the rounded-up ascent and descent, never below 0:
  // height 14.2, ascent 10.1 (11) and descent 2.9 (3) give 14 − 11 − 3 = 0.
  info.leading = int16_t(std::max(0.0, std::round(fe.height) - info.ascent - info.descent));
}

