// The program started headless records three sweeps; the user chooses the
// version-8 format in the Replay menu (offered because "OndraExport.On"
// exists), selects the series and exports it. The sample file, the data
// tree and the stimulus tree are compared byte by byte with what the
// recorded records say, and read back by the version-8 conversion.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/TreeFiles.h"
#include "datafile/Convert8to9.h"
#include "datafile/StimDecode.h"
#include "export/ExpBase.h"
#include "export/ExpOndraV8.h"
#include "pgf_editor/PgfDialog.h"
#include "records/StatoStateFile.h"
#include "tests/export/ExportRunFixture.h"

namespace {

// The records of a tree file in pre-order with their levels.
struct TreeFileImage {
  // One record size per tree level, read from the file header; Block indexes it by level, so a
  // record at level k is always sizes[k] bytes long.
  std::vector<int32_t> sizes;
  // Records in the order the file holds them (a parent before its children), each paired with its
  // level; Level() filters this list.
  std::vector<std::pair<int32_t, std::string>> records;
  // Set only when the header, every block and the end of the buffer all line up exactly; any short
  // read, bad level count or trailing byte leaves it false.
  bool ok = false;
  // The layout read here is a 4-byte magic, a level count, that many 4-byte record sizes, and then
  // the root block. For example, a count of 4 followed by 438, 106, 440 and 216 gives the four
  // sizes the pul check expects.
  explicit TreeFileImage(const std::string& b) {
    size_t at = 0;
    // Reads 4 bytes in host order at the cursor and advances it. It returns false without touching
    // v or the cursor when fewer than 4 bytes remain.
    auto i32 = [&](int32_t& v) {
      if (at + 4 > b.size()) return false;
      std::memcpy(&v, b.data() + at, 4);
      at += 4;
      return true;
    };
    int32_t magic = 0, levels = 0;
    // A wrong magic or a level count outside 1..8 returns before any sizes are read, so sizes
    // stays empty and ok stays false.
    if (!i32(magic) || magic != 0x54726565 || !i32(levels) || levels < 1 || levels > 8) return;
    sizes.resize(size_t(levels));
    for (int32_t& s : sizes)
      if (!i32(s)) return;
    // The root is read at level 0. Bytes left over after its block also make ok false.
    ok = Block(b, at, 0, i32) && at == b.size();
  }
  template <typename F>
  bool Block(const std::string& b, size_t& at, int32_t level, F& i32) {
    const size_t size = size_t(sizes[size_t(level)]);
    // A record cut off by the end of the buffer fails the whole parse.
    if (at + size > b.size()) return false;
    records.push_back({level, b.substr(at, size)});
    at += size;
    int32_t children = 0;
    if (!i32(children)) return false;
    for (int32_t c = 0; c < children; ++c)
      if (level + 1 >= int32_t(sizes.size()) || !Block(b, at, level + 1, i32)) return false;
    return true;
  }
  // Returns the records of one level in file order, or an empty vector when there are none.
  std::vector<std::string> Level(int32_t level) const {
    std::vector<std::string> out;
    for (const auto& r : records)
      if (r.first == level) out.push_back(r.second);
    return out;
  }
};

// An expected record image: zero, with the fields put at their offsets.
struct Image {
  std::string b;
  // Zero-filled, so every byte no Put or Text writes compares equal to a zero byte in the exported
  // record.
  explicit Image(size_t n) : b(n, '\0') {}
  template <typename T>
  Image& Put(size_t at, T v) {
    std::memcpy(&b[at], &v, sizeof v);
    return *this;
  }
  // Copies the string up to its first NUL within sourceSize, and at most size - 1 bytes, so the
  // last byte of the field stays zero. A 20-character label in a 14-byte field gives 13 bytes;
  // "NIL" in 14 gives 3.
  Image& Text(size_t at, size_t size, const char* s, size_t sourceSize) {
    size_t n = strnlen(s, sourceSize);
    if (n > size - 1) n = size - 1;
    std::memcpy(&b[at], s, n);
    return *this;
  }
};

// The samples' in-memory bytes, two per value in host order, as the sample file is compared.
std::string Bytes(const std::vector<int16_t>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
}

class OndraV8ProgramTest : public ExportRunFixture {
 protected:
  // The empty OndraExport.On marker is created before the configuration is stored, and traces 1
  // and 2 become the exported pair for every test of this fixture.
  void SetUp() override {
    ExportRunFixture::SetUp();
    temp_folder::Put(tmp + "OndraExport.On", "");
    Settings_Setup.ExpTrace1 = 1;
    Settings_Setup.ExpTrace2 = 2;
    StoreConfiguration();
  }
  // The version-8 format chosen and the selection exported to name.
  void ExportAs(const std::string& name) {
    // The chooser's answer is queued before Export is chosen, so the file name is already waiting
    // when the export asks for it.
    Then(Once([this, name] {
      ChooseSub(Bar_MainMenus.ExpTargetMenu, "Ferrondo v8.6");
      AnswerChooser(tmp + name);
      Choose(Bar_MainMenus.ReplayMenu, "Export");
    }));
  }

