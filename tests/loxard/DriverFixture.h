// Tests of the LoxarD driver's device layer: simulated units whose volumes
// sit under the test's own volumes root and are entered in the mount table,
// as mounted volumes would be. The driver's service goes with the test.
#pragma once
#include <string>

#include "SimUnitFixture.h"
#include "core/OSLayer.h"
#include "loxard/LoxarDService.h"
#include "platform/PClock.h"
#include "platform/PMountTable.h"

class DriverFixture : public SimUnitFixture {
 protected:
  void SetUp() override {
    SimUnitFixture::SetUp();
    SetVolumesRoot_PMountTable(root);
    // The units run on the program's clock, so a fake clock steps them too.
    Now_PClock = ElapsedSeconds;
  }

  void TearDown() override {
    LoxarDService::DestroyService();
    ClearMountPoints_PMountTable();
    SetVolumesRoot_PMountTable("");
    SimUnitFixture::TearDown();
  }

  // A unit on the mounted volume "<root>/Velnor LoxarD <name>".
  SimLoxarDUnit* Mount(const std::string& name, const SimLoxarDConfig& config = {}) {
    SimLoxarDUnit* unit = AddUnit("Velnor LoxarD " + name, config);
    if (unit != nullptr) AddMountPoint_PMountTable(unit->Volume());
    return unit;
  }

  // The configuration of unit `index` of a device of `count` units.
  static SimLoxarDConfig UnitOf(const std::string& serial, int32_t index, int32_t count) {
    SimLoxarDConfig c;
    c.device_serial_number = serial;
    c.unit_index = index;
    c.unit_count = count;
    c.unit_serial_number = "LX00000000" + std::to_string(10 + index);
    return c;
  }
};
