// The "Buffer" menu: its entries and states, selection and clearing, the
// operations with the Replay target, the buffer equation, and the import
// and export file forms.
#include "tracewin/BufferMenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Decode.h"
#include "core/IgorBinary.h"
#include "core/IOBase.h"
#include "dialogs/ModMenus.h"
#include "numerics/Parser.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "tests/datafile/LoadFixture.h"
#include "tracewin/TraceEquation.h"

namespace {

// Fixture shared by the menu tests: each test starts from a headless backend, a fresh menu bar, a
// new scratch heap, reset hooks and an installed Buffer menu, and TearDown undoes these steps in
// reverse so no buffer, menu or hook reaches the next test.
class BufferMenuTest : public LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // The backend and an empty event queue must exist before any menu is created.
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    InitModule_Parser();
    // The trace-buffer blocks are taken from this heap, so it is created before
    // InstallMenu_TraceBuffer and deleted only after Shutdown_TraceBuffer.
    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    ASSERT_NE(State_StimBase.ScratchHeap, nullptr);
    ResetHooks_TraceBuffer();
    ResetHooks_BufferMenu();
    // These settings and the selection are in place before the menu is installed, so the installed
    // menu already shows Buffer 1 selected, full trace off and the sweep (level 3) as Replay
    // target; tests that need another level change it.
    Settings_Setup.ShownTraces = 4;
    Settings_Setup.TBufFullTrace = false;
    t.Selection.Group = group;
    t.Selection.Series = series;
    t.Selection.Sweep = sweep;
    t.Selection.Level = 3;
    LineEndMode_IOBase = 2;
    InstallMenu_TraceBuffer();
    // A zero menu id means installation failed; the ASSERT stops SetUp so no test runs against a
    // missing menu.
    ASSERT_NE(Items_BufferMenu.Menu, 0);
  }
  void TearDown() override {
    // The item record is reset so stale item ids from this test cannot reach the next install.
    DeleteMenu_ModMenus(Items_BufferMenu.Menu);
    Items_BufferMenu = BufferMenuItems{};
    Shutdown_TraceBuffer();  // the blocks go with the heap
    Delete_Buffer(State_StimBase.ScratchHeap);
    ResetHooks_TraceBuffer();
    ResetHooks_BufferMenu();
    NewMenuBar_PMenu(129, "Galvora");
    Shutdown_PBackend();
    LoadFixture::TearDown();
  }
  // Returns a copy of the first Points samples, or an empty vector when the handle or its block is
  // null, so unallocated and empty buffers both compare equal to {}.
  std::vector<float> Buffer(int32_t index) const {
    const TraceBufferRecord& b = Buffers_TraceBuffer[index];
    if (!b.DataHandle || !*b.DataHandle) return {};
    return std::vector<float>(*b.DataHandle, *b.DataHandle + b.Points);
  }
  // Selecting the buffer first ensures its block is allocated; the samples are then written
  // straight into the block and marked as imported, and Recalculate_TraceBuffer runs so menu
  // states see the new contents. The values must fit the block.
  void Fill(int32_t index, const std::vector<float>& values) {
    SelectTarget_BufferMenu(index);
    TraceBufferRecord& b = Buffers_TraceBuffer[index];
    // A failed ASSERT here leaves only Fill, not the calling test.
    ASSERT_TRUE(b.DataHandle && *b.DataHandle);
    std::copy(values.begin(), values.end(), *b.DataHandle);
    b.Points = static_cast<int32_t>(values.size());
    b.Operation = Imported_TraceBuffer;
    Recalculate_TraceBuffer();
  }
  // Reads the current title of a Buffer menu item; item numbers are 1-based positions.
  std::string Text(int32_t item) const {
    char s[80];
    GetItemText_ModMenus(Items_BufferMenu.Menu, item, s);
    return s;
  }
  bool Checked(int32_t item) const { return GetItemChecked_ModMenus(Items_BufferMenu.Menu, item); }
  // Puts the bytes into the fixture's temp folder and returns the full path, ready for Import.
  std::string Write(const std::string& name, const std::string& bytes) {
    temp_folder::Put(P(name.c_str()), bytes);
    return P(name.c_str());
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Import and Export hand the path straight to the file routines, so no file dialog is involved;
  // the kind picks the file form.
  bool Import(int32_t kind, const std::string& path) {
    return ImportFile_BufferMenu(kind, StrIn::C(path.c_str()));
  }
  bool Export(int32_t kind, const std::string& path) {
    return ExportFile_BufferMenu(kind, StrIn::C(path.c_str()));
  }
};

