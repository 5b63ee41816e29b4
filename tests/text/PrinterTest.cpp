/*
 * Exercises the printer module under a headless backend: text buffers printed onto pages,
 * single-page layout with its line and column cursor, line wrapping, ranges, jobs and page setup,
 * raw graphics pages, preparation failures, and the settings dialogs. Most checks read the drawing
 * log, which SetUp enables and clears, and compare the text operations sent to the "printer page"
 * port with positions computed from the font's line height and character width. Dialog answers are
 * queued with the PModal helpers before each call that shows a dialog. When poppler-utils is
 * installed, the PDF written to the per-process print folder is also read back with pdfinfo,
 * pdftotext and pdftoppm.
 */
#include "text/Printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PPrint.h"
#include "platform/PScreen.h"
#include "window/EditState.h"
#include "window/Graphics.h"

namespace fs = std::filesystem;

namespace {

// ---- poppler ------------------------------------------------------------------------

bool HavePoppler() {
  // Only these fixed paths are checked, and the read-back part of a test is skipped if any one is
  // missing. The in-memory checks run before that point, so they still run either way.
  return fs::exists("/usr/bin/pdfinfo") && fs::exists("/usr/bin/pdftotext") && fs::exists("/usr/bin/pdftoppm");
}

// Collects everything the command writes to standard output, reading 4096 bytes at a time until
// fread returns 0. If popen fails, the result is an empty string.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// Returns -1 when pdfinfo prints no "Pages:" line, for example when the file does not exist. Its
// error output is discarded, so that case is not an exception.
int Pages(const std::string& pdf) {
  std::smatch m;
  std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
  if (!std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) return -1;
  return std::stoi(m[1]);
}

// Returns the "width x height" part in points, such as "595.276 x 841.89" for portrait A4, or an
// empty string when there is no match.
std::string PageSize(const std::string& pdf) {
  std::smatch m;
  std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
  if (!std::regex_search(info, m, std::regex(R"(Page size:\s+([0-9.]+ x [0-9.]+) pts)"))) return "";
  return m[1];
}

// One word's box in PDF points, as pdftotext -bbox reports it, with y growing downward. yMin is
// therefore the top of the glyphs and yMax the bottom.
struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// Asks pdftotext for a single page (the same value for -f and -l) and returns its words in the
// order they appear. The text is kept exactly as it appears between the tags, so any entities in
// it are not decoded.
std::vector<Word> Words(const std::string& pdf, int page) {
  std::string p = std::to_string(page);
  std::string html = Shell("pdftotext -bbox -f " + p + " -l " + p + " '" + pdf + "' - 2>/dev/null");
  std::vector<Word> words;
  std::regex re(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
    words.push_back(Word{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                         (*it)[5]});
  return words;
}

std::vector<std::string> WordTexts(const std::string& pdf, int page) {
  std::vector<std::string> t;
  for (const Word& w : Words(pdf, page)) t.push_back(w.text);
  return t;
}

// ---- fixture -------------------------------------------------------------------------

constexpr int16_t kCourier = 22;
// A4 at 288 dots per inch.
constexpr int32_t kPageWidth = 2381, kPageHeight = 3368;

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    // The hook is saved before InitModule_Alert runs so that TearDown can put back whatever was
    // installed before this test.
    savedHook = OKAlert_Hooks;
    InitModule_Alert();
    // The static remembers the hook from the first SetUp in this process. Every later test then
    // starts with that same hook, even if an earlier test replaced it.
    static AlertTextProc installed = nullptr;
    if (!installed) installed = OKAlert_Hooks;
    OKAlert_Hooks = installed;
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Shown_PModal = nullptr;
    MenuEvent_PMenu = nullptr;
    ASSERT_TRUE(Initialize_Graphics());
    SetPrinterResolutions_PPrint({72, 150, 300, 600, 1200});
    FailNextCall_PPrint("", 0);
    Initialize_Printer();
    Window_EditState = nullptr;
    // Using the process id keeps concurrent test processes apart. Removing the folder first means
    // Print1.pdf, Print2.pdf and so on are counted from an empty folder, which Document(n) and the
    // fs::exists checks depend on.
    dir = fs::temp_directory_path() / ("galvora-printer-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // With a print folder set, documents are written there without a Save dialog.
    // ThePrintDialogAsksForTheFileUnlessAFolderIsSet clears it to bring that dialog back.
    Assign_Strings(PrintFolder_Printer, StrIn::C(dir.string().c_str()));
    SetLogging_PDraw(true);
    ClearLog_PDraw();
    PFontInfo fi;
    FontMetrics_PDraw(kCourier, 48, 0, fi);  // 12 points at 4 pixels per point
    // Every expected baseline below is a multiple of this sum, measured from the top of the page.
    lineHeight = fi.ascent + fi.descent;
    // Courier is monospaced, so the width of "M" is also the width of every other character. The
    // wrapping test sizes its windows in these units.
    charWidth = MeasureText_PDraw(kCourier, 48, 0, "M", 1);
  }

  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    // Resets the printer module, including any remembered page setup, so the next test starts
    // without one.
    Initialize_Printer();
    PrintFolder_Printer[0] = 0;
    OKAlert_Hooks = savedHook;
    Shown_PModal = nullptr;
    MenuEvent_PMenu = nullptr;
    ClearAnswers_PModal();
    ClearQueue_PEvents();
    for (BufferHandle& b : buffers) Delete_Buffer(b);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing during teardown.
    fs::remove_all(dir, ec);
  }

