// The command lines of the Igor text file byte for byte: window cascade,
// marker and colour lines, layout rows, escaped texts, raw-data load
// commands, names and short names, and the graph commands of overlaid
// traces with a second unit on the right axis. Each writes into an export
// file of the test's own folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/IOBase.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/core/TempFolderFixture.h"

namespace {

// Writes real export lines into lines.itx in the test's own folder, with the file body "Cell12"
// and the data path "Cell12_Path" that the expected texts below name; Written() closes the file
// and returns what it holds.
class IgorLinesTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    InitModule_ExpBase();
    // The global settings and stimulation state are copied so TearDown can put back whatever a
    // test changes in them.
    savedSettings = Settings_Setup;
    savedState = State_StimBase;
    std::memcpy(savedPath, CurrTree_TreeTools.FilePath, sizeof savedPath);
    Assign_Strings(CurrTree_TreeTools.FilePath, "/data/Cell12.dat");
    Assign_Strings(State_ExpBase.FileBody, "Cell12");
    State_ExpBase.FileBodyLength = 6;
    Assign_Strings(State_ExpBase.IgorPath, "Cell12_Path");
    // Short names, graphs and the layout graph index start empty, so each test's names and page
    // counts begin at the first.
    ResetShortNames_ExpIgor();
    ResetGraphs_ExpIgor();
    GraphIndex_ExpIgor = 0;
    OneTracePerWave_ExpIgor = false;
    // The expected texts below end every line with a lone \n; the line end mode is set here so the
    // output matches them whatever a previous test left.
    LineEndMode_IOBase = 2;
    file = P("lines.itx");
    ASSERT_TRUE(OpenFile_ExpBase(StrIn::C(file.c_str())));
    // No export run sets this flag here, so it is set by hand once the file is open.
    State_ExpBase.WritingOK = true;
  }
  void TearDown() override {
    // A test that never called Written still has the file open; it is closed before the module
    // state is reset.
    if (FileOpen_ExpBase()) CloseFile_ExpBase(false);
    InitModule_ExpBase();
    Settings_Setup = savedSettings;
    State_StimBase = savedState;
    std::memcpy(CurrTree_TreeTools.FilePath, savedPath, sizeof savedPath);
    ResetShortNames_ExpIgor();
    ResetGraphs_ExpIgor();
    GraphIndex_ExpIgor = 0;
    TempFolderFixture::TearDown();
  }
  // What the lines written so far gave.
  std::string Written() {
    // Written closes the file, so a test calls it once, after its last write; tests that check
    // other results call it only to close the file.
    EXPECT_TRUE(CloseFile_ExpBase(true));
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ProgramSettings savedSettings{};
  StimBaseState savedState{};
  // Exactly sizeof savedPath bytes of FilePath are copied in SetUp and copied back in TearDown.
  char savedPath[256] = "";
  std::string file;
};

TEST_F(IgorLinesTest, WindowsCascadeAndStartAgainEveryTwentyGraphs) {
  // Each window is 400 by 200; the left edge steps 18 per graph and 18 more per completed run of
  // 20, while the top steps 18 per graph within a run: counter 41 is the 2nd of its run after two
  // runs, so left 60+18+36 = 114 and top 46+18 = 64.
  const struct {
    int32_t counter;
    const char* position;
  } cases[] = {{0, "/W=(60,46,460,246) "}, {1, "/W=(78,64,478,264) "}, {19, "/W=(402,388,802,588) "},
               {20, "/W=(78,46,478,246) "}, {41, "/W=(114,64,514,264) "}};
  for (const auto& c : cases) {
    State_ExpBase.WindowCounter = c.counter;
    std::string line;
    NextWindowPos_ExpIgor(line);
    EXPECT_EQ(line, c.position) << c.counter;
    EXPECT_EQ(State_ExpBase.WindowCounter, c.counter + 1);
  }
}

