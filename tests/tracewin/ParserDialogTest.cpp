// The equation editor's texts: splitting into equations and range limits,
// combining with the caller's capacity, the applicable equation for X,
// named equations of the store, Done and Cancel.
#include "tracewin/ParserDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "dialogs/Alert.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "tests/core/TempFolderFixture.h"

namespace {

// The editor opens its window, so the tests run on the headless screen.
class ParserDialogTest : public OpenDialogFixture {
 protected:
  // Only the equations-file path is saved; clearing it keeps the editor from reading a file.
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_Buffer();
    InitModule_Parser();
    InitModule_ParserDialog();
    ResetHooks_ParserDialog();
    ResetDefaults_Hooks();
    savedFile = Settings_Setup.EquationsFile;
    Settings_Setup.EquationsFile[0] = '\0';
  }
  // The saved path is written back into its 256-byte field after the store is deleted.
  void TearDown() override {
    Shutdown_ParserDialog();
    if (EquationsHandle_Parser) {
      Delete_Buffer(EquationsHandle_Parser);
      EquationsHandle_Parser = nullptr;
    }
    std::snprintf(Settings_Setup.EquationsFile, 256, "%s", savedFile.c_str());
    ClearAnswers_PModal();
    OpenDialogFixture::TearDown();
  }
  // Creates the store and appends each line as a record. The ASSERT only leaves this helper, not
  // the test.
  void Store(std::initializer_list<const char*> lines) {
    EquationsHandle_Parser = Create_Buffer("ParserEquations", 3);
    ASSERT_NE(EquationsHandle_Parser, nullptr);
    for (const char* l : lines) Append_BufferText(EquationsHandle_Parser, StrIn::C(l));
  }
  // StrOut gets capacity - 1, which leaves room for the closing zero. The editor's result goes to
  // `result`, and the last argument switches range mode.
  void Open(char* text, int32_t capacity, double x, bool ranges) {
    Edit_ParserDialog("Test", StrOut(text, capacity - 1), "", x, false, 0, 0, 0, 0, -1, false,
                      0.0, &result, ParserExtension_ParserProcs, nullptr, ranges);
  }
  ParserDialogState& s = State_ParserDialog;
  double result = -1.0;
  std::string savedFile;
};

TEST_F(ParserDialogTest, PiecewiseEquationForX) {
  const struct {
    double x;
    double value;
  } cases[] = {{1.5, 4.5}, {2.0, 6.0}, {5.0, 20.0}, {0.5, 1.0}, {1.0, 2.0}};
  // For "x*2 {1} x*3 {2} x*4", x at or below 1 uses x*2 (0.5 gives 1, 1 gives 2). Above 1 up to 2
  // uses x*3 (1.5 gives 4.5, 2 gives 6), and above 2 uses x*4 (5 gives 20).
  for (const auto& c : cases) {
    char text[128] = "x*2 {1} x*3 {2} x*4";
    Open(text, sizeof text, c.x, true);
    EXPECT_FALSE(s.ErrorFlagged) << s.ParserError;
    EXPECT_DOUBLE_EQ(s.TotResult, c.value) << c.x;
    // ParseString evaluates the same without the window.
    ParserExtensionArgs args;
    InitExtensionArgs_ParserProcs(args);
    args.RangeMode = true;
    args.RangeX = c.x;
    char error[128] = "";
    double v = 0.0;
    ASSERT_TRUE(ParseString_ParserDialog(text, error, v, ParserExtension_ParserProcs, &args))
        << error;
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_STREQ(text, "x*2 {1} x*3 {2} x*4");
  }
}

TEST_F(ParserDialogTest, SplitAndCombineFailures) {
  const struct {
    const char* text;
    const char* error;
    int32_t piece;
  } cases[] = {
      {"x {} y {1} z", "An empty range string precedes equation string", 2},
      {"x {1} {2} z", "A range string must have a valid equation string", 3},
      {"a{1}b{2}c{3}d{4}e{5}f", "## Error in Parser: too many ranges! ## ", -1},
      {"x*(2 {1} 3", "Error brackets", 0},
      {"1 {x} 3", "X not allowed in range expression", 1},
  };
  // Pieces count from 0: equations at even numbers, range limits at odd ones. In "x {1} {2} z", x
  // is 0, {1} is 1, the missing equation is 2 and {2} is 3, the piece reported. Too many ranges
  // reports piece -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char text[128];
    std::snprintf(text, sizeof text, "%s", c.text);
    // Clears the lines recorded by the default hooks, so each case starts empty.
    DefaultLines_Hooks.clear();
    Open(text, sizeof text, 0.0, true);
    EXPECT_TRUE(s.ErrorFlagged);
    EXPECT_STREQ(s.ParserError, c.error);
    EXPECT_EQ(s.ErrorPiece, c.piece);
    // Done keeps the window and the caller's text.
    EXPECT_FALSE(DoDone_ParserDialog());
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(ParserDialogTest, TextLongerThanTheCapacityMarksTheFirstCharacterThatDoesNotFit) {
  // "12345678" and " {1} " need 8 + 5 characters, more than 11.
  char text[16] = "12345678 {1} 9";
  // Capacity 12 leaves 11 characters for the text.
  Open(text, 12, 0.0, true);
  EXPECT_STREQ(s.ParserError, "Input string too long");
  EXPECT_EQ(s.ErrorPiece, 1);
  EXPECT_EQ(s.ErrorPosition, 0);
  char longer[16] = "123456789012345";
  // Fifteen characters meet room for 10, so ErrorPosition 10, counted from 0, is the first that
  // does not fit.
  Open(longer, 11, 0.0, false);  // capacity 10
  EXPECT_STREQ(s.ParserError, "Input string too long");
  EXPECT_EQ(s.ErrorPiece, 0);
  EXPECT_EQ(s.ErrorPosition, 10);
}

TEST_F(ParserDialogTest, NamedEquationsLoadDoneAndCancel) {
  char text[64] = "@gain";
  Open(text, sizeof text, 0.0, false);
  // With no store, a lone name raises one alert naming it.
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Equation not found: \"@gain\"");
  Store({"Equations", "@gain 2*3", "@gainer 5"});
  Open(text, sizeof text, 0.0, false);
  EXPECT_STREQ(s.SubString[0], "2*3");
  EXPECT_DOUBLE_EQ(s.TotResult, 6.0);
  // The combined text is the formula followed by "; @gain" as its comment.
  EXPECT_STREQ(s.TotString, "2*3; @gain");
  // Cancel leaves the caller's text; Done writes the combined text.
  DoCancel_ParserDialog();
  EXPECT_STREQ(text, "@gain");
  EXPECT_TRUE(DoDone_ParserDialog());
  EXPECT_STREQ(text, "2*3; @gain");
  EXPECT_DOUBLE_EQ(result, 6.0);
  // The name comes from the comment of a plain text.
  char plain[64] = "1+1 ; @gainer here";
  Open(plain, sizeof plain, 0.0, false);
  EXPECT_STREQ(s.EquationName, "gainer");
  EXPECT_STREQ(s.CommentString, "; @gainer here");
}