  BufferHandle Text(const std::vector<std::string>& lines) {
    // Each buffer gets a name numbered by how many buffers already exist, so the names never
    // repeat within a test. Every buffer is recorded so TearDown can delete it.
    std::string name = "PrinterTest" + std::to_string(buffers.size());
    BufferHandle b = Create_Buffer(StrIn::C(name.c_str()), TextLines_Buffer);
    for (const std::string& l : lines) Append_BufferText(b, StrIn::C(l.c_str()));
    buffers.push_back(b);
    return b;
  }

  // The texts drawn on printer pages since the log was cleared.
  static std::vector<PDrawOp> PrintedTexts() {
    std::vector<PDrawOp> t;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "Text" && op.port == "printer page") t.push_back(op);
    return t;
  }

  static int32_t Showings(const std::string& name) {
    // Counts dialogs with this name shown since the last ClearAppeared_PModal.
    return int32_t(std::count_if(Appeared_PModal().begin(), Appeared_PModal().end(),
                                 [&](const PModalRecord& r) { return r.name == name; }));
  }

  static std::string LastAlert() {
    // Searches from the newest dialog backwards. The empty string means no alert with text
    // appeared, and the settings tests compare against it for refused fields.
    for (auto it = Appeared_PModal().rbegin(); it != Appeared_PModal().rend(); ++it)
      if (it->name == "Alert" && !it->texts.empty()) return it->texts.back();
    return "";
  }

  // The n-th document written to the print folder in this test, counting from 1.
  std::string Document(int n = 1) const { return (dir / ("Print" + std::to_string(n) + ".pdf")).string(); }

  // A job with an open document; the page window's child of the given pixel
  // rectangle takes the text.
  GraphicsWindow* PageChild(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // Returns nullptr if either the job or its first page fails to start. Otherwise the caller
    // must close the page and then the job.
    if (!NewJob_Printer() || !StartPage_Printer(nullptr)) return nullptr;
    return CreateWindowInt_Graphics(PageWindow_Printer(), left, top, right, bottom);
  }

  AlertTextProc savedHook = nullptr;
  fs::path dir;
  std::vector<BufferHandle> buffers;
  int32_t lineHeight = 0;
  int32_t charWidth = 0;
};

// ---- text pages ------------------------------------------------------------------------

TEST_F(PrinterTest, PrintedPagesHoldTheirLinesAtTheMarginsAndTheDocumentReadsBack) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 150; ++i) {
    char t[24];
    std::snprintf(t, sizeof t, "Line %03d", i);
    lines.push_back(t);
  }
  BufferHandle b = Text(lines);
  ASSERT_TRUE(NewJob_Printer());
  PrintBuffer_Printer(b, kCourier, 12);
  EXPECT_EQ(PageWindow_Printer(), nullptr);  // page, document and job ended

  // Margins 0.05 top and bottom, 0.125 left, 0.05 right, truncated to pixels.
  const int32_t top = 168, bottom = kPageHeight - 168, left = 297;
  // From 168 to 3200 there are 3032 usable pixels. The first baseline sits one line height below
  // the top, so one line fewer than the quotient fits. This matches the rule in
  // OnePageLayoutAdvancesLineAndColumn that 60 line heights hold 59 lines.
  const int32_t perPage = (bottom - top) / lineHeight - 1;
  ASSERT_GT(perPage, 10);
  std::vector<PDrawOp> texts = PrintedTexts();
  ASSERT_EQ(texts.size(), 150u);
  for (int i = 0; i < 150; ++i) {
    EXPECT_EQ(texts[size_t(i)].text, lines[size_t(i)]);
    EXPECT_EQ(texts[size_t(i)].from.h, left);
    // Line i is the (i % perPage + 1)-th line of its page, and its baseline lies that many line
    // heights below the top margin.
    EXPECT_EQ(texts[size_t(i)].from.v, top + (i % perPage + 1) * lineHeight) << i;
    EXPECT_EQ(texts[size_t(i)].size, 48);  // 12 points at 288 dots per inch
  }

  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  std::string pdf = Document();
  // Ceiling division: 150 lines at perPage lines to a page.
  const int pages = (150 + perPage - 1) / perPage;
  ASSERT_EQ(Pages(pdf), pages);
  EXPECT_EQ(PageSize(pdf), "595.276 x 841.89");
  for (int page = 1; page <= pages; ++page) {
    std::vector<Word> words = Words(pdf, page);
    int first = (page - 1) * perPage + 1, last = std::min(150, page * perPage);
    ASSERT_EQ(int(words.size()), 2 * (last - first + 1)) << "page " << page;
    for (int k = 0; k <= last - first; ++k) {
      const Word& w = words[size_t(2 * k)];
      EXPECT_EQ(w.text + " " + words[size_t(2 * k + 1)].text, lines[size_t(first - 1 + k)]);
      // Dividing pixel positions by 4 gives points, and 297 pixels is about 74.25 points.
      EXPECT_NEAR(w.xMin, left / 4.0, 0.5);
      double baseline = (top + (k + 1) * lineHeight) / 4.0;
      // The baseline must fall inside the word's box, with at least 5 points of glyph above it.
      EXPECT_LT(w.yMin, baseline - 5) << "page " << page << " line " << k;
      EXPECT_GT(w.yMax, baseline) << "page " << page << " line " << k;
      if (k > 0) {
        // Consecutive line tops on the same page differ by exactly one line height, also converted
        // to points.
        EXPECT_NEAR(w.yMin - words[size_t(2 * k - 2)].yMin, lineHeight / 4.0, 0.05);
      }
    }
  }
}

