#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Strings.h"
#include "platform/PModal.h"
#include "ShellRunFixture.h"

namespace {

void SetCommandLine(const char* text) {
  std::memset(CommandLine_MacEnv, 0, sizeof CommandLine_MacEnv);
  std::strncpy(CommandLine_MacEnv, text, sizeof CommandLine_MacEnv - 1);
}

}  // namespace

TEST(MacEnvTest, CommandLineLookupByEnding) {
  InitModule_MacEnv();
  struct Case {
    const char* line;
    const char* key;
    bool found;
    const char* result;
  } cases[] = {
      {"", ".set", false, ""},
      {"\"/a/b.set\"", ".SET", true, "/a/b.set"},  // case is ignored
      {"\"x\", \"/a/b.dat\"", ".dat", true, "/a/b.dat"},
      {"\"x\", \"/a/b.dat\"", ".set", false, ""},
      // A document appended later: a comma and no blank.
      {"\"a\", \"b\",\"/x/y.dat\"", ".dat", true, "/x/y.dat"},
      // The key inside an argument but not at its end is no match ...
      {"\"/a/x.settings\"", ".set", false, ""},
      // ... and does not hide a later argument that it does end.
      {"\"/a/x.settings\", \"/b/y.set\"", ".set", true, "/b/y.set"},
      {"\"/my docs/run 1.dat\"", ".dat", true, "/my docs/run 1.dat"},
      {"\"-NOLOGO\", \"/c/d.exe\"", ".exe", true, "/c/d.exe"},
  };
  for (const Case& c : cases) {
    SetCommandLine(c.line);
    char result[256] = "unchanged";
    EXPECT_EQ(GetFromCommandLine_MacEnv(result, StrIn::C(c.key)), c.found) << c.line << " / " << c.key;
    if (c.found) {
      EXPECT_STREQ(result, c.result) << c.line;
    }
  }
  // The result is cut to the caller's capacity.
  SetCommandLine("\"/long/path/file.dat\"");
  char small[8];
  EXPECT_TRUE(GetFromCommandLine_MacEnv(small, StrIn::C(".dat")));
  EXPECT_STREQ(small, "/long/p");
  EXPECT_FALSE(GetFromCommandLine_MacEnv(small, StrIn::C("")));
  SetCommandLine("");
}

TEST(MacEnvTest, AlertAndExitShowsTheMessageSetsTheFlagAndReturns) {
  InitModule_MacEnv();
  ResetDefaults_Hooks();
  Terminated_MacEnv = false;
  uint32_t beeps = SysBeepCount();
  AlertAndExit_MacEnv("Menu resource could not be loaded!");
  EXPECT_TRUE(Terminated_MacEnv);
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Menu resource could not be loaded!");
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  // An empty message only asks for termination.
  ResetDefaults_Hooks();
  Terminated_MacEnv = false;
  AlertAndExit_MacEnv("");
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  Terminated_MacEnv = false;
  QuitProc_MacEnv();  // Terminate_MacEnv until the menus install their own
  EXPECT_TRUE(Terminated_MacEnv);
  Terminated_MacEnv = false;
  ResetDefaults_Hooks();
}

// ---- the program run: start-up, logo, events, shutdown ------------------------------------

class MacEnvRunTest : public ShellRunFixture {};