  // What the recorded series must give, taken while its file is open.
  void Capture() {
    // Clears dat and sweeps, and later segments and values, so a repeated call replaces the
    // expected images instead of appending to them.
    dat.clear();
    sweeps.clear();
    SeriesRecord* s = Series();
    // Sweep 1's StimCount picks the stimulation entry, and the series and stimulation images are
    // built from it alone.
    Stimulation* stim = static_cast<Stimulation*>(Get_Tree(CurrTree_TreeTools.StimRoot, Sweep(1)->StimCount));
    TraceRecord* t1 = Trace(1, 1);
    TraceRecord* t2 = Trace(1, 2);
    StimChannel* da = GetTraceDASource_StimDecode(t1, stim);
    StimChannel* ad = GetTraceADSource_StimDecode(t1, stim);
    StimChannel* ad2 = GetTraceADSource_StimDecode(t2, stim);
    // A failed ASSERT here returns only from Capture. The images it would have built then stay
    // empty, and the later comparisons fail.
    ASSERT_TRUE(stim && da && ad && ad2);

    // Byte offset of each sweep's block in the sample file. Each block holds trace 1 and then
    // trace 2 at 2 bytes a point, so it advances by 4 * n: with n = 1000, the offsets are 0, 4000
    // and 8000.
    int32_t position = 0;
    // Ends as the last sweep's trace-1 SealResistance, which goes into the series image at offset
    // 64.
    double pressure = 0;
    for (int32_t w = 1; w <= Entries_Tree(s); ++w) {
      SweepRecord* r = Sweep(w);
      TraceRecord* a = Trace(w, 1);
      TraceRecord* b = Trace(w, 2);
      // Both traces must hold n points, because the sweep image records only trace 1's point count
      // (at 36 and 120) and the block layout assumes equal lengths.
      const std::vector<int16_t> first = Stored(a), second = Stored(b);
      ASSERT_EQ(first.size(), size_t(a->DataPoints));
      ASSERT_EQ(second.size(), first.size());
      dat += Bytes(first) + Bytes(second);
      const int32_t n = a->DataPoints;
      Image i(216);
      i.Put(0, r->SweepTime).Put(8, int32_t(1)).Put(12, r->SweepCount).Put(16, a->AverageCount);
      // Byte 20 (false) and byte 21 (true) are the flags the leak test reads as "leak follows
      // trace 1" and "second trace present". The label takes at most 13 bytes of its 32-byte
      // source.
      i.Put(20, false).Put(21, true).Text(22, 14, r->SweepLabel, 32).Put(36, n).Put(40, position);
      i.Put(48, a->DataFactor).Put(56, b->DataFactor).Put(64, a->CSlow).Put(72, a->GSeries).Put(80, a->RsValue);
      i.Put(88, a->MConductance).Put(96, a->ZeroData).Put(120, n).Put(128, uint16_t(0x59));
      i.Put(174, uint8_t(0)).Put(176, r->SweepTimer).Put(200, r->SweepUserValue[0]).Put(208, r->SweepUserValue[1]);
      sweeps.push_back(i.b);
      position += 4 * n;
      pressure = a->SealResistance;
    }

    // 440 bytes, the level-2 size the pul check expects; the sweep images are 216, the level-3
    // size.
    Image e(440);
    // The holding value is copied as is when RecordingMode > 1 and negated otherwise, so a holding
    // of 0.07 in mode 0 is written as -0.07.
    e.Put(0, s->SeriesTime).Put(8, t1->Bandwidth).Put(16, t1->RecordingMode > 1 ? da->Holding : -da->Holding);
    e.Put(24, t1->CellPotential).Put(32, t1->PipetteResistance).Put(40, t1->SealResistance);
    e.Put(56, Sweep(1)->Temperature).Put(64, pressure).Put(72, s->UserParamValue[0]);
    e.Text(80, 14, s->UserParam[0].Name, 32).Text(94, 2, s->UserParam[0].Unit, 8).Put(96, s->UserParamValue[1]);
    e.Text(104, 14, s->UserParam[1].Name, 32).Text(118, 2, s->UserParam[1].Unit, 8);
    e.Put(120, t1->RecordingMode).Text(122, 80, s->SeriesComment, 80);
    e.Put(398, s->LockIn.MeasuredPhase).Put(406, s->LockIn.MeasuredAttenuation).Put(414, s->LockIn.PLPhase);
    e.Put(422, s->LockIn.PLFactorA).Put(430, s->LockIn.PLFactorB).Put(438, uint8_t(s->LockIn.MeasuredValid));
    // The amplifier state fills the 168 bytes from offset 202. The assertion requires the
    // conversion to report success.
    ASSERT_TRUE(StateV9ToFileV8_Amplifier(s->AmplState[0], reinterpret_cast<uint8_t*>(&e.b[202]), 168));
    series = e.b;

    Image m(408);
    m.Text(0, 14, stim->FileName, 32).Text(14, 14, stim->EntryName, 32).Put(28, t1->XInterval);
    // A FilterFactor of 0 is written as 5.0; any other value is copied.
    m.Put(36, stim->FilterFactor == 0 ? 5.0 : stim->FilterFactor).Put(44, stim->SweepInterval);
    m.Put(52, stim->NumberSweeps).Put(56, int32_t(1)).Text(68, 14, "NIL", 4).Put(90, stim->NumberOfLeaks);
    m.Put(94, da->LeakSize).Put(102, da->LeakHold).Put(110, da->LeakAlternate).Put(111, uint8_t(da->AltLeakAverage));
    m.Put(112, stim->LeakDelay);
    // The data-start block at 120..147, 204 and 400 is filled only when a start segment or time is
    // set; otherwise those bytes stay zero.
    if (stim->DataStartSegment != 0 || stim->DataStartTime != 0) {
      m.Put(120, int16_t(stim->DataStartSegment)).Put(122, stim->DataStartTime).Put(130, stim->SampleInterval);
      m.Put(138, 5.0).Put(146, int16_t(14)).Put(204, int16_t(1)).Put(400, int16_t(1));
    }
    m.Put(206, int16_t(ad->RelXSegment)).Put(208, int16_t(ad->RelYSegment)).Put(210, uint8_t(ad->StoreAdc ? 1 : 0));
    m.Put(212, MaxSweepPoints_StimDecode(stim));
    // Points per page is the page width over the sample interval, rounded to nearest. For example,
    // 0.1 s / 0.0001 s gives 1000.
    m.Put(216, int32_t(std::lround(PageWidth_StimDecode(stim) / stim->SampleInterval))).Put(220, int16_t(2));
    // When bit 0 of StimFlags is set, the byte is bit 1 (0 or 1); otherwise it is 2. Flags 3 give
    // 1, and flags 2 give 2.
    m.Put(223, uint8_t((da->StimFlags & 1) ? (da->StimFlags >> 1) & 1 : 2));
    m.Put(226, da->DacChannel).Put(228, ad->AdcChannel).Put(230, ad2->AdcChannel);
    // The two unit bytes are copied raw, without Text's length limit, so both characters are kept.
    std::memcpy(&m.b[232], ad->AdcUnit, 2);
    std::memcpy(&m.b[234], ad2->AdcUnit, 2);
    m.Put(240, stim->ExtTrigger).Put(241, bool(da->StimFlags & 4));
    m.Put(242, uint16_t(stim->UseScanRates ? 0x8000 : 0)).Put(244, da->SineCycle).Put(252, da->SineAmplitude);
    // HoldLastSeg maps to 3 and anything else to 1. AmplMode keeps only 1 and 2; every other mode
    // becomes 0.
    m.Put(261, uint8_t(da->HoldLastSeg ? 3 : 1)).Put(320, da->SineSkip).Put(324, da->VRev);
    m.Put(366, uint8_t(da->AmplMode == 1 || da->AmplMode == 2 ? da->AmplMode : 0)).Put(367, stim->NoStartWait);
    m.Put(368, int16_t(stim->ActualAdcChannels)).Put(370, int16_t(stim->ActualDacChannels));
    m.Put(372, ad->AdcChannel).Put(374, ad2->AdcChannel);
    // One 50-byte image per DA segment, matching the pgf's level-2 size.
    segments.clear();
    for (int32_t k = 1; k <= Entries_Tree(da); ++k) {
      auto* g = static_cast<StimSegment*>(Get_Tree(da, k));
      // Only constant segments are mapped here; the segment test converts a non-constant one
      // separately.
      ASSERT_EQ(g->SegmentClass, 0) << "the run's sequence has constant segments";
      Image i(50);
      // StoreKind 1 becomes 0 and any other kind becomes 2. VoltageSource is written as a one-byte
      // bool.
      i.Put(0, uint8_t(g->StoreKind == 1 ? 0 : 2)).Put(1, g->VoltageSource == 1).Put(2, g->Voltage);
      i.Put(10, g->Duration).Put(18, g->DeltaVFactor).Put(26, g->DeltaVIncrement).Put(34, g->DeltaTFactor);
      // With scan rates in use, the segment's ScanRate takes the place of the time increment.
      i.Put(42, stim->UseScanRates ? g->ScanRate : g->DeltaTIncrement);
      segments.push_back(i.b);
    }
    stimulation = m.b;
    values.clear();
    // Scaled samples in the order sweep 1 trace 1, sweep 1 trace 2, sweep 2 trace 1, and so on.
    // The read-back loop walks v in this same order.
    for (int32_t w = 1; w <= Entries_Tree(s); ++w)
      for (int32_t k = 1; k <= 2; ++k) {
        std::vector<double> v;
        for (int16_t x : Stored(Trace(w, k))) v.push_back(x * Trace(w, k)->DataFactor);
        values.push_back(v);
      }
  }

