/*
 * Tests reading and writing of version-8 pulsed tree files. Each test builds byte images of a
 * four-level tree (root, group, series, sweep) in either byte order and loads them through the
 * fixture. The tests then check the fields that land in the in-memory records, the question asked
 * for other versions, the exact bytes written back, the shorter version 5 and 6 records, and that
 * damaged images leave no root. Layout places typed values at byte offsets in one record, and
 * TreeImage chains records with their child counts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "datafile/PulsedFileV8.h"
#include "records/StatoStateFile.h"
#include "tests/datafile/V8Fixture.h"

namespace {

// File record sizes per level, in order root, group, series, sweep; RecordSizes checks they match
// FileSizes_PulsedFileV8, while the memory sizes differ.
const std::vector<int32_t> kPulSizes = {438, 106, 440, 216};

// The Version8 test reads these bytes back as GroupText, ExperimentNumber 7 and GroupValue 2.5.
Layout Group(bool big) {
  Layout l(106, big);
  l.Text(0, "E-7");
  l.Text(14, "group text");
  l.I32(94, 7);
  l.F64(98, 2.5);
  return l;
}

// Bytes 202 to 221 carry the amplifier state read by GetAmplState_PulsedV8; 306 and 310 come back
// as the internal and external solution indices.
Layout SeriesV8(bool big) {
  Layout l(440, big);
  l.F64(0, 100.0);      // series time
  l.F64(8, 3000.0);     // bandwidth
  l.F64(16, 0.01);
  l.F64(24, -0.05);     // cell potential
  l.F64(72, 1.5);
  l.Text(80, "Param1");
  l.Text(94, "m");
  l.I8(120, 5);         // recording mode
  l.Text(122, "series comment");
  l.Text(202, "SKSTATE");
  l.I32(210, 900);      // state version
  l.F64(214, 0.125);    // EInitial
  l.I32(306, 11);
  l.I32(310, 12);
  l.Text(314, "A");
  l.Text(316, "mV");
  l.Text(318, "Acpy");
  l.F64(350, 45.0);
  l.F64(358, 6.0);
  l.F64(390, 9.0);      // the fourth of the four values
  l.F64(398, 1.0);
  l.F64(430, 5.0);
  l.I8(438, 1);
  l.I8(439, 2);
  return l;
}

// The U16 at 128 is the sweep's Flags; only bit 4 is set here, and the writer adds bits 0 and 3.
Layout SweepV8(bool big) {
  Layout l(216, big);
  l.F64(0, 101.0);
  l.I32(8, 2);          // stimulus sequence
  l.I32(12, 3);         // sweep count
  l.I32(16, 4);         // averages
  l.I8(20, 1);          // leak
  l.I8(21, 1);          // second trace
  l.Text(22, "sweep");
  l.I32(40, 4096);      // data offset
  l.F64(48, 1e-12);
  l.F64(56, 1e-3);
  l.F64(96, 0.5);
  l.I32(120, 1000);
  l.U16(128, 1u << 4);
  l.I32(130, 77);
  l.F64(166, 8.0);
  l.I8(174, 2);
  l.F64(176, 3.25);     // timer
  l.I32(184, 9);
  l.F64(188, 7.5);
  l.Text(196, "abc");
  l.F64(200, 1.0);
  l.F64(208, 2.0);
  return l;
}

// Each Record call appends a record and then its 4-byte child count, so root, group and series
// have one child each and the sweep none.
TreeImage File(int16_t version, bool big) {
  TreeImage t(big, kPulSizes);
  t.Record(PulRoot(version, big), 1).Record(Group(big), 1).Record(SeriesV8(big), 1).Record(SweepV8(big), 0);
  return t;
}

class PulsedFileV8Test : public V8Fixture {};

TEST_F(PulsedFileV8Test, RecordSizes) {
  // The memory sizes differ from the file sizes, so the loader cannot copy records whole.
  EXPECT_EQ(std::vector<int32_t>(RamSizes_PulsedV8, RamSizes_PulsedV8 + 4),
            (std::vector<int32_t>{440, 108, 744, 220}));
  EXPECT_EQ(std::vector<int32_t>(FileSizes_PulsedFileV8, FileSizes_PulsedFileV8 + 4), kPulSizes);
}

TEST_F(PulsedFileV8Test, VersionQuestions) {
  // Versions 7 and 8 load silently, 5 and 6 ask with yes as default, and older or unknown ones,
  // zero and negatives included, ask with no as default.
  struct Case {
    int16_t version;
    const char* asked;  // nullptr: no question
    bool yesIsDefault;
  } cases[] = {
      {8, nullptr, false},
      {7, nullptr, false},
      {6, "This is an older \"pul\"-file version (v6).\rLoad anyway?", true},
      {5, "This is an older \"pul\"-file version (v5).\rLoad anyway?", true},
      {4, "This is a too old \"pul\"-file version (v4).\rLoad anyway?", false},
      {1, "This is a too old \"pul\"-file version (v1).\rLoad anyway?", false},
      {9, "This is an unknown \"pul\"-file version (v9).\rLoad anyway?", false},
      {0, "This is an unknown \"pul\"-file version (v0).\rLoad anyway?", false},
      {-3, "This is an unknown \"pul\"-file version (v-3).\rLoad anyway?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    for (bool big : {false, true}) {
      // Run before every load, so the one-question check below sees only this iteration's load.
      Forget();
      ResetDefaults_Hooks();
      TreeImage t(big, kPulSizes);
      // A childless root is enough, since only its version decides the question.
      t.Record(PulRoot(c.version, big), 0);
      const int32_t code = Load(t, false);
      if (!c.asked) {
        EXPECT_TRUE(Asked_Test().empty());
        EXPECT_EQ(code, 0);
        continue;
      }
      ASSERT_EQ(Asked_Test().size(), 1u);
      EXPECT_EQ(Asked_Test()[0].text, c.asked);
      EXPECT_EQ(Asked_Test()[0].yesIsDefault, c.yesIsDefault);
      // The default answer decides.
      EXPECT_EQ(code == 0, c.yesIsDefault);
      // A refusal leaves result 3, the cancel line as the last default line, and no root.
      if (!c.yesIsDefault) {
        EXPECT_EQ(LoadResult_PulsedFileV8, 3);
        ASSERT_FALSE(DefaultLines_Hooks.empty());
        EXPECT_EQ(DefaultLines_Hooks.back(), "User cancelled loading wrong version !");
        EXPECT_EQ(root, nullptr);
      }
    }
  }
}

TEST_F(PulsedFileV8Test, Version8InBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    ASSERT_EQ(Load(File(8, big), false), 0);
    // Result 2 when the file's byte order differs from the host's, 1 when they match.
    EXPECT_EQ(LoadResult_PulsedFileV8, big == HostIsLittle() ? 2 : 1);
    auto* r = static_cast<OldRootRecord*>(root);
    EXPECT_EQ(r->Version, 8);
    EXPECT_STREQ(r->RootText, "root text");
    // The unary plus makes a temporary of the field before EXPECT_EQ takes it by reference.
    EXPECT_EQ(+r->StartTime, 1234.5);
    auto* g = static_cast<OldGroupRecord*>(Get_Tree(r, 1));
    EXPECT_STREQ(g->GroupText, "group text");
    EXPECT_EQ(g->ExperimentNumber, 7);
    EXPECT_EQ(+g->GroupValue, 2.5);
    auto* s = static_cast<OldSeriesRecord*>(Get_Tree(g, 1));
    EXPECT_EQ(+s->CellPotential, -0.05);
    EXPECT_STREQ(s->UserParam1Name, "Param1");
    EXPECT_EQ(s->RecordingMode, 5);
    EXPECT_STREQ(s->SeriesComment, "series comment");
    EXPECT_EQ(s->InternalSolution, 11);
    EXPECT_EQ(s->ExternalSolution, 12);
    EXPECT_STREQ(s->Unit1, "A");
    EXPECT_STREQ(s->Unit2, "mV");
    // Four bytes are compared, since the copy field need not end in a zero.
    EXPECT_EQ(std::string(s->Unit1Copy, 4), "Acpy");
    EXPECT_EQ(+s->ExtLockInPhase, 45.0);
    // The array starts at offset 366: index 3 is 366 + 3 × 8 = 390, where 9.0 was written;
    // likewise LockInParams[0] sits at 398 and [4] at 430.
    EXPECT_EQ(+s->Values366[3], 9.0);
    EXPECT_EQ(+s->LockInParams[4], 5.0);
    EXPECT_EQ(s->LockInByte2, 2);
    StatoState state;
    GetAmplState_PulsedV8(*s, state);
    EXPECT_STREQ(state.Magic, "SKSTATE");
    EXPECT_EQ(state.Version, 900);
    EXPECT_EQ(state.EInitial, 0.125);
    auto* w = static_cast<OldSweepRecord*>(Get_Tree(s, 1));
    EXPECT_EQ(w->StimCount, 2);
    EXPECT_EQ(w->SweepCount, 3);
    EXPECT_TRUE(w->HasLeak);
    EXPECT_TRUE(w->HasSecond);
    EXPECT_EQ(w->DataOffset, 4096);
    EXPECT_EQ(+w->DataFactor2, 1e-3);
    EXPECT_EQ(w->DataPoints, 1000);
    EXPECT_EQ(w->Flags, 1u << 4);
    EXPECT_EQ(w->PhotoPoints, 77);
    EXPECT_EQ(+w->Value166, 8.0);
    EXPECT_EQ(w->DataFormat, 2);
    EXPECT_EQ(+w->Timer, 3.25);
    EXPECT_EQ(+w->Value188, 7.5);
    EXPECT_STREQ(w->ShortText, "abc");
    EXPECT_EQ(+w->UserValue2, 2.0);
  }
}

// What a reader of the written file sees must be what the records held; a
// written sweep carries flag bits 0 and 3, and the amplifier state takes
// only its 104 bytes, so the solution indices behind it survive.
TEST_F(PulsedFileV8Test, WrittenTreeIsTheVersion8LayoutByteForByte) {
  // A version-7 file in the non-host byte order is loaded without a question, and the store must
  // yield the version-8 image.
  ASSERT_EQ(Load(File(7, !HostIsLittle()), false), 0);
  ASSERT_EQ(Store_TreeFiles(StrIn::C(P("out.pul").c_str()), nullptr, tree, true), 0);
  std::vector<uint8_t> out = FileBytes("out.pul");

  TreeImage expected = File(8, !HostIsLittle());
  // Differences the writer makes: flags bits 0 and 3 in the sweep, and the
  // 104-byte amplifier state as the state converter writes it.
  const size_t header = 8 + 4 * 4;
  // After the root (438), its count (4), the group (106) and its count (4): the series starts at
  // 576, and the sweep at 576 + 440 + 4 = 1020.
  const size_t series = header + 438 + 4 + 106 + 4;
  const size_t sweep = series + 440 + 4;
  // Written in the file's byte order, like the rest of the image.
  Layout flags(2, !HostIsLittle());
  flags.U16(0, (1u << 4) | (1u << 3) | (1u << 0));
  std::memcpy(&expected.bytes[sweep + 128], flags.data(), 2);
  auto* s = static_cast<OldSeriesRecord*>(Get_Tree(Get_Tree(root, 1), 1));
  StatoState state;
  GetAmplState_PulsedV8(*s, state);
  uint8_t k[kStateFileSizeK_StatoStateFile];
  // Only the first kV8BlockSize_StatoStateFile bytes of the converted state go into the series, so
  // the solution indices at 306 and 310 stay as built.
  StateToFileK_StatoStateFile(&state, k, false);
  std::memcpy(&expected.bytes[series + 202], k, kV8BlockSize_StatoStateFile);
  ASSERT_EQ(out.size(), expected.bytes.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected.bytes[i]) << "byte " << i;
}

TEST_F(PulsedFileV8Test, Version6SeriesAndVersion5Sweeps) {
  // These versions keep series of 286 bytes and sweeps of 104, with fields at other offsets: the
  // cell potential sits at 40, not 24.
  for (int16_t version : {5, 6}) {
    SCOPED_TRACE(version);
    Layout series(440, false);
    series.F64(0, 10.0);
    series.F64(32, 0.02);   // value (memory 16)
    series.F64(40, -0.06);  // cell potential
    series.I8(80, 1);       // recording mode
    series.F64(82, 21.0);   // temperature
    series.Text(98, "old comment");
    series.I16(282, -4);
    series.I16(284, 300);
    series.F64(300, 99.0);  // would be a user parameter in version 8
    Layout group(106, false);
    group.Text(0, "E-1");
    group.I32(94, 55);
    group.F64(98, 3.0);
    Layout sweep(216, false);
    sweep.I8(20, 1);
    sweep.I8(21, 1);
    sweep.I32(36, 640);
    sweep.F64(48, 2.0);
    sweep.F64(56, 3.0);
    sweep.F64(104, 5.0);    // beyond what these versions hold
    sweep.I32(120, 999);
    sweep.U16(128, 0xFFFF);
    // The size table given matches the trimmed records.
    TreeImage t(false, {438, 106, 286, 104});
    t.Record(PulRoot(version, false), 1).Record(group, 1);
    // Trimming drops series byte 300 and sweep bytes 104, 120 and 128, so UserParam1Value,
    // Value104 and Flags come out zero despite 99.0, 5.0 and 0xFFFF.
    series.bytes.resize(286);
    sweep.bytes.resize(104);
    t.Record(series, 1).Record(sweep, 0);
    ASSERT_EQ(Load(t, false), 0);
    auto* g = static_cast<OldGroupRecord*>(Get_Tree(root, 1));
    // The group's number and value come out 1 and 0, not the 55 and 3.0 in its bytes.
    EXPECT_EQ(g->ExperimentNumber, 1);
    EXPECT_EQ(+g->GroupValue, 0.0);
    auto* s = static_cast<OldSeriesRecord*>(Get_Tree(g, 1));
    EXPECT_EQ(+s->Value16, 0.02);
    EXPECT_EQ(+s->CellPotential, -0.06);
    EXPECT_EQ(s->RecordingMode, 1);
    EXPECT_EQ(+s->Temperature, 21.0);
    EXPECT_STREQ(s->SeriesComment, "old comment");
    EXPECT_EQ(s->InternalSolution, -4);
    EXPECT_EQ(s->ExternalSolution, 300);
    EXPECT_STREQ(s->Unit1, "A");
    EXPECT_STREQ(s->Unit2, "V");
    EXPECT_EQ(+s->UserParam1Value, 0.0);
    EXPECT_STREQ(s->UserParam1Name, "");
    auto* w = static_cast<OldSweepRecord*>(Get_Tree(s, 1));
    EXPECT_TRUE(w->HasLeak);
    // A second trace is kept only for version 6, though its byte is set for both.
    EXPECT_EQ(w->HasSecond, version == 6);
    EXPECT_EQ(w->DataPoints, 640);
    EXPECT_EQ(+w->Value104, 0.0);
    EXPECT_EQ(w->Flags, 0);
    EXPECT_EQ(+w->Value158, 2.0);
    EXPECT_EQ(+w->Value166, 3.0);
  }
}

TEST_F(PulsedFileV8Test, DamagedFilesFailWithoutHarm) {
  TreeImage good = File(8, false);
  std::vector<std::vector<uint8_t>> bad;
  // Cuts inside the header, inside the root, inside the group and one byte short of the end.
  for (size_t cut : {size_t(3), size_t(30), size_t(500), good.bytes.size() - 1})
    bad.emplace_back(good.bytes.begin(), good.bytes.begin() + cut);
  std::vector<uint8_t> manyChildren = good.bytes;
  Layout huge(4, false);
  huge.I32(0, 0x7FFFFFFF);  // the root's child count
  // Offset 8 + 16 + 438 = 462 is the count right after the root record.
  std::memcpy(&manyChildren[8 + 16 + 438], huge.data(), 4);
  bad.push_back(manyChildren);
  std::vector<uint8_t> fiveLevels = good.bytes;
  Layout five(4, false);
  five.I32(0, 5);
  // Offset 4 takes the level count; five is more than the four record sizes.
  std::memcpy(&fiveLevels[4], five.data(), 4);
  bad.push_back(fiveLevels);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    TreeImage t(false, {});
    t.bytes = bad[i];
    EXPECT_NE(Load(t, false), 0);
    EXPECT_EQ(root, nullptr);
  }
  void* image = nullptr;
  OldRootRecord r{};
  // Level 4 is past the last level, 3, so conversion fails and sets result 3; level -1 fails on
  // writing with the illegal-level line.
  EXPECT_FALSE(FileToRam_PulsedFileV8(&r, 4, 0, false));
  EXPECT_EQ(LoadResult_PulsedFileV8, 3);
  EXPECT_FALSE(RamToFile_PulsedFileV8(&r, -1, image));
  EXPECT_EQ(DefaultLines_Hooks.back(), "Fatal error: Illegal PulsedV8.Tree level!");
}

}  // namespace
