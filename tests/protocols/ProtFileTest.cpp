/*
 * Tests the text format of protocol files on the pool that ProtFixture builds: saving the global
 * root, reading files into a second tree, refused and damaged files, line-length limits, and
 * pasting from the clipboard. Each test fills events with AddEvent, writes through Save or
 * WriteFile, and reads through ReadBack. ReadBack creates a new tree every time, so each one must
 * be closed with Shutdown_Tree even when the read fails. Alerts() and Notebook() return only what
 * was written since their last call, so calling them also clears them before the next check.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ProtFixture.h"
#include "state/StimBase.h"
#include "window/ScrapUtil.h"

namespace {

class ProtFileTest : public ProtFixture {
 protected:
  void SetUp() override {
    ProtFixture::SetUp();
    // The process id keeps separate test processes that share TempDir out of each other's folders.
    dir = ::testing::TempDir() + "/prot_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    path = dir + "pool.pro";
    // Removes any pool.pro left behind, so each test starts with no file until it saves or writes
    // one.
    std::filesystem::remove(path);
  }
  void TearDown() override {
    // remove_all also deletes anything a failed save leaves behind. LineLengthLimit counts the
    // folder's entries before this runs.
    std::filesystem::remove_all(dir);
    ProtFixture::TearDown();
  }

  static std::string ReadFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    // Returns all bytes of the file. A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static void WriteFile(const std::string& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary);
    // Binary mode and std::string output write every byte as given, including \r and embedded \0,
    // which the line-end tests depend on.
    f << bytes;
  }

  // Reads path into a fresh tree; the pool's tree stays as it is.
  bool ReadBack(TreeHandle& tree, ProtocolRoot*& root) {
    // The tree is created before the read, so tree holds a new tree whether or not Read_ProtASCII
    // succeeds.
    tree = NewTree("ProtocolRead.VR");
    // root is set by the reader and can be non-null even when it returns false, as RefusedFiles
    // shows.
    return Read_ProtASCII(StrIn::C(path.c_str()), tree, root);
  }

  bool Save() { return Save_ProtASCII(StrIn::C(path.c_str()), ProtocolRoot_ProtBase); }

  // A pool with a protocol of nested blocks and one with a button position.
  void FillPool() {
    // Levels follow the nesting: REPEAT 0, IF 1, Beep 2, END_IF 2, END_REPEAT 1. kPoolText shows
    // end markers written one indent (3 spaces) shallower than their stored level.
    ProtocolEvent* r = AddEvent(Protocol_ProtBase, Repeat_EventKind, 0);
    RepeatParams& p = Params_ProtBase<RepeatParams>(r);
    p.count = 5;
    p.period = 1.0;
    p.periodInc = -0.5;
    ProtocolEvent* i = AddEvent(Protocol_ProtBase, If_EventKind, 1);
    Params_ProtBase<IfParams>(i).operand1 = 4;
    Params_ProtBase<IfParams>(i).value = 2.0;
    AddEvent(Protocol_ProtBase, Beep_EventKind, 2)->delay = 0.5;
    AddEvent(Protocol_ProtBase, EndIf_EventKind, 2);
    AddEvent(Protocol_ProtBase, EndRepeat_EventKind, 1);
    ProtocolRecord* second = AddProtocol("Sub 2");
    // A non-zero position adds ", Position=3" to this protocol's header line. "Test" keeps its
    // default position and gets no suffix.
    second->position = 3;
    ProtocolEvent* c = AddEvent(second, Chain_EventKind);
    Assign_Strings(Params_ProtBase<ChainParams>(c).protocolName, "Test");
    Params_ProtBase<ChainParams>(c).returns = true;
    ProtocolEvent* s = AddEvent(second, Series_EventKind);
    // A skipped event is saved with a leading '#', as in "#Series".
    s->skip = true;
    ProtocolEvent* comment = AddEvent(second, Comment_EventKind);
    // The text " end" is saved after ';', giving "; end".
    Assign_Strings(Params_ProtBase<CommentParams>(comment).text, " end");
  }

  std::string dir, path;
};

// Exact bytes Save must produce for FillPool. A blank line comes before each PROTOCOL header, and
// times are printed as 0.000s or 500.0ms (periodInc -0.5 gives "inc.-500.0ms").
const char* const kPoolText =
    "PROTOCOL-FILE 9\n"
    "\n"
    "PROTOCOL  \"Test\"\n"
    "REPEAT                           ( 0.000s): 5 x 1.000s, inc.-500.0ms\n"
    "   IF                               ( 0.000s): Value-1 >  2.0000\n"
    "      Beep                             ( 500.0ms)\n"
    "   END_IF\n"
    "END_REPEAT\n"
    "\n"
    "PROTOCOL  \"Sub 2\", Position=3\n"
    "Chain                            ( 0.000s): \"Test\", return\n"
    "#Series                           ( 0.000s): \"\",\"\",\"\"\n"
    "; end\n";

TEST_F(ProtFileTest, SavedPoolHasItsBytesAndReadsBackEqual) {
  FillPool();
  // Set first so that the next check proves a successful save clears the flag.
  ProtocolRoot_ProtBase->modified = true;
  ASSERT_TRUE(Save());
  EXPECT_FALSE(ProtocolRoot_ProtBase->modified);
  EXPECT_EQ(ReadFile(path), kPoolText);

  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
  ASSERT_TRUE(ReadBack(tree, root));
  // 9 comes from VersionNumber_ProtTree, which the fixture sets.
  EXPECT_EQ(root->version, 9);
  EXPECT_FALSE(root->modified);
  ASSERT_EQ(Entries_Tree(root), 2);
  for (int32_t n = 1; n <= 2; ++n) {
    // Compares the pool with the tree read back, protocol by protocol and event by event. FileLine
    // re-encodes each event, so equal lines also cover each kind's parameters.
    auto* a = static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, n));
    auto* b = static_cast<ProtocolRecord*>(Get_Tree(root, n));
    EXPECT_STREQ(a->name, b->name);
    EXPECT_EQ(a->position, b->position);
    ASSERT_EQ(Entries_Tree(a), Entries_Tree(b)) << a->name;
    for (int32_t e = 1; e <= Entries_Tree(a); ++e) {
      auto* x = EventAt(a, e);
      auto* y = EventAt(b, e);
      EXPECT_EQ(x->kind, y->kind);
      EXPECT_EQ(x->level, y->level) << e;
      EXPECT_EQ(x->delay, y->delay);
      EXPECT_EQ(FileLine(x), FileLine(y));
    }
  }
  Shutdown_Tree(tree);
  // A clean round trip writes nothing to the Notebook and shows no alerts.
  EXPECT_TRUE(Notebook().empty());
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ProtFileTest, VersionOfTheTree) {
  // The tree version and the root version must both be 10 for the header to read "PROTOCOL-FILE
  // 10".
  VersionNumber_ProtTree = 10;
  ProtocolRoot_ProtBase->version = 10;
  AddEvent(Protocol_ProtBase, Beep_EventKind);
  ASSERT_TRUE(Save());
  EXPECT_EQ(ReadFile(path).substr(0, 17), "PROTOCOL-FILE 10\n");
  VersionNumber_ProtTree = 9;
  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
  EXPECT_FALSE(ReadBack(tree, root));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Protocol: wrong version number."});
  Shutdown_Tree(tree);

  // Version 1000 and above: the older format, converted.
  WriteFile(path, "PROTOCOL-FILE 1000\r\nPROTOCOL \"Old\"\r\nBeep\r\nREPEAT: 3 x 1s\r\nEND_REPEAT\r\n");
  // An older-format file with CRLF endings is read with conversion. Its three events are Beep,
  // REPEAT and END_REPEAT.
  ASSERT_TRUE(ReadBack(tree, root));
  auto* p = static_cast<ProtocolRecord*>(Get_Tree(root, 1));
  ASSERT_EQ(Entries_Tree(p), 3);
  EXPECT_EQ(EventAt(p, 1)->kind, Beep_EventKind);
  EXPECT_EQ(Params_ProtBase<RepeatParams>(EventAt(p, 2)).count, 3);
  // A converted file takes the current version, not the number in its header.
  EXPECT_EQ(root->version, 9);
  Shutdown_Tree(tree);
}

TEST_F(ProtFileTest, RefusedFiles) {
  struct Case {
    std::string bytes;
    const char* alert;
  };
  // Each case must fail with exactly one alert. An empty file and a 300-character first line both
  // report "first line too long". The header keyword is matched by case here, unlike PROTOCOL
  // lines later in the file.
  const Case cases[] = {
      {"", "Protocol - format error: first line too long."},
      {std::string(300, 'P') + "\n", "Protocol - format error: first line too long."},
      {"protocol-file 9\n", "Protocol: file does not begin with \"PROTOCOL-FILE\"."},
      {"PROTOCOL-FILE\n", "Protocol: wrong version number."},
      {"PROTOCOL-FILE 9\n", "Protocol: no protocol found in file."},
      {"PROTOCOL-FILE 9\nBeep  (1s)\n", "Protocol: protocol name missing before event string."},
      {"PROTOCOL-FILE 9\nPROTOCOL  \"\"\n", "Protocol: illegal protocol name."},
      {"PROTOCOL-FILE 9\nPROTOCOL  \"open\n", "Protocol: illegal protocol name."},
      {"PROTOCOL-FILE 9\nPROTOCOL \"A\"\nPROTOCOL \"A\"\n", "Protocol - name is not unique: \"A\""},
      {std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\0\0\xff\xfe\n\r\x01", 16),
       "Protocol: file does not begin with \"PROTOCOL-FILE\"."},
  };
  for (const Case& c : cases) {
    WriteFile(path, c.bytes);
    TreeHandle tree = nullptr;
    ProtocolRoot* root = nullptr;
    EXPECT_FALSE(ReadBack(tree, root)) << c.bytes;
    EXPECT_EQ(Alerts(), std::vector<std::string>{c.alert}) << c.bytes;
    Shutdown_Tree(tree);
  }
  // Discards Notebook lines the refused cases may have written, so later checks see only new
  // lines.
  Notebook();
  // The first protocol of the same name stays in the pool.
  WriteFile(path, "PROTOCOL-FILE 9\nPROTOCOL \"A\"\nBeep  (1s)\nPROTOCOL \"A\"\n");
  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
  // A duplicate name still makes the read fail, but the first "A" and its one Beep remain in root.
  EXPECT_FALSE(ReadBack(tree, root));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Entries_Tree(root), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(root, 1)), 1);
  Shutdown_Tree(tree);
  Alerts();

  std::filesystem::remove(path);
  // With Interactive off, a missing file is reported as a single Notebook line starting with "## "
  // that quotes the path, not as an alert.
  State_StimBase.Interactive = false;
  EXPECT_FALSE(ReadBack(tree, root));
  EXPECT_EQ(root, nullptr);
  std::vector<std::string> lines = Notebook();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 3), "## ");
  EXPECT_NE(lines[0].find(": \"" + path + "\". ## "), std::string::npos) << lines[0];
  EXPECT_TRUE(Alerts().empty());
  State_StimBase.Interactive = true;
  Shutdown_Tree(tree);
}

TEST_F(ProtFileTest, HeadersLineEndsAndErrorLines) {
  std::string text = std::string("PROTOCOL-FILE 9\r") + "\r\n" + "  protocol   \"P1\",  position=  7\n" +
                     "Beep  (1s)" + std::string(1, '\0') + "Bad line\r\n" + "\n\n" +
                     "PROTOCOL \"P2\", Position=abc\r" + "\"Beep  (2s)\n" + "Beep  (2s)";
  WriteFile(path, text);
  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
  ASSERT_TRUE(ReadBack(tree, root));
  ASSERT_EQ(Entries_Tree(root), 2);
  auto* p1 = static_cast<ProtocolRecord*>(Get_Tree(root, 1));
  auto* p2 = static_cast<ProtocolRecord*>(Get_Tree(root, 2));
  EXPECT_STREQ(p1->name, "P1");
  // The header keyword and Position are matched regardless of case and extra spaces.
  // "Position=abc" leaves the position at 0.
  EXPECT_EQ(p1->position, 7);
  EXPECT_EQ(p2->position, 0);
  // The rejected lines stay as the parser left them.
  EXPECT_EQ(Entries_Tree(p1), 2);
  EXPECT_EQ(Entries_Tree(p2), 2);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Protocol: " + path, "   error in line[5] \"Bad line\". ",
                                                  "Protocol \"P2->\", line[9]:  missing end quotes.",
                                                  "   error in line[9] \"\"Beep  (2s)\". "}));
  Shutdown_Tree(tree);
}

TEST_F(ProtFileTest, MissingEndsBeforeTheNextHeader) {
  WriteFile(path,
            "PROTOCOL-FILE 9\n\nPROTOCOL  \"A\"\n"
            "REPEAT  (0s): 2 x\n  IF  (0s): TRUE\n    Beep  (0s)\n"
            "\nPROTOCOL  \"B\"\nIF  (0s): FALSE\n;CRC: 1234\n");
  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
  ASSERT_TRUE(ReadBack(tree, root));
  auto* a = static_cast<ProtocolRecord*>(Get_Tree(root, 1));
  ASSERT_EQ(Entries_Tree(a), 5);
  EXPECT_EQ(EventAt(a, 4)->kind, EndIf_EventKind);
  // The added END_IF takes the IF's inner level (2) and END_REPEAT the REPEAT's inner level (1),
  // as in FillPool.
  EXPECT_EQ(EventAt(a, 4)->level, 2);
  EXPECT_EQ(EventAt(a, 5)->kind, EndRepeat_EventKind);
  EXPECT_EQ(EventAt(a, 5)->level, 1);
  EXPECT_STREQ(EventAt(a, 5)->kindName, "END_REPEAT");
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol - 2 missing EndRep/EndIf, line[8]. "});
  // The last protocol is taken as it stands; its final checksum comment is dropped.
  auto* b = static_cast<ProtocolRecord*>(Get_Tree(root, 2));
  ASSERT_EQ(Entries_Tree(b), 1);
  EXPECT_EQ(EventAt(b, 1)->kind, If_EventKind);
  Shutdown_Tree(tree);
}

TEST_F(ProtFileTest, LineLengthLimit) {
  // GOTO with a long mark name, indented so that the line has 254 characters.
  ProtocolEvent* g = AddEvent(Protocol_ProtBase, Goto_EventKind, 0);
  Assign_Strings(Params_ProtBase<GotoParams>(g).markName, StrIn::C(std::string(70, 'm').c_str()));
  // Each level adds 3 characters of indent. The level is chosen so the indent fills as much of the
  // 254 characters as multiples of 3 allow. For example, a 100-character line gets level 51,
  // reaching 253.
  g->level = int16_t((254 - int32_t(FileLine(g).size())) / 3);
  // Integer division leaves 0 to 2 characters short, and the longer mark name makes them up (1 in
  // the example above).
  size_t missing = 254 - FileLine(g).size();
  std::string mark = std::string(70 + missing, 'm');
  Assign_Strings(Params_ProtBase<GotoParams>(g).markName, StrIn::C(mark.c_str()));
  // 254 characters is the longest line that both saves and reads back.
  ASSERT_EQ(FileLine(g).size(), 254u);
  ASSERT_TRUE(Save());
  TreeHandle tree = nullptr;
  ProtocolRoot* root = nullptr;
  ASSERT_TRUE(ReadBack(tree, root));
  EXPECT_STREQ(Params_ProtBase<GotoParams>(EventAt(static_cast<ProtocolRecord*>(Get_Tree(root, 1)), 1)).markName,
               mark.c_str());
  Shutdown_Tree(tree);
  const std::string good = ReadFile(path);

  // One more character: the save stops with the alert and the file on disk
  // stays the one saved before, with no temporary left beside it.
  AddEvent(Protocol_ProtBase, Beep_EventKind);
  // One more level adds 3 characters, making 257, over the limit.
  g->level = int16_t(g->level + 1);
  EXPECT_FALSE(Save());
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Saving Protocol: text overflow."});
  EXPECT_EQ(ReadFile(path), good);
  // Only pool.pro is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

  // Reading a line of 255 characters ends the read there.
  WriteFile(path, "PROTOCOL-FILE 9\nPROTOCOL \"A\"\nBeep  (1s)\n" + std::string(255, 'x') + "\nBeep  (1s)\n");
  // The read still returns true, but it stops at the overlong line, so the Beep after it is never
  // added.
  ASSERT_TRUE(ReadBack(tree, root));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Reading Protocol: text overflow."});
  EXPECT_EQ(Entries_Tree(Get_Tree(root, 1)), 1);
  Shutdown_Tree(tree);
}

TEST_F(ProtFileTest, SaveWithoutRootOrIntoMissingFolder) {
  EXPECT_FALSE(Save_ProtASCII(StrIn::C(path.c_str()), nullptr));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Save Protocol: root = NIL."});
  std::string bad = dir + "missing/pool.pro";
  // The folder does not exist, so opening the file fails and one alert names the cause.
  EXPECT_FALSE(Save_ProtASCII(StrIn::C(bad.c_str()), ProtocolRoot_ProtBase));
  std::vector<std::string> alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].substr(0, 23), "Opening Protocol File: ");
  TreeHandle none = nullptr;
  ProtocolRoot* root = nullptr;
  // A null tree handle is refused before any file is read.
  EXPECT_FALSE(Read_ProtASCII(StrIn::C(path.c_str()), none, root));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Read Protocol: tree = NIL."});
}

// Loads lines into a text buffer named "Edit.Paste" and hands it to the paste scrap, where
// FromClipboard_ProtASCII reads it.
void SetClipboard(const std::vector<std::string>& lines) {
  BufferHandle b = Create_Buffer("Edit.Paste", TextLines_Buffer);
  for (const std::string& l : lines) Append_BufferText(b, StrIn::C(l.c_str()));
  PutPasteBuffer_ScrapUtil();
}

TEST_F(ProtFileTest, PasteInsertsAfterTheCurrentEventOrAddsProtocols) {
  AddEvent(Protocol_ProtBase, Repeat_EventKind, 0);
  AddEvent(Protocol_ProtBase, Beep_EventKind, 1);
  AddEvent(Protocol_ProtBase, EndRepeat_EventKind, 1);
  GetMaxEvents_ProtProcs();
  DoScroll_ProtProcs(1);  // the Beep inside the loop
  ProtocolRoot_ProtBase->modified = false;
  SetClipboard({"Beep  (2s)", "IF  (0s): TRUE", "END_IF"});
  // Pasted events go after the current Beep at its level 1, giving Repeat, Beep, Beep, IF, END_IF,
  // END_REPEAT. The current event moves to the first pasted Beep.
  FromClipboard_ProtASCII();
  EXPECT_EQ(Alerts(), std::vector<std::string>{});
  EXPECT_EQ(Notebook(), std::vector<std::string>{});
  EXPECT_TRUE(ProtocolRoot_ProtBase->modified);
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 6);
  EXPECT_EQ(EventAt(Protocol_ProtBase, 3)->delay, 2.0);
  EXPECT_EQ(EventAt(Protocol_ProtBase, 3)->level, 1);
  EXPECT_EQ(EventAt(Protocol_ProtBase, 4)->kind, If_EventKind);
  EXPECT_EQ(EventAt(Protocol_ProtBase, 5)->level, 2);
  EXPECT_EQ(EventAt(Protocol_ProtBase, 6)->kind, EndRepeat_EventKind);
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
  EXPECT_EQ(Event_ProtBase, EventAt(Protocol_ProtBase, 3));

  // A paste starting with a PROTOCOL header adds a new protocol instead of inserting events. The
  // bad line "x" is kept as an entry and reported as line[4].
  SetClipboard({"PROTOCOL \"New\"", "Beep  (1s)", "x"});
  FromClipboard_ProtASCII();
  ASSERT_EQ(Entries_Tree(ProtocolRoot_ProtBase), 2);
  EXPECT_EQ(Entries_Tree(Get_Tree(ProtocolRoot_ProtBase, 2)), 2);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Pasted text:", "   error in line[4] \"x\". "}));
  SetClipboard({"PROTOCOL \"Test\""});
  FromClipboard_ProtASCII();
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Protocol - name is not unique: \"Test\""});

  // A large paste of mixed lines; the clipboard splits the overlong ones
  // into two lines that each give an error line.
  std::vector<std::string> many;
  for (int i = 0; i < 10000; ++i) {
    // Makes 10 lines of 400 'z' (i = 0, 1000, …, 9000). Each is split in two, so 9990 + 20 = 10010
    // entries are added. The Notebook gets 20 error lines plus the "Pasted text:" heading, 21 in
    // all.
    many.push_back(i % 1000 == 0 ? std::string(400, 'z') : i % 2 ? "Beep  (1s)" : "Wait  (0s): rel 1s");
  }
  SetClipboard(many);
  int32_t before = Entries_Tree(Protocol_ProtBase);
  FromClipboard_ProtASCII();
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), before + 10010);
  EXPECT_EQ(Notebook().size(), 21u);
}

}  // namespace
