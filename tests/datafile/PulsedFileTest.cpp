/*
 * Tests the converters between the five levels of pulsed-tree records in memory, root to trace,
 * and their file images. Written takes the image RamToFile_PulsedFile makes for a level, while
 * Read runs FileToRam_PulsedFile in place on a padded copy of an image. The Layout builders put
 * each field at its fixed offset in a chosen byte order. One layout therefore serves both as the
 * expected writer output and as reader input in either order. Further tests cover root versions,
 * check sums, markers kept in sweep and trace records, illegal levels, old channel fields and
 * whole tree files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/Bytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/MarkerProcs.h"
#include "datafile/PulsedFile.h"
#include "records/LockIn.h"
#include "records/SECMFiles.h"
#include "records/StatoStateFile.h"
#include "tests/datafile/DataFixture.h"
#include "tests/records/Layout.h"

namespace {

// Copies FileSizes_PulsedFile[level] bytes, the file size of that level; a group image, for
// example, is 144 bytes.
std::vector<uint8_t> Written(void* record, int32_t level) {
  void* image = nullptr;
  EXPECT_TRUE(RamToFile_PulsedFile(record, level, image));
  const uint8_t* p = static_cast<const uint8_t*>(image);
  return std::vector<uint8_t>(p, p + FileSizes_PulsedFile[level]);
}

// Converts a file image into a memory record of the level.
template <typename R>
bool Read(const std::vector<uint8_t>& image, R& out, bool swap, int32_t level) {
  // The buffer holds at least the whole memory record plus 8 bytes, because the conversion works
  // in place and the record can exceed the image. The 0xEE fill means any memory field the
  // converter leaves unset fails a comparison with a zeroed expectation.
  std::vector<uint8_t> block(std::max<size_t>(image.size(), sizeof(R)) + 8, 0xEE);
  std::memcpy(block.data(), image.data(), image.size());
  const bool ok = FileToRam_PulsedFile(block.data(), level, 0, swap);
  // Only sizeof(R) bytes come back into out.
  std::memcpy(&out, block.data(), sizeof(R));
  return ok;
}

// Every byte outside the listed ranges of a layout is zero.
void ExpectZeroOutside(const std::vector<uint8_t>& bytes, std::vector<std::pair<int, int>> used) {
  // Each range is half-open: {0, 232} covers bytes 0 to 231.
  for (size_t i = 0; i < bytes.size(); ++i) {
    bool covered = false;
    for (auto& r : used) covered |= static_cast<int>(i) >= r.first && static_cast<int>(i) < r.second;
    if (!covered) {
      EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
  }
}

// Distinct non-zero values make a field that is dropped or written at the wrong offset show in a
// byte comparison. RootVersion 9 is replaced by the writer, and TcEnumerator[2] lies beyond the
// two shown traces.
RootRecord SampleRoot() {
  RootRecord r{};
  r.Mark = 3;
  r.RootVersion = 9;
  std::strcpy(r.VersionText, "v2.1");
  std::strcpy(r.AuxText, "aux");
  std::strcpy(r.RootText, "root text");
  r.StartTime = 1.0e9 + 0.25;
  r.MaxSamplePoints = 500000;
  r.RootFlags = 7;
  r.TcEnumerator[2] = 9;
  r.TcKind[2] = 4;
  return r;
}

// A negative MatrixHeight checks that the sign survives a byte swap.
GroupRecord SampleGroup() {
  GroupRecord g{};
  g.Mark = 1;
  std::strcpy(g.GroupLabel, "E-12");
  std::strcpy(g.GroupText, "group text");
  g.ExperimentNumber = 12;
  g.GroupCount = 2;
  g.MatrixWidth = 1.5e-3;
  g.MatrixHeight = -2.5;
  return g;
}

// All ten sweep parameters and eight user parameters are named, with units short enough for their
// 8-byte fields. The layout spreads these over several separate blocks, so every block gets
// checked.
SeriesRecord SampleSeries() {
  SeriesRecord s{};
  s.Mark = 1;
  std::strcpy(s.SeriesLabel, "CV");
  std::strcpy(s.SeriesComment, "comment");
  s.SeriesCount = 5;
  s.NumberSweeps = 3;
  s.AmplStateSeries = 17;
  s.MethodIndex = 4;
  s.SeriesTime = 1.2e9;
  s.PageWidth = 0.5;
  for (int i = 0; i < 10; ++i) {
    std::snprintf(s.SweepParam[i].Name, 32, "sp%d", i + 1);
    std::snprintf(s.SweepParam[i].Unit, 8, "u%u", unsigned(i + 1) % 100u);  // at most 2 digits
  }
  for (int i = 0; i < 8; ++i) {
    std::snprintf(s.UserParam[i].Name, 32, "up%d", i + 1);
    std::snprintf(s.UserParam[i].Unit, 8, "w%u", unsigned(i + 1) % 100u);  // at most 2 digits
    s.UserParamValue[i] = 10.0 + i;
  }
  std::strcpy(s.UserName, "user");
  std::strcpy(s.MethodName, "method");
  s.LockIn.MeasuredPhase = 12.5;
  s.LockIn.TotalAttenuation = 1.02;
  s.LockIn.MeasuredValid = true;
  s.LockIn.LockInMode = 4;
  std::strcpy(s.AmplState[0].Magic, "SKSTATE");  // never written
  std::strcpy(s.Scan.Tag, "SCM");
  s.Scan.ScanMode = 3;
  s.Scan.XStart = 0.5;
  // With InlineAmplState 0 the amplifier state block is neither written nor read.
  s.InlineAmplState = 0;
  return s;
}

SweepRecord SampleSweep() {
  SweepRecord w{};
  w.Mark = 1;
  std::strcpy(w.SweepLabel, "sweep");
  w.SweepSpareInt1 = -4;
  w.StimCount = 2;
  w.SweepCount = 7;
  w.SweepTime = 1.3e9;
  w.SweepTimer = 12.5;
  for (int i = 0; i < 10; ++i) w.SweepUserValue[i] = 0.5 * (i + 1);
  w.PipettePressure = 3.5;
  w.RMSNoise = 1e-12;
  w.Temperature = 21.5;
  // Gives sixteen distinct holding values, 0 to -0.15.
  for (int i = 0; i < 16; ++i) w.SweepHolding[i] = -0.01 * i;
  w.ExtLockInPhase = 99.0;  // memory only
  w.OldInternalSolution = 5;
  w.OldExternalSolution = 6;
  w.DigitalIn = 0x1234;
  w.DigitalOut = 0x5678;
  w.SweepFlags = 1;
  w.SweepInAcquisition = 1;  // memory only
  return w;
}

TraceRecord SampleTrace() {
  TraceRecord t{};
  t.Mark = 1;
  std::strcpy(t.TraceLabel, "Trace3");
  t.TraceCount = 3;
  t.DataOffset = 256;
  t.DataPoints = 1000;
  t.InternalSolution = 2;
  t.AverageCount = 1;
  t.LeakCount = 4;
  t.LeakTraces = 5;
  t.DataKind = 0x11;
  t.TraceSpareBool = true;
  t.TraceKind = 7;
  t.RecordingMode = 3;
  t.AmplIndex = 1;
  t.DataFormat = 2;
  t.TraceSpareByte = 1;
  t.DataFactor = 1e-9;
  t.TimeOffset = 0.001;
  t.ZeroData = -0.5;
  std::strcpy(t.YUnit, "A");
  t.XInterval = 1e-4;
  t.XStart = -0.25;
  std::strcpy(t.XUnit, "s");
  t.YRange = 2.0;
  t.YOffset = 0.1;
  t.Bandwidth = 1e6;
  t.PipetteResistance = 5e6;
  t.CellPotential = 0.2;
  t.SealResistance = 1.0;
  t.CSlow = 1e-11;
  t.GSeries = 1e-7;
  t.RsValue = 0.7;
  t.GLeak = 1e-9;
  t.MConductance = 2e-9;
  t.LinkDAChannel = 2;
  t.YMinMaxValid = true;
  t.SourceKind = 1;
  t.SourceChannel = 3;
  t.YMin = -1.5;
  t.YMax = 2.5;
  t.ADChannel = 4;
  t.ExternalSolution = 8;
  t.TraceSpareReal1 = 11.0;
  t.TraceSpareReal2 = 12.0;
  t.TraceSpareReal4 = 14.0;
  t.DataCRC = 0xDEADBEEF;
  t.TraceSpareReal3 = 13.0;
  t.ADChannel2 = 4;
  t.InterleaveSize = 64;
  t.InterleaveSkip = 128;
  t.TraceSpareInt2 = 22;
  t.XPosition = 1e-6;
  t.YPosition = 2e-6;
  t.ZPosition = 3e-6;
  t.Holding = -0.07;
  t.TraceKindNumber = 9;
  t.TraceSpareInt1 = 21;
  t.InternalSolValue = 0.3;
  t.ExternalSolValue = 0.4;
  std::strcpy(t.InternalSolName, "KCl");
  std::strcpy(t.ExternalSolName, "NaCl");
  t.IntegerDataOffset = 0.125;
  t.TraceID = 5;          // memory only
  t.CurrentFactor = 9.0;  // memory only
  t.CurrentOffset = 1.0;  // memory only
  return t;
}

// Offset 0 always holds 1000, the version the writer stores, not r.RootVersion. TcEnumerator
// entries are 16-bit and TcKind entries single bytes, 31 of each.
Layout RootLayout(const RootRecord& r, bool big) {
  Layout l(640, big);
  l.I32(0, 1000);
  l.I32(4, r.Mark);
  l.Text(8, r.VersionText);
  l.Text(40, r.AuxText);
  l.Text(120, r.RootText);
  l.F64(520, r.StartTime);
  l.I32(528, r.MaxSamplePoints);
  l.U16(536, r.RootFlags);
  for (int i = 0; i < 31; ++i) l.I16(544 + 2 * i, r.TcEnumerator[i]);
  for (int i = 0; i < 31; ++i) l.I8(608 + i, r.TcKind[i]);
  return l;
}

// Bytes 124 to 127, the group's check-sum slot, stay zero, as the writer leaves them outside GLP
// mode.
Layout GroupLayout(const GroupRecord& g, bool big) {
  Layout l(144, big);
  l.I32(0, g.Mark);
  l.Text(4, g.GroupLabel);
  l.Text(36, g.GroupText);
  l.I32(116, g.ExperimentNumber);
  l.I32(120, g.GroupCount);
  l.F64(128, g.MatrixWidth);
  l.F64(136, g.MatrixHeight);
  return l;
}

// Each entry takes 40 bytes: the name at its start and the unit 32 bytes in.
void PutNames(Layout& l, int offset, const ParamName* n, int count) {
  for (int i = 0; i < count; ++i) {
    l.Text(offset + 40 * i, n[i].Name);
    l.Text(offset + 40 * i + 32, n[i].Unit);
  }
}

// The first two sweep parameters lie at 152 to 231, user values 0 to 3 from 344 and 4 to 7 from
// 1120. User parameters 0 to 3 lie at 952 and 4 to 7 at 1152, the scan block at 1312, and sweep
// parameters 2 to 9 at 1408, ending at 1408 + 8 × 40 = 1728. The amplifier state block from 472
// stays zero.
Layout SeriesLayout(const SeriesRecord& s, bool big) {
  Layout l(1728, big);
  l.I32(0, s.Mark);
  l.Text(4, s.SeriesLabel);
  l.Text(36, s.SeriesComment);
  l.I32(116, s.SeriesCount);
  l.I32(120, s.NumberSweeps);
  l.I32(124, s.InlineAmplState);
  l.I32(128, s.AmplStateSeries);
  l.I32(132, s.MethodIndex);
  l.F64(136, s.SeriesTime);
  l.F64(144, s.PageWidth);
  PutNames(l, 152, s.SweepParam, 2);
  l.Text(312, s.MethodName);
  for (int i = 0; i < 4; ++i) l.F64(344 + 8 * i, s.UserParamValue[i]);
  const LockInParams& p = s.LockIn;
  const double reals[7] = {p.MeasuredPhase, p.MeasuredAttenuation, p.PLPhase, p.PLFactorA,
                           p.PLFactorB, p.TotalPhaseShift, p.TotalAttenuation};
  for (int i = 0; i < 7; ++i) l.F64(376 + 8 * i, reals[i]);
  l.I8(440, p.MeasuredValid);
  l.I8(441, p.PLValid);
  l.I8(442, p.LockInMode);
  l.I8(443, p.CalibrationMode);
  l.Text(872, s.UserName);
  PutNames(l, 952, s.UserParam, 4);
  for (int i = 0; i < 4; ++i) l.F64(1120 + 8 * i, s.UserParamValue[4 + i]);
  PutNames(l, 1152, s.UserParam + 4, 4);
  // The scan block's own layout belongs to its converter (host order only).
  if (big != HostIsLittle()) ScanToFile_SECMFiles(s.Scan, l.data() + 1312);
  PutNames(l, 1408, s.SweepParam + 2, 8);
  return l;
}

// User values 0 and 1 lie at 64 and 72 and the rest from 288. Bytes 118 to 159, which take in the
// marker times at 120 to 151, stay zero.
Layout SweepLayout(const SweepRecord& w, bool big) {
  Layout l(352, big);
  l.I32(0, w.Mark);
  l.Text(4, w.SweepLabel);
  l.I32(36, w.SweepSpareInt1);
  l.I32(40, w.StimCount);
  l.I32(44, w.SweepCount);
  l.F64(48, w.SweepTime);
  l.F64(56, w.SweepTimer);
  l.F64(64, w.SweepUserValue[0]);
  l.F64(72, w.SweepUserValue[1]);
  l.F64(80, w.PipettePressure);
  l.F64(88, w.RMSNoise);
  l.F64(96, w.Temperature);
  l.I32(104, w.OldInternalSolution);
  l.I32(108, w.OldExternalSolution);
  l.U16(112, w.DigitalIn);
  l.U16(114, w.SweepFlags);
  l.U16(116, w.DigitalOut);
  for (int i = 0; i < 16; ++i) l.F64(160 + 8 * i, w.SweepHolding[i]);
  for (int i = 0; i < 8; ++i) l.F64(288 + 8 * i, w.SweepUserValue[2 + i]);
  return l;
}

// Gaps at 276 to 279 and 304 to 383 stay zero; the second gap holds ten marker times as doubles.
Layout TraceLayout(const TraceRecord& t, bool big) {
  Layout l(512, big);
  l.I32(0, t.Mark);
  l.Text(4, t.TraceLabel);
  l.I32(36, t.TraceCount);
  l.I32(40, t.DataOffset);
  l.I32(44, t.DataPoints);
  l.I32(48, t.InternalSolution);
  l.I32(52, t.AverageCount);
  l.I32(56, t.LeakCount);
  l.I32(60, t.LeakTraces);
  l.U16(64, t.DataKind);
  l.I8(66, t.TraceSpareBool);
  l.I8(67, t.TraceKind);
  l.I8(68, t.RecordingMode);
  l.I8(69, t.AmplIndex);
  l.I8(70, t.DataFormat);
  l.I8(71, t.TraceSpareByte);
  const std::pair<int, double> reals[] = {
      {72, t.DataFactor},         {80, t.TimeOffset},        {88, t.ZeroData},
      {104, t.XInterval},         {112, t.XStart},           {128, t.YRange},
      {136, t.YOffset},           {144, t.Bandwidth},        {152, t.PipetteResistance},
      {160, t.CellPotential},     {168, t.SealResistance},   {176, t.CSlow},
      {184, t.GSeries},           {192, t.RsValue},          {200, t.GLeak},
      {208, t.MConductance},      {224, t.YMin},             {232, t.YMax},
      {248, t.TraceSpareReal1},   {256, t.TraceSpareReal2},  {264, t.TraceSpareReal4},
      {280, t.TraceSpareReal3},   {384, t.XPosition},        {392, t.YPosition},
      {400, t.ZPosition},         {408, t.Holding},          {424, t.InternalSolValue},
      {432, t.ExternalSolValue},  {504, t.IntegerDataOffset}};
  for (auto& r : reals) l.F64(r.first, r.second);
  l.Text(96, t.YUnit);
  l.Text(120, t.XUnit);
  l.I32(216, t.LinkDAChannel);
  l.I8(220, t.YMinMaxValid);
  l.I8(221, t.SourceKind);
  l.I16(222, t.SourceChannel);
  l.I32(240, t.ADChannel);
  l.I32(244, t.ExternalSolution);
  l.Put<uint32_t>(272, t.DataCRC);
  l.I32(288, t.ADChannel2);
  l.I32(292, t.InterleaveSize);
  l.I32(296, t.InterleaveSkip);
  l.I32(300, t.TraceSpareInt2);
  l.I32(416, t.TraceKindNumber);
  l.I32(420, t.TraceSpareInt1);
  l.Text(440, t.InternalSolName);
  l.Text(472, t.ExternalSolName);
  return l;
}

class PulsedFileTest : public DataFixture {};

TEST_F(PulsedFileTest, RecordsAreWrittenByteForByteWithZeroCrcAndUncoveredBytes) {
  // The writer uses host order, so the expected layouts are big-endian exactly on a big-endian
  // host.
  const bool big = !HostIsLittle();
  // With two shown traces, the root writer first copies TcEnumerator and TcKind entries 0 and 1
  // from the settings into the record.
  Settings_Setup.ShownTraces = 2;
  Settings_Setup.TcEnumerator[0] = 5;
  Settings_Setup.TcEnumerator[1] = 6;
  Settings_Setup.TcKind[0] = 1;
  Settings_Setup.TcKind[1] = 2;
  RootRecord root = SampleRoot();
  const std::vector<uint8_t> rootBytes = Written(&root, 0);
  EXPECT_EQ(root.RootVersion, 1000);  // set in memory too
  EXPECT_EQ(root.TcEnumerator[0], 5);
  EXPECT_EQ(root.TcKind[1], 2);
  EXPECT_EQ(root.TcEnumerator[2], 9);  // beyond the shown traces: kept
  EXPECT_EQ(rootBytes, RootLayout(root, big).bytes);

  GroupRecord group = SampleGroup();
  EXPECT_EQ(Written(&group, 1), GroupLayout(group, big).bytes);

  SeriesRecord series = SampleSeries();
  const std::vector<uint8_t> seriesBytes = Written(&series, 2);
  EXPECT_EQ(seriesBytes, SeriesLayout(series, big).bytes);
  // Bytes the series writer never touches, such as 232 to 311 and 472 to 871, must be zero.
  ExpectZeroOutside(seriesBytes, {{0, 232}, {312, 472}, {872, 1112}, {1120, 1728}});

  SweepRecord sweep = SampleSweep();
  const std::vector<uint8_t> sweepBytes = Written(&sweep, 3);
  EXPECT_EQ(sweepBytes, SweepLayout(sweep, big).bytes);
  ExpectZeroOutside(sweepBytes, {{0, 118}, {160, 352}});

  TraceRecord trace = SampleTrace();
  const std::vector<uint8_t> traceBytes = Written(&trace, 4);
  EXPECT_EQ(traceBytes, TraceLayout(trace, big).bytes);
  ExpectZeroOutside(traceBytes, {{0, 276}, {280, 304}, {384, 512}});
}

TEST_F(PulsedFileTest, ReadingGivesBackWhatWasWrittenInBothByteOrders) {
  for (bool swap : {false, true}) {
    // Without swap the layout is in host order, and with swap in the other order. On a
    // little-endian host, for example, swap true gives a big-endian layout that the reader must
    // turn field by field.
    const bool big = HostIsLittle() == swap;
    SCOPED_TRACE(swap ? "swapped" : "host order");
    RootRecord root = SampleRoot();
    RootRecord rootIn{};
    ASSERT_TRUE(Read(RootLayout(root, big).bytes, rootIn, swap, 0));
    // LoadResult_PulsedFile is 1 after a host-order read and 2 after a swapped read.
    EXPECT_EQ(LoadResult_PulsedFile, swap ? 2 : 1);
    root.RootVersion = 1000;
    EXPECT_EQ(0, std::memcmp(&root, &rootIn, sizeof root));

    GroupRecord group = SampleGroup();
    GroupRecord groupIn{};
    ASSERT_TRUE(Read(GroupLayout(group, big).bytes, groupIn, swap, 1));
    EXPECT_EQ(0, std::memcmp(&group, &groupIn, sizeof group));

    SeriesRecord series = SampleSeries();
    SeriesRecord seriesIn{};
    ASSERT_TRUE(Read(SeriesLayout(series, big).bytes, seriesIn, swap, 2));
    // The series is checked field by field because its scan and amplifier parts differ by case.
    // The last sweep parameter comes from the block at 1408 and UserParamValue[5] from the block
    // at 1120.
    EXPECT_STREQ(seriesIn.SweepParam[9].Name, "sp10");
    EXPECT_STREQ(seriesIn.UserParam[7].Unit, "w8");
    EXPECT_EQ(seriesIn.UserParamValue[5], 15.0);
    EXPECT_EQ(seriesIn.AmplStateSeries, 17);
    EXPECT_EQ(seriesIn.LockIn.MeasuredPhase, 12.5);
    EXPECT_EQ(seriesIn.LockIn.LockInMode, 4);
    EXPECT_EQ(seriesIn.Scan.XStart, swap ? 0.0 : 0.5);
    EXPECT_EQ(seriesIn.AmplState[0].Magic[0], 0);  // InlineAmplState 0: block ignored

    SweepRecord sweep = SampleSweep();
    SweepRecord sweepIn{};
    ASSERT_TRUE(Read(SweepLayout(sweep, big).bytes, sweepIn, swap, 3));
    // The reader sets memory-only fields to zero, so the 0xEE fill never reaches them.
    sweep.ExtLockInPhase = 0;
    sweep.SweepInAcquisition = 0;
    EXPECT_EQ(0, std::memcmp(&sweep, &sweepIn, sizeof sweep));

    TraceRecord trace = SampleTrace();
    TraceRecord traceIn{};
    // TraceID starts as 3, so reading back 0 shows the reader clears it. CurrentFactor becomes
    // DataFactor and CurrentOffset 0.
    traceIn.TraceID = 3;
    ASSERT_TRUE(Read(TraceLayout(trace, big).bytes, traceIn, swap, 4));
    trace.TraceID = 0;
    trace.CurrentFactor = trace.DataFactor;
    trace.CurrentOffset = 0;
    EXPECT_EQ(0, std::memcmp(&trace, &traceIn, sizeof trace));
  }
}

TEST_F(PulsedFileTest, InlineAmplifierStateIsReadOnlyWhenFlagged) {
  StatoState states[2] = {};
  std::strcpy(states[0].Magic, "SKSTATE");
  SeriesRecord series = SampleSeries();
  for (int32_t inlineFlag : {0, 1}) {
    series.InlineAmplState = inlineFlag;
    Layout l = SeriesLayout(series, !HostIsLittle());
    // The state block goes at 472 in every round; only InlineAmplState decides whether the reader
    // takes it.
    StateToFile_Amplifier(states, l.data() + 472, kAmplStateBlockSize_StatoStateFile);
    SeriesRecord in{};
    ASSERT_TRUE(Read(l.bytes, in, false, 2));
    EXPECT_STREQ(in.AmplState[0].Magic, inlineFlag ? "SKSTATE" : "");
  }
}

TEST_F(PulsedFileTest, RootVersionsLoadSilentlyOrAsk) {
  struct Case {
    int32_t version;
    bool asks;
    bool yesIsDefault;
    const char* kind;
  };
  // Versions 9 and 1000 load without a question. Versions 10 to 999 ask as older with Yes as
  // default, so the load goes on unanswered. Versions 8, 0 and 1001 ask as unknown with No as
  // default, so the read fails.
  const Case cases[] = {{1000, false, false, ""}, {9, false, false, ""},
                        {10, true, true, "older"}, {999, true, true, "older"},
                        {8, true, false, "unknown"}, {1001, true, false, "unknown"},
                        {0, true, false, "unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Forget();
    ResetDefaults_Hooks();
    Layout l = RootLayout(SampleRoot(), !HostIsLittle());
    l.I32(0, c.version);
    RootRecord in{};
    const bool ok = Read(l.bytes, in, false, 0);
    EXPECT_EQ(ok, !c.asks || c.yesIsDefault);
    if (!c.asks) {
      EXPECT_TRUE(Asked_Test().empty());
      continue;
    }
    ASSERT_EQ(Asked_Test().size(), 1u);
    EXPECT_EQ(Asked_Test()[0].text, std::string("This is an ") + c.kind +
                                               " \"pul\"-file version (v" +
                                               std::to_string(c.version) + ").\rLoad anyway?");
    EXPECT_EQ(Asked_Test()[0].yesIsDefault, c.yesIsDefault);
    if (!ok) {
      // A refused version sets LoadResult_PulsedFile to 3 and writes the cancel line.
      EXPECT_EQ(LoadResult_PulsedFile, 3);
      EXPECT_EQ(DefaultLines_Hooks.back(), "User cancelled loading wrong version !");
    }
  }
  // A Yes loads an unknown version.
  Forget();
  // A queued Yes overrides the default No for the unknown version 1001.
  QueueButton_PModal("Yes");
  Layout l = RootLayout(SampleRoot(), !HostIsLittle());
  l.I32(0, 1001);
  RootRecord in{};
  EXPECT_TRUE(Read(l.bytes, in, false, 0));
}

TEST_F(PulsedFileTest, IllegalLevelFailsBothWays) {
  // Level 5 on reading and -1 on writing are both outside 0 to 4. Each failure writes one Notebook
  // line, and the reading failure sets LoadResult_PulsedFile to 3.
  uint8_t block[2048] = {};
  EXPECT_FALSE(FileToRam_PulsedFile(block, 5, 0, false));
  EXPECT_EQ(LoadResult_PulsedFile, 3);
  void* image = nullptr;
  EXPECT_FALSE(RamToFile_PulsedFile(block, -1, image));
  ASSERT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Fatal error: Illegal Pulsed.Tree level!");
}

TEST_F(PulsedFileTest, SweepMarkerTimesBecomeMarkersAndAreWrittenAsZero) {
  SweepRecord sweep = SampleSweep();
  Layout l = SweepLayout(sweep, !HostIsLittle());
  // Times of 0 and -2 make no marker. 1.5 and 3.0 become markers named after their 1-based slots 2
  // and 4, with number 0.
  const double times[4] = {0.0, 1.5, -2.0, 3.0};
  for (int i = 0; i < 4; ++i) l.F64(120 + 8 * i, times[i]);
  SweepRecord in{};
  ASSERT_TRUE(Read(l.bytes, in, false, 3));
  ASSERT_EQ(GetEntries_MarkerProcs(), 2);
  RealTimeSeconds t;
  int32_t number;
  uint8_t kind;
  char text[80];
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(0, t, number, kind, text));
  EXPECT_EQ(t, 1.5);
  EXPECT_STREQ(text, "SweepMarker-2");
  EXPECT_EQ(number, 0);
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(1, t, number, kind, text));
  EXPECT_EQ(t, 3.0);
  EXPECT_STREQ(text, "SweepMarker-4");
  const std::vector<uint8_t> again = Written(&in, 3);
  // Rewriting the record leaves all four marker slots zero.
  for (int i = 120; i < 152; ++i) EXPECT_EQ(again[i], 0) << i;
}

TEST_F(PulsedFileTest, TraceMarkersAreNumberedAndNaNOrMissingTreeAreHarmless) {
  TraceRecord trace = SampleTrace();
  Layout l = TraceLayout(trace, !HostIsLittle());
  // NaN in slot 1 makes no marker. 7.0 in slot 10 (304 + 8 × 9) becomes "TraceMarker-10" with
  // number 10.
  l.F64(304, std::numeric_limits<double>::quiet_NaN());
  l.F64(304 + 8 * 9, 7.0);
  TraceRecord in{};
  ASSERT_TRUE(Read(l.bytes, in, false, 4));
  ASSERT_EQ(GetEntries_MarkerProcs(), 1);
  char text[80];
  RealTimeSeconds t;
  int32_t number;
  uint8_t kind;
  GetMarkerInfo_MarkerProcs(0, t, number, kind, text);
  EXPECT_STREQ(text, "TraceMarker-10");
  EXPECT_EQ(number, 10);
  // Read-only file: the record still loads, the message is an alert line.
  CurrTree_TreeTools.Writable = false;
  ResetDefaults_Hooks();
  ASSERT_TRUE(Read(l.bytes, in, false, 4));
  // Adding the marker to a read-only file fails with only this Notebook line, and the record is
  // still read.
  EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"Markers: adding failed, file is read-only"});
}

TEST_F(PulsedFileTest, CheckSumOutsideAndInsideGLPMode) {
  GroupRecord group = SampleGroup();
  Layout l = GroupLayout(group, !HostIsLittle());
  // 12345 is placed in the check-sum slot at 124.
  l.I32(124, 12345);
  GroupRecord in{};
  // Outside GLP mode a non-zero check sum loads only read-only.
  State_StimBase.GLP = false;
  CurrTree_TreeTools.Writable = false;
  EXPECT_TRUE(Read(l.bytes, in, false, 1));
  CurrTree_TreeTools.Writable = true;
  // The same record fails on a writable file, with one beep, the GLP alert and a CRC line.
  EXPECT_FALSE(Read(l.bytes, in, false, 1));
  EXPECT_EQ(dialogs.Beeps(), 1);
  EXPECT_EQ(DefaultAlerts_Hooks.back(),
            "Files with GLP protection cannot be modified by programs without GLP support.");
  EXPECT_EQ(DefaultLines_Hooks.back(), "Loading Pulsed Tree: CRC error !");

  // In GLP mode the written sum is the word sum with the slot as zero.
  State_StimBase.GLP = true;
  // In GLP mode the writer fills the slot at 124 with the sum.
  std::vector<uint8_t> bytes = Written(&group, 1);
  uint32_t stored = 0;
  std::memcpy(&stored, &bytes[124], 4);
  std::vector<uint8_t> zeroed = bytes;
  std::memset(&zeroed[124], 0, 4);
  uint32_t sum = 0;
  // 144 / 4 = 36 words, taken in host order and added with uint32 wrap-around.
  for (int i = 0; i < 144; i += 4) {
    uint32_t w;
    std::memcpy(&w, &zeroed[i], 4);
    sum += w;
  }
  EXPECT_EQ(stored, sum);
  EXPECT_TRUE(Read(bytes, in, false, 1));
  // A wrong sum asks; the default answer refuses. The question names the record.
  bytes[130] ^= 1;
  Forget();
  EXPECT_FALSE(Read(bytes, in, false, 1));
  ASSERT_EQ(Asked_Test().size(), 1u);
  EXPECT_EQ(Asked_Test()[0].text.substr(0, 22), "CRC error in \"PulsedTr");
  EXPECT_NE(Asked_Test()[0].text.find("\". \r\rLoad it anyway?"), std::string::npos);
  QueueChoice_Test(2);  // Yes
  EXPECT_TRUE(Read(bytes, in, false, 1));
}

// A data tree file written on a big-endian machine, built by hand: header,
// then root, group, series, sweep and trace, each followed by its child
// count.
TEST_F(PulsedFileTest, HandBuiltBigEndianFileLoadsWithTheSameValues) {
  const bool big = true;
  std::vector<uint8_t> file;
  Layout header(28, big);
  // The 28-byte header holds the word 0x54726565, the level count 5 and the five record sizes, all
  // big-endian.
  header.I32(0, 0x54726565);
  header.I32(4, 5);
  const int32_t sizes[5] = {640, 144, 1728, 352, 512};
  for (int i = 0; i < 5; ++i) header.I32(8 + 4 * i, sizes[i]);
  file = header.bytes;
  auto append = [&](const Layout& l, int32_t children) {
    file.insert(file.end(), l.bytes.begin(), l.bytes.end());
    Layout c(4, big);
    c.I32(0, children);
    // Each record is followed by its 4-byte child count.
    file.insert(file.end(), c.bytes.begin(), c.bytes.end());
  };
  const RootRecord root = SampleRoot();
  const GroupRecord group = SampleGroup();
  const SeriesRecord series = SampleSeries();
  const SweepRecord sweep = SampleSweep();
  const TraceRecord trace = SampleTrace();
  // One record per level, each with one child except the trace.
  append(RootLayout(root, big), 1);
  append(GroupLayout(group, big), 1);
  append(SeriesLayout(series, big), 1);
  append(SweepLayout(sweep, big), 1);
  append(TraceLayout(trace, big), 0);
  temp_folder::Put(P("big.pul"), std::string(file.begin(), file.end()));

  TreeHandle tree = Define_Tree("PulsedBig.VR", 5, RamSizes_Pulsed, FileSizes_PulsedFile,
                                FileToRam_PulsedFile, RamToFile_PulsedFile,
                                RecordInit_PulsedFile);
  ASSERT_NE(tree, nullptr);
  int32_t levels = 0;
  int32_t fileSizes[5] = {};
  void* loaded = nullptr;
  // Load_TreeFiles returns 0 when the file loads.
  ASSERT_EQ(0, Load_TreeFiles(StrIn::C(P("big.pul").c_str()), nullptr, tree, levels,
                              fileSizes, loaded));
  // A big-endian file is read swapped (2) on a little-endian host and in host order (1) on a
  // big-endian one.
  EXPECT_EQ(LoadResult_PulsedFile, HostIsLittle() ? 2 : 1);
  const RootRecord* r = static_cast<RootRecord*>(loaded);
  EXPECT_EQ(r->RootVersion, 1000);
  EXPECT_STREQ(r->RootText, "root text");
  EXPECT_EQ(r->StartTime, root.StartTime);
  GroupRecord* g = static_cast<GroupRecord*>(Get_Tree(loaded, 1));
  EXPECT_EQ(0, std::memcmp(g, &group, sizeof group));
  SeriesRecord* s = static_cast<SeriesRecord*>(Get_Tree(g, 1));
  EXPECT_STREQ(s->SeriesComment, "comment");
  EXPECT_EQ(s->SeriesTime, series.SeriesTime);
  EXPECT_EQ(s->UserParamValue[7], 17.0);
  SweepRecord* w = static_cast<SweepRecord*>(Get_Tree(s, 1));
  EXPECT_EQ(w->DigitalIn, 0x1234);
  EXPECT_EQ(w->DigitalOut, 0x5678);
  EXPECT_EQ(w->SweepHolding[15], sweep.SweepHolding[15]);
  const TraceRecord* t = static_cast<TraceRecord*>(Get_Tree(w, 1));
  EXPECT_EQ(t->DataCRC, 0xDEADBEEFu);
  EXPECT_EQ(t->SourceChannel, 3);
  EXPECT_EQ(t->IntegerDataOffset, 0.125);
  EXPECT_STREQ(t->ExternalSolName, "NaCl");
  // CurrentFactor is not in the file; the reader derives it from DataFactor.
  EXPECT_EQ(t->CurrentFactor, trace.DataFactor);
  Shutdown_Tree(tree);
}

// The whole tree through the tree file store: header "Tree", 5 levels and
// the five record sizes, then the records as the converters wrote them.
TEST_F(PulsedFileTest, StoredTreeFileHasTheHeaderAndTheRecordImages) {
  FileTrees& t = CurrTree_TreeTools;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* trace = nullptr;
  // Adds one series, sweep and trace under the fixture's selected group, so the tree holds one
  // record per level.
  ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, t.Selection.Group, series, 0));
  ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
  ASSERT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
  ASSERT_EQ(0, Store_TreeFiles(StrIn::C(P("t.pul").c_str()), nullptr, t.PulsedTree, true));
  const std::string bytes = temp_folder::Slurp(P("t.pul"));
  // 28 header bytes plus 640 + 144 + 1728 + 352 + 512 = 3376 record bytes plus five 4-byte child
  // counts gives 3424.
  ASSERT_EQ(bytes.size(), 28u + 640 + 144 + 1728 + 352 + 512 + 5 * 4);
  Layout header(28, !HostIsLittle());
  header.I32(0, 0x54726565);
  header.I32(4, 5);
  const int32_t sizes[5] = {640, 144, 1728, 352, 512};
  for (int i = 0; i < 5; ++i) header.I32(8 + 4 * i, sizes[i]);
  EXPECT_EQ(bytes.substr(0, 28), std::string(header.bytes.begin(), header.bytes.end()));
  // The header word is stored in host order, so its bytes read "Tree" on a big-endian host and
  // "eerT" on a little-endian one.
  if (!HostIsLittle()) {
    EXPECT_EQ(bytes.substr(0, 4), "Tree");
  } else {
    EXPECT_EQ(bytes.substr(0, 4), "eerT");
  }
  const std::vector<uint8_t> traceImage = Written(trace, 4);
  // The trace image is the last record, just before the final child count.
  EXPECT_EQ(bytes.substr(bytes.size() - 4 - 512, 512),
            std::string(traceImage.begin(), traceImage.end()));
}

// Trace records of files written before the source channel held the AD
// channel: the recording channel's position sat in SourceChannel and the AD
// channel (or a computed trace's kind) in ADChannel2. They read in the
// present layout; present records and those of older programs (ADChannel
// 0) are left as they are.
TEST_F(PulsedFileTest, TraceChannelsOfEarlierFilesReadInThePresentLayout) {
  struct Case {
    const char* what;
    bool computed;
    int16_t source;
    int32_t channel, channel2, link;
    int16_t wantSource;
    int32_t wantChannel;
  } cases[] = {
      {"AD channel 5 at position 2", false, 2, 2, 5, 1, 5, 2},
      {"AD channel 0 at position 1", false, 1, 1, 0, 1, 0, 1},
      {"AD channel 3 at position 3", false, 3, 3, 3, 1, 3, 3},
      {"present layout", false, 7, 2, 2, 1, 7, 2},
      {"older program", false, 4, 0, 0, 1, 4, 0},
      {"lock-in result of input 2", true, 2, 4, 12, 2, 12, 2},
      {"imaging trace at position 3", true, 37, 3, 37, 1, 37, 3},
      {"imaging region of camera 2", true, 37, 2, 0, 2, 37, 2},
  };
  // In every case ADChannel and ADChannel2 end equal. The first case starts with SourceChannel 2,
  // ADChannel 2 and ADChannel2 5, and ends with SourceChannel 5 and both AD fields 2. The computed
  // cases set VirtualBit_Pulsed in DataKind.
  for (const Case& c : cases) {
    TraceRecord t{};
    if (c.computed) t.DataKind = VirtualBit_Pulsed;
    t.SourceChannel = c.source;
    t.ADChannel = c.channel;
    t.ADChannel2 = c.channel2;
    t.LinkDAChannel = c.link;
    TakeOldChannels_PulsedFile(t);
    EXPECT_EQ(t.SourceChannel, c.wantSource) << c.what;
    EXPECT_EQ(t.ADChannel, c.wantChannel) << c.what;
    EXPECT_EQ(t.ADChannel2, c.wantChannel) << c.what;
  }
}

}  // namespace
