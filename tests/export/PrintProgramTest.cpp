// The program started headless records sweeps; the user prints a sweep
// from the Replay menu, answering the layout dialog, and the document (a
// PDF in the test's folder) is read back: its page count by pdfinfo, the
// frame titles in frame order by pdftotext, and no image placed on its
// pages (their drawing is paths) by pdfimages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "control/DialogUt.h"
#include "analysis/OnlineFill.h"
#include "control/WindowSwitch.h"
#include "export/ExpBase.h"
#include "export/ExpPrinter.h"
#include "tests/export/AnalysisMethod.h"
#include "tests/export/ExportRunFixture.h"
#include "text/Printer.h"

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

int32_t Pages(const std::string& pdf) {
  const std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The images placed on the pages, as pdfimages lists them (below its
// heading of two lines).
int32_t Images(const std::string& pdf) {
  const std::string list = Shell("pdfimages -list '" + pdf + "' 2>/dev/null");
  return int32_t(std::count(list.begin(), list.end(), '\n')) - 2;
}

PScriptedAnswer Layout(const std::string& rows, const std::string& columns, const std::string& margin = "0.05",
                       const std::string& size = "10") {
  PScriptedAnswer a;
  a.item = 1;
  a.texts = {{7, size}, {12, margin}, {14, margin}, {16, margin}, {18, margin}, {20, rows}, {22, columns}};
  return a;
}

class PrintProgramTest : public ExportRunFixture {
 protected:
  void SetUp() override {
    ExportRunFixture::SetUp();
    Settings_Setup.OverlayTraces = false;
    Settings_Setup.OverlaySweeps = false;
    Settings_Setup.PrinterParams.PrintComment = true;
    Settings_Setup.PrinterParams.PrintFrame = true;
    StoreConfiguration();
  }
  void TearDown() override {
    PrintFolder_Printer[0] = 0;
    ExportRunFixture::TearDown();
  }
  // "Print" of the Replay menu with the layout dialog answered.
  void Print(const PScriptedAnswer& layout) {
    Then(Once([this, layout] {
      Assign_Strings(PrintFolder_Printer, StrIn::C(tmp.c_str()));
      Settings_Setup.OverlayTraces = overlayTraces;
      Settings_Setup.OverlaySweeps = overlaySweeps;
      before = NotebookLines().size();
      QueueAnswer_PModal(layout);
      Choose(Bar_MainMenus.ReplayMenu, "Print");
    }));
  }
  std::string NewLines() const {
    std::string text;
    const std::vector<std::string> lines = NotebookLines();
    for (size_t i = before; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }
  // The title of the frame of sweep w.
  static std::string Title(int32_t w) {
    char id[128] = "";
    AppendTargetID_DialogUt(StrOut(id, 127), static_cast<GroupRecord*>(GetParent_Tree(Series())), Series(), Sweep(w),
                            nullptr);
    std::string name = CurrTree_TreeTools.FileName;
    name = name.substr(name.find_last_of('/') + 1);
    return name.substr(0, name.rfind('.')) + "_" + id;
  }
  size_t before = 0;
  std::string user;
  bool overlayTraces = false, overlaySweeps = false;
  std::vector<std::string> titles;
};

TEST_F(PrintProgramTest, FramesFillThePagesInOrder) {
  Record(3);
  Select(3, 1);
  // A sweep with its traces in frames of their own: one frame a page gives
  // a page per trace, two by two one page; the sweep's title heads the
  // last frame.
  Print(Layout("1", "1"));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_EQ(PrinterWindow_ExpPrinter(), nullptr);
    EXPECT_FALSE(State_StimBase.Printing);
    EXPECT_FALSE(Settings_Setup.OverlayTraces);
    EXPECT_EQ(Settings_Setup.PrinterParams.Rows, 1);
    for (int32_t w = 1; w <= 3; ++w) titles.push_back(Title(w));
  }));
  Print(Layout("2", "2"));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_EQ(Settings_Setup.PrinterParams.Columns, 2);
    overlayTraces = true;
  }));
  // The series with every sweep in a frame of its own, in sweep order.
  Select(2);
  Print(Layout("2", "2"));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_TRUE(Settings_Setup.OverlayTraces);
    EXPECT_FALSE(Settings_Setup.OverlaySweeps);
    // In GLP mode each page carries the user name of the series.
    State_StimBase.GLP = true;
    user = std::string(Series()->UserName, strnlen(Series()->UserName, sizeof Series()->UserName));
  }));
  Print(Layout("2", "2"));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    State_StimBase.GLP = false;
    Quit();
  }));
  ProgramRunFixture::Run();

  ASSERT_FALSE(user.empty());
  EXPECT_NE(Shell("pdftotext -raw '" + tmp + "Print4.pdf' - 2>/dev/null").find(user), std::string::npos);
  EXPECT_EQ(Shell("pdftotext -raw '" + tmp + "Print3.pdf' - 2>/dev/null").find(user), std::string::npos);

  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(Pages(tmp + "Print1.pdf"), 2);
  EXPECT_EQ(Pages(tmp + "Print2.pdf"), 1);
  for (const char* pdf : {"Print1.pdf", "Print2.pdf"})
    EXPECT_NE(Shell("pdftotext -raw '" + tmp + pdf + "' - 2>/dev/null").find(titles[0]), std::string::npos) << pdf;
  const std::string series = Shell("pdftotext -raw '" + tmp + "Print3.pdf' - 2>/dev/null");
  size_t at = 0;
  for (const std::string& t : titles) {
    const size_t found = series.find(t, at);
    ASSERT_NE(found, std::string::npos) << t << " in\n" << series;
    at = found + t.size();
  }
  EXPECT_GE(Pages(tmp + "Print3.pdf"), 1);
  // The frames, grids and traces are paths of the pages, not images of
  // them.
  EXPECT_EQ(Images(tmp + "Print3.pdf"), 0);
}

