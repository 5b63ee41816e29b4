// Stimulus sequences in the data file's stimulus tree (as the decoder's
// tests build them), a headless screen for the alerts, the acquisition
// modules, an empty Notebook and no alerts yet.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/Digitizer.h"
#include "acquisition/Lookups.h"
#include "acquisition/StimGen.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "tests/datafile/StimDecodeFixture.h"
#include "window/TermIO.h"

class AcqFixture : public StimDecodeFixture {
 protected:
  void SetUp() override {
    StimDecodeFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InitModule_TermIO();
    InitModule_Alert();
    InitModule_StimGen();
    ResetHooks_StimGen();
    savedIO = IO_Digitizer;
    ResetTables_Digitizer();
    State_StimBase.MaxDigOutBit = 15;
    AllowGlobal_StimGen = 0;
    FileAlert_StimGen = true;
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Notebook();
  }
  void TearDown() override {
    IO_Digitizer = savedIO;
    ResetHooks_StimGen();
    Shutdown_PBackend();
    StimDecodeFixture::TearDown();
  }

  // The Notebook lines written since the last call.
  static std::vector<std::string> Notebook() {
    Flush_TermIO();
    std::vector<std::string> out;
    BufferHandle list = Lookup_Buffer("/Shell/List");
    if (!list) return out;
    char line[1024];
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      Get_BufferText(list, i, line);
      out.emplace_back(line);
    }
    Remove_BufferText(list, 1, RecordCount_BufferText(list));
    return out;
  }
  // The first text of each alert shown since the last call.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    for (const PModalRecord& r : Appeared_PModal()) out.push_back(r.texts.empty() ? "" : r.texts[0]);
    ClearAppeared_PModal();
    return out;
  }

  DigitizerIO savedIO;
};
