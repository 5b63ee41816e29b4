// The Stato P register layer against the simulated Tanq-B interface with
// the simulated Stato P head on its amplifier command port: the layer's
// module start, sending on, command channel 9, the command cache off (so
// every word reaches the head at once), and the Notebook lines written.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "daq/TanqFixture.h"
#include "daq/LoxarDInterface.h"
#include "daq/VelnorBoards.h"
#include "platform/PClock.h"
#include "platform/PMountTable.h"
#include "platform/loxard/SimLoxarDApi.h"
#include "platform/head/StatoPHeadSim.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P1.h"
#include "potentiostat/stato_p/StPSet_P2.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"

class StatoPFixture : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_StPSet();
    InitModule_StatoTypes();
    InitModule_VelnorBoards();
    static bool termIO = false;
    if (!termIO) {
      termIO = true;
      InitModule_TermIO();
    }
    ClearNotebook();
    State_StatoTypes.CommandOut = 9;
    SendToHardware_StPSet = true;
  }
  void TearDown() override {
    Detach_StatoPHeadSim();
    if (unit) {
      Shutdown_Tanq();
      Shutdown_LoxarDInterface();
      ClearMountPoints_PMountTable();
      SetVolumesRoot_PMountTable("");
      unit.reset();
    }
    ActivateVexaBoardP8_StPSet = InactivateVexaBoardP8_StPSet = nullptr;
    WriteStateP8_StPSet = InitModuleP8_StPSet = CopyVxNStateToStatoStateP8_StPSet = nullptr;
    TanqFixture::TearDown();
  }

  // Opens the simulated Tanq-B and powers up a head with these boards.
  void OpenWithHead(StatoPChannel2_HeadSim channel2 = StatoP2_StatoPChannel2) {
    ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
    StatoPHeadConfig config;
    config.port = 1;
    config.channel2 = channel2;
    Attach_StatoPHeadSim(config);
  }

  // Opens a simulated Loxar D unit whose converters read true (so every
  // volt the head puts out reads as itself) and powers up a head on its
  // lines as the USB Stato P carries it: its test input on the unit's test
  // output, which the program drives as DA 10.
  void OpenLoxarDWithHead(StatoPChannel2_HeadSim channel2 = StatoP2_StatoPChannel2) {
    const std::string root = tmp + "volumes";
    ASSERT_EQ(0, std::system(("mkdir -p '" + root + "'").c_str()));
    SetVolumesRoot_PMountTable(root);
    SimLoxarDConfig c;
    c.firmware = c.firmware_number = 8;
    c.logic = 16;
    c.unit_serial_number = c.device_serial_number = "100001000800000";
    c.description = "Velnor LoxarD";
    c.input_fifo_size = c.output_fifo_size = 0x3FFF8;
    c.sequence_counter_delay = 2;
    c.gain = 1.0;
    c.offset = 0.0;
    for (double& f : c.input_calibration_scale) f = 0.0003125;
    for (double& f : c.input_calibration_offset) f = 0.0;
    for (double& f : c.output_calibration_scale) f = 0.0003125;
    for (double& f : c.output_calibration_offset) f = 0.0;
    c.eeprom_version = "v03";
    unit = SimLoxarDUnit::Create(root + "/Velnor LoxarD 1", c);
    ASSERT_NE(unit, nullptr);
    AddMountPoint_PMountTable(unit->Volume());
    // The adapter's start waits on the real clock.
    RemoveFakeClock();
    InitModule_LoxarDInterface();
    InitModule_Tanq();
    const bool opened = InitInterface_Tanq(LoxarD_BoardKind);
    InstallFakeClock(1000.0, 1.5e9);
    Now_PClock = ElapsedSeconds;
    ASSERT_TRUE(opened) << Error();
    StatoPHeadConfig config;
    config.port = 1;
    config.channel2 = channel2;
    config.interface = LoxarD_TanqSim;
    Attach_StatoPHeadSim(config);
  }

  // Command words the head took since the last call, strobe bit removed.
  static std::vector<uint16_t> Taken() {
    std::vector<uint16_t> words = Words_StatoPHeadSim();
    ClearWords_StatoPHeadSim();
    for (uint16_t& w : words) w &= 0x3FFF;
    return words;
  }

  static std::vector<uint16_t> Program(const StatoPRegisterImage& image) {
    return std::vector<uint16_t>(image, image + kRegisters_StPTypes);
  }

  // The non-zero words of an image as (address, value) pairs.
  static std::vector<std::pair<int, int>> NonZero(const StatoPRegisterImage& image) {
    std::vector<std::pair<int, int>> out;
    for (int a = 0; a < kRegisters_StPTypes; ++a)
      if (image[a] != 0) out.emplace_back(a, image[a]);
    return out;
  }

  static BufferHandle List() { return Lookup_Buffer("/Shell/List"); }
  static void ClearNotebook() {
    Flush_TermIO();
    if (BufferHandle list = List()) Remove_BufferText(list, 1, RecordCount_BufferText(list));
  }
  // Complete Notebook lines since the last clear.
  static std::vector<std::string> Lines() {
    Flush_TermIO();
    std::vector<std::string> out;
    BufferHandle list = List();
    if (!list) return out;
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      char text[300] = {};
      Get_BufferText(list, i, text);
      out.emplace_back(text);
    }
    return out;
  }

  std::unique_ptr<SimLoxarDUnit> unit;
};