TEST_F(PrinterTest, FormFeedsEndPagesAndTheRestOfTheirLineStartsTheNext) {
  // A line holding only "\f" ends the page. In "\fthird" the form feed ends the page, and "third"
  // becomes the first line of the next page.
  BufferHandle b = Text({"first", "\f", "second", "\fthird", "fourth"});
  ASSERT_TRUE(NewJob_Printer());
  PrintBuffer_Printer(b, kCourier, 12);
  std::vector<PDrawOp> texts = PrintedTexts();
  ASSERT_EQ(texts.size(), 4u);  // the form feeds are never drawn
  EXPECT_EQ(texts[2].text, "third");
  EXPECT_EQ(texts[2].from.v, texts[0].from.v);  // on the first line of its page
  EXPECT_EQ(texts[3].from.v, texts[0].from.v + lineHeight);
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  std::string pdf = Document();
  ASSERT_EQ(Pages(pdf), 3);
  EXPECT_EQ(WordTexts(pdf, 1), std::vector<std::string>{"first"});
  EXPECT_EQ(WordTexts(pdf, 2), std::vector<std::string>{"second"});
  EXPECT_EQ(WordTexts(pdf, 3), (std::vector<std::string>{"third", "fourth"}));
}

TEST_F(PrinterTest, OnePageLayoutAdvancesLineAndColumn) {
  GraphicsWindow* w = PageChild(100, 100, 1500, 100 + 60 * lineHeight);
  ASSERT_NE(w, nullptr);
  std::vector<std::string> lines(150, "x");
  BufferHandle b = Text(lines);
  // A page 60 line heights high holds 59 lines; one pixel less, 58.
  int32_t line = 1, column = 1;
  // The arguments 150, 1 give the position where printing stops, which is far beyond the 59 lines
  // this page holds. The line and column passed in are advanced to the first position not yet
  // printed.
  ASSERT_TRUE(PrintPage_Printer(w, b, line, column, 150, 1, kCourier, 12));
  EXPECT_EQ(line, 60);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(PrintedTexts().size(), 59u);
  ResizeWindowInt_Graphics(w, 100, 100, 1500, 100 + 60 * lineHeight - 1);
  ClearLog_PDraw();
  ASSERT_TRUE(PrintPage_Printer(w, b, line, column, 150, 1, kCourier, 12));
  EXPECT_EQ(line, 118);
  EXPECT_EQ(PrintedTexts().size(), 58u);

  BufferHandle ff = Text({"first", "\f", "second", "\fthird", "fourth"});
  struct Step {
    std::vector<std::string> texts;
    int32_t line, column;
  } steps[] = {{{"first"}, 3, 1}, {{"second"}, 4, 2}, {{"third", "fourth"}, 6, 1}};
  line = column = 1;
  for (const Step& s : steps) {
    ClearLog_PDraw();
    ASSERT_TRUE(PrintPage_Printer(w, ff, line, column, 5, 7, kCourier, 12));
    std::vector<std::string> drawn;
    for (const PDrawOp& op : PrintedTexts()) drawn.push_back(op.text);
    EXPECT_EQ(drawn, s.texts);
    EXPECT_EQ(line, s.line);
    EXPECT_EQ(column, s.column);
  }
  // Nothing is done past the last line, for an empty buffer, or on a page
  // too low for one line.
  EXPECT_FALSE(PrintPage_Printer(w, ff, line, column, 5, 7, kCourier, 12));
  line = column = 1;
  EXPECT_FALSE(PrintPage_Printer(w, Text({}), line, column, 5, 7, kCourier, 12));
  // Two line heights would hold one line, so one pixel less holds none.
  ResizeWindowInt_Graphics(w, 100, 100, 1500, 100 + 2 * lineHeight - 1);
  EXPECT_FALSE(PrintPage_Printer(w, ff, line, column, 5, 7, kCourier, 12));
  ClosePage_Printer();
  CloseJob_Printer();
}

