// The Stato P register layer against the simulated Tanq-B interface with
// the simulated Stato P head on its amplifier command port: the layer's
// module start, sending on, command channel 9, the command cache off (so
// every word reaches the head at once), and the Notebook lines written.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "daq/TanqFixture.h"
#include "daq/VelnorBoards.h"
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
};
