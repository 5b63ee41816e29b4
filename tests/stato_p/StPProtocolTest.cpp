/*
 * Checks the self-test protocol writer and the range-file reader. The protocol text for a
 * one-channel board A is compared line by line and byte by byte with the collected lines. A range
 * file written by SelftestFiles is read back into Results_StPProtocol, and range files with parts
 * removed, junk lines or no version must be refused with set alert texts. The helpers read a file
 * whole or by lines, write lines ended by "\n", and find a line by substring.
 */
#include "potentiostat/stato_p/StPProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "stato_p/SelftestFiles.h"
#include "stato_p/StPMeasureFixture.h"

namespace {

class StPProtocolTest : public StPMeasureFixture {
 protected:
  // Fixes the identity the header line prints: an empty serial shows as dots after the model name,
  // followed by the letter A.
  void SetUp() override {
    StPMeasureFixture::SetUp();
    StatoState& s = State_StatoTypes;
    std::strcpy(s.ModelName, "StatoP_USB");
    s.SerialNumber[0] = 0;
    s.BoardVersion = 'A';
    s.DualChannel = false;
  }
  // Reads the file as raw bytes, so line ends are compared as they were written.
  static std::string Bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
  }
  // getline strips only the "\n", so any "\r" of the line end stays at the end of each line.
  static std::vector<std::string> FileLines(const char* name) {
    std::ifstream in(name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // Written in binary with "\n" alone, whatever line end the program uses.
  static void Put(const char* name, const std::vector<std::string>& lines) {
    std::ofstream out(name, std::ios::binary);
    for (const std::string& l : lines) out << l << "\n";
  }
  // Index of the first line at or after from that contains text; -1 none.
  static int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[i].find(text) != std::string::npos) return i;
    return -1;
  }
};

// Section keys in the order the protocol lists them after "Test Results:". They also build the
// keys-only range file below.
const char* const kKeys[] = {
    "MuxTransfer", "10VRef", "InitDacFactor", "InitSubtrDacFactor", "StimScale", "StimFilter", "StimFilterFreq",
    "InternalGround", "WorkingElectrodeOffsetDac", "CurrentOutputAmplifier", "CurrentOutFactor", "CurrentOffsetDac",
    "VoltageOutputAmplifier", "OffsetVoltageAmplifierDac", "CurrentFilter", "CurrentFilterFreq", "VoltageFilter",
    "VoltageFilterFreq", "InitDacOffset", "SubtrDacOffset", "CoAmpOffsetPerUnit", "ControlAmpOffsetDac_Pot",
    "ControlAmpOffsetDac_Gal", "ControlAmplifierFreq", "ClampGain", "IRCompGain", "IRCompFixOffset", "SubtrDacFactor",
    "CMR1", "CMR2", "MeasuredVoltOffDac", "OCPOffsetDac"};

TEST_F(StPProtocolTest, ProtocolListsEverySectionInOrderBetweenItsMarkers) {
  FillInfo_StPProtocol();
  DoCompare_Protocol = true;
  ASSERT_TRUE(Write_StPProtocol("Selftest.txt", false, false));
  const std::vector<std::string> lines = FileLines("Selftest.txt");
  // The file is the collected lines, each with the line end in use.
  char end[4] = {};
  int32_t n = 0;
  LineEndMode_To_LineEndChars_IOBase(end, n);
  std::string joined;
  for (const std::string& l : Lines_Protocol()) joined += l + std::string(end, n);
  EXPECT_EQ(Bytes("Selftest.txt"), joined);

  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "StatoP_USB Serial # ............ - A");
  EXPECT_EQ(lines[2], "Test Protocol - Version 1.0");
  EXPECT_EQ(lines[5], "Units:    Gain    : dimensionless ratio");
  int at = Find(lines, "Test Results:");
  ASSERT_GE(at, 0);
  EXPECT_EQ(lines[at - 1], "");
  // Each key is searched for only after the line of the key before it, so the sections must appear
  // in this order. The ASSERT stops at the first key that is missing or out of order.
  for (const char* key : kKeys) {
    SCOPED_TRACE(key);
    const int next = Find(lines, std::string(key), at + 1);
    ASSERT_GT(next, at);
    at = next;
  }
  // Items follow their key line; ranges 2..11 of the current sections.
  const int ranges = Find(lines, "CurrentOutFactor");
  EXPECT_EQ(Find(lines, "CurrentOffsetDac", ranges) - ranges, 12);  // 10 items and an empty line
  EXPECT_EQ(lines[Find(lines, "MuxTransfer") + 1], " Gain    0.000    Offset     0.00    Noise   0.00");
  // 10VRef follows the last Gain item line directly, with no empty line before it.
  EXPECT_EQ(lines[Find(lines, "10VRef") - 1].rfind(" Gain", 0), 0u);  // no blank line before it
  EXPECT_EQ(lines[Find(lines, "10VRef")], "10VRef   0.000E+00");
  EXPECT_EQ(lines[Find(lines, "IRCompFixOffset") + 5], "   Feedback = 500kOhm    0.000E+00");
  const int listing = Find(lines, "SubtrDacOffset: ");
  const int marker = Find(lines, "END of SELFTEST");
  ASSERT_GT(listing, at);
  // The end marker comes two lines after the SubtrDacOffset listing. The line after the next one
  // is the no-error text, and the file ends with an empty line.
  EXPECT_EQ(marker, listing + 2);
  EXPECT_EQ(Find(lines, "CMR1Dac:"), -1);  // one channel: no second-board lines
  EXPECT_EQ(lines[marker + 2], "No error conditions found.");
  EXPECT_EQ(lines.back(), "");
}