// The pieces a line wraps into when `fit` characters fit a line: up to the
// last blank within them (but not the first two characters), else `fit`
// characters, at least two.
std::vector<std::string> Pieces(std::string rest, size_t fit) {
  std::vector<std::string> out;
  while (rest.size() > fit) {
    size_t n = std::max<size_t>(fit, 2);
    for (size_t i = std::min(fit, rest.size()); i-- > 2;)
      if (rest[i] == ' ') {
        // The blank stays at the end of the piece it closes.
        n = i + 1;
        break;
      }
    // Stops when the minimum piece would take the whole rest. For fit 1 and a two-character rest,
    // n is 2, so the rest is pushed whole.
    if (n >= rest.size()) break;
    out.push_back(rest.substr(0, n));
    rest = rest.substr(n);
  }
  out.push_back(rest);
  return out;
}

TEST_F(PrinterTest, WrappedLinesBreakAfterBlanksAndGoOnOnTheNextPage) {
  std::string words;
  const char* vocabulary[] = {"alpha", "be", "gamma", "delta", "epsilonic", "z", "potentiostat", "cell"};
  // Whole words are added until at least 200 characters are reached, and the string is then cut to
  // exactly 200. The last word may therefore be partial.
  for (int i = 0; words.size() < 200; ++i) words += std::string(vocabulary[i % 8]) + " ";
  words.resize(200);
  const std::string letters = std::string(100, 'a') + std::string(30, 'b');
  struct Case {
    std::string line;
    int32_t fit;  // characters of the page's width
  } cases[] = {{words, 40}, {letters, 40}, {letters, 1}, {"a bcdefghijk", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20) + " fit " + std::to_string(c.fit));
    Initialize_Printer();
    Assign_Strings(PrintFolder_Printer, StrIn::C(dir.string().c_str()));
    // Five lines a page: six line heights and a half.
    GraphicsWindow* w = PageChild(100, 100, 100 + c.fit * charWidth + charWidth / 2, 100 + 13 * lineHeight / 2);
    ASSERT_NE(w, nullptr);
    BufferHandle b = Text({c.line, "next"});
    std::vector<std::string> expected = Pieces(c.line, size_t(c.fit));
    for (const std::string& p : Pieces("next", size_t(c.fit))) expected.push_back(p);
    std::vector<std::string> drawn;
    int32_t line = 1, column = 1;
    for (int page = 0; page < 100 && line <= 2; ++page) {
      ClearLog_PDraw();
      ASSERT_TRUE(PrintPage_Printer(w, b, line, column, 2, 5, kCourier, 12));
      std::vector<PDrawOp> texts = PrintedTexts();
      ASSERT_LE(texts.size(), 5u);
      for (size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(texts[k].from.v, 100 + int32_t(k + 1) * lineHeight);
        drawn.push_back(texts[k].text);
      }
      if (line == 1) {  // the page filled inside the wrapped line
        int32_t consumed = 0;
        for (const std::string& d : drawn) consumed += int32_t(d.size());
        EXPECT_EQ(column, 1 + consumed);
      }
    }
    EXPECT_EQ(drawn, expected);
    ClosePage_Printer();
    CloseJob_Printer();
  }

  // Without wrapping a long line is drawn whole.
  Initialize_Printer();
  Assign_Strings(PrintFolder_Printer, StrIn::C(dir.string().c_str()));
  Defaults_Printer.textWrapping = false;
  GraphicsWindow* w = PageChild(100, 100, 100 + 40 * charWidth, 100 + 13 * lineHeight / 2);
  ASSERT_NE(w, nullptr);
  ClearLog_PDraw();
  int32_t line = 1, column = 1;
  // Stopping at column 300 lies past the 200 characters, so the whole line is in range.
  ASSERT_TRUE(PrintPage_Printer(w, Text({words}), line, column, 1, 300, kCourier, 12));
  ASSERT_EQ(PrintedTexts().size(), 1u);
  EXPECT_EQ(PrintedTexts()[0].text, words);
  ClosePage_Printer();
  CloseJob_Printer();
}