TEST_F(MacEnvRunTest, StartUpShowsTheLogoInFrontWithItsPlaceTitleAndProgress) {
  SetLogging_PDraw(true);
  Initialize_MacEnv();
  ASSERT_NE(Logo(), nullptr);
  EXPECT_TRUE(LogoShown_MacEnv);
  EXPECT_FALSE(Terminated_MacEnv);
  EXPECT_EQ(GetContentRect_PScreen(Logo()), MakeRect_PTypes(140, 102, 468, 344));
  EXPECT_EQ(GetTitle_PScreen(Logo()), "About");
  EXPECT_EQ(GetDefinition_PScreen(Logo()), DialogFrame_PScreen);
  EXPECT_FALSE(HasGoAway_PScreen(Logo()));
  EXPECT_EQ(FrontWindow_PScreen(), Logo());
  // Names, version and message in Geneva; the version text is the long
  // name, a version number beginning with v and the build date.
  EXPECT_TRUE(Drawn("Galvora"));
  EXPECT_TRUE(Drawn("Initializing Galvora..."));
  EXPECT_STRNE(Version_MacEnv, "");
  EXPECT_EQ(std::string(Version_MacEnv).rfind("Galvora v", 0), 0u) << Version_MacEnv;
  const std::string version = Version_MacEnv;
  const std::string date = version.substr(version.size() - 11);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[6], '-');
  for (const PDrawOp& op : LogoTexts()) EXPECT_EQ(op.font, 3) << op.text;
  // Progress marks 1 to 6 at (274, 224), each after two blanks at (270, 224).
  std::string marks;
  for (const PDrawOp& op : LogoTexts()) {
    if (op.text.size() == 1 && op.from.h == 274 && op.from.v == 224) marks += op.text;
    if (op.text == "  ") {
      EXPECT_EQ(op.from.h, 270);
      EXPECT_EQ(op.from.v, 224);
    }
  }
  EXPECT_EQ(marks, "123456");
  // The menu bar stands with the application menu.
  EXPECT_NE(theMenuBar_MacEnv, nullptr);
}

TEST_F(MacEnvRunTest, NoLogoAnywhereInTheCommandLineInAnyCaseSuppressesTheLogo) {
  const char* lines[] = {"\"-nologo\"", "\"x.set\", \"-NoLogo\"", "\"/data/-NOLOGO-runs/a.dat\""};
  for (const char* line : lines) {
    SetCommandLine(line);
    Initialize_MacEnv();
    EXPECT_TRUE(LogoSuppressed_MacEnv) << line;
    EXPECT_EQ(Logo(), nullptr) << line;
    // Every logo operation does nothing then.
    ShowLogo_MacEnv("Loading Configuration ...");
    MarkLogo_MacEnv('7');
    UpdateLogo_MacEnv();
    AboutLogo_MacEnv();
    EXPECT_EQ(Logo(), nullptr) << line;
    EXPECT_FALSE(LogoShown_MacEnv) << line;
    Shutdown_Buffer();
  }
  SetCommandLine("\"-logo\"");
  Initialize_MacEnv();
  EXPECT_FALSE(LogoSuppressed_MacEnv);
  EXPECT_NE(Logo(), nullptr);
}

TEST_F(MacEnvRunTest, LogoGeometryFollowsTheScreenAndFontFactors) {
  ScreenFactor_MacEnv = 1.25;
  FontFactor_MacEnv = 1.5;
  SetLogging_PDraw(true);
  ShowLogo_MacEnv("Hello");
  ASSERT_NE(Logo(), nullptr);
  // 102 x 1.25 = 127.5 rounds to 128.
  EXPECT_EQ(GetContentRect_PScreen(Logo()), MakeRect_PTypes(175, 128, 585, 430));
  bool message = false;
  for (const PDrawOp& op : LogoTexts()) {
    if (op.text != "Hello") continue;
    message = true;
    EXPECT_EQ(op.from.h, 13);   // 10 x 1.25 = 12.5
    EXPECT_EQ(op.from.v, 280);  // 224 x 1.25
    EXPECT_EQ(op.size, 18);     // 12 x 1.5
    EXPECT_EQ(op.fore, (RGBColour{0, 0, 0xFFFF}));
  }
  EXPECT_TRUE(message);
}