// Positions run from 1 to 29, with "-" separators; the indented names are the items shown under
// "With Marked Target and Children".
TEST_F(BufferMenuTest, EntriesInOrderWithTheirSubMenus) {
  const char* expected[] = {"Buffer 1", "Buffer 2", "Buffer 3", "Buffer 4", "-", "Use Full Trace",
                            "-", "Clear All", "Clear", "Show", "Scale", "Equation", "-", "Import",
                            "Export", "-", "Add Trace", "Subtract Trace", "Accumulate Trace (0)",
                            "Deaccumulate Trace", "-", "With Marked Target and Children", "  Use",
                            "  Add", "  Subtract", "  Accumulate", "  Deaccumulate", "-",
                            "Replace Target Trace"};
  const int32_t m = Items_BufferMenu.Menu;
  ASSERT_EQ(CountItems_ModMenus(m), 29);
  for (int32_t i = 1; i <= 29; ++i) {
    char s[80];
    GetItemText_ModMenus(m, i, s);
    EXPECT_STREQ(s, expected[i - 1]) << i;
  }
  auto texts = [](int32_t menu) {
    std::vector<std::string> v;
    for (int32_t i = 1; i <= CountItems_ModMenus(menu); ++i) {
      char s[80];
      GetItemText_ModMenus(menu, i, s);
      v.emplace_back(s);
    }
    return v;
  };
  // The import titles all say "Add", and the tests below show imports summing onto the samples
  // already there; export has one more form, the stimulus template.
  EXPECT_EQ(texts(Items_BufferMenu.ImportMenu),
            (std::vector<std::string>{"Add ASCII file", "Add Binary file", "Add Igor Wave"}));
  EXPECT_EQ(texts(Items_BufferMenu.ExportMenu),
            (std::vector<std::string>{"as ASCII file", "as Binary file", "as Igor Wave",
                                      "as Stimulus Template file"}));
  // The source submenu has four items, the first checked after SetUp; Use opens a submenu instead
  // of acting itself.
  EXPECT_EQ(CountItems_ModMenus(Items_BufferMenu.SourceMenu), 4);
  EXPECT_TRUE(IsHiarchical_ModMenus(m, Items_BufferMenu.Use));
}

TEST_F(BufferMenuTest, StatesFollowSelectionCountAndFullTrace) {
  const BufferMenuItems& m = Items_BufferMenu;
  // Buffer 1 is selected from the set-up, empty: no export, no deaccumulate.
  EXPECT_TRUE(Checked(m.Buffer[0]));
  // With Buffer 1 selected and empty there is nothing to export or take away.
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.Export));
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.Deaccumulate));
  EXPECT_TRUE(GetItemChecked_ModMenus(m.SourceMenu, 1));
  // Once UpdateMenu_TraceBuffer runs, an accumulation count of 2 shows in the Accumulate title.
  Fill(0, {1, 2, 3});
  Buffers_TraceBuffer[0].AccumulationCount = 2;
  UpdateMenu_TraceBuffer();
  EXPECT_EQ(Text(m.Accumulate), "Accumulate Trace (2)");
  EXPECT_TRUE(GetItemEnabled_ModMenus(m.Menu, m.Export));
  EXPECT_TRUE(GetItemEnabled_ModMenus(m.Menu, m.Deaccumulate));
  EXPECT_TRUE(GetItemEnabled_ModMenus(m.Menu, m.Clear));
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.MarkedDeaccumulate));  // nothing marked
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.Replace));             // no trace selected
  // With no buffer selected the count drops out of the title and Show and Replace go off, while
  // Clear All stays on because Buffer 1 still holds three samples.
  Selected_TraceBuffer = -1;
  UpdateMenu_TraceBuffer();
  EXPECT_EQ(Text(m.Accumulate), "Accumulate Trace");
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.Show));
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.Replace));
  EXPECT_TRUE(GetItemEnabled_ModMenus(m.Menu, m.ClearAll));
  EXPECT_FALSE(Checked(m.FullTrace));
  // Use Full Trace flips Settings_Setup.TBufFullTrace and mirrors it in its checkmark.
  ExecuteMenuProc_ModMenus(m.Menu, m.FullTrace);
  EXPECT_TRUE(Settings_Setup.TBufFullTrace);
  EXPECT_TRUE(Checked(m.FullTrace));
}