TEST_F(PrinterTest, ARangeEndsBeforeItsLastPositionAndOnlyTextBuffersPrint) {
  BufferHandle b = Text({"line one", "line two", "line three", "line four", "line five"});
  ASSERT_TRUE(NewJob_Printer());
  PrintRange_Printer(b, 2, 3, 4, 3, kCourier, 12);
  std::vector<std::string> drawn;
  for (const PDrawOp& op : PrintedTexts()) drawn.push_back(op.text);
  EXPECT_EQ(drawn, (std::vector<std::string>{"ne two", "line three", "li"}));
  if (HavePoppler()) {
    EXPECT_EQ(Pages(Document()), 1);
    EXPECT_EQ(WordTexts(Document(), 1), (std::vector<std::string>{"ne", "two", "line", "three", "li"}));
  }

  // A range ending before it starts prints nothing, and writes no document.
  ASSERT_TRUE(NewJob_Printer());
  PrintRange_Printer(b, 4, 1, 3, 1, kCourier, 12);
  // Had this job written a document, it would be the folder's second one.
  EXPECT_FALSE(fs::exists(Document(2)));
  CloseJob_Printer();

  BufferHandle heap = Create_Buffer("PrinterTestHeap", RecordHeap_Buffer);
  buffers.push_back(heap);
  ASSERT_TRUE(NewJob_Printer());
  ClearAppeared_PModal();
  // A record heap buffer is refused with an alert instead of being printed.
  PrintRange_Printer(heap, 1, 1, 10, 1, kCourier, 12);
  EXPECT_EQ(LastAlert(), "Only text buffers can be printed.");
  CloseJob_Printer();
}

// ---- jobs, page setup and pages ----------------------------------------------------------

TEST_F(PrinterTest, PageSetupShowsOnceUnlessThePageFormatChanges) {
  BufferHandle b = Text({"hello"});
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(NewJob_Printer());
    PrintBuffer_Printer(b, kCourier, 12);
  }
  // The first job asks for the page setup. The second job reuses the format remembered from the
  // first.
  EXPECT_EQ(Showings("Page Setup"), 1);
  // A printer of lower resolution makes the page format change.
  SetPrinterResolutions_PPrint({150});
  ASSERT_TRUE(NewJob_Printer());
  EXPECT_EQ(Showings("Page Setup"), 2);
  CloseJob_Printer();

  // Cancelling the page setup cancels the job.
  SetPrinterResolutions_PPrint({72, 150, 300, 600, 1200});
  // Initialize_Printer forgets the remembered format, so the next job asks again, and the queued
  // Cancel answers that dialog.
  Initialize_Printer();
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(NewJob_Printer());
  // With no job open, a page cannot start.
  EXPECT_FALSE(StartPage_Printer(nullptr));

  // The page setup of the Edit menu is remembered for the next print.
  QueueButton_PModal("Landscape");
  QueueButton_PModal("OK");
  PageSetupDialog_Printer();
  int32_t shown = Showings("Page Setup");
  ASSERT_TRUE(NewJob_Printer());
  EXPECT_EQ(Showings("Page Setup"), shown);
  PrintBuffer_Printer(b, kCourier, 12);
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  // Print1 and Print2 come from the two buffer prints, and the job closed without pages adds no
  // document, so this print writes Print3. Landscape swaps the A4 dimensions.
  EXPECT_EQ(PageSize(Document(3)), "841.89 x 595.276");
}

// The remembered page setup outlives the job's buffer: when the heap goes
// (at the program's end, or before a next start in the same process) the
// next start still releases it, instead of losing it with the buffer.
TEST_F(PrinterTest, TheRememberedPageSetupIsReleasedAfterTheHeapWent) {
  const int32_t live = LiveObjects_PPrint();
  QueueButton_PModal("OK");
  PageSetupDialog_Printer();
  // One more live object than before shows the remembered format is still held after the dialog
  // closed.
  EXPECT_EQ(LiveObjects_PPrint(), live + 1);  // the page format, kept for the next print
  BufferHandle jobBuffer = Lookup_Buffer("PrintJob0");
  ASSERT_NE(jobBuffer, nullptr);
  Delete_Buffer(jobBuffer);
  Initialize_Printer();
  // The count returns to where it started even though the buffer named "PrintJob0" was deleted
  // first.
  EXPECT_EQ(LiveObjects_PPrint(), live);
}

TEST_F(PrinterTest, ThePrintDialogAsksForTheFileUnlessAFolderIsSet) {
  PrintFolder_Printer[0] = 0;
  std::string path = (dir / "chosen.pdf").string();
  QueueButton_PModal("OK");  // page setup
  PScriptedAnswer save;
  save.item = 1;
  // Choosing item 1 with text item 8 set to the path stands in for typing a file name and
  // confirming the Save dialog.
  save.texts = {{8, path}};
  QueueAnswer_PModal(save);
  ASSERT_TRUE(NewJob_Printer());
  PrintBuffer_Printer(Text({"chosen"}), kCourier, 12);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(Showings("Save"), 1);

  // The first job's page setup is remembered, so this Cancel answers the next dialog the new job
  // shows. The job then fails and leaves no page window.
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(NewJob_Printer());
  EXPECT_EQ(PageWindow_Printer(), nullptr);
}