TEST_F(ParserDialogTest, SavingReplacesAndTheListShowsTheFirst31Names) {
  // "#a p" starts with "#", not "@", and does not show up in the list. Saving over the existing
  // "b" asks nothing, since no button is queued.
  Store({"@a 1", "#a p", "@b 2; note"});
  char text[64] = "3+4";
  Open(text, sizeof text, 0.0, false);
  Assign_Strings(s.EquationName, "b");
  SaveEquation_ParserDialog();
  char formula[1024];
  EXPECT_GT(FindEquation_Parser("@b", formula), 0);
  EXPECT_STREQ(formula, "3+4");
  // Forty more names, tab-separated, give 43 in all. The 32 entries hold the prompt and 31 names:
  // a, b and n0 to n28.
  for (int i = 0; i < 40; ++i)
    Append_BufferText(EquationsHandle_Parser, StrIn::C(("@n" + std::to_string(i) + "\t1").c_str()));
  char entries[32][81];
  EquationList_ParserDialog(entries);
  EXPECT_STREQ(entries[0], "Select Equation");
  EXPECT_STREQ(entries[1], "a");
  EXPECT_STREQ(entries[2], "b");
  EXPECT_STREQ(entries[3], "n0");
  EXPECT_STREQ(entries[31], "n28");
}

TEST_F(ParserDialogTest, SavingUnderANewNameAsksFirst) {
  ClearAnswers_PModal();
  Store({"@a 1"});
  char text[64] = "5*5";
  Open(text, sizeof text, 0.0, false);
  Assign_Strings(s.EquationName, "new");
  // Answering "No" to the question leaves one record; "Yes" then adds "@new" as record 2.
  QueueButton_PModal("No");
  SaveEquation_ParserDialog();
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 1);
  QueueButton_PModal("Yes");
  SaveEquation_ParserDialog();
  char formula[1024];
  EXPECT_EQ(FindEquation_Parser("@new", formula), 2);
  EXPECT_STREQ(formula, "5*5");
}

class EquationsFileTest : public TempFolderFixture {};

// This fixture opens no window: it only reads an equations file from a temporary folder.
TEST_F(EquationsFileTest, OverlongLinesAreCutAndAnUnreadableFileKeepsTheStore) {
  InitModule_Buffer();
  InitModule_Parser();
  ResetHooks_ParserDialog();
  const std::string saved = Settings_Setup.EquationsFile;
  temp_folder::Put(P("eq.txt"), "@long " + std::string(3000, '1') + "\n@b 2\n");
  EquationsHandle_Parser = Create_Buffer("ParserEquations", 3);
  std::snprintf(Settings_Setup.EquationsFile, 256, "%s", P("eq.txt").c_str());
  ASSERT_TRUE(LoadEquations_ParserDialog());
  // The long line comes in pieces of at most 1023 characters; the next
  // equation is found whole.
  char formula[1024];
  // "@b" comes after the pieces of the long line, so its record number is above 1.
  const int32_t line = FindEquation_Parser("@b", formula);
  EXPECT_GT(line, 1);
  EXPECT_STREQ(formula, "2");
  ASSERT_GT(FindEquation_Parser("@long", formula), 0);
  EXPECT_LE(std::strlen(formula), 1023u);
  std::snprintf(Settings_Setup.EquationsFile, 256, "%s", P("missing.txt").c_str());
  // A load that fails returns false and keeps the store: "@b" is still at the same record.
  EXPECT_FALSE(LoadEquations_ParserDialog());
  EXPECT_EQ(FindEquation_Parser("@b", formula), line);
  Delete_Buffer(EquationsHandle_Parser);
  EquationsHandle_Parser = nullptr;
  std::snprintf(Settings_Setup.EquationsFile, 256, "%s", saved.c_str());
}

}  // namespace