TEST_F(BufferMenuTest, SelectingClearingAndClearAll) {
  const BufferMenuItems& m = Items_BufferMenu;
  // Fill(2) also selects Buffer 3, so the next command chooses the already checked entry.
  Fill(2, {4, 5});
  // Choosing the checked entry again keeps the contents.
  ExecuteMenuProc_ModMenus(m.Menu, m.Buffer[2]);
  EXPECT_EQ(Buffer(2), (std::vector<float>{4, 5}));
  // Clear All empties all four buffers but keeps every block allocated and Buffer 3 selected and
  // checked.
  ExecuteMenuProc_ModMenus(m.Menu, m.ClearAll);
  EXPECT_EQ(Selected_TraceBuffer, 2);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Checked(m.Buffer[i]), i == 2) << i;
    EXPECT_NE(*Buffers_TraceBuffer[i].DataHandle, nullptr) << i;  // all allocated
    EXPECT_EQ(Buffers_TraceBuffer[i].Points, 0) << i;
  }
  // Empty buffers have nothing to show or clear.
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.ClearAll));
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.Clear));
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.Show));
  // Filling Buffer 2 selects it, and Show is enabled again after the update.
  Fill(1, {1});
  UpdateMenu_TraceBuffer();
  EXPECT_TRUE(GetItemEnabled_ModMenus(m.Menu, m.Show));
  // Clear resets the point count but leaves the Source field, here 3, as it was.
  Buffers_TraceBuffer[1].Source = 3;
  ExecuteMenuProc_ModMenus(m.Menu, m.Clear);
  EXPECT_EQ(Buffers_TraceBuffer[1].Points, 0);
  EXPECT_EQ(Buffers_TraceBuffer[1].Source, 3);  // cleared without names
}

TEST_F(BufferMenuTest, ScaleAndEquation) {
  Fill(0, {1, 2, 3});
  // The scale hook receives the title and the stored factor and offset; returning true with f 2
  // and o 0.5 applies y*2 + 0.5, so 1, 2, 3 become 2.5, 4.5, 6.5, and the new factor is stored for
  // buffer 1.
  AskScale_BufferMenu = [](StrIn title, double& f, double& o) {
    EXPECT_STREQ(title.s, "Apply to Trace Buffer 1:");
    EXPECT_EQ(f, 1.0);
    f = 2.0;
    o = 0.5;
    return true;
  };
  Settings_Setup.TBufFactor[0] = 1.0;
  Settings_Setup.TBufOffset[0] = 0.0;
  Scale_BufferMenu();
  EXPECT_EQ(Buffer(0), (std::vector<float>{2.5f, 4.5f, 6.5f}));
  EXPECT_EQ(Settings_Setup.TBufFactor[0], 2.0);
  // With x starting at 0 in steps of 1, "y + x*10" adds 0, 10 and 20: 2.5, 14.5, 26.5.
  Buffers_TraceBuffer[0].Trace.XStart = 0.0;
  Buffers_TraceBuffer[0].Trace.XInterval = 1.0;
  std::snprintf(Settings_Setup.TBufEquation[0], 128, "y + x*10");
  ApplyEquation_BufferMenu(0, false);
  EXPECT_EQ(Buffer(0), (std::vector<float>{2.5f, 14.5f, 26.5f}));
  // A failing equation leaves the samples and says why.
  std::snprintf(Settings_Setup.TBufEquation[0], 128, "y*(2");
  // The equation error goes to the default line output, cleared first so Said finds this message.
  DefaultLines_Hooks.clear();
  ApplyEquation_BufferMenu(0, false);
  EXPECT_EQ(Buffer(0), (std::vector<float>{2.5f, 14.5f, 26.5f}));
  EXPECT_TRUE(Said("Error brackets"));
  // Index 3 is Buffer 4, which holds no data, so no equation runs.
  ApplyEquation_BufferMenu(3, false);
  EXPECT_TRUE(Said("No data available in Trace Buffer 4."));
}