TEST_F(IgorLinesTest, MarkerAndColourLines) {
  // The colour triples go into rgb=(...) unchanged, so the grey one is just three distinct values.
  const uint16_t red[3] = {65535, 0, 0}, grey[3] = {1, 22, 333};
  const std::string w = "Cell12_1_2_3_1";
  AppendMarkerAndColor_ExpIgor(w, 0, red, 0, true, true, 50);      // few connected points: lines and markers
  AppendMarkerAndColor_ExpIgor(w, 0, red, 0, true, true, 5000);    // many: only the colour
  AppendMarkerAndColor_ExpIgor(w, 3, grey, 4, false, true, 99);    // markers only, with their size
  AppendMarkerAndColor_ExpIgor(w, 5, grey, 0, true, true, 100);    // 100 points: only the colour
  AppendMarkerAndColor_ExpIgor(w, 9, grey, 2, false, false, 10);   // a kind outside the table
  AppendMarkerAndColor_ExpIgor(w, 2, grey, 0, false, false, -1);   // a graph without points
  // Markers appear only below 100 points (99 keeps them, 100 and 5000 give only rgb); markers with
  // lines give mode 4, markers alone mode 3 with a marker number from the kind; the kind 9 falls
  // back to mode 2 with msize 2, and a graph without points (-1) still keeps its markers.
  EXPECT_EQ(Written(),
            "X ModifyGraph mode(Cell12_1_2_3_1)=4, marker(Cell12_1_2_3_1)=8,rgb(Cell12_1_2_3_1)=(65535,0,0)\n"
            "X ModifyGraph rgb(Cell12_1_2_3_1)=(65535,0,0)\n"
            "X ModifyGraph mode(Cell12_1_2_3_1)=3, marker(Cell12_1_2_3_1)=7,msize(Cell12_1_2_3_1)=4,"
            "rgb(Cell12_1_2_3_1)=(1,22,333)\n"
            "X ModifyGraph rgb(Cell12_1_2_3_1)=(1,22,333)\n"
            "X ModifyGraph mode(Cell12_1_2_3_1)=2,msize(Cell12_1_2_3_1)=2,rgb(Cell12_1_2_3_1)=(1,22,333)\n"
            "X ModifyGraph mode(Cell12_1_2_3_1)=3, marker(Cell12_1_2_3_1)=2,rgb(Cell12_1_2_3_1)=(1,22,333)\n");
}

TEST_F(IgorLinesTest, ThreeGraphsPerPageThenANewLayout) {
  Settings_Setup.IgorLayout = true;
  Settings_Setup.GraphsPerPage = 3;
  State_StimBase.GLP = true;
  Assign_Strings(State_ExpBase.Username, "Ann \"Q\"");
  // With three graphs per page the fourth graph opens page 2.
  for (const char* g : {"G1", "G2", "G3", "G4"}) MoveToLayout_ExpIgor(g, 0, true);
  EXPECT_EQ(GraphIndex_ExpIgor, 4);
  // A page's first graph creates and names the layout, sets units=2 and adds a footer text box
  // with page, file body and user name, its quotes escaped; later graphs bring the page forward
  // with DoWindow/F. The tops 55, 281 and 507 step by 226, the height 222 plus 4, and the footer
  // sits at 737.
  EXPECT_EQ(Written(),
            "X NewLayout as \"Page1: Cell12\"\n"
            "X DoWindow/C Page1_Cell12\n"
            "X AppendLayoutObject graph G1\n"
            "X ModifyLayout units=2, frame=0, trans=1\n"
            "X ModifyLayout left(G1)=80, top(G1)=55, width(G1)=480, height(G1)=222\n"
            "X TextBox/N=Page1_Cell12L/F=0/A=MC \"Page 1, Cell12, Ann \\\"Q\\\"\"\n"
            "X ModifyLayout left(Page1_Cell12L)=80, top(Page1_Cell12L)=737\n"
            "X DoWindow/F Page1_Cell12\n"
            "X AppendLayoutObject graph G2\n"
            "X ModifyLayout frame=0, trans=1\n"
            "X ModifyLayout left(G2)=80, top(G2)=281, width(G2)=480, height(G2)=222\n"
            "X DoWindow/F Page1_Cell12\n"
            "X AppendLayoutObject graph G3\n"
            "X ModifyLayout frame=0, trans=1\n"
            "X ModifyLayout left(G3)=80, top(G3)=507, width(G3)=480, height(G3)=222\n"
            "X NewLayout as \"Page2: Cell12\"\n"
            "X DoWindow/C Page2_Cell12\n"
            "X AppendLayoutObject graph G4\n"
            "X ModifyLayout units=2, frame=0, trans=1\n"
            "X ModifyLayout left(G4)=80, top(G4)=55, width(G4)=480, height(G4)=222\n"
            "X TextBox/N=Page2_Cell12L/F=0/A=MC \"Page 2, Cell12, Ann \\\"Q\\\"\"\n"
            "X ModifyLayout left(Page2_Cell12L)=80, top(Page2_Cell12L)=737\n");
}

