// The LoxarD adapter and unit tools against simulated units: the units'
// volumes in the test's temporary folder (also the program folder for
// tell-tale and trace files), entered in the mount table; their EEPROMs
// hold valid device information records; their inputs read the outputs
// through a loop-back cell with a gain error of +2 % and an offset of
// +40 units, which the records' calibration undoes. The program clock is
// fake and the units run on it.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/TempFolderFixture.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "loxard/LoxarD.h"
#include "loxard/LoxarDService.h"
#include "platform/PClock.h"
#include "platform/PMountTable.h"
#include "platform/loxard/SimLoxarDApi.h"
#include "platform/loxard/SimLoxarDEnv.h"

// Scripted answers of the adapter's alerts, with the texts asked.
struct ScriptedChoices {
  static std::deque<int32_t>& Answers() {
    static std::deque<int32_t> a;
    return a;
  }
  static std::vector<std::string>& Asked() {
    static std::vector<std::string> a;
    return a;
  }
  // Called when an answer is taken (a test powers a unit on there).
  static std::function<void(int32_t)>& OnAnswer() {
    static std::function<void(int32_t)> f;
    return f;
  }
  static int32_t Choice(const char* text, const char*, const char*, const char*, int32_t) {
    Asked().push_back(text);
    int32_t answer = 1;
    if (!Answers().empty()) {
      answer = Answers().front();
      Answers().pop_front();
    }
    if (OnAnswer()) OnAnswer()(answer);
    return answer;
  }
};

class LoxarDFixture : public TempFolderFixture {
 protected:
  static constexpr double kGain = 1.02;
  static constexpr double kOffset = 40.0;

  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    root = tmp + "volumes";
    ASSERT_EQ(0, std::system(("mkdir -p '" + root + "'").c_str()));
    SetVolumesRoot_PMountTable(root);
    InstallFakeClock(1000.0, 1.5e9);
    Now_PClock = ElapsedSeconds;
    ResetDefaults_Hooks();
    ScriptedChoices::Answers().clear();
    ScriptedChoices::Asked().clear();
    ScriptedChoices::OnAnswer() = nullptr;
    InitModule_LoxarDInterface();
    InitModule_LoxarDTools();
    saved = ChoiceAlert_LoxarDInterface;
    ChoiceAlert_LoxarDInterface = ScriptedChoices::Choice;
  }

  void TearDown() override {
    Shutdown_LoxarDInterface();
    Shutdown_SimLoxarDEnv();
    LoxarDService::DestroyService();
    DriverGetVersion_LoxarDInterface = LoxarD_DriverGetVersion;
    ChoiceAlert_LoxarDInterface = saved;
    ClearMountPoints_PMountTable();
    SetVolumesRoot_PMountTable("");
    units.clear();
    RemoveFakeClock();
    TempFolderFixture::TearDown();
  }

  // A unit of a device: 15-digit serials, a valid "v03" record whose
  // calibration undoes the cell, firmware 8 with logic 16.
  static SimLoxarDConfig Unit(const std::string& serial, const std::string& deviceSerial, int32_t index = 0,
                              int32_t count = 1) {
    SimLoxarDConfig c;
    c.firmware = 8;
    c.logic = 16;
    c.unit_serial_number = serial;
    c.device_serial_number = deviceSerial;
    c.description = "Velnor LoxarD";
    c.unit_count = count;
    c.unit_index = index;
    c.input_fifo_size = c.output_fifo_size = 0x3FFF8;
    c.sequence_counter_delay = 2;
    c.gain = kGain;
    c.offset = kOffset;
    for (int i = 0; i < 9; ++i) {
      c.input_calibration_scale[i] = 0.0003125 / kGain;
      c.input_calibration_offset[i] = -kOffset * c.input_calibration_scale[i];
    }
    for (int i = 0; i < 5; ++i) {
      c.output_calibration_scale[i] = 0.0003125;
      c.output_calibration_offset[i] = 0.0;
    }
    c.firmware_number = 8;
    c.eeprom_version = "v03";
    return c;
  }
  static SimLoxarDConfig Single(const std::string& serial) { return Unit(serial, serial); }

  // Mounts a unit's volume "<root>/Velnor LoxarD <name>".
  SimLoxarDUnit* Mount(const std::string& name, const SimLoxarDConfig& config) {
    auto unit = SimLoxarDUnit::Create(root + "/Velnor LoxarD " + name, config);
    EXPECT_NE(unit, nullptr);
    if (unit == nullptr) return nullptr;
    AddMountPoint_PMountTable(unit->Volume());
    units.push_back(std::move(unit));
    return units.back().get();
  }

  // The 512 record bytes in a unit's EEPROM.
  static std::vector<uint8_t> Record(SimLoxarDUnit* unit) {
    return unit->With([](SimLoxarDModel& m) {
      return std::vector<uint8_t>(m.eeprom + 0x3E00, m.eeprom + 0x3E00 + 512);
    });
  }
  static void SetRecord(SimLoxarDUnit* unit, const std::vector<uint8_t>& bytes) {
    unit->With([&](SimLoxarDModel& m) { std::copy(bytes.begin(), bytes.end(), m.eeprom + 0x3E00); });
  }

  ChoiceAlertProc_LoxarDInterface saved = nullptr;
  std::string root;
  std::vector<std::unique_ptr<SimLoxarDUnit>> units;
};