// Arguments are formula, sweep, samples, count, first point index, x start and x step, then the
// error text; the samples are overwritten with the result.
TEST(TraceEquation, PointOperandsIntegralAndDerivative) {
  InitModule_Parser();
  std::vector<float> y{0, 2, 4, 6};
  char error[256] = "";
  // Traced: 0; 0 + (0+2)/2*0.5 = 0.5; 0.5 + (2+4)/2*0.5 = 2.0; 2.0 + (4+6)/2*0.5 = 4.5.
  ASSERT_TRUE(ComputeTraceEquation_OnlineFit("q", nullptr, y.data(), 4, 0, 0.0, 0.5, nullptr, error));
  // Running trapezoid sums with dx 0.5.
  EXPECT_EQ(y, (std::vector<float>{0.0f, 0.5f, 2.0f, 4.5f}));
  // With x start 1 and step 2, x is 1, 3, 5 and i is 0, 1, 2, so dt must be 0, 1, 2: the backward
  // difference of the original 1, 3, 7 over the step, 0 at the first point. That gives 0+0+1,
  // 100+10+3 and 200+20+5. The last one uses the original 3, not the 113 already written.
  std::vector<float> z{1, 3, 7};
  ASSERT_TRUE(ComputeTraceEquation_OnlineFit("dt*100 + i*10 + x", nullptr, z.data(), 3, 0, 1.0, 2.0,
                                             nullptr, error));
  EXPECT_EQ(z, (std::vector<float>{1.0f, 113.0f, 225.0f}));
}

// The point index starts at the window's first point; a formula that
// fails part way leaves every point as it was; without values the formula
// is only checked, and only for one point of no sweep.
TEST(TraceEquation, StartIndexErrorsAndCheckOnly) {
  InitModule_Parser();
  char error[256] = "";
  std::vector<float> w{5, 5, 5};
  // Start index 40 makes i run 40, 41, 42, replacing the 5s.
  ASSERT_TRUE(ComputeTraceEquation_OnlineFit("i", nullptr, w.data(), 3, 40, 0.0, 1.0, nullptr, error));
  EXPECT_EQ(w, (std::vector<float>{40.0f, 41.0f, 42.0f}));
  std::vector<float> v{1, 2, -1, 4};
  // The third sample is negative and the name is unknown; the call fails, fills error and leaves
  // all four samples untouched.
  EXPECT_FALSE(ComputeTraceEquation_OnlineFit("sqrt(y) + nosuchname", nullptr, v.data(), 4, 0, 0.0,
                                              1.0, nullptr, error));
  EXPECT_NE(0, error[0]);
  EXPECT_EQ(v, (std::vector<float>{1, 2, -1, 4}));
  // Without samples, with one point and no sweep, the formula is only checked: a good one leaves
  // error empty, a bad one fills it.
  EXPECT_TRUE(ComputeTraceEquation_OnlineFit("2*x + 1", nullptr, nullptr, 1, 0, 0.0, 1.0, nullptr, error));
  EXPECT_EQ(0, error[0]);
  EXPECT_FALSE(ComputeTraceEquation_OnlineFit("(1", nullptr, nullptr, 1, 0, 0.0, 1.0, nullptr, error));
  EXPECT_NE(0, error[0]);
  // Without samples, a count other than one, or a sweep, is refused with the fixed message.
  EXPECT_FALSE(ComputeTraceEquation_OnlineFit("1", nullptr, nullptr, 2, 0, 0.0, 1.0, nullptr, error));
  EXPECT_STREQ("Equation: calling with illegal parameters", error);
  SweepRecord sweep{};
  EXPECT_FALSE(ComputeTraceEquation_OnlineFit("1", &sweep, nullptr, 1, 0, 0.0, 1.0, nullptr, error));
  EXPECT_STREQ("Equation: calling with illegal parameters", error);
  // Zero points with samples succeeds with nothing to compute.
  EXPECT_TRUE(ComputeTraceEquation_OnlineFit("1", nullptr, v.data(), 0, 0, 0.0, 1.0, nullptr, error));
}