TEST_F(StPProtocolTest, RangeFileLimitsReadBackAsWritten) {
  StatoPTestResults& r = Results_StPProtocol;
  // Each item is a value with lower and upper limits, as Value, Lower and Upper below show.
  // Several sections get limits unlike the zero defaults.
  r.MuxTransfer[2].Gain = {100.0, 95.0, 105.0};
  r.MuxTransfer[2].Offset = {0.0, -0.005, 0.005};
  r.CurrentOffsetDac[11].Dac = {2047, 1800, 2300};
  r.StimFilterFreq[7].Tau = {1e-6, 0.5e-6, 2e-6};
  r.ControlAmplifierFo[0].Fo = {30, 20, 40};
  r.SubtrDacFactor[1][2] = {1.0, 0.9, 1.1};
  r.CMR2 = {2047, 0, 4095};
  r.Ref10V = {10.0, 9.9, 10.1};
  // A copy of the results is taken before the write, so the final check sees the values the file
  // was made from.
  const StatoPTestResults written = r;
  WriteRangeFile_SelftestFiles("Ranges_1.0.STP");
  // Restarting the module clears the results, so every limit checked below comes from the file,
  // and sections never set read as zero.
  InitModule_StPProtocol();
  ASSERT_TRUE(Read_StPProtocol("Ranges_1.0.STP"));
  EXPECT_EQ(r.MuxTransfer[2].Gain.Lower, 95.0);
  EXPECT_EQ(r.MuxTransfer[2].Gain.Upper, 105.0);
  EXPECT_NEAR(r.MuxTransfer[2].Offset.Upper, 0.005, 1e-12);
  EXPECT_EQ(r.CurrentOffsetDac[11].Dac.Upper, 2300);
  EXPECT_NEAR(r.StimFilterFreq[7].Tau.Lower, 0.5e-6, 1e-15);
  EXPECT_EQ(r.ControlAmplifierFo[0].Fo.Lower, 20);
  EXPECT_EQ(r.SubtrDacFactor[1][2].Lower, 0.9);
  EXPECT_EQ(r.SubtrDacFactor[0][2].Lower, 0.0);  // the zero limits of a fresh record
  EXPECT_EQ(r.CMR2.Upper, 4095);
  EXPECT_EQ(r.Ref10V.Lower, 9.9);
  EXPECT_EQ(r.MuxTransfer[0].Gain.Upper, 0.0);
  EXPECT_EQ(written.MuxTransfer[2].Gain.Value, 100.0);
}

TEST_F(StPProtocolTest, BrokenRangeFilesAreRefusedWithTheirTexts) {
  WriteRangeFile_SelftestFiles("good.stp");
  const std::vector<std::string> good = FileLines("good.stp");

  // Without any CMR2 line the reader misses its end string and gives error 2.
  std::vector<std::string> noCmr2;
  for (const std::string& l : good)
    if (l.find("CMR2") == std::string::npos) noCmr2.push_back(l);
  Put("nocmr2.stp", noCmr2);
  EXPECT_FALSE(Read_StPProtocol("nocmr2.stp"));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR (2) reading range file: end string not found!"});

  // Without the "Test Results:" line the reader gives error 1. Each Alerts() call here sees one
  // alert, so each call takes the alerts collected since the one before.
  std::vector<std::string> noResults;
  for (const std::string& l : good)
    if (l != "Test Results:") noResults.push_back(l);
  Put("noresults.stp", noResults);
  EXPECT_FALSE(Read_StPProtocol("noresults.stp"));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"ERROR (1) reading range file."});

  // Junk never crashes or hangs: one line, keys without values, 10^5 lines.
  Put("one.stp", {"Version 1.0"});
  EXPECT_FALSE(Read_StPProtocol("one.stp"));
  std::vector<std::string> keysOnly = {"Version 1.0", "Test Results:"};
  for (const char* k : kKeys) keysOnly.push_back(k);
  keysOnly.push_back("END of SELFTEST");
  Put("keys.stp", keysOnly);
  EXPECT_FALSE(Read_StPProtocol("keys.stp"));  // the items run past the end marker
  // 10^5 lines whose values are out of range or not a number.
  std::vector<std::string> many(100000, "MuxTransfer Gain = 1e999 .. nan");
  many.insert(many.begin(), {"Version 1.0", "Test Results:"});
  Put("many.stp", many);
  EXPECT_FALSE(Read_StPProtocol("many.stp"));
  EXPECT_FALSE(Read_StPProtocol("absent.stp"));
  // Drops the alerts of the junk files so the last check sees only the version prompts.
  Alerts();

  // A file without the version: No refuses it, Yes reads it from its start.
  std::vector<std::string> noVersion;
  for (const std::string& l : good)
    if (l.find("Version 1.0") == std::string::npos) noVersion.push_back(l);
  Put("old.stp", noVersion);
  QueueButton_PModal("No");
  EXPECT_FALSE(Read_StPProtocol("old.stp"));
  QueueButton_PModal("Yes");
  EXPECT_TRUE(Read_StPProtocol("old.stp"));
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"ERROR (5): Invalid Range File Version!  Load anyway?",
                                                "ERROR (5): Invalid Range File Version!  Load anyway?"}));
}

}  // namespace