TEST_F(MacEnvRunTest, LogoStatesShownHiddenAbsentAndTheLastMessageComesBack) {
  ShowLogo_MacEnv("First");
  PWindow* w = Logo();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsVisible_PScreen(w));
  HideLogo_MacEnv();
  EXPECT_FALSE(LogoShown_MacEnv);
  EXPECT_FALSE(IsVisible_PScreen(w));
  EXPECT_EQ(Logo(), w);  // the window remains
  SetLogging_PDraw(true);
  UpdateLogo_MacEnv();   // only while shown
  EXPECT_TRUE(LogoTexts().empty());
  MarkLogo_MacEnv('x');
  EXPECT_TRUE(LogoTexts().empty());
  ShowLogo_MacEnv("A message much longer than the seventy-nine characters that the logo keeps for a redraw");
  EXPECT_EQ(Logo(), w);  // shown again, not made anew
  EXPECT_TRUE(IsVisible_PScreen(w));
  ClearLog_PDraw();
  UpdateLogo_MacEnv();
  EXPECT_TRUE(Drawn("A message much longer than the seventy-nine characters that the logo keeps for "));
  DisposeLogo_MacEnv();
  EXPECT_EQ(Logo(), nullptr);
  EXPECT_FALSE(IsWindow_PScreen(w));
}

namespace {
std::vector<std::pair<uint8_t, bool>> aboutScript;  // kind, about the logo window
std::vector<std::string> aboutCalls;
int32_t aboutShape = 0;
}  // namespace

TEST_F(MacEnvRunTest, AboutBoxDrawsOKAndRunsUntilAKeyOrClick) {
  Environment_MacEnv.getCursorShape = [] { return int32_t(2); };
  Environment_MacEnv.setCursorShape = [](int32_t s) { aboutShape = s; aboutCalls.push_back("shape"); };
  Environment_MacEnv.arrowCursor = [] { aboutCalls.push_back("arrow"); };
  Environment_MacEnv.soundOff = [] { aboutCalls.push_back("sound off"); };
  Environment_MacEnv.waitButtonUp = [] { aboutCalls.push_back("button up"); };
  Environment_MacEnv.flushEvents = [] { aboutCalls.push_back("flush"); };
  Environment_MacEnv.input = [](uint8_t& kind, void*& window) {
    if (aboutScript.empty()) return false;
    kind = aboutScript.front().first;
    window = aboutScript.front().second ? LogoWindowPtr_MacEnv : nullptr;
    aboutScript.erase(aboutScript.begin());
    aboutCalls.push_back("event " + std::to_string(kind));
    return true;
  };
  struct Case {
    std::vector<std::pair<uint8_t, bool>> script;
    size_t left;  // events not read
  } cases[] = {
      // Idle, activate, the logo's window event and its update go on; a
      // character ends it.
      {{{0, false}, {53, true}, {55, true}, {54, true}, {2, false}, {2, false}}, 1},
      {{{48, false}, {2, false}}, 1},   // a click
      {{{61, false}, {2, false}}, 1},   // the menu bar
      {{{55, false}, {2, false}}, 1},   // another window comes forward
      {{{54, false}, {63, false}, {47, false}}, 0},
  };
  for (const Case& c : cases) {
    aboutScript = c.script;
    aboutCalls.clear();
    aboutShape = -1;
    SetLogging_PDraw(true);
    ClearLog_PDraw();
    AboutLogo_MacEnv();
    EXPECT_EQ(aboutScript.size(), c.left);
    EXPECT_EQ(aboutShape, 2);  // the cursor comes back
    ASSERT_GE(aboutCalls.size(), 5u);
    EXPECT_EQ(aboutCalls[0], "sound off");
    EXPECT_EQ(aboutCalls[1], "arrow");
    EXPECT_EQ(aboutCalls[2], "button up");
    EXPECT_EQ(aboutCalls.back(), "flush");
    EXPECT_FALSE(LogoShown_MacEnv);
    ASSERT_NE(Logo(), nullptr);
    EXPECT_FALSE(IsVisible_PScreen(Logo()));
  }
  // The OK text is centred in the button by width, ascent and descent.
  PFontInfo info;
  FontMetrics_PDraw(3, 12, 0, info);
  int32_t width = MeasureText_PDraw(3, 12, 0, "OK", 2);
  int oks = 0;
  for (const PDrawOp& op : LogoTexts()) {
    if (op.text != "OK") continue;
    ++oks;
    EXPECT_EQ(op.from.h, (124 + 204 - width) / 2);
    EXPECT_EQ(op.from.v, (211 + 230 + info.ascent - info.descent) / 2);
  }
  EXPECT_EQ(oks, 1);  // the update of another window draws nothing
}