  // Fields filled inside the queued steps, which capture this, and checked after Run returns.
  std::string dat, series, stimulation;
  // Notebook line count taken before an export, so only the lines the export adds are searched.
  size_t before = 0;
  int32_t n = 0, segmentCount = 0;
  double dt = 0, duration = 0, interval = 0;
  std::vector<std::string> sweeps, segments;
  std::vector<std::vector<double>> values;
};

// Three sweeps are recorded and the series (level 2) is selected. Capture runs after the export
// but before Quit, while the recorded file is still open.
TEST_F(OndraV8ProgramTest, ARecordedSeriesIsWrittenByteForByteAndReadsBack) {
  Record(3);
  Select(2);
  ExportAs("v8.dat");
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    EXPECT_EQ(Settings_Setup.ExportTarget, 5);
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 2);
    Capture();
    Quit();
  }));
  Run();

  EXPECT_EQ(Slurp(tmp + "v8.dat"), dat);
  const TreeFileImage pul(Slurp(tmp + "v8.pul"));
  ASSERT_TRUE(pul.ok);
  // The four level sizes, root first; the root's first two bytes hold the format version.
  EXPECT_EQ(pul.sizes, (std::vector<int32_t>{438, 106, 440, 216}));
  ASSERT_EQ(pul.Level(0).size(), 1u);
  int16_t version = 0;
  std::memcpy(&version, pul.Level(0)[0].data(), 2);
  EXPECT_EQ(version, 8);
  ASSERT_EQ(pul.Level(2).size(), 1u);
  EXPECT_EQ(pul.Level(2)[0], series);
  EXPECT_EQ(pul.Level(3), sweeps);

  const TreeFileImage pgf(Slurp(tmp + "v8.pgf"));
  ASSERT_TRUE(pgf.ok);
  EXPECT_EQ(pgf.sizes, (std::vector<int32_t>{2, 408, 50}));
  // The stimulus root is just the int16 value 8, written in little-endian order.
  EXPECT_EQ(pgf.Level(0), std::vector<std::string>{std::string("\x08\x00", 2)});
  ASSERT_EQ(pgf.Level(1).size(), 1u);
  EXPECT_EQ(pgf.Level(1)[0], stimulation);
  EXPECT_EQ(pgf.Level(2), segments);

  // Read back as the program opens version-8 data.
  TreeHandle stimTree = nullptr, dataTree = nullptr;
  StimRoot* stimRoot = nullptr;
  RootRecord* dataRoot = nullptr;
  // The stimulus and data trees are rebuilt from the two exported files; both handles are released
  // at the end.
  ASSERT_TRUE(PulAndPgf_Convert8to9(StrIn::C((tmp + "v8.pgf").c_str()), StrIn::C((tmp + "v8.pul").c_str()), stimTree,
                                    stimRoot, dataTree, dataRoot, false));
  auto* s = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(dataRoot, 1), 1));
  ASSERT_EQ(Entries_Tree(s), 3);
  size_t v = 0;
  for (int32_t w = 1; w <= 3; ++w)
    for (int32_t k = 1; k <= 2; ++k, ++v) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(Get_Tree(s, w), k));
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(size_t(t->DataPoints), values[v].size());
      for (int32_t j = 0; j < t->DataPoints; ++j) {
        int16_t x = 0;
        // Each sample is read from the expected sample bytes at the converted trace's DataOffset.
        // Exact equality holds only when the read-back offset and DataFactor match the ones
        // Capture used.
        std::memcpy(&x, dat.data() + t->DataOffset + 2 * j, 2);
        ASSERT_EQ(x * t->DataFactor, values[v][size_t(j)]) << w << "/" << k << "/" << j;
      }
    }
  Shutdown_Tree(stimTree);
  Shutdown_Tree(dataTree);
}

