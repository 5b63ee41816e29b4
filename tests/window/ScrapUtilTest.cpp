/*
 * Tests copying between the "Edit.Paste" text buffer and the backend clipboard. Publishing joins
 * lines with carriage returns, and reading splits clipboard text into lines, skipping line feeds
 * and cutting lines at 256 characters. Further tests show that reading replaces the contents but
 * keeps the buffer handle, that a directory buffer under that name yields nothing, and that a
 * clipboard picture leaves the text empty. Each test starts with no paste buffer and "old" on the
 * clipboard, so every expectation shows the clipboard was overwritten.
 */
#include "window/ScrapUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/BufferText.h"
#include "platform/PBackend.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "window/TermIO.h"

namespace {

using Lines = std::vector<std::string>;

// Deletes the paste buffer if present, so each test begins with none and the "missing buffer" path
// is the default.
void DropPaste() {
  BufferHandle b = Lookup_Buffer("Edit.Paste");
  if (b) Delete_Buffer(b);
}

void SetPaste(const Lines& lines) {
  BufferHandle b = Create_Buffer("Edit.Paste", TextLines_Buffer);
  ASSERT_NE(b, nullptr);
  for (const std::string& l : lines) AppendChars_BufferText(b, l.data(), int32_t(l.size()) - 1, int32_t(l.size()));
}

// Records are 1-based, and line holds up to 1023 characters plus the terminator.
Lines Read(BufferHandle b) {
  Lines v;
  char line[1024];
  for (int32_t i = 1; i <= RecordCount_BufferText(b); ++i) {
    Get_BufferText(b, i, line);
    v.emplace_back(line);
  }
  return v;
}

class ScrapUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ScrapUtil();
    DropPaste();
    SetClipboardText_PBackend("old");
    // Reading the clipboard must not report anything to the Notebook; tests check that this flag
    // stays false.
    Written_TermIO = false;
  }
  void TearDown() override {
    DropPaste();
    SetClipboardText_PBackend("");
  }
};

// Lines are joined with "\r" between them, so a trailing empty line shows as a trailing separator.
// An empty list and a single empty line both publish "". The 300-character line comes back as 258
// characters before the separator.
TEST_F(ScrapUtilTest, PublishesLinesSeparatedByCarriageReturns) {
  struct Case {
    Lines lines;
    std::string published;
  } cases[] = {
      {{"a", "b", ""}, std::string("a\rb\r")},  // a last empty line keeps its separator
      {{"one"}, "one"},
      {{""}, ""},
      {{}, ""},  // no lines: empty text
      {{std::string(300, 'x'), "y"}, std::string(258, 'x') + "\ry"},
  };
  for (const Case& c : cases) {
    SetPaste(c.lines);
    PutPasteBuffer_ScrapUtil();
    EXPECT_EQ(GetClipboardText_PBackend(), c.published) << c.lines.size() << " lines";
  }
}

// With no paste buffer, the clipboard becomes empty text, and reading creates an empty buffer
// rather than returning null.
TEST_F(ScrapUtilTest, MissingPasteBufferPublishesEmptyText) {
  PutPasteBuffer_ScrapUtil();
  EXPECT_EQ(GetClipboardText_PBackend(), "");
  BufferHandle b = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(RecordCount_BufferText(b), 0);
}

// "\r\n" ends a line, while a lone "\n" is dropped, so "x\ny" becomes "xy". A trailing "\r" gives
// a trailing empty line. Text over 256 characters is split into lines of 256 (600 = 256 + 256 +
// 88), and exactly 256 characters followed by "\r" gives no extra empty line.
TEST_F(ScrapUtilTest, ReadsClipboardTextIntoLines) {
  struct Case {
    std::string clipboard;
    Lines lines;
  } cases[] = {
      {"x\r\ny", {"x", "y"}},
      {"x\ny", {"xy"}},  // line feeds are skipped
      {"a\r", {"a", ""}},
      {"", {}},
      {std::string(600, 'c'), {std::string(256, 'c'), std::string(256, 'c'), std::string(88, 'c')}},
      {std::string(256, 'd') + "\re", {std::string(256, 'd'), "e"}},
  };
  for (const Case& c : cases) {
    SetClipboardText_PBackend(c.clipboard);
    BufferHandle b = GetPasteBuffer_ScrapUtil();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Read(b), c.lines) << c.clipboard.substr(0, 20);
  }
  EXPECT_FALSE(Written_TermIO);
}

// The buffer found before reading is the one returned, so handles held elsewhere stay valid while
// the old lines are replaced.
TEST_F(ScrapUtilTest, ReadingReplacesThePreviousContentAndKeepsTheHandle) {
  SetPaste({"1", "2", "3"});
  BufferHandle before = Lookup_Buffer("Edit.Paste");
  SetClipboardText_PBackend("new");
  BufferHandle b = GetPasteBuffer_ScrapUtil();
  EXPECT_EQ(b, before);
  EXPECT_EQ(Read(b), Lines{"new"});
}

TEST_F(ScrapUtilTest, CopiedLinesReadBackTheSame) {
  Lines lines{"first", "", std::string(256, 'z'), "last", ""};
  SetPaste(lines);
  PutPasteBuffer_ScrapUtil();
  EXPECT_EQ(Read(GetPasteBuffer_ScrapUtil()), lines);
}

// A directory buffer under the paste name is treated as no paste buffer for both reading and
// publishing.
TEST_F(ScrapUtilTest, NoBufferWhenTheNameIsTakenByADirectory) {
  BufferHandle dir = Create_Buffer("Edit.Paste", Directory_Buffer);
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(GetPasteBuffer_ScrapUtil(), nullptr);
  PutPasteBuffer_ScrapUtil();  // not a text buffer: counts as missing
  EXPECT_EQ(GetClipboardText_PBackend(), "");
}

// Drawing a line while the output device is 3 and then switching back to 0 leaves a picture in
// PictureHandle_Graphics and the clipboard text empty. Reading then yields an empty buffer and
// writes nothing to the Notebook.
TEST_F(ScrapUtilTest, AClipboardPictureClearsTheTextAndStaysWithTheGraphics) {
  EXPECT_TRUE(PutPicture_Graphics != nullptr);
  InitModule_ModWindow();
  Start_PBackend(Headless_PBackend, 640, 480);
  ASSERT_TRUE(Initialize_Graphics());
  WindowParameters p{50, 50, 250, 200, 22, 12};
  GraphicsWindow* w = Create_ModWindow(0, p, 8, "Picture", true, true, true);
  ASSERT_NE(w, nullptr);
  SetOutputDevice_Graphics(w, 3, "");
  Line_Graphics(w, 0, 0, 1, 1);
  SetOutputDevice_Graphics(w, 0, "");
  EXPECT_NE(PictureHandle_Graphics, nullptr);
  EXPECT_EQ(GetClipboardText_PBackend(), "");
  BufferHandle b = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(RecordCount_BufferText(b), 0);
  EXPECT_FALSE(Written_TermIO);
  Remove_ModWindow(w);
  Shutdown_PBackend();
}

}  // namespace