TEST_F(IgorLinesTest, TextsAreEscapedAndCutAt78Characters) {
  std::string line;
  const char text[] = "a\tb\nc\rd\"e'f\\g";
  // The length passed includes the closing zero, where the text ends. Tab, CR, both quotes and the
  // backslash get a backslash escape, while the newline becomes \l.
  AppendEscapedString_15(line, text, int32_t(sizeof text));
  EXPECT_EQ(line, "a\\tb\\lc\\rd\\\"e\\'f\\\\g");
  char comment[80];
  std::memset(comment, 'x', sizeof comment);  // 80 characters, no end
  line.clear();
  // Without a closing zero the 80 characters are cut to 78.
  AppendEscapedString_15(line, comment, int32_t(sizeof comment));
  EXPECT_EQ(line, std::string(78, 'x'));
  Written();
}

TEST_F(IgorLinesTest, RawLoadCommandsTakeTheTypeOfFormatAndFactor) {
  TraceRecord t{};
  t.DataOffset = 456;
  const struct {
    uint8_t format;
    double factor;
    bool little;
    const char* flags;
  } cases[] = {{0, 1.0, true, "/B/O/N=Velnorwave/T={16,16}"},  {0, -1.0, false, "/O/N=Velnorwave/T={16,16}"},
               {0, 0.5, false, "/O/N=Velnorwave/T={16,2}"},    {0, 1.0 + 2e-6, false, "/O/N=Velnorwave/T={16,2}"},
               {1, 1.0, false, "/O/N=Velnorwave/T={32,32}"},   {1, 1.0 + 1e-9, false, "/O/N=Velnorwave/T={32,4}"},
               {2, 3.0, true, "/B/O/N=Velnorwave/T={2,2}"},    {3, 1.0, false, "/O/N=Velnorwave/T={4,4}"}};
  std::string expected;
  for (const auto& c : cases) {
    t.DataFormat = c.format;
    t.CurrentFactor = c.factor;
    t.DataKind = c.little ? LittleEndianBit_Pulsed : 0;
    // /B is added when the trace's little endian bit is set; /T={16,16} is kept only for a factor
    // of exactly 1 or -1, and any other factor, even 1+2e-6, changes the stored type to 2; format
    // 1 does the same with 32 and 4, while formats 2 and 3 take 2 and 4 whatever the factor.
    EXPECT_TRUE(WriteGBLoadCommand_19("Cell12.dat", &t, 10, 100));
    // /S is the byte offset of the first point, DataOffset plus start times sample size: 456 +
    // 10*2 = 476 for format 0; /U is the point count.
    const int32_t bytes = c.format == 0 ? 2 : c.format == 3 ? 8 : 4;
    expected += std::string("X GBLoadWave ") + c.flags + "/Y={0," + Number_ExpIgor(c.factor) +
                "}/W=1/U=100/S=" + std::to_string(456 + 10 * bytes) + "/P=Cell12_Path \"Cell12.dat\"\n";
  }
  t.DataFormat = 7;
  // An unknown format is refused and writes nothing, so the file holds only the eight lines built
  // above.
  EXPECT_FALSE(WriteGBLoadCommand_19("Cell12.dat", &t, 0, 1));
  EXPECT_EQ(Written(), expected);
  // Numbers are written with nine decimals in exponent form, a space standing for the plus sign.
  EXPECT_EQ(Number_ExpIgor(1.0), " 1.000000000E+00");
}