// The stimulus as the version-8 tree holds it: a long continuous first
// segment cut into constant pieces of at most 16000 points, the trigger of
// the data start, and the increment mode of the first segment that has
// one, with the notes on what the older format cannot hold.
TEST_F(OndraV8ProgramTest, SegmentsTriggerAndIncrementModes) {
  Record(1);
  Select(2);
  Then(Once([this] {
    TraceRecord* t = Trace(1, 1);
    Stimulation* stim = static_cast<Stimulation*>(Get_Tree(CurrTree_TreeTools.StimRoot, Sweep(1)->StimCount));
    StimChannel* da = GetTraceDASource_StimDecode(t, stim);
    ASSERT_TRUE(stim && da);
    // At least two segments are needed, because the second gets an increment mode that differs
    // from the first.
    ASSERT_GE(Entries_Tree(da), 2);
    segmentCount = Entries_Tree(da);
    dt = t->XInterval;
    auto* first = static_cast<StimSegment*>(Get_Tree(da, 1));
    first->SegmentClass = 2;
    first->Duration = duration = 40000.5 * dt;
    first->DeltaVIncrement = 0.01;
    // Voltage mode 6 against duration mode 2 triggers the first note. Mode 6 is in the alternating
    // range 5..9, which is why byte 211 must be 1.
    first->VoltageIncMode = 6;
    first->DeltaTIncrement = 0.001;
    first->DurationIncMode = 2;
    auto* second = static_cast<StimSegment*>(Get_Tree(da, 2));
    second->DeltaVIncrement = 0.02;
    // A second segment with mode 3 differs from the first segment's mode, which triggers the
    // second note.
    second->VoltageIncMode = 3;
    // A nonzero data start makes the export write the trigger block checked at 120..146 and 400.
    stim->DataStartSegment = 1;
    stim->DataStartTime = 0.002;
    interval = stim->SampleInterval;
    before = NotebookLines().size();
  }));
  ExportAs("s.dat");
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    std::string said;
    const std::vector<std::string> lines = NotebookLines();
    for (size_t i = before; i < lines.size(); ++i) said += lines[i] + "\n";
    for (const char* line : {"V8 format does not support different increment modes for ",
                             "voltage and duration: converted using voltage increment mode.",
                             "V8 format does not support different increment modes in ",
                             "different segments: converted using first increment mode."})
      EXPECT_NE(said.find(line), std::string::npos) << line << " in\n" << said;
    Quit();
  }));
  Run();

  const TreeFileImage pgf(Slurp(tmp + "s.pgf"));
  ASSERT_TRUE(pgf.ok);
  ASSERT_EQ(pgf.Level(1).size(), 1u);
  const std::string r = pgf.Level(1)[0];
  auto f64 = [](const std::string& b, size_t at) {
    double v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
  };
  auto i16 = [](const std::string& b, size_t at) {
    int16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
  };
  EXPECT_EQ(uint8_t(r[211]), 1);  // mode 6: 1 alternating
  EXPECT_EQ(uint8_t(r[225]), 1);
  EXPECT_EQ(uint8_t(r[224]), 1);  // a continuous segment was converted
  EXPECT_EQ(i16(r, 204), 1);
  EXPECT_EQ(i16(r, 120), 1);
  EXPECT_EQ(f64(r, 122), 0.002);
  EXPECT_EQ(f64(r, 130), interval);
  EXPECT_EQ(f64(r, 138), 5.0);
  EXPECT_EQ(i16(r, 146), 14);
  EXPECT_EQ(i16(r, 400), 1);
  const std::vector<std::string> s = pgf.Level(2);
  ASSERT_EQ(s.size(), size_t(segmentCount + 2));
  double sum = 0;
  // The first three pieces must be constant (kind 0), the first two exactly 16000 * dt, and none
  // longer than 16000 points. Their durations must add back to the original within a relative
  // 1e-12.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(uint8_t(s[i][0]), 0) << i;
    const double d = f64(s[i], 10);
    if (i < 2) {
      EXPECT_EQ(d, 16000 * dt) << i;
    }
    EXPECT_LE(d / dt, 16000.0) << i;
    sum += d;
  }
  EXPECT_NEAR(sum, duration, duration * 1e-12);
}