TEST_F(BufferMenuTest, ProcessTraceNeedsATraceOrSweepTarget) {
  // Level 1 is neither a trace nor a sweep, so Add only raises the alert.
  t.Selection.Level = 1;
  DefaultAlerts_Hooks.clear();
  ExecuteMenuProc_ModMenus(Items_BufferMenu.Menu, Items_BufferMenu.Add);
  EXPECT_TRUE(Said("The selection in the Replay window is neither a Trace nor a Sweep!"));
  // With the sweep as target the buffer's source item is the trace.
  Stored(sweep, Ramp(8, 1.0f), 1);
  t.Selection.Level = 3;
  Settings_Setup.TBufFullTrace = true;
  ProcessTrace_BufferMenu(Accumulate_TraceBuffer);
  ProcessTrace_BufferMenu(Accumulate_TraceBuffer);
  EXPECT_EQ(Text(Items_BufferMenu.Accumulate), "Accumulate Trace (2)");
  ProcessTrace_BufferMenu(Deaccumulate_TraceBuffer);
  EXPECT_EQ(Text(Items_BufferMenu.Accumulate), "Accumulate Trace (1)");
}

TEST_F(BufferMenuTest, MarkedOperationsNeedAMarkUnderTheTarget) {
  // Without a mark, the marked Add entry is disabled, and neither the menu call nor
  // ProcessMarked_BufferMenu changes buffer 1.
  TraceRecord* a = Stored(sweep, Ramp(6, 1.0f), 1);
  Settings_Setup.TBufFullTrace = true;
  t.Selection.Level = 3;
  const BufferMenuItems& m = Items_BufferMenu;
  UpdateMenu_TraceBuffer();
  EXPECT_FALSE(GetItemEnabled_ModMenus(m.Menu, m.MarkedAdd));  // nothing marked: nothing to do
  ExecuteMenuProc_ModMenus(m.Menu, m.MarkedAdd);
  EXPECT_EQ(Buffers_TraceBuffer[0].Points, 0);
  ProcessMarked_BufferMenu(Add_TraceBuffer);
  EXPECT_EQ(Buffers_TraceBuffer[0].Points, 0);
  // Marking the stored trace under the sweep target enables the entry; adding into the empty
  // buffer gives the ramp itself.
  SetMark_Tree(a, true);
  UpdateMenu_TraceBuffer();
  ExecuteMenuProc_ModMenus(m.Menu, m.MarkedAdd);
  EXPECT_EQ(Buffer(0), Ramp(6, 1.0f));
}

// ---- import ----------------------------------------------------------------------

TEST_F(BufferMenuTest, AsciiImportAddsOntoTheBuffer) {
  // Cleared first so the first import lands on an empty buffer.
  ExecuteMenuProc_ModMenus(Items_BufferMenu.Menu, Items_BufferMenu.Clear);
  // The lines end in CR LF, LF and CR, and "5m" reads as 0.005.
  const std::string path = Write("in.asc", "1.5\r\n5m\n-2e1\r3\n");
  ASSERT_TRUE(Import(Ascii_BufferMenu, path));
  EXPECT_EQ(Buffer(0), (std::vector<float>{1.5f, 0.005f, -20.0f, 3.0f}));
  // The import name is the file name without its folder and extension.
  EXPECT_STREQ(Buffers_TraceBuffer[0].ImportName, "in");
  // A second import adds sample by sample, doubling each value, and the operation stays
  // Imported_TraceBuffer.
  ASSERT_TRUE(Import(Ascii_BufferMenu, path));
  EXPECT_EQ(Buffer(0), (std::vector<float>{3.0f, 0.01f, -40.0f, 6.0f}));
  EXPECT_EQ(Buffers_TraceBuffer[0].Operation, Imported_TraceBuffer);
}

