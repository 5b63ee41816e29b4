// A controller runs impedance scans in the built program, started headless
// as a polling receiver on the simulated Tanq-B with its plain model cell
// (1 Mohm in series with 9 Mohm || 1 nF): one scan of 25 kHz and one of
// 16.7 kHz, the highest frequencies, which the interface's clock measures
// at 4 points per cycle. After each it asks for the analysis' last results
// and finds the cell's impedance there.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "platform/tanq/TanqSim.h"
#include "state/Setup.h"
#include "tests/ProgramRun.h"
#include "tests/batch/BatchController.h"

namespace {

using ImpedanceBatchProgramTest = ProgramRunFixture;

std::string Scan(const std::string& name, const std::string& frequency) {
  return "PROTOCOL  \"" + name +
         "\"\n"
         "REPEAT                           ( 0.000s): Owner=\"EIS\"\n"
         "   EIS                              ( 0.000s): StartFreq= " +
         frequency + ", EndFreq= " + frequency +
         ", Sine= 10.000mV, FreqPerDec=10, Cycles=10, Skip=2, Range\n"
         "END_REPEAT                       ( 0.000s)\n";
}

// The lock-in on for spectroscopy as its window sets it (the correction
// manual and neutral), the scans without the calibration table, the
// recorded potential as the reference. The analysis "EIS" gives the
// frequency as its first function, the phase as its seventh and |Z| as its
// tenth.
TEST_F(ImpedanceBatchProgramTest, ScansAt25And16kHzGiveTheModelCellsImpedance) {
  WriteConfiguration();
  const std::string pro = tmp + "Batch.pro";
  temp_folder::Put(pro, "PROTOCOL-FILE 9\n\n" + Scan("EIS25", "25.000kHz") + "\n" + Scan("EIS16", "16.681kHz"));
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = true;
  Settings_Setup.BatchCommAddresses = 0;
  Settings_Setup.BatchCommTarget = 1;
  Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(tmp.c_str()));
  Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
  Settings_Setup.LockInOn = true;
  Settings_Setup.LockIn.LockIn_LMode = 4;
  Settings_Setup.LockIn.LockIn_Calibration = 2;
  Settings_Setup.LockIn.LockIn_ManualPhaseShift = 0.0;
  Settings_Setup.LockIn.LockIn_ManualAttenuation = 1.0;
  StoreConfiguration();
  const char* cell = std::getenv("GALVORA_CELL");
  const std::string kept = cell ? cell : "";
  setenv("GALVORA_CELL", "model", 1);
  const std::string results = "'GetParameters Online-0, Online-6, Online-9'";
  const std::string out =
      RunController("--folder " + tmp + " --program " + GALVORA_PROGRAM + " --settings " + path + " 'OpenFile NEW " +
                    tmp + "Scan.dat' 'ExecuteProtocol EIS25' 'UNTIL Query=Query_Idle' " + results +
                    " 'ExecuteProtocol EIS16' 'UNTIL Query=Query_Idle' " + results + " Shutdown");
  if (cell)
    setenv("GALVORA_CELL", kept.c_str(), 1);
  else
    unsetenv("GALVORA_CELL");
  const std::string number = " *(-?[0-9]\\.[0-9]+E[-+][0-9]+)";
  const std::string answer = "ANSWER \\d+\nReply_GetParameters" + number + "," + number + "," + number + "\n";
  const std::regex expected(
      "ANSWER 00000000\nStarted\n"
      "ANSWER 00000002\n\n?"
      "ANSWER \\d+\nReply_ExecuteProtocol  Done\n"
      "ANSWER \\d+\nQuery_Idle\n" +
      answer +
      "ANSWER \\d+\nReply_ExecuteProtocol  Done\n"
      "ANSWER \\d+\nQuery_Idle\n" +
      answer + "ANSWER \\d+\nReply_Shutdown Done\nEXIT 0\nSTATUS 0\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m, expected)) << out;
  const TanqSimCell c;
  const double wanted[2] = {25000.0, 16666.7};
  for (int32_t k = 0; k < 2; ++k) {
    const double f = std::atof(m[1 + 3 * k].str().c_str());
    const double phase = std::atof(m[2 + 3 * k].str().c_str());
    const double impedance = std::atof(m[3 + 3 * k].str().c_str());
    EXPECT_NEAR(f, wanted[k], 0.001 * wanted[k]) << out;
    const std::complex<double> z = c.rs + c.rm / (1.0 + std::complex<double>(0.0, 2.0 * M_PI * f * c.rm * c.cm));
    EXPECT_NEAR(impedance, std::abs(z), 0.02 * std::abs(z)) << f << " Hz\n" << out;
    EXPECT_NEAR(phase, -std::arg(z) * 180.0 / M_PI, 0.5) << f << " Hz\n" << out;
  }
}

}  // namespace