// The increment modes the older format knows: 0..4, and 5..9 alternating.
TEST(OndraV8IncrementModeTest, ModesOutsideTheOlderSetBecomeIncrease) {
  struct Case {
    int32_t mode;
    uint8_t v8;
    bool alternating, note;
  } const cases[] = {{0, 0, false, false}, {4, 4, false, false}, {5, 0, true, false},
                     {9, 4, true, false},  {12, 0, false, true},  {-1, 0, false, true}};
  // Static so the captureless lambda below, which converts to a plain function pointer, can append
  // to it.
  static std::vector<std::string> noted;
  // The notebook hook is replaced for the loop and put back afterwards. EXPECT failures do not
  // return, so the restore is always reached.
  const NotebookTextProc saved = WriteLine_Hooks;
  WriteLine_Hooks = [](const char* text) { noted.emplace_back(text); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    noted.clear();
    // Both outputs start at values the expected results never take, so each case shows that the
    // conversion wrote them.
    uint8_t v8 = 99;
    bool alternating = !c.alternating;
    ConvertIncrementMode_8(c.mode, v8, alternating);
    EXPECT_EQ(v8, c.v8);
    EXPECT_EQ(alternating, c.alternating);
    EXPECT_EQ(noted, c.note ? std::vector<std::string>{"Unsupported increment mode: changed to \"Increase\". "}
                            : std::vector<std::string>{});
  }
  WriteLine_Hooks = saved;
}