TEST_F(IgorLinesTest, NamesTitlesAndShortNames) {
  GroupRecord g{};
  SeriesRecord s{};
  SweepRecord w{};
  TraceRecord t{};
  g.GroupCount = 1, s.SeriesCount = 2, w.SweepCount = 3, t.TraceCount = 1;
  State_StimBase.PageNumber = 2;
  // Wave names are the file body followed by the group, series, sweep and trace counts down to the
  // given level; level 0 still keeps the group, and the page flag appends p and PageNumber.
  EXPECT_EQ(MakeWaveName_11(&g, &s, &w, &t, 4, false), "Cell12_1_2_3_1");
  EXPECT_EQ(MakeWaveName_11(&g, &s, &w, &t, 4, true), "Cell12_1_2_3_1p2");
  EXPECT_EQ(MakeWaveName_11(&g, &s, &w, &t, 2, false), "Cell12_1_2");
  EXPECT_EQ(MakeWaveName_11(&g, &s, &w, &t, 0, false), "Cell12_1");
  EXPECT_EQ(MakeWaveTitle_10(&g, &s, &w, &t, 3, true), "Cell12_1_2_3p2");
  OneTracePerWave_ExpIgor = true;
  // With one trace per wave the page suffix is dropped even when it is asked for.
  EXPECT_EQ(MakeWaveName_11(&g, &s, &w, &t, 4, true), "Cell12_1_2_3_1");
  OneTracePerWave_ExpIgor = false;

  // Short names cut the body Cell12 to four characters and keep the numbers and the page suffix.
  EXPECT_EQ(LongToShortName_21("Cell12_1_2_3_1"), "Cell_1_2_3_1");
  EXPECT_EQ(LongToShortName_21("Cell12_1_2_3_1p2"), "Cell_1_2_3_1p2");
  // Names the rule cannot fit: at most 18 characters, each its own, the
  // same every time it is asked.
  const std::string a = LongToShortName_21("Cell12_123_456_789_12p3");
  const std::string b = LongToShortName_21("Cell12_123_456_789_12p4");
  EXPECT_LE(a.size(), 18u);
  EXPECT_LE(b.size(), 18u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, "Cell_1_2_3_1");
  EXPECT_EQ(LongToShortName_21("Cell12_123_456_789_12p3"), a);
  Assign_Strings(State_ExpBase.FileBody, "Abc");
  State_ExpBase.FileBodyLength = 3;
  // A body of three characters already fits and stays whole.
  EXPECT_EQ(LongToShortName_21("Abc_1_2_3_1"), "Abc_1_2_3_1");
  EXPECT_LE(LongToShortName_21("Abcx_1000_2000_3000_4").size(), 18u);
  Written();
}