// A trace longer than a page printed in full: one frame per page, each
// title ending in "/" and its page number.
TEST_F(PrintProgramTest, AFullTracePrintsOneFramePerPage) {
  Record(1);
  Select(4);
  Then(Once([this] {
    TraceRecord* t = CurrTree_TreeTools.Selection.Trace;
    ASSERT_NE(t, nullptr);
    Series()->PageWidth = t->DataPoints * t->XInterval / 2.5;
    Settings_Setup.OverlayPages = false;
    auto* g = static_cast<GroupRecord*>(GetParent_Tree(Series()));
    char sweepId[128] = "", id[128] = "";
    AppendTargetID_DialogUt(StrOut(sweepId, 127), g, Series(), Sweep(1), nullptr);
    AppendTargetID_DialogUt(StrOut(id, 127), g, Series(), Sweep(1), t);
    const std::string title = Title(1).substr(0, Title(1).size() - strlen(sweepId)) + id;
    for (int32_t page = 1; page <= 3; ++page) titles.push_back(title + "/" + std::to_string(page));
    Assign_Strings(PrintFolder_Printer, StrIn::C(tmp.c_str()));
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Printer");
    QueueAnswer_PModal(Layout("2", "2"));
    Choose(Bar_MainMenus.ReplayMenu, "Export Full Sweep");
  }));
  Then(Once([] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_FALSE(Settings_Setup.OverlayTraces);
    Quit();
  }));
  ProgramRunFixture::Run();
  EXPECT_EQ(Pages(tmp + "Print1.pdf"), 1);
  const std::string text = Shell("pdftotext -raw '" + tmp + "Print1.pdf' - 2>/dev/null");
  size_t at = 0;
  for (const std::string& t : titles) {
    const size_t found = text.find(t, at);
    ASSERT_NE(found, std::string::npos) << t << " in\n" << text;
    at = found + t.size();
  }
  EXPECT_EQ(text.find(titles[0].substr(0, titles[0].size() - 1) + "4"), std::string::npos);
}

// A series with the analysis on: its sweeps, then the graphs of the series
// and, after the whole target, the graphs across series, each window in a
// frame of its own.
TEST_F(PrintProgramTest, TheAnalysisGraphsFollowTheSweeps) {
  AnalysisMethod m;
  Then(NoDataFileAtStart);
  Then(Once([&] {
    m.Build();
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
    overlayTraces = true;
  }));
  Record(3);
  Select(2);
  Print(Layout("2", "2"));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_EQ(Settings_Setup.ExportOnline, 0);
    for (int32_t w = 1; w <= 3; ++w) titles.push_back(Title(w));
    Quit();
  }));
  ProgramRunFixture::Run();
  // Three sweep frames and the series' graphs fill page 1, the graphs
  // across series open page 2.
  EXPECT_EQ(Pages(tmp + "Print1.pdf"), 2);
  const std::string text = Shell("pdftotext -raw '" + tmp + "Print1.pdf' - 2>/dev/null");
  for (const std::string& t : titles) EXPECT_NE(text.find(t), std::string::npos) << t << " in\n" << text;
  const size_t series = text.find("Maxima"), across = text.find("Across");
  EXPECT_NE(series, std::string::npos) << text;
  EXPECT_NE(across, std::string::npos) << text;
  EXPECT_LT(series, across);
}

