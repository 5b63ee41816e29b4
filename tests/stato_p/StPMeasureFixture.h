// The self-test steps against the simulated head: board 1 (and board 2 on
// request) selected, the live state's channels as a Stato P sets them, the
// measurement module and the results at their start values, and the
// alerts that appeared.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "platform/PBackend.h"
#include "measure/Protocol.h"
#include "platform/PModal.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPProtocol.h"
#include "potentiostat/stato_p/StPScale.h"
#include "stato_p/StatoPFixture.h"

class StPMeasureFixture : public StatoPFixture {
 protected:
  void SetUp() override {
    StatoPFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Alert();
    InitModule_StPMeasure();
    InitModule_StPProtocol();
    InitModule_Protocol();
    InitModule_StPScale();
    TestWriteMode_ADMeasure = 0;
    ClearAppeared_PModal();
    ClearAnswers_PModal();
  }
  void TearDown() override {
    InitModule_StPMeasure();
    TestWriteMode_ADMeasure = 0;
    DacToAdcDelay_ADMeasure = InputFilterTau_ADMeasure = OutputFilterTau_ADMeasure = SampleCorrection_ADMeasure = 0.0;
    ClearAnswers_PModal();
    Shutdown_PBackend();
    StatoPFixture::TearDown();
  }

  // A Stato P head with these analogue errors on the Tanq-B; channel 1
  // live, its channels as the version table gives them.
  void Head(const StatoPHeadAnalog& analog = StatoPHeadAnalog(),
            StatoPChannel2_HeadSim channel2 = None_StatoPChannel2) {
    OpenWithHead(channel2);
    Live(analog, channel2);
  }
  // The same on a Loxar D, whose DA 10 reaches the head's test input; the
  // measurements correct for the unit's timing, as the Stato P's start
  // sets them up.
  void HeadOnLoxarD(const StatoPHeadAnalog& analog = StatoPHeadAnalog(),
                    StatoPChannel2_HeadSim channel2 = None_StatoPChannel2) {
    OpenLoxarDWithHead(channel2);
    GetCorrections_ADMeasure(LoxarD_BoardKind, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                             OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
    Live(analog, channel2);
  }
  void Live(const StatoPHeadAnalog& analog, StatoPChannel2_HeadSim channel2) {
    SetAnalog_StatoPHeadSim(analog);
    StatoState& s = State_StatoTypes;
    s.MuxAdc = 7;
    s.StimDac = 3;
    s.ImonAdc = 6;
    s.VmonAdc = 5;
    s.TestDac = 10;
    s.ActiveChannel = 0;
    s.DualChannel = channel2 == StatoP2_StatoPChannel2;
    s.BoardVersion = channel2 == StatoP2_StatoPChannel2 ? 'B' : 'A';
    s.P.VoltageSubtractOn = s.P.CurrentSubtractOn = false;
    ActiveBoard_StPSet(1);
  }

  // The texts of every alert shown since the last call.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) out.push_back(t);
    ClearAppeared_PModal();
    return out;
  }
};