// A sweep recorded with leak pulses: the leak block follows trace 1 in the
// sample file, and a leak trace named as the second trace is left out.
TEST_F(OndraV8ProgramTest, TheLeakFollowsTraceOneAndIsNoSecondTrace) {
  Then(NoDataFileAtStart);
  Then(Once([] {
    // Sequence 1 gets one leak pulse, stored on every channel, before recording, so the recorded
    // sweep carries leak traces.
    Stimulation* first = GetIndexedSequence_PgfDialog(1);
    ASSERT_NE(first, nullptr);
    first->NumberOfLeaks = 1;
    for (int32_t c = 1; c <= Entries_Tree(first); ++c) {
      auto* channel = static_cast<StimChannel*>(Get_Tree(first, c));
      channel->LeakStore = 1;
      channel->LeakSize = 0.25;
    }
  }));
  Record(1);
  Select(2);
  Then(Once([this] {
    // The trace number that names a leak trace.
    int32_t leak = 0;
    // Takes the first trace count from 1 to 32 whose trace is marked with LeakBit_Pulsed.
    for (int32_t count = 1; count <= 32 && leak == 0; ++count) {
      TraceRecord* t = nullptr;
      if (TraceCountToTrace_Display(Sweep(1), count, t) && t && (t->DataKind & LeakBit_Pulsed)) leak = count;
    }
    ASSERT_GT(leak, 0) << "no leak trace was recorded";
    TraceRecord* l = nullptr;
    ASSERT_TRUE(GetLeakTrace_Display(Sweep(1), Trace(1, 1), l));
    ASSERT_NE(l, nullptr);
    // Expected sample file: trace 1 followed by its leak block, with no second trace, even though
    // the leak trace is chosen as trace 2 below.
    dat = Bytes(Stored(Trace(1, 1))) + Bytes(Stored(l));
    Settings_Setup.ExpTrace2 = int16_t(leak);
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Ferrondo v8.6");
    AnswerChooser(tmp + "l.dat");
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    Quit();
  }));
  Run();
  EXPECT_EQ(Slurp(tmp + "l.dat"), dat);
  const TreeFileImage pul(Slurp(tmp + "l.pul")), pgf(Slurp(tmp + "l.pgf"));
  ASSERT_TRUE(pul.ok && pgf.ok);
  ASSERT_EQ(pul.Level(3).size(), 1u);
  EXPECT_EQ(pul.Level(3)[0][20], 1);  // a leak follows trace 1
  EXPECT_EQ(pul.Level(3)[0][21], 0);  // no second trace
  ASSERT_EQ(pgf.Level(1).size(), 1u);
  EXPECT_EQ(pgf.Level(1)[0][220], 1);
  EXPECT_EQ(pgf.Level(1)[0][221], 0);
}

