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
#include "datafile/DisplayHooks.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "tests/datafile/StimDecodeFixture.h"
#include "window/TermIO.h"
#include "tests/window/ScreenLinesFixture.h"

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
    ResetDefaults_DisplayHooks();  // a test may have replaced the display's leak trace
    Shutdown_PBackend();
    StimDecodeFixture::TearDown();
  }

  // The Notebook lines written since the last call.
  static std::vector<std::string> Notebook() { return TakeNotebookLines(); }
  // The first text of each alert shown since the last call.
  static std::vector<std::string> Alerts() { return TakeAlertTexts(); }

  DigitizerIO savedIO;
};