TEST_F(PrinterTest, PagesAreGraphicsWindowsAtTheResolutionOfThePrinter) {
  ASSERT_TRUE(NewJob_Printer());
  ASSERT_TRUE(StartPage_Printer(nullptr));
  GraphicsWindow* page = PageWindow_Printer();
  ASSERT_NE(page, nullptr);
  // The page window has the full A4 size at 288 dots per inch, which is scale factor 4.
  EXPECT_EQ(page->right - page->left, kPageWidth);
  EXPECT_EQ(page->bottom - page->top, kPageHeight);
  EXPECT_EQ(GetScaleFactor_Graphics(page), 4);
  EXPECT_EQ(GetOutputDevice_Graphics(page), 1);
  EXPECT_EQ(page->parent, nullptr);
  EXPECT_EQ(std::string(page->descriptor->tag), "WIND");

  GraphicsWindow* child = CreateWindowInt_Graphics(page, 400, 400, 800, 800);
  ASSERT_NE(child, nullptr);
  // With scaling from 0 to 100 on both axes, the filled rectangle covers the whole child: pixels
  // 400 to 800, which are points 100 to 200.
  SetScaling_Graphics(child, 0, 0, 100, 100);
  FilledRectangle_Graphics(child, 0, 0, 100, 100);
  GraphicsWindow* label = CreateWindowInt_Graphics(page, 400, 1000, 2000, 1400);
  Text_Graphics(label, 0, 0.5, "Trace 1");
  // The new page reuses the same window, so the label window drawn on page one still draws on page
  // two.
  ASSERT_TRUE(NewPage_Printer());
  EXPECT_EQ(PageWindow_Printer(), page);
  Text_Graphics(label, 0, 0.5, "Trace 2");
  ClosePage_Printer();
  EXPECT_EQ(PageWindow_Printer(), nullptr);
  CloseJob_Printer();

  // A printer that cannot tell its resolution prints at 72 dots per inch.
  SetPrinterResolutions_PPrint({});
  ASSERT_TRUE(NewJob_Printer());
  ASSERT_TRUE(StartPage_Printer(nullptr));
  EXPECT_EQ(GetScaleFactor_Graphics(PageWindow_Printer()), 1);
  // At scale 1, pixels are points, and 595.276 points truncate to 595.
  EXPECT_EQ(PageWindow_Printer()->right, 595);
  ClosePage_Printer();
  CloseJob_Printer();

  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils absent";
  // Document 1 is the first job, with its two pages. The second job, at 72 dpi, wrote the next
  // document.
  std::string pdf = Document(1);
  ASSERT_EQ(Pages(pdf), 2);
  std::vector<Word> first = Words(pdf, 1), second = Words(pdf, 2);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].text + " " + first[1].text, "Trace 1");
  EXPECT_NEAR(first[0].xMin, 100.25, 0.5);  // pixel 401 of the label window
  EXPECT_GT(first[0].yMax - first[0].yMin, 9.0);  // 12 points high text
  EXPECT_LT(first[0].yMax - first[0].yMin, 16.0);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].text, "2");
  // With -gray and no output name, pdftoppm writes a binary PGM image (P5) to standard output. At
  // 72 dpi each pixel is one point.
  std::string out = Shell("pdftoppm -gray -r 72 -f 1 -l 1 '" + pdf + "' 2>/dev/null");
  int width = 0, height = 0, maxval = 0, consumed = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "P5 %d %d %d%n", &width, &height, &maxval, &consumed), 3);
  // Pixel data starts one byte after the maxval field, just past the single whitespace byte that
  // ends the header. Rows are `width` bytes long.
  auto grey = [&](int x, int y) { return uint8_t(out[size_t(consumed) + 1 + size_t(y) * width + x]); };
  EXPECT_LT(grey(150, 150), 64);  // the filled rectangle, 100 to 200 points
  // Point (150, 210) lies below the rectangle and above the label at 250 to 350 points, so it must
  // be white.
  EXPECT_GT(grey(150, 210), 200);
}

