/*
 * Tests the print layer from session to finished PDF. A session, a page format and print settings
 * are created; a document is begun on the settings' path; each page is begun and drawn through the
 * port the session hands out; ending the document or releasing the session writes the file.
 * Poppler's command-line tools then read the file back through Shell, so page counts, word boxes,
 * rendered grey levels and image counts can be checked, and each test skips only that reading when
 * the tools are absent. The fixture gives every test a headless back end, an empty event queue, no
 * scripted dialog answers, five printer resolutions and its own temporary folder.
 */
#include "platform/PPrint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"

namespace fs = std::filesystem;

namespace {

// Only /usr/bin is looked in, so tools installed elsewhere count as absent and the reading-back
// half of each test is skipped.
bool Have(const char* tool) { return fs::exists(std::string("/usr/bin/") + tool); }

// Runs the command through the shell and returns everything it wrote to standard output; standard
// error is not captured, so callers send it to /dev/null.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  // When the pipe cannot be opened the result is empty, which Words reads as no words, Render as
  // no image and Pages as -1.
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A word's box in points with the origin at the page's top left, as pdftotext -bbox writes it.
struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// The words of one page as pdftotext places them (points, y downwards).
std::vector<Word> Words(const std::string& pdf, int page) {
  // The path is single-quoted for the shell; equal -f and -l limit the output to one page, and "-"
  // sends it to standard output.
  std::string html = Shell("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                         pdf + "' - 2>/dev/null");
  std::vector<Word> words;
  // Each match captures the four coordinates and the word's text, which runs up to the next tag.
  std::regex re(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
    words.push_back(Word{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                         (*it)[5]});
  return words;
}

// One page rendered at 72 dpi as grey levels, row by row.
std::vector<uint8_t> Render(const std::string& pdf, int page, int& width, int& height) {
  // With no output file named, pdftoppm writes the page as a binary grey map (P5) on standard
  // output.
  std::string out = Shell("pdftoppm -gray -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                        pdf + "' 2>/dev/null");
  width = height = 0;
  int maxval = 0, consumed = 0;
  // %n records how many characters the header took; anything other than three numbers read means
  // no image and an empty result.
  if (std::sscanf(out.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &consumed) != 3) return {};
  // One whitespace byte ends a P5 header before the pixels: for "P5\n595 842\n255" consumed is 14,
  // so the pixels start at byte 15.
  size_t start = size_t(consumed) + 1;
  // Output shorter than width times height pixels gives an empty result, one byte per pixel being
  // assumed.
  if (out.size() < start + size_t(width) * height) return {};
  return std::vector<uint8_t>(out.begin() + long(start), out.begin() + long(start + size_t(width) * height));
}

// Each test's file lands in dir, which TearDown removes with everything in it.
class PPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless, so no display is needed to draw into printer pages.
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    // ResolutionsAndValidation relies on these five: a count of 5, a maximum of 1200 and a minimum
    // of 72.
    SetPrinterResolutions_PPrint({72, 150, 300, 600, 1200});
    FailNextCall_PPrint("", 0);
    // The process id in the name keeps test processes running at once from sharing a folder.
    dir = fs::temp_directory_path() / ("galvora-pprint-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    ClearAnswers_PModal();
    std::error_code ec;
    // The error_code form of remove_all reports failure there instead of throwing out of TearDown.
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// The page count pdfinfo reports; -1 when it cannot read the file.
int Pages(const std::string& pdf) {
  std::smatch m;
  std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
  // pdfinfo prints a line such as "Pages: 2"; without one the file could not be read.
  if (!std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) return -1;
  return std::stoi(m[1]);
}

// All four tools are needed, since the tests use each of them.
bool HavePoppler() { return Have("pdfinfo") && Have("pdftotext") && Have("pdftoppm") && Have("pdfimages"); }

// The images placed on a page, as pdfimages lists them.
int Images(const std::string& pdf, int page) {
  std::string list = Shell("pdfimages -list -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                           "' 2>/dev/null");
  // pdfimages -list prints two heading lines and then one line per image, so the newline count
  // minus 2 is the image count.
  return int(std::count(list.begin(), list.end(), '\n')) - 2;  // below a heading of two lines
}

// Two pages at 288 dots per inch, where 4 pixels make a point: the first holds a rectangle half
// inverted, a word and a zigzag trace, the second a text only.
TEST_F(PPrintTest, PagesHoldShapesAsPathsAndTextAsTextWhereTheyWereDrawn) {
  PPrintSession* session = nullptr;
  PPageFormat* format = nullptr;
  PPrintSettings* settings = nullptr;
  ASSERT_EQ(CreateSession_PPrint(session), NoError_PPrint);
  ASSERT_EQ(CreatePageFormat_PPrint(format), NoError_PPrint);
  ASSERT_EQ(CreatePrintSettings_PPrint(settings), NoError_PPrint);
  ASSERT_EQ(SessionDefaultPageFormat_PPrint(session, format), NoError_PPrint);
  // 288 / 72 gives 4 pixels per point for every coordinate below.
  ASSERT_EQ(SetResolution_PPrint(format, PResolution{288, 288}), NoError_PPrint);
  settings->path = (dir / "two.pdf").string();
  ASSERT_EQ(SessionBeginDocument_PPrint(session, settings, format), NoError_PPrint);
  ASSERT_EQ(SessionBeginPage_PPrint(session, format), NoError_PPrint);
  PPort* port = nullptr;
  ASSERT_EQ(SessionGetGraphicsContext_PPrint(session, port), NoError_PPrint);
  // A4 at 288 dots per inch.
  EXPECT_EQ(GetPortBounds_PDraw(port), MakeRect_PTypes(0, 0, 2381, 3368));
  EXPECT_EQ(GetPortName_PDraw(port), "printer page");

  SetPort_PDraw(port);
  PaintRect_PDraw(MakeRect_PTypes(400, 400, 800, 800));  // 100 to 200 points
  InvertRect_PDraw(MakeRect_PTypes(400, 400, 600, 800));  // its left half white again
  TextFont_PDraw(22);
  TextSize_PDraw(48);  // 12 points
  MoveTo_PDraw(400, 1200);
  DrawString_PDraw("Galvora");
  // A trace: a line per column, a zigzag of 40 points between 1600 and
  // 1640 (400 to 410 points), from 400 to 1180 (100 to 295 points).
  PenSize_PDraw(4, 4);
  MoveTo_PDraw(400, 1600);
  // With a pen 4 pixels tall the peaks at 1636 reach down to 1640, i.e. 410 points; the last
  // vertex is at 400 + 20 * 39 = 1180.
  for (int32_t i = 1; i < 40; ++i) LineTo_PDraw(400 + 20 * i, i % 2 ? 1636 : 1600);
  // The page keeps no pixels.
  EXPECT_EQ(Surface_PDraw(port), nullptr);
  // Ending the page commits it; the second page is begun on the same format.
  ASSERT_EQ(SessionEndPage_PPrint(session), NoError_PPrint);

  ASSERT_EQ(SessionBeginPage_PPrint(session, format), NoError_PPrint);
  ASSERT_EQ(SessionGetGraphicsContext_PPrint(session, port), NoError_PPrint);
  SetPort_PDraw(port);
  TextFont_PDraw(22);
  TextSize_PDraw(48);
  MoveTo_PDraw(800, 800);
  DrawString_PDraw("Second page");
  // Only the first page has been ended, so one page is counted while the second is still open;
  // ending the document counts it too.
  EXPECT_EQ(PagesPrinted_PPrint(session), 1);
  ASSERT_EQ(SessionEndDocument_PPrint(session), NoError_PPrint);
  EXPECT_FALSE(DocumentOpen_PPrint(session));
  EXPECT_EQ(PagesPrinted_PPrint(session), 2);
  Release_PPrint(session);
  Release_PPrint(format);
  Release_PPrint(settings);
  EXPECT_EQ(session, nullptr);

  // The PDF is already written; only the checks through poppler are skipped.
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  std::string pdf = (dir / "two.pdf").string();
  EXPECT_EQ(Pages(pdf), 2);
  std::string info = Shell("pdfinfo '" + pdf + "'");
  // pdfinfo gives A4 in points, so the 288-dpi pixels were scaled back to points.
  EXPECT_NE(info.find("595.276 x 841.89 pts"), std::string::npos) << info;

  std::vector<Word> first = Words(pdf, 1);
  // Exactly one word on the first page: the rectangle and the trace produced no text.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text, "Galvora");
  EXPECT_NEAR(first[0].xMin, 100.0, 0.5);  // pixel 400 at 4 pixels per point
  // The glyphs rise at least 6 points above the 300-point baseline, and the box also reaches below
  // it.
  EXPECT_LT(first[0].yMin, 300.0 - 6);     // the baseline at 300 points
  EXPECT_GT(first[0].yMax, 300.0);
  std::vector<Word> second = Words(pdf, 2);
  ASSERT_EQ(second.size(), 2u);
  // pdftotext splits "Second page" at the space into two words.
  EXPECT_EQ(second[0].text + " " + second[1].text, "Second page");
  // Pixel 800 at 4 pixels per point is 200 points.
  EXPECT_NEAR(second[0].xMin, 200.0, 0.5);

  // Shapes and the trace are paths: no image on the page, and the
  // document stays small.
  EXPECT_EQ(Images(pdf, 1), 0);
  // Drawn as paths, the trace's 39 segments keep the file below 40000 bytes.
  EXPECT_LT(fs::file_size(pdf), 40000u);
  int w = 0, h = 0;
  std::vector<uint8_t> grey = Render(pdf, 1, w, h);
  ASSERT_GE(w, 595);  // 595.3 points, rounded up by the renderer
  ASSERT_EQ(h, 842);
  // Rendered at 72 dpi, a pixel of the grey image is a point of the page, indexed row by row.
  auto at = [&](int x, int y) { return grey[size_t(y) * w + x]; };
  // The rectangle spans 100 to 200 points and its left half, 100 to 150, was inverted back to
  // white; points just outside it on either side are white too.
  EXPECT_GT(at(110, 150), 200);  // inverted
  EXPECT_LT(at(152, 101), 64);
  EXPECT_LT(at(198, 198), 64);
  EXPECT_GT(at(98, 150), 200);
  EXPECT_GT(at(202, 150), 200);
  // The trace's peaks and troughs, and no ink far from it.
  EXPECT_LT(at(105, 409), 128);
  EXPECT_LT(at(110, 400), 128);
  EXPECT_GT(at(105, 395), 200);
  EXPECT_GT(at(105, 416), 200);
  int inked = 0;  // the text's glyphs between its baseline and cap height
  // Rows 292 to 299 and columns 100 to 149 lie between the 12-point text's cap height and its
  // baseline at 300.
  for (int y = 292; y < 300; ++y)
    for (int x = 100; x < 150; ++x) inked += at(x, y) < 128;
  EXPECT_GT(inked, 20);
}

// Curves, tiles, inversions, copied pixels, a pen of unequal sides and
// characters beyond ASCII, each read back where it was drawn.
TEST_F(PPrintTest, CurvesTilesInversionsImagesAndSymbolsReadBack) {
  PPrintSession* session = nullptr;
  ASSERT_EQ(CreateSession_PPrint(session), NoError_PPrint);
  PPageFormat format;  // A4 at 72 dots per inch: a pixel is a point
  PPrintSettings settings;
  settings.path = (dir / "shapes.pdf").string();
  // Settings and format live on the stack here; the session is given their addresses.
  ASSERT_EQ(SessionBeginDocument_PPrint(session, &settings, &format), NoError_PPrint);
  ASSERT_EQ(SessionBeginPage_PPrint(session, &format), NoError_PPrint);
  PPort* port = nullptr;
  ASSERT_EQ(SessionGetGraphicsContext_PPrint(session, port), NoError_PPrint);
  SetPort_PDraw(port);
  PaintOval_PDraw(MakeRect_PTypes(50, 50, 150, 150));
  PenPat_PDraw(Gray_PTypes);
  PaintRect_PDraw(MakeRect_PTypes(200, 50, 300, 150));
  PenPat_PDraw(Black_PTypes);
  PaintRect_PDraw(MakeRect_PTypes(350, 50, 450, 150));
  // Inverting an oval inside the black square whitens the oval and leaves the corners black, which
  // the "outside the inversion" probe at (352, 52) reads.
  InvertOval_PDraw(MakeRect_PTypes(350, 50, 450, 150));
  PaintArc_PDraw(MakeRect_PTypes(50, 200, 150, 300), 0, 90);
  PPort* pixels = NewOffscreen_PDraw(MakeRect_PTypes(0, 0, 20, 20));
  ASSERT_NE(pixels, nullptr);
  SetPort_PDraw(pixels);
  PaintRect_PDraw(MakeRect_PTypes(0, 0, 20, 20));
  CopyBits_PDraw(pixels, port, MakeRect_PTypes(0, 0, 20, 20), MakeRect_PTypes(200, 200, 300, 300), SrcCopy_PDraw,
                 nullptr);
  DisposePort_PDraw(pixels);
  SetPort_PDraw(port);
  // A pen 1 wide and 8 tall: the line at row 250 covers rows 250 to 257, so row 255 is inked and
  // rows 246 and 262 are not.
  PenSize_PDraw(1, 8);
  MoveTo_PDraw(350, 250);
  LineTo_PDraw(450, 250);
  TextFont_PDraw(21);
  TextSize_PDraw(12);
  MoveTo_PDraw(50, 400);
  const char* text = "1 \xB5" "A 10 M\xBD";  // micro and omega of the program's character set
  DrawString_PDraw(text);
  const int32_t width = TextWidth_PDraw(text, int32_t(std::strlen(text)));
  ASSERT_EQ(SessionEndDocument_PPrint(session), NoError_PPrint);
  Release_PPrint(session);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary is left

  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  std::vector<Word> words = Words(settings.path, 1);
  std::string all;
  // The words are joined with single spaces to compare with the drawn string.
  for (const Word& w : words) all += (all.empty() ? "" : " ") + w.text;
  // The program's 8-bit micro and omega come out of the PDF as their Unicode characters.
  EXPECT_EQ(all, "1 \u00B5A 10 M\u03A9");
  ASSERT_FALSE(words.empty());
  EXPECT_NEAR(words.front().xMin, 50.0, 0.5);
  EXPECT_NEAR(words.back().xMax, 50.0 + width, 1.0);  // the advances the screen measured
  EXPECT_EQ(Images(settings.path, 1), 1);
  int w = 0, h = 0;
  std::vector<uint8_t> grey = Render(settings.path, 1, w, h);
  ASSERT_GE(w, 595);
  auto at = [&](int x, int y) { return int(grey[size_t(y) * w + x]); };
  struct Probe {
    const char* what;
    int x, y;
    bool ink;
  };
  const Probe probes[] = {
      {"oval's centre", 100, 100, true},       {"oval's corner", 53, 53, false},
      {"inverted oval", 400, 100, false},      {"outside the inversion", 352, 52, true},
      {"arc's quarter", 125, 225, true},       {"beside the arc", 75, 275, false},
      {"copied pixels", 250, 250, true},       {"below the copy", 250, 305, false},
      {"tall pen's line", 400, 255, true},     {"above the line", 400, 246, false},
      {"below the line", 400, 262, false},
  };
  // Each probe counts as inked when its grey level is below 128.
  for (const Probe& p : probes) EXPECT_EQ(at(p.x, p.y) < 128, p.ink) << p.what << ": " << at(p.x, p.y);
  int sum = 0;
  for (int y = 60; y < 140; ++y)
    for (int x = 210; x < 290; ++x) sum += at(x, y);
  // Over the 80 x 80 inside of the grey tile the mean level is expected to lie between 64 and 192,
  // as a half-set pattern averages near 128.
  EXPECT_NEAR(sum / (80.0 * 80.0), 128, 64) << "the grey tile";
  // Pixel 305 is just right of the tile, which ends at 300.
  EXPECT_GT(at(305, 100), 200);
}

// The page setup dialog is driven by scripted item presses queued before it opens.
TEST_F(PPrintTest, PageSetupChoosesPaperAndOrientationOrCancels) {
  PPrintSession* session = nullptr;
  PPageFormat* format = nullptr;
  ASSERT_EQ(CreateSession_PPrint(session), NoError_PPrint);
  ASSERT_EQ(CreatePageFormat_PPrint(format), NoError_PPrint);
  const int16_t letter = 5, landscape = int16_t(4 + PaperCount_PPrint() + 2);
  bool accepted = true;
  // The choice of landscape followed by item 2 ends the dialog without accepting, and the format
  // keeps its portrait orientation.
  QueueItem_PModal(landscape);
  QueueItem_PModal(2);
  ASSERT_EQ(SessionPageSetupDialog_PPrint(session, format, accepted), NoError_PPrint);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(format->landscape);
  EXPECT_EQ(Appeared_PModal().back().name, "Page Setup");

  // Landscape, then the US Letter item, then item 1 accepts and keeps both choices.
  QueueItem_PModal(landscape);
  QueueItem_PModal(letter);
  QueueItem_PModal(1);
  ASSERT_EQ(SessionPageSetupDialog_PPrint(session, format, accepted), NoError_PPrint);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(std::string(Paper_PPrint(format->paper).name), "US Letter");
  EXPECT_TRUE(format->landscape);
  // US Letter is 612 x 792 points; landscape swaps them to 792 wide and 612 tall.
  EXPECT_EQ(PageBounds_PPrint(*format), MakeRect_PTypes(0, 0, 792, 612));

  PPrintSettings settings;
  settings.path = (dir / "letter.pdf").string();
  ASSERT_EQ(SessionBeginDocument_PPrint(session, &settings, format), NoError_PPrint);
  ASSERT_EQ(SessionBeginPage_PPrint(session, format), NoError_PPrint);
  ASSERT_EQ(SessionEndDocument_PPrint(session), NoError_PPrint);
  Release_PPrint(session);
  Release_PPrint(format);
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  std::string info = Shell("pdfinfo '" + settings.path + "'");
  // The written page keeps the landscape size.
  EXPECT_NE(info.find("792 x 612 pts"), std::string::npos) << info;
}

// Reads the printer's resolution list and checks that validating a format snaps its resolution and
// paper to what the printer offers.
TEST_F(PPrintTest, ResolutionsAndValidation) {
  PPrintSession* session = nullptr;
  PPrinter* printer = nullptr;
  ASSERT_EQ(CreateSession_PPrint(session), NoError_PPrint);
  ASSERT_EQ(SessionGetCurrentPrinter_PPrint(session, printer), NoError_PPrint);
  uint32_t count = 0;
  PResolution r;
  EXPECT_EQ(PrinterGetResolutionCount_PPrint(printer, count), NoError_PPrint);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(PrinterGetResolution_PPrint(printer, MaxResolution_PPrint, r), NoError_PPrint);
  EXPECT_EQ(r.hRes, 1200);
  EXPECT_EQ(PrinterGetResolution_PPrint(printer, MinResolution_PPrint, r), NoError_PPrint);
  EXPECT_EQ(r.vRes, 72);

  PPageFormat format;
  format.resolution = PResolution{600, 600};
  bool changed = true;
  // 600 is in the list set by SetUp, so the format is left alone.
  EXPECT_EQ(SessionValidatePageFormat_PPrint(session, &format, changed), NoError_PPrint);
  EXPECT_FALSE(changed);
  // With 300 the only resolution, the format's 600 is replaced by it and changed is set.
  SetPrinterResolutions_PPrint({300});
  EXPECT_EQ(SessionValidatePageFormat_PPrint(session, &format, changed), NoError_PPrint);
  EXPECT_TRUE(changed);
  EXPECT_EQ(format.resolution.hRes, 300);
  // A paper number past the list is reset to paper 0.
  format.paper = 99;
  EXPECT_EQ(SessionValidatePageFormat_PPrint(session, &format, changed), NoError_PPrint);
  EXPECT_TRUE(changed);
  EXPECT_EQ(format.paper, 0);

  // A printer that cannot tell its resolutions.
  SetPrinterResolutions_PPrint({});
  // An empty list makes asking for a resolution fail with ResolutionUnknown.
  EXPECT_EQ(PrinterGetResolution_PPrint(printer, MaxSquareResolution_PPrint, r), ResolutionUnknown_PPrint);
  Release_PPrint(session);
}

// Checks the error each call reports when called out of order or when the file cannot be written,
// and that the session's error is remembered.
TEST_F(PPrintTest, FailuresAreReportedAndNothingIsWrittenOutOfOrder) {
  PPrintSession* session = nullptr;
  // The armed failure makes the next CreateSession return NoMemory and leave the pointer null.
  FailNextCall_PPrint("CreateSession", NoMemory_PPrint);
  EXPECT_EQ(CreateSession_PPrint(session), NoMemory_PPrint);
  EXPECT_EQ(session, nullptr);
  ASSERT_EQ(CreateSession_PPrint(session), NoError_PPrint);  // only the next call fails

  PPageFormat format;
  PPrintSettings settings;
  // An empty path is rejected, and SessionError keeps the last error until a later call succeeds.
  EXPECT_EQ(SessionBeginDocument_PPrint(session, &settings, &format), BadArgument_PPrint);  // no file named
  EXPECT_EQ(SessionError_PPrint(session), BadArgument_PPrint);
  EXPECT_EQ(SessionBeginPage_PPrint(session, &format), BadArgument_PPrint);  // no document
  settings.path = (dir / "missing-folder" / "x.pdf").string();
  // Opening a file in a folder that does not exist fails, leaves no document open and shows an
  // alert naming the path.
  EXPECT_EQ(SessionBeginDocument_PPrint(session, &settings, &format), WriteFailed_PPrint);
  EXPECT_FALSE(DocumentOpen_PPrint(session));
  ASSERT_FALSE(Appeared_PModal().empty());
  EXPECT_EQ(Appeared_PModal().back().texts,
            std::vector<std::string>{"The printed document could not be written: " + settings.path});

  // The document named in the program's 8-bit text, "étµ.pdf": UTF-8 on the disk.
  settings.path = (dir / "\x8Et\xB5.pdf").string();
  // The same name in UTF-8, where the file is expected on disk.
  const std::string onDisk = (dir / "\xC3\xA9t\xC2\xB5.pdf").string();
  ASSERT_EQ(SessionBeginDocument_PPrint(session, &settings, &format), NoError_PPrint);
  EXPECT_EQ(SessionError_PPrint(session), NoError_PPrint);
  PPort* port = nullptr;
  // A port exists only between beginning and ending a page.
  EXPECT_EQ(SessionGetGraphicsContext_PPrint(session, port), BadArgument_PPrint);  // no page yet
  ASSERT_EQ(SessionBeginPage_PPrint(session, &format), NoError_PPrint);
  ASSERT_EQ(SessionGetGraphicsContext_PPrint(session, port), NoError_PPrint);
  // Releasing the session finishes the document it left open.
  Release_PPrint(session);
  EXPECT_TRUE(fs::exists(onDisk));
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  // The document finished by the release holds its one page.
  EXPECT_EQ(Pages(onDisk), 1);
}

}  // namespace