// Marked sweeps alone: their records point at consecutive blocks of the
// sample file.
TEST_F(OndraV8ProgramTest, MarkedSweepsPointAtConsecutiveBlocks) {
  Record(3);
  // Sweeps 1 and 3 are marked and sweep 2 is not, so the export leaves a gap in the sweep numbers.
  for (int32_t w : {1, 3}) {
    Select(3, w);
    Then(Once([] { ClickItem(R(), MarkIt_TreeDefs); }));
  }
  Select(2);
  Then(Once([this] {
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "Ferrondo v8.6");
    AnswerChooser(tmp + "m.dat");
    Choose(Bar_MainMenus.ReplayMenu, "  Export Target");
  }));
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    // Only the marked sweeps, in order, make up the expected sample file.
    for (int32_t w : {1, 3}) dat += Bytes(Stored(Trace(w, 1))) + Bytes(Stored(Trace(w, 2)));
    n = Trace(1, 1)->DataPoints;
    Quit();
  }));
  Run();
  EXPECT_EQ(Slurp(tmp + "m.dat"), dat);
  const TreeFileImage pul(Slurp(tmp + "m.pul"));
  ASSERT_TRUE(pul.ok);
  const std::vector<std::string> sweeps = pul.Level(3);
  ASSERT_EQ(sweeps.size(), 2u);
  const int32_t counts[2] = {1, 3};
  for (size_t i = 0; i < 2; ++i) {
    int32_t offset = -1, count = 0;
    std::memcpy(&offset, sweeps[i].data() + 40, 4);
    std::memcpy(&count, sweeps[i].data() + 12, 4);
    // The second record's offset is 4 * n, right after the first block, even though sweep 2 is
    // skipped. The count at offset 12 keeps the original sweep numbers 1 and 3.
    EXPECT_EQ(offset, int32_t(i) * 4 * n);
    EXPECT_EQ(count, counts[i]);
  }
}