// The about box's lines are drawn in a mode that fills each line's box:
// no box may reach into the line above, so the descenders of every line
// stay on the picture.
TEST_F(MacEnvRunTest, AboutBoxLinesKeepTheDescendersOfTheLineAbove) {
  Environment_MacEnv.input = nullptr;  // the box ends at once
  SetLogging_PDraw(true);
  AboutLogo_MacEnv();
  ASSERT_NE(Logo(), nullptr);
  PPort* port = GetWindowPort_PScreen(Logo());
  std::vector<PDrawOp> texts = LogoTexts();
  ASSERT_GE(texts.size(), 12u);
  auto inked = [port](int32_t left, int32_t right, int32_t top, int32_t bottom) {
    for (int32_t v = top; v < bottom; ++v)
      for (int32_t h = left; h < right; ++h)
        if (const RGBColour c = GetPixel_PDraw(port, h, v); c.red < 0x8000 || c.green < 0x8000 || c.blue < 0x8000)
          return true;
    return false;
  };
  PFontInfo info;
  FontMetrics_PDraw(3, 12, 0, info);
  int32_t descenderLines = 0;
  for (const PDrawOp& above : texts) {
    for (const PDrawOp& below : texts) {
      const bool sideBySide = below.rect.left < above.rect.right && above.rect.left < below.rect.right;
      if (&above == &below || !sideBySide || below.from.v <= above.from.v) continue;
      EXPECT_GE(below.rect.top, above.rect.bottom) << "\"" << below.text << "\" over \"" << above.text << "\"";
    }
    // The picture: a line with descenders shows ink below its baseline.
    if (above.size == 12 && above.text.find_first_of("gpqy") != std::string::npos) {
      ++descenderLines;
      EXPECT_TRUE(inked(above.rect.left, above.rect.right, above.from.v + 1, above.from.v + info.descent + 1))
          << above.text;
    }
  }
  EXPECT_GE(descenderLines, 3);  // "galvora.example", "lab@galvora.example", "Laboratory Systems"
}

TEST_F(MacEnvRunTest, OpenDocumentsJoinTheCommandLineQuotedAndCommaSeparated) {
  const char* first[] = {"/data/run 1.dat"};
  EXPECT_EQ(OpenDocuments_MacEnv(first, 1), 0);
  EXPECT_STREQ(CommandLine_MacEnv, "\"/data/run 1.dat\"");
  const char* two[] = {"/a.set", "/b.dat"};
  EXPECT_EQ(OpenDocuments_MacEnv(two, 2), 0);
  EXPECT_STREQ(CommandLine_MacEnv, "\"/data/run 1.dat\",\"/a.set\",\"/b.dat\"");
  // The documents before a bad one stay; the error goes back.
  SetCommandLine("");
  std::string tooLong(256, 'p');
  const char* bad[] = {"/ok.dat", "", "/never.dat"};
  EXPECT_EQ(OpenDocuments_MacEnv(bad, 3), -43);
  EXPECT_STREQ(CommandLine_MacEnv, "\"/ok.dat\"");
  const char* longer[] = {tooLong.c_str()};
  EXPECT_EQ(OpenDocuments_MacEnv(longer, 1), -37);
  EXPECT_STREQ(CommandLine_MacEnv, "\"/ok.dat\"");
  EXPECT_EQ(OpenDocuments_MacEnv(nullptr, 0), 0);
  // Appends stop at the line's capacity.
  std::string path(250, 'q');
  const char* many[] = {path.c_str(), path.c_str(), path.c_str(), path.c_str(), path.c_str()};
  EXPECT_EQ(OpenDocuments_MacEnv(many, 5), 0);
  EXPECT_EQ(std::strlen(CommandLine_MacEnv), 1023u);
  // Documents given at launch arrive during start-up, before the logo is
  // decided on.
  SetCommandLine("");
  PostHighLevel_PEvents(OpenMessage_PEvents);
  Initialize_MacEnv();
  EXPECT_EQ(QueueLength_PEvents(), 0);
  EXPECT_STREQ(CommandLine_MacEnv, "");  // this platform's event carries no documents
  EXPECT_EQ(HighLevelEvent_MacEnv(0x61626364), -1708);
}