// A series overlaid in one graph, traces in "A" and "V": the first trace
// opens the graph, the "V" trace goes to the right axis with its range;
// the next sweep appends both, "V" again on the right, a third unit left.
TEST_F(IgorLinesTest, OverlaidSweepsShareOneGraphWithARightAxis) {
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.OverlayTraces = true;
  Settings_Setup.GridMode = 0;
  State_StimBase.ExportFullSweep = false;
  // All display slots are cleared; then slot 1 gives the x range 0..0.5 and the y range -1..2 of
  // the first graph, and slot 2 gives the range -3..4 that the right axis gets.
  for (int32_t i = 0; i < kDisplaySlots_StimBase; ++i) State_StimBase.DisplaySlots[i] = DisplaySlot{};
  State_StimBase.DisplaySlots[1].xMax = 0.5;
  State_StimBase.DisplaySlots[1].yMin = -1;
  State_StimBase.DisplaySlots[1].yMax = 2;
  State_StimBase.DisplaySlots[2].yMin = -3;
  State_StimBase.DisplaySlots[2].yMax = 4;
  // Every trace colour is black, so every rgb line reads (0,0,0).
  for (RGBColour& c : Settings_Setup.TraceRGB) c = RGBColour{0, 0, 0};
  SeriesRecord s{};
  Assign_Strings(s.SeriesComment, "say \"hi\"\nbye");
  TraceRecord a{}, v{}, c{};
  Assign_Strings(a.YUnit, "A");
  Assign_Strings(v.YUnit, "V");
  Assign_Strings(c.YUnit, "W");
  a.TraceID = 1, v.TraceID = 2, c.TraceID = 3;
  a.LoadedPoints = v.LoadedPoints = c.LoadedPoints = 1000;
  // NewSeries makes the first appended trace open the graph with Display, name it, set its axes
  // and add the title and the escaped series comment as text boxes; it is cleared after that one
  // trace.
  State_ExpBase.NewSeries = true;
  State_ExpBase.WindowCounter = 0;
  const std::string graph = "Cell12_1_1g";
  for (int32_t sweep = 1; sweep <= 2; ++sweep) {
    ClearAxes_ExpIgor(Axes_ExpIgor);
    int32_t k = 0;
    for (TraceRecord* t : {&a, &v, &c}) {
      // The first sweep has only the A and V traces; the W trace joins in the second sweep.
      if (sweep == 1 && t == &c) continue;
      const AxisFlags f = DefineAxes_35(Axes_ExpIgor, t, ++k);
      AppendDisplayCommand_16(std::string("w") + std::to_string(sweep) + t->YUnit, graph, "T", &s, nullptr, t, 0, f);
      State_ExpBase.NewSeries = false;
    }
  }
  const std::string zero = Number_ExpIgor(0);
  EXPECT_EQ(Written(),
            "X Display /W=(60,46,460,246) w1A as \"T\"\n"
            "X DoWindow/C Cell12_1_1g\n"
            "X SetAxis bottom, " + zero + ", " + Number_ExpIgor(0.5) + "; SetAxis left, " + Number_ExpIgor(-1) +
                ", " + Number_ExpIgor(2) + "\n"
            "X TextBox/N=Cell12_1_1gL1/F=0/A=LT/Y=0 \"T\"\n"
            "X TextBox/N=Cell12_1_1gL2/F=0/A=LT/Y=12 \"say \\\"hi\\\"\\lbye\"\n"
            "X ModifyGraph rgb(w1A)=(0,0,0)\n"
            "X SetAxis/A \n"
            "X AppendToGraph/W=Cell12_1_1g/R w1V\n"
            "X SetAxis right, " + Number_ExpIgor(-3) + ", " + Number_ExpIgor(4) + "\n"
            "X ModifyGraph rgb(w1V)=(0,0,0)\n"
            "X SetAxis/A \n"
            "X AppendToGraph/W=Cell12_1_1g w2A\n"
            "X ModifyGraph rgb(w2A)=(0,0,0)\n"
            "X SetAxis/A \n"
            "X AppendToGraph/W=Cell12_1_1g/R w2V\n"
            "X ModifyGraph rgb(w2V)=(0,0,0)\n"
            "X SetAxis/A \n"
            "X AppendToGraph/W=Cell12_1_1g w2W\n"
            "X ModifyGraph rgb(w2W)=(0,0,0)\n"
            "X SetAxis/A \n");
}

}  // namespace