TEST_F(PrinterTest, FailuresWhilePreparingAreShownAndFailingPagesAreNot) {
  struct Case {
    const char* call;
    const char* step;
  } cases[] = {{"CreateSession", "creating print session."},
               {"CreatePageFormat", "creating page format."},
               {"SessionDefaultPageFormat", "setting default page format."},
               {"SessionValidatePageFormat", "page format validation failed."},
               {"CreatePrintSettings", "creating print settings."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Initialize_Printer();
    ClearAppeared_PModal();
    uint32_t beeps = SysBeepCount();
    // Only the next call with this name fails. The alert shows the injected status number before
    // the step, and Status_Printer keeps that status.
    FailNextCall_PPrint(c.call, NoMemory_PPrint);
    EXPECT_FALSE(NewJob_Printer());
    EXPECT_EQ(LastAlert(), std::string("Error (-108) ") + c.step);
    EXPECT_GT(SysBeepCount(), beeps);
    EXPECT_EQ(Status_Printer, NoMemory_PPrint);
    // The next attempt goes through.
    ASSERT_TRUE(NewJob_Printer());
    CloseJob_Printer();
  }

  ASSERT_TRUE(NewJob_Printer());
  ClearAppeared_PModal();
  // A failure when a page begins leaves no page window and shows no alert. The only trace is
  // Status_Printer.
  FailNextCall_PPrint("SessionBeginPage", NoMemory_PPrint);
  EXPECT_FALSE(StartPage_Printer(nullptr));
  EXPECT_EQ(PageWindow_Printer(), nullptr);
  EXPECT_TRUE(Appeared_PModal().empty());
  EXPECT_EQ(Status_Printer, NoMemory_PPrint);
  CloseJob_Printer();
}

// ---- the settings dialog --------------------------------------------------------------------

PScriptedAnswer Answer(int16_t item, std::vector<std::pair<int16_t, std::string>> texts) {
  PScriptedAnswer a;
  a.item = item;
  a.texts = std::move(texts);
  return a;
}

TEST_F(PrinterTest, TheMarginsDialogShowsTheSettingsAndRepairsThemFirst) {
  EXPECT_TRUE(SetMargins_Printer());  // the unscripted dialog confirms
  EXPECT_TRUE(MarginsSet_Printer);
  const PModalRecord& r = Appeared_PModal().front();
  EXPECT_EQ(r.name, "Printer Settings");
  // The fields are the size, then the left, right, top and bottom margins. Margins are written
  // with three decimals after a leading space.
  EXPECT_EQ(r.fields, (std::vector<std::string>{"12", " 0.125", " 0.050", " 0.050", " 0.050"}));
  EXPECT_NE(std::find(r.texts.begin(), r.texts.end(), "Courier"), r.texts.end());

  // A size of 2 is raised to 4 before the dialog shows. The change stays in the defaults even
  // though the dialog was cancelled.
  Defaults_Printer.textSize = 2;
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(SetMargins_Printer());
  EXPECT_EQ(Appeared_PModal().back().fields[0], "4");
  EXPECT_EQ(Defaults_Printer.textSize, 4);

  // With these values the repair resets the size, font and wrapping, and changes the right, top
  // and bottom margins. The left margin is kept.
  Defaults_Printer.textSize = 0;
  Defaults_Printer.textFont = 4;
  Defaults_Printer.textWrapping = false;
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(SetMargins_Printer());
  EXPECT_EQ(Appeared_PModal().back().fields,
            (std::vector<std::string>{"12", " 0.125", " 0.100", " 0.080", " 0.080"}));
  const PrinterSettings& s = Defaults_Printer;
  EXPECT_EQ(s.topMargin, 0.08);
  EXPECT_EQ(s.bottomMargin, 0.08);
  EXPECT_EQ(s.leftMargin, 0.125);
  EXPECT_EQ(s.rightMargin, 0.1);
  EXPECT_EQ(s.textSize, 12);
  EXPECT_EQ(s.textFont, 22);
  EXPECT_TRUE(s.textWrapping);
}

TEST_F(PrinterTest, BadFieldsAndTooLittlePageKeepTheDialogOpen) {
  struct Case {
    std::vector<std::pair<int16_t, std::string>> texts;
    std::string alert;  // "" for a refused field
  } cases[] = {
      {{{12, "0.5"}, {14, "0.5"}}, "Horizontal page dimension is too small !"},
      {{{16, "0.6"}, {18, "0.4"}}, "Vertical page dimension is too small !"},
      {{{7, "0"}}, ""},
      {{{7, "2.5"}}, ""},
      {{{12, "-0.1"}}, ""},
      {{{18, "abc"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front().second);
    Initialize_Printer();
    ClearAppeared_PModal();
    uint32_t beeps = SysBeepCount();
    QueueAnswer_PModal(Answer(1, c.texts));
    if (!c.alert.empty()) QueueButton_PModal("OK");  // the alert
    QueueButton_PModal("Cancel");                     // the dialog stayed open
    EXPECT_FALSE(SetMargins_Printer());
    EXPECT_FALSE(MarginsSet_Printer);
    // Every refusal beeps once. Hits {1, 2} show that OK was refused and the dialog stayed open
    // until Cancel, leaving the defaults unchanged.
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(LastAlert(), c.alert);
    EXPECT_EQ(Appeared_PModal().front().hits, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(Defaults_Printer.leftMargin, 0.125);
    EXPECT_EQ(Defaults_Printer.textSize, 12);
  }

  // 0.49 on both sides leaves enough; an empty size keeps the size.
  Initialize_Printer();
  // Margins of 0.49 on each side add up to 0.98, which still leaves enough width. ".1" parses as
  // 0.1.
  QueueAnswer_PModal(Answer(1, {{7, ""}, {12, "0.49"}, {14, "0.49"}, {16, ".1"}}));
  EXPECT_TRUE(SetMargins_Printer());
  EXPECT_TRUE(MarginsSet_Printer);
  EXPECT_EQ(Defaults_Printer.textSize, 12);
  EXPECT_EQ(Defaults_Printer.leftMargin, 0.49);
  EXPECT_EQ(Defaults_Printer.rightMargin, 0.49);
  EXPECT_EQ(Defaults_Printer.topMargin, 0.1);
}

// These are globals because the callbacks installed in the test capture nothing. They carry the
// shown dialog, the font to pick and whether item 5 was visible.
PDialog* shownDialog = nullptr;
bool option2Shown = false;
std::string wantedFont;

// Picks the wanted font when the font menu opens, as a mouse release on it.
void PickFont(int32_t kind, PMenu* menu, int16_t) {
  // Acts only on the opening of the printer's font menu, and only after a dialog has been shown.
  if (kind != MenuOpening_PMenu || MenuID_PMenu(menu) != FontMenu_Printer || !shownDialog) return;
  int16_t current = 1, wanted = 0;
  for (int16_t i = 1; i <= CountItems_PMenu(menu); ++i) {
    if (IsItemChecked_PMenu(menu, i)) current = i;
    if (ItemText_PMenu(menu, i) == wantedFont) wanted = i;
  }
  // The pop-up is placed at the global top-left of dialog item 10. The rectangle of the wanted
  // item follows from that point and from the item currently checked. If no item has the wanted
  // text, `wanted` stays 0.
  PRect r = ItemRect_PModal(shownDialog, 10);
  PPoint at = LocalToGlobal_PScreen(GetWindowPort_PScreen(DialogWindow_PModal(shownDialog)), PPoint{r.left, r.top});
  PRect item = PopUpItemRect_PMenu(menu, at.v, at.h, current, wanted);
  PostMouseUp_PEvents(PPoint{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
}

TEST_F(PrinterTest, CancelGivesBackEverythingAndOKTakesOptionsFontAndFields) {
  Shown_PModal = [](PDialog* d) {
    shownDialog = d;
    option2Shown = ItemVisible_PModal(d, 5);
  };
  MenuEvent_PMenu = PickFont;
  wantedFont = "Times";
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel" : "OK");
    bool option1 = true, option2 = false;
    int32_t rows = 2, columns = 3, font = kCourier, size = 10;
    double left = 0.1, right = 0.1, top = 0.1, bottom = 0.1, height = 0.3;
    // Hitting items 4 and 5 toggles the two options. Item 9 opens the font pop-up, where PickFont
    // chooses "Times".
    QueueItem_PModal(4);
    QueueItem_PModal(5);
    QueueItem_PModal(9);
    if (cancel) {
      QueueAnswer_PModal(Answer(2, {{7, "9"}, {20, "4"}}));
    } else {
      // Item 20 is rows, 22 columns and 24 the analysis height when rows and columns are shown.
      // Item 7 is the size, as in the margins dialog.
      QueueAnswer_PModal(Answer(1, {{7, "9"}, {12, "0.2"}, {20, "4"}, {22, "5"}, {24, "0.25"}}));
    }
    bool confirmed = GetSettings_Printer(true, true, "Options one", "Option two", option1, option2, rows, columns,
                                         font, size, left, right, top, bottom, height);
    EXPECT_EQ(Appeared_PModal().back().fields.size(), 8u);  // layout 2006
    EXPECT_EQ(confirmed, !cancel);
    EXPECT_TRUE(option2Shown);
    // Cancel restores every value passed in, including the toggled options and the chosen font. OK
    // keeps them all, and "Times" comes back as font 20.
    EXPECT_EQ(option1, cancel);  // toggled from TRUE
    EXPECT_EQ(option2, !cancel);
    EXPECT_EQ(font, cancel ? kCourier : 20);
    EXPECT_EQ(size, cancel ? 10 : 9);
    EXPECT_EQ(rows, cancel ? 2 : 4);
    EXPECT_EQ(columns, cancel ? 3 : 5);
    EXPECT_EQ(left, cancel ? 0.1 : 0.2);
    EXPECT_EQ(height, cancel ? 0.3 : 0.25);
  }

  // Without rows and columns the analysis height is item 20; an option
  // without a label does not show.
  bool option1 = false, option2 = false;
  int32_t rows = 1, columns = 1, font = kCourier, size = 10;
  double left = 0.1, right = 0.1, top = 0.1, bottom = 0.1, height = 0.3;
  QueueAnswer_PModal(Answer(1, {{20, "0.5"}}));
  // The first flag turns off rows and columns. With the empty second label, item 5 stays hidden.
  ASSERT_TRUE(GetSettings_Printer(false, true, "Only", "", option1, option2, rows, columns, font, size, left, right,
                                  top, bottom, height));
  EXPECT_EQ(height, 0.5);
  EXPECT_EQ(Appeared_PModal().back().fields.size(), 6u);  // layout 2004
  EXPECT_FALSE(option2Shown);
}

}  // namespace