namespace {
int quits = 0;
}

TEST_F(MacEnvRunTest, QuitEventsCallTheQuitProcedureAndTerminationSignalsTheSignalsQuit) {
  Initialize_MacEnv();
  QuitProc_MacEnv = [] { ++quits; };
  SignalQuitProc_MacEnv = [] { quits += 10; };
  quits = 0;
  EXPECT_EQ(HighLevelEvent_MacEnv(QuitMessage_PEvents), 0);
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(PollQuitRequest_MacEnv());
  for (int signal : {SIGTERM, SIGINT}) {
    quits = 0;
    std::raise(signal);  // noted only; the modal dialogs stop waiting at once
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(Ending_PModal);
    EXPECT_TRUE(PollQuitRequest_MacEnv());
    EXPECT_EQ(quits, 10);
    EXPECT_EQ(QuitSignal_MacEnv, signal);
    EXPECT_FALSE(PollQuitRequest_MacEnv());
    Ending_PModal = 0;
  }
  // Until the program installs its own, a signal only ends the run.
  SignalQuitProc_MacEnv = Terminate_MacEnv;
  Terminated_MacEnv = false;
  std::raise(SIGTERM);
  EXPECT_TRUE(PollQuitRequest_MacEnv());
  EXPECT_TRUE(Terminated_MacEnv);
  DisposeLogo_MacEnv();  // the run's end puts its logo away
  Initialize_MacEnv();
  EXPECT_FALSE(Terminated_MacEnv);
  EXPECT_FALSE(Ending_PModal);  // the next start's dialogs answer again
  // A quit that arrives during start-up goes to the default quit procedure.
  PostHighLevel_PEvents(QuitMessage_PEvents);
  Initialize_MacEnv();
  EXPECT_TRUE(Terminated_MacEnv);
}

namespace {
std::vector<std::string> order;
}

TEST_F(MacEnvRunTest, ShutdownRunsAfterProceduresThenSoundThenHeapThenLogoThenFileSelection) {
  Environment_MacEnv.soundOff = [] { order.push_back("sound off"); };
  Environment_MacEnv.shutdownFileSelect = [] {
    order.push_back(std::string("file selection") + (LogoWindowPtr_MacEnv ? " with logo" : ""));
  };
  Initialize_MacEnv();
  order.clear();
  ASSERT_NE(List_Shell, nullptr);
  InstallAfterProc_UserQueue([] {
    // The heap and the logo are still there for the after-procedures.
    order.push_back(std::string("after") + (Lookup_Buffer("/Shell/List") == List_Shell ? " with heap" : "") +
                    (LogoWindowPtr_MacEnv ? " with logo" : ""));
  });
  Shutdown_MacEnv();
  EXPECT_EQ(order, (std::vector<std::string>{"after with heap with logo", "sound off", "file selection"}));
  EXPECT_EQ(Logo(), nullptr);
  EXPECT_EQ(List_Shell, nullptr);  // nothing points into the released heap
  EXPECT_EQ(Lookup_Buffer("/Shell"), nullptr);
}