// Each case selects Buffer 2 and clears it. A blank line ends reading and keeps the lines before
// it, and an empty file succeeds with no samples. A bad line fails, is counted from 0 in the
// message and leaves the buffer empty even after good lines; two numbers on one line also fail.
TEST_F(BufferMenuTest, AsciiImportStopsOrFails) {
  struct Case {
    const char* bytes;
    bool ok;
    std::vector<float> values;
    const char* message;
  } cases[] = {
      {"1\n2\n\n4\n", true, {1, 2}, ""},
      {"", true, {}, ""},
      {"abc\n1\n", false, {}, "Conversion error in line 0"},
      {"1\n2\nx3\n", false, {}, "Conversion error in line 2"},
      {"1\n2 3\n", false, {}, "Conversion error in line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SelectTarget_BufferMenu(1);
    Clear_BufferMenu();
    DefaultAlerts_Hooks.clear();
    EXPECT_EQ(Import(Ascii_BufferMenu, Write("c.asc", c.bytes)), c.ok);
    EXPECT_EQ(Buffer(1), c.values);
    if (c.message[0]) {
      EXPECT_TRUE(Said(c.message));
    }
  }
  // An endless line is refused, not read for ever or cut into numbers.
  Clear_BufferMenu();
  // 5000 digits on one line fail and add nothing.
  EXPECT_FALSE(Import(Ascii_BufferMenu, Write("long.asc", std::string(5000, '1') + "\n")));
  EXPECT_TRUE(Buffer(1).empty());
  // More lines than the buffer holds: the first capacity ones.
  std::string many;
  // 5000 lines exceed the buffer: Points stops at Capacity/4, four bytes per float sample.
  for (int i = 0; i < 5000; ++i) many += "1\n";
  ASSERT_TRUE(Import(Ascii_BufferMenu, Write("many.asc", many)));
  EXPECT_EQ(Buffers_TraceBuffer[1].Points, Buffers_TraceBuffer[1].Capacity / 4);
  // A missing file fails with an alert that begins "Error opening file: ".
  EXPECT_FALSE(Import(Ascii_BufferMenu, P("missing.asc")));
  EXPECT_EQ(DefaultAlerts_Hooks.back().rfind("Error opening file: ", 0), 0u);
}

TEST_F(BufferMenuTest, BinaryAndIgorImport) {
  Clear_BufferMenu();
  const float v[3] = {1.25f, -2.0f, 7.0f};
  // The ten bytes hold two whole floats; the last two bytes are ignored.
  std::string bytes(reinterpret_cast<const char*>(v), 10);  // two values and a remainder
  ASSERT_TRUE(Import(Binary_BufferMenu, Write("b.bin", bytes)));
  EXPECT_EQ(Buffer(0), (std::vector<float>{1.25f, -2.0f}));
  // An empty binary file succeeds and leaves the two samples as they were.
  ASSERT_TRUE(Import(Binary_BufferMenu, Write("e.bin", "")));
  EXPECT_EQ(Buffer(0).size(), 2u);
  // Igor waves: 4-byte reals only.
  Clear_BufferMenu();
  std::vector<float> wave{1, 2, 3, 4, 5};
  // The float wave imports exactly; the 16-bit integer wave is refused with the type alert.
  ASSERT_TRUE(WriteWave_IgorBinary(wave.data(), 5, 1, 1, false, false, 0.1, "s", "A", "w",
                                   StrIn::C(P("w.ibw").c_str()), false));
  ASSERT_TRUE(Import(Igor_BufferMenu, P("w.ibw")));
  EXPECT_EQ(Buffer(0), wave);
  std::vector<int16_t> ints(10, 3);
  ASSERT_TRUE(WriteWave_IgorBinary(ints.data(), 10, 0, 0, false, false, 0.1, "s", "A", "i",
                                   StrIn::C(P("i.ibw").c_str()), false));
  DefaultAlerts_Hooks.clear();
  EXPECT_FALSE(Import(Igor_BufferMenu, P("i.ibw")));
  EXPECT_TRUE(Said("This IGOR-wave is not of type 4-byte real (float)"));
  // A file of 40 filler bytes fails and leaves the earlier wave in the buffer.
  EXPECT_FALSE(Import(Igor_BufferMenu, Write("bad.ibw", std::string(40, '\x07'))));
  EXPECT_EQ(Buffer(0), wave);
  // With no buffer selected, the import stops with "No TraceBuffer selected!" whatever the file
  // holds.
  Selected_TraceBuffer = -1;
  DefaultLines_Hooks.clear();
  EXPECT_FALSE(Import(Ascii_BufferMenu, P("w.ibw")));
  EXPECT_TRUE(Said("No TraceBuffer selected!"));
}

// ---- export ----------------------------------------------------------------------

TEST_F(BufferMenuTest, ExportOfAnEmptyBufferSaysSoAndAsksNothing) {
  // Export_BufferMenu checks the buffer before asking for anything, so an empty buffer gives only
  // the message.
  Clear_BufferMenu();
  DefaultLines_Hooks.clear();
  Export_BufferMenu(Ascii_BufferMenu);
  EXPECT_TRUE(Said("No data in TraceBuffer!"));
}

TEST_F(BufferMenuTest, ExportFormsByteExact) {
  // The ASCII file holds only the samples, one per line, each as 14 characters from
  // Scientific_Decode.
  Fill(0, {1.5f, -0.00025f, 12345.678f, 0.0f});
  Buffers_TraceBuffer[0].Trace.XInterval = 1e-4;
  std::snprintf(Buffers_TraceBuffer[0].Trace.YUnit, 8, "A");
  ASSERT_TRUE(Export(Ascii_BufferMenu, P("o.asc")));
  char l[4][40] = {};
  const float v[4] = {1.5f, -0.00025f, 12345.678f, 0.0f};
  std::string expected;
  for (int i = 0; i < 4; ++i) {
    Scientific_Decode(v[i], l[i], 14);
    ASSERT_EQ(std::strlen(l[i]), 14u) << "[" << l[i] << "]";
    expected += std::string(l[i]) + "\n";
  }
  EXPECT_EQ(Read(P("o.asc")), expected);
  // -0.00025f widened to double prints as -2.5000001E-04, which still reads back as the same
  // float.
  EXPECT_EQ(Read(P("o.asc")).substr(0, 30), " 1.5000000E+00\n-2.5000001E-04\n");  // the 32-bit sample widened
  // Reading the ASCII export back gives the samples again.
  Selected_TraceBuffer = 1;
  SelectTarget_BufferMenu(1);
  ASSERT_TRUE(Import(Ascii_BufferMenu, P("o.asc")));
  EXPECT_EQ(Buffer(1), Buffer(0));
  SelectTarget_BufferMenu(0);
  // Binary export writes the raw 4-byte floats in memory order, 16 bytes for four samples; the
  // template of this buffer has the same bytes.
  ASSERT_TRUE(Export(Binary_BufferMenu, P("o.bin")));
  EXPECT_EQ(Read(P("o.bin")), std::string(reinterpret_cast<const char*>(v), 16));
  ASSERT_TRUE(Export(Template_BufferMenu, P("o.tpl")));
  EXPECT_EQ(Read(P("o.tpl")), Read(P("o.bin")));
  // The Igor export records an export name other than "1 out", and reading the wave back gives the
  // samples, with read set to their count.
  ASSERT_TRUE(Export(Igor_BufferMenu, P("1 out.ibw")));
  EXPECT_STRNE(Buffers_TraceBuffer[0].ExportName, "1 out");
  IOHandle h;
  ASSERT_TRUE(OpenIgorFile_IgorBinary(StrIn::C(P("1 out.ibw").c_str()), IORead, false, h));
  float back[8] = {};
  int32_t read = 0;
  EXPECT_EQ(ReadIgorData_IgorBinary(h, back, 1, 8, read), 0);
  Close_IOBytes(h);
  EXPECT_EQ(std::vector<float>(back, back + read), Buffer(0));
}

TEST_F(BufferMenuTest, TemplateOfACurrentMonitorBufferScalesInCelloraOnly) {
  // Marking the buffer as a current monitor makes the template depend on ProgramKind_StimBase.
  // With kind 0 each sample is multiplied by 999999999.9999996, so 1e-9 becomes about 1.0; with
  // Galvora_ProgramKind the template holds the raw bytes.
  Fill(0, {1e-9f, 2e-9f, 0.0f, 4e-9f});
  Buffers_TraceBuffer[0].Trace.DataKind = VirtualBit_Pulsed | IMonBit_Pulsed;
  const ProgramKind kind = ProgramKind_StimBase;
  ProgramKind_StimBase = 0;
  ASSERT_TRUE(Export(Template_BufferMenu, P("c.tpl")));
  ProgramKind_StimBase = Galvora_ProgramKind;
  ASSERT_TRUE(Export(Template_BufferMenu, P("g.tpl")));
  // The global kind is restored before any assert can end the test.
  ProgramKind_StimBase = kind;
  const std::string c = Read(P("c.tpl"));
  ASSERT_EQ(c.size(), 16u);
  float first = 0.0f;
  std::memcpy(&first, c.data(), 4);
  EXPECT_FLOAT_EQ(first, static_cast<float>(1e-9f * 999999999.9999996));
  EXPECT_EQ(Read(P("g.tpl")).substr(0, 4), std::string(reinterpret_cast<const char*>(Buffer(0).data()), 4));
  // Scaling affects only the written file; the buffer keeps its samples.
  EXPECT_EQ(Buffer(0)[0], 1e-9f);  // the buffer itself unchanged
}

}  // namespace