// A group printed with its traces and the analysis draws the graphs of each
// series once, after its sweeps.
TEST_F(PrintProgramTest, AGroupPrintsTheSeriesGraphsOnce) {
  AnalysisMethod m;
  Then(NoDataFileAtStart);
  Then(Once([&] {
    m.Build();
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
    overlayTraces = true;
  }));
  Record(3);
  Select(1);
  Print(Layout("2", "2"));
  Then(Once([] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 1);
    Quit();
  }));
  ProgramRunFixture::Run();
  const std::string text = Shell("pdftotext -raw '" + tmp + "Print1.pdf' - 2>/dev/null");
  size_t count = 0;
  for (size_t at = text.find("Maxima"); at != std::string::npos; at = text.find("Maxima", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << text;
  EXPECT_NE(text.find("Across"), std::string::npos) << text;
}

// The "Print" button of the "Analysis" window prints the graphs of its
// windows.
TEST_F(PrintProgramTest, TheAnalysisWindowPrintsItsGraphs) {
  AnalysisMethod m;
  Then(NoDataFileAtStart);
  Then(Once([&] {
    m.Build();
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
  }));
  Record(3);
  Then(Once([this] {
    Choose(SwitchMenu_WindowSwitch, "Analysis");
    Assign_Strings(PrintFolder_Printer, StrIn::C(tmp.c_str()));
    QueueAnswer_PModal(Layout("1", "1"));
    ClickItem(Dialog_OnlineDialog, 44);
  }));
  Then(Once([] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_EQ(Settings_Setup.ExportOnline, 0);
    EXPECT_FALSE(State_StimBase.Printing);
    Quit();
  }));
  ProgramRunFixture::Run();
  EXPECT_EQ(Pages(tmp + "Print1.pdf"), 1);
  const std::string text = Shell("pdftotext -raw '" + tmp + "Print1.pdf' - 2>/dev/null");
  EXPECT_NE(text.find("Maxima"), std::string::npos) << text;
  EXPECT_NE(text.find("Across"), std::string::npos) << text;
}

// "Page Properties Traces..." of the File menu edits the layout the prints
// use; Cancel leaves it as it was.
TEST_F(PrintProgramTest, PagePropertiesTracesEditsTheLayout) {
  Then(Once([] {
    QueueAnswer_PModal(Layout("3", "2", "0.1", "12"));
    Choose(FileMenu_ModMenus, "Page Properties Traces...");
  }));
  Then(Once([] {
    const PrinterParams& p = Settings_Setup.PrinterParams;
    EXPECT_EQ(p.Rows, 3);
    EXPECT_EQ(p.Columns, 2);
    EXPECT_EQ(p.FontSize, 12);
    EXPECT_EQ(p.Margin[0], 0.1);
    PScriptedAnswer cancel = Layout("5", "5");
    cancel.item = 2;
    QueueAnswer_PModal(cancel);
    Choose(FileMenu_ModMenus, "Page Properties Traces...");
  }));
  Then(Once([] {
    EXPECT_EQ(Settings_Setup.PrinterParams.Rows, 3);
    EXPECT_EQ(Settings_Setup.PrinterParams.Columns, 2);
    Quit();
  }));
  ProgramRunFixture::Run();
}

// Layouts that leave no room, or ask for no frames or no text, end with a
// message or print as well as they can; nothing hangs and the overlays and
// printing state come back.
TEST_F(PrintProgramTest, BadLayoutsNeverHangOrCrash) {
  struct Case {
    const char* rows;
    const char* columns;
    const char* margin;
    const char* size;
    bool prints;
  };
  const std::vector<Case> cases = {
      {"1", "1", "0", "10", true},     {"1", "1", "0.5", "10", false}, {"1", "1", "0.6", "10", false},
      {"0", "0", "0.05", "10", true},  {"100", "100", "0.05", "10", true}, {"2", "2", "0.05", "0", true},
  };
  Record(1);
  Select(3, 1);
  for (const Case& c : cases) {
    Print(Layout(c.rows, c.columns, c.margin, c.size));
    Then(Once([this, c] {
      SCOPED_TRACE(std::string(c.rows) + " " + c.margin + " " + c.size);
      const std::string said = NewLines();
      // Margins that leave no room are either repaired by the dialog or
      // end the print with its message.
      if (c.prints) {
        EXPECT_STREQ(State_ExpBase.Error, "") << said;
      } else if (State_ExpBase.Error[0] != '\0') {
        EXPECT_NE(said.find("Cannot print: the page margins leave no room for a frame."), std::string::npos) << said;
      }
      EXPECT_EQ(PrinterWindow_ExpPrinter(), nullptr);
      EXPECT_FALSE(State_StimBase.Printing);
      EXPECT_FALSE(Settings_Setup.OverlayTraces);
      EXPECT_FALSE(Settings_Setup.OverlaySweeps);
    }));
  }
  // A print asked for while one draws is refused.
  Then(Once([this] {
    State_StimBase.Printing = true;
    Print_ExpPrinter();
    State_StimBase.Printing = false;
    EXPECT_STREQ(State_ExpBase.Error, "Cannot print: already printing.");
    Quit();
  }));
  ProgramRunFixture::Run();
}

}  // namespace
