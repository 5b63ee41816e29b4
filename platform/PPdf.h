// PDF documents written as they are drawn: each page's content is kept as
// PDF operators while the page is open and packed once when it ends, so
// nothing is replayed or re-encoded at the page's end.
//
// A page's user space is the drawing port's: pixels at the document's
// resolution, y downwards, the origin at the sheet's top left. Text uses
// the standard fonts with the widths the caller measured, so it lands
// where the screen's fonts would put it and can be extracted. The file
// is written under a temporary name and renamed when the document ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PPdfDoc;

// A font of the document: a standard font with the caller's advances, in
// thousandths of its size, for each code of the page encoding.
struct PPdfFont {
  std::string base;  // "Helvetica", "Times-Bold", ...
  bool fixed = false, serif = false, italic = false, bold = false;
  double widths[256] = {};
  double ascent = 800, descent = 200;  // thousandths, both positive
};

// The code of the page encoding for a character (the encoding has the
// Windows Latin characters and a few more), '?' for one it lacks.
uint8_t CodeOf_PPdf(uint32_t unicode);
// The character of a code, 0 for an unused code.
uint32_t UnicodeOf_PPdf(uint8_t code);

// The bytes as a zlib stream of one block of codes fitted to the bytes'
// counts (no search for repeats: fast on page content), at the start of
// out (grown as needed, never shrunk); its size, 0 for more than 4 GB.
size_t Deflate_PPdf(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

// One page's content.
class PPdfPage {
 public:
  explicit PPdfPage(PPdfDoc* doc) : doc_(doc) {}
  std::string& Out() { return out_; }
  size_t Mark() const { return out_.size(); }
  void Rollback(size_t mark) { out_.resize(mark); }

  void Save() { out_ += "q\n"; }
  void Restore() { out_ += "Q\n"; }
  void Int(int64_t v);
  void Num(double v);
  // "x y op" for a move or line.
  void Point(int64_t x, int64_t y, char op);
  void Op(const char* op) {
    out_ += op;
    out_ += '\n';
  }
  void MoveI(int64_t x, int64_t y) { Point(x, y, 'm'); }
  void LineI(int64_t x, int64_t y) { Point(x, y, 'l'); }
  void Move(double x, double y);
  void Line(double x, double y);
  void Curve(double x1, double y1, double x2, double y2, double x3, double y3);
  void Rect(double x, double y, double w, double h);
  void Transform(double a, double b, double c, double d, double e, double f);
  // Fill or stroke colour (16 bits per channel).
  void Colour(uint16_t r, uint16_t g, uint16_t b, bool stroke);
  // Painting from here on shows the difference from what is below.
  void Difference();
  // An 8 x 8 tile (rows top first, bit 7 leftmost) repeated from the
  // origin: set bits in setPixel, clear ones in clearPixel (0xAARRGGBB;
  // alpha 0 leaves them unpainted).
  void Tile(uint64_t rows, uint32_t setPixel, uint32_t clearPixel, bool stroke);
  // Codes of the page encoding shown from the baseline point (x, y).
  void Text(const PPdfFont* font, double size, double x, double y, const uint8_t* codes, size_t n);
  // An image of w x h pixels (RGB rows, top first; alpha NIL or one byte a
  // pixel) over the rectangle (x, y, dw, dh).
  void Image(const uint8_t* rgb, const uint8_t* alpha, int32_t w, int32_t h, double x, double y, double dw,
             double dh);

 private:
  PPdfDoc* doc_;
  std::string out_;
};

// NIL when the file cannot be made. Sheet in points, resolution in pixels
// per inch.
PPdfDoc* Open_PPdf(const std::string& path, double widthPt, double heightPt, double hRes, double vRes,
                   const std::string& creator);
// The new page (the document's until the page ends).
PPdfPage* BeginPage_PPdf(PPdfDoc* doc);
void EndPage_PPdf(PPdfDoc* doc);
// Ends the open page, writes the document and frees it; FALSE when the
// file could not be written whole (the path is left as it was then).
bool Close_PPdf(PPdfDoc*& doc);
