// The calibration plant with the layers the filter, current-clamp and probe
// steps need (filters, the current-clamp side, the model circuit), the
// current monitor on the board's channel, the self-test modules started,
// alerts answered headless from the script, and the protocol written to a file whose lines the tests read.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../dialogs/LayerHooks.h"
#include "PlantFixture.h"
#include "amplifier/VxNScale.h"
#include "amplifier/calibration/VxNAutoCal.h"
#include "amplifier/calibration/VxNTestGraphics.h"
#include "amplifier/calibration/VxNTester.h"
#include "measure/Protocol.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/head/VexaNHeadCC.h"
#include "platform/head/VexaNHeadFilters.h"
#include "tests/window/ScreenLinesFixture.h"

class LayerFixture : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    // Alerts run headless, answered from the script (or by their default).
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InstallLayers_Test();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Shown_PModal = nullptr;
    InitModule_Protocol();
    InitModule_VxNTestGraphics();
    InitModule_VxNTester();
    InitModule_VxNAutoCal();
    Error_VxNAutoCal = false;
    SetStart_VxNTester(bracket);
    LoadDefaults_VxNScale();
    TakeNotebookLines();
  }
  void TearDown() override {
    SetEnd_VxNTester(bracket);
    InitModule_Protocol();
    Shown_PModal = nullptr;
    ClearAnswers_PModal();
    ClearQueue_PEvents();
    Shutdown_PBackend();
    PlantFixture::TearDown();
  }
  void Layers(const VexaNPlant_HeadSim& p, const VexaNFilters_HeadSim& f,
              const VexaNClamp_HeadSim& c = VexaNClamp_HeadSim{}) {
    const VxNState& s = State_VxNTypes;
    VexaNAnalog_HeadSim a;
    a.muxAdc = s.MuxAdc;
    a.stimDac = s.StimDac;
    a.testDac = s.TestDac;
    a.vmonAdc = s.VMonAdc;
    a.imonAdc = s.IMonAdc;
    SetAnalog_VexaNHeadSim(a);
    SetPlant_VexaNHeadSim(p);
    SetFilters_VexaNHeadSim(f);
    SetClamp_VexaNHeadSim(c);
  }
  // The protocol lines that body writes.
  std::vector<std::string> Written(const std::function<void()>& body) {
    Buffering_Protocol = true;
    EXPECT_TRUE(OpenOutFile_Protocol(StrIn::C("written.txt")));
    body();
    Flush_Protocol();
    CloseOutFile_Protocol();
    Buffering_Protocol = false;
    std::vector<std::string> lines;
    std::string line;
    for (char c : temp_folder::Slurp(P("written.txt")))
      if (c == '\n')
        lines.push_back(line), line.clear();
      else
        line += c;
    return lines;
  }
  static int32_t Count(const std::vector<std::string>& lines, const std::string& part) {
    int32_t n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  static void Limits(TestValue& v, double low, double high) {
    v.Lower = low;
    v.Upper = high;
  }
  static void Around(TestValue& v, double nominal, double fraction) {
    const double d = std::fabs(nominal) * fraction;
    Limits(v, nominal - d, nominal + d);
  }
  static void Open(TestValue& v) { Limits(v, kNoLower_Protocol, kNoUpper_Protocol); }
  RunBracket_VxNTester bracket{};
};