// Bad settings and a bad file end the export with its message and leave
// no tree files; the settings the export changes come back.
TEST_F(OndraV8ProgramTest, RefusalsLeaveNoTreeFiles) {
  struct Case {
    int16_t trace1, trace2;
    const char* file;  // nullptr: the open data file
    const char* line;  // "" when the export succeeds
    uint8_t format;    // the data format trace 1 claims
  };
  // Trace numbers 0 and 33 fail; the same trace twice succeeds; a null file answers with the open
  // data file's path; and data formats 2 and 1 are refused with different messages.
  const std::vector<Case> cases = {
      {0, 0, "a.dat", "Ferrondo v8.6 Export: could not get selected first trace", 0},
      {33, 0, "b.dat", "Ferrondo v8.6 Export: could not get selected first trace", 0},
      {1, 1, "c.dat", "", 0},
      {1, 0, nullptr, "", 0},  // the chooser refuses the open data file
      {1, 0, "d.dat", "Ferrondo v8.6 Export: only int16 format can be converted", 2},
      {1, 0, "e.dat", "Ferrondo v8.6 Export: Dataformat \"int32\" is not supported in v8.60!", 1},
  };
  Record(1);
  Select(2);
  for (const Case& c : cases) {
    Then(Once([this, c] {
      before = NotebookLines().size();
      // All cases act on one recorded trace, so its format is forced here and reset at the end of
      // each check.
      Trace(1, 1)->DataFormat = c.format;
      Settings_Setup.ExpTrace1 = c.trace1;
      Settings_Setup.ExpTrace2 = c.trace2;
      Settings_Setup.SubtractLeak = false;
      // These settings are set before each export and checked afterwards, to prove that a refused
      // or finished export puts them back.
      Settings_Setup.SubtractZero = true;
      ChooseSub(Bar_MainMenus.ExpTargetMenu, "Ferrondo v8.6");
      AnswerChooser(c.file ? tmp + c.file : std::string(CurrTree_TreeTools.FilePath));
      Choose(Bar_MainMenus.ReplayMenu, "Export");
    }));
    Then(Once([this, c] {
      SCOPED_TRACE(c.trace1);
      std::string said;
      const std::vector<std::string> lines = NotebookLines();
      for (size_t i = before; i < lines.size(); ++i) said += lines[i] + "\n";
      // A non-empty expected line marks a case that must fail.
      if (c.line[0]) {
        EXPECT_NE(said.find(c.line), std::string::npos) << said;
        EXPECT_NE(std::string(State_ExpBase.Error).find("Ferrondo v8.6 Export: "), std::string::npos);
      } else {
        EXPECT_STREQ(State_ExpBase.Error, "") << said;
      }
      if (!c.file) {
        const std::string refusal =
            "Cannot replace \"" + std::string(CurrTree_TreeTools.FilePath) + "\": it is the open data file.";
        const std::vector<std::string> alerts = AlertTexts();
        EXPECT_NE(std::find(alerts.begin(), alerts.end(), refusal), alerts.end()) << Said();
      }
      if (c.file) {
        // The constructor takes the first character of the name, so "a.dat" gives a body of tmp +
        // "a".
        const std::string body = tmp + std::string(c.file, 1);
        // Tree files may exist only when the export succeeded.
        EXPECT_EQ(Exists(body + ".pul"), !c.line[0]);
        EXPECT_EQ(Exists(body + ".pgf"), !c.line[0]);
      }
      if (c.line[0] && c.file) {
        EXPECT_NE(said.find("Ferrondo v8.6 Export: problems during export."), std::string::npos) << said;
      }
      Trace(1, 1)->DataFormat = 0;
      EXPECT_FALSE(Settings_Setup.SubtractLeak);
      EXPECT_TRUE(Settings_Setup.SubtractZero);
      EXPECT_NE(Trace(1, 1), nullptr);
      EXPECT_GT(Stored(Trace(1, 1)).size(), 0u);
    }));
  }
  Then(Once([] { Quit(); }));
  Run();
}

}  // namespace
