// A controller runs a protocol in the built program, started headless as a
// polling receiver on the simulated Tanq-B: it opens a new data file, runs
// a protocol whose one event records the "IV" sequence, waits until the
// program is idle, asks where the sweep's samples lie, reads them itself
// from the data file and finds the model cell's response there.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>

#include "platform/tanq/TanqSim.h"
#include "tests/ProgramRun.h"
#include "tests/batch/BatchController.h"

namespace {

using ProtocolRunProgramTest = ProgramRunFixture;

// One trace of a "SweepInfoExt" answer.
struct Entry {
  int kind = 0, points = 0;
  double xInterval = 0, factor = 0, intOffset = 0, yRange = 0, zero = 0;
  long offset = 0;
  int interleave = 0, skip = 0, format = 0, little = 0, temporary = 0;
};

std::vector<Entry> Entries(const std::string& answer) {
  std::vector<Entry> out;
  size_t at = answer.find(';');
  while (at != std::string::npos) {
    const size_t next = answer.find(';', at + 1);
    std::string item = answer.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    for (char& c : item)
      if (c == ',') c = ' ';
    std::istringstream in(item);
    Entry e;
    in >> e.kind >> e.points >> e.xInterval >> e.factor >> e.intOffset >> e.yRange >> e.zero >> e.offset >>
        e.interleave >> e.skip >> e.format >> e.little >> e.temporary;
    if (in) out.push_back(e);
    at = next;
  }
  return out;
}

// The samples of a trace as values, read from the file at its offset.
std::vector<double> Samples(const std::string& file, const Entry& e) {
  std::vector<double> values;
  const int width = e.format == 0 ? 2 : e.format == 3 ? 8 : 4;
  std::vector<unsigned char> bytes(size_t(e.points) * size_t(width));
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return values;
  const bool read = std::fseek(f, e.offset, SEEK_SET) == 0 && std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!read || e.little != 1) return values;
  for (int k = 0; k < e.points; ++k) {
    const unsigned char* b = bytes.data() + size_t(k) * size_t(width);
    double raw = 0;
    if (e.format == 0) raw = int16_t(b[0] | b[1] << 8);
    else if (e.format == 1) raw = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    else if (e.format == 2) {
      float x;
      std::memcpy(&x, b, 4);
      raw = x;
    } else {
      std::memcpy(&raw, b, 8);
    }
    values.push_back(raw * e.factor + (e.format <= 1 ? e.intOffset : 0.0));
  }
  return values;
}

TEST_F(ProtocolRunProgramTest, AControllerRunsAProtocolAndReadsTheSeriesBack) {
  WriteConfiguration();
  const std::string pro = tmp + "Batch.pro";
  temp_folder::Put(pro, "PROTOCOL-FILE 9\n\nPROTOCOL  \"RunIV\"\n"
                        "Series                           ( 0.000s): \"IV\",\"\",\"\"\n");
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = true;
  Settings_Setup.BatchCommAddresses = 0;
  Settings_Setup.BatchCommTarget = 1;
  Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(tmp.c_str()));
  Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
  StoreConfiguration();
  const std::string dat = tmp + "Run.dat";
  const std::string out = RunController("--folder " + tmp + " --program " + GALVORA_PROGRAM + " --settings " + path +
                                        " 'OpenFile NEW " + dat + "' 'ExecuteProtocol Nowhere' 'ExecuteProtocol RunIV'"
                                        " 'UNTIL Query=Query_Idle' 'GetParameters SweepName' SweepInfoExt Shutdown");
  const std::regex expected(
      "ANSWER 00000000\nStarted\n"
      "ANSWER 00000002\n\n?"
      "ANSWER 00000004\nReply_ExecuteProtocol  not_found\n"
      "ANSWER 00000006\nReply_ExecuteProtocol  Done\n"
      "ANSWER \\d+\nQuery_Idle\n"
      "ANSWER \\d+\nReply_GetParameters 1_1_1\n"
      "ANSWER \\d+\n(Reply_SweepInfoExt Query_Idle, 1_1_1;[^\n]*)\n"
      "ANSWER \\d+\nReply_Shutdown Done\n"
      "EXIT 0\nSTATUS 0\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m, expected)) << out;
  const std::vector<Entry> traces = Entries(m[1]);
  ASSERT_EQ(traces.size(), 2u) << m[1];
  // The sequence's first channel samples the current, its second the
  // potential; after each step has settled the current is the potential
  // over the model cell's resistance.
  const std::vector<double> amperes = Samples(dat, traces[0]);
  const std::vector<double> volts = Samples(dat, traces[1]);
  ASSERT_EQ(amperes.size(), size_t(traces[0].points));
  ASSERT_EQ(volts.size(), amperes.size());
  const TanqSimConfig c = Config_TanqSim();
  const double ohms = c.cell.rs + c.cell.rm;
  const double settle = 7.0 * c.cell.cm * c.cell.rs * c.cell.rm / (c.cell.rs + c.cell.rm);
  // Both monitors are read through the same converter: the ratio of their
  // factors is the current gain. A stored step of each trace and five times
  // the converter's noise.
  const double gain = traces[1].factor / traces[0].factor;
  const double within = 2.0 * std::fabs(traces[0].factor) + 5.0 * c.cell.noise / gain +
                        (2.0 * std::fabs(traces[1].factor) + 5.0 * c.cell.noise) / ohms;
  int compared = 0, off = 0;
  double largest = 0.0, edge = 0.0, step = 0.0;
  for (size_t k = 1; k + 1 < volts.size(); ++k) {
    const double t = double(k) * traces[1].xInterval;
    if (std::fabs(volts[k] - volts[k - 1]) > 0.005) edge = t;
    if (std::fabs(volts[k] - volts[k - 1]) > 0.005 || std::fabs(volts[k + 1] - volts[k]) > 0.005) continue;
    if (t - edge < settle) continue;
    ++compared;
    largest = std::max(largest, std::fabs(amperes[k]));
    step = std::max(step, std::fabs(volts[k]));
    if (std::fabs(amperes[k] - volts[k] / ohms) > within) ++off;
  }
  EXPECT_GT(compared, 500);
  EXPECT_EQ(off, 0) << "within " << within;
  EXPECT_GT(step, 0.05);
  EXPECT_GT(largest, 0.5 * step / ohms);
}

}  // namespace
