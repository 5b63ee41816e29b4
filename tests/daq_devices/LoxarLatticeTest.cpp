// The logic (FPGA) service operations of a LoxarD unit: the firmware check
// and the upload, which this platform cannot carry out.
#include <cstring>
#include <string>
#include <vector>

#include "daq/LoxarDFixture.h"
#include "daq_devices/LoxarLattice.h"

namespace {

// Every alert text and chooser call is recorded in order; chosen and choose script the chooser's
// answer.
std::vector<std::string> alerts;
std::string chosen;
bool choose = false;

// Copies at most high + 1 characters, stopping earlier at a NUL.
std::string Text(StrIn t) { return std::string(t.s, strnlen(t.s, size_t(t.high) + 1)); }
void RecordOK(StrIn message) { alerts.push_back(Text(message)); }
// Logs the pattern and prompt; it fills in the path and reports success only when choose is set.
bool Choose(StrOut path, StrIn pattern, uint16_t, StrIn prompt) {
  alerts.push_back("choose " + Text(pattern) + " " + Text(prompt));
  if (choose) Assign_Strings(path, StrIn::C(chosen.c_str()));
  return choose;
}

class LoxarLatticeTest : public LoxarDFixture {
 protected:
  void SetUp() override {
    LoxarDFixture::SetUp();
    InitModule_LoxarLattice();
    alerts.clear();
    choose = false;
    OKAlert_LoxarLattice = RecordOK;
    SelectFile_LoxarLattice = Choose;
  }
  void TearDown() override {
    OKAlert_LoxarLattice = savedOK;
    SelectFile_LoxarLattice = savedSelect;
    LoxarDFixture::TearDown();
  }
  // These initialisers run when the test object is built, before SetUp replaces the hooks, so
  // TearDown restores the originals.
  OKAlertProc_LoxarLattice savedOK = OKAlert_LoxarLattice;
  SelectFileProc_LoxarLattice savedSelect = SelectFile_LoxarLattice;
};

TEST_F(LoxarLatticeTest, FirmwareCheckNeedsAnOpenUnitWithFirmware8) {
  // With no unit open, the check fails with a single alert.
  EXPECT_FALSE(CheckFirmware_LoxarLattice());
  EXPECT_EQ(std::vector<std::string>{"Loxar D not open!"}, alerts);
  struct Case {
    int32_t firmware;
    bool passes;
  } cases[] = {{7, false}, {8, true}, {9, true}};
  for (const Case& c : cases) {
    alerts.clear();
    // Each firmware value gets its own mount and unit, removed again at the end of the loop so the
    // next case starts empty.
    SimLoxarDConfig config = Single("100001000800000");
    config.firmware = c.firmware;
    config.logic = 0;
    Mount(std::to_string(c.firmware), config);
    ASSERT_EQ(0, Open_LoxarDInterface(0, 3));
    EXPECT_EQ(c.passes, CheckFirmware_LoxarLattice()) << c.firmware;
    if (c.passes)
      EXPECT_TRUE(alerts.empty());
    else
      EXPECT_EQ(std::vector<std::string>{"Loxar D Firmware must be upgraded to version 8 (or later) beforehand!"},
                alerts);
    Close_LoxarDInterface();
    units.clear();
    ClearMountPoints_PMountTable();
  }
}

TEST_F(LoxarLatticeTest, UploadEndsWithTheMissingPlatformAlert) {
  // A given path and a chosen one both end with the platform alert.
  EXPECT_FALSE(UploadFPGA_LoxarLattice("logic.vxa"));
  EXPECT_EQ(std::vector<std::string>{"Function requires \"Windows\"."}, alerts);
  // Chosen interactively: the same alert, no success message or Notebook line.
  alerts.clear();
  choose = true;
  chosen = "/tmp/logic.VXA";
  GetAndUploadFPGA_LoxarLattice();
  EXPECT_EQ((std::vector<std::string>{"choose *.VXA Select FPGA File:", "Function requires \"Windows\"."}), alerts);
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  // Cancelled: nothing.
  alerts.clear();
  choose = false;
  GetAndUploadFPGA_LoxarLattice();
  EXPECT_EQ(std::vector<std::string>{"choose *.VXA Select FPGA File:"}, alerts);
}

}  // namespace
