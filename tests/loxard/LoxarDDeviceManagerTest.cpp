// Finding units on mounted volumes and grouping them into devices.
#include "loxard/LoxarDDeviceManager.h"

#include <set>

#include "DriverFixture.h"
#include "loxard/LoxarDDevice.h"
#include "loxard/LoxarDDeviceSession.h"
#include "loxard/LoxarDFile.h"
#include "loxard/LoxarDUnit.h"

namespace {

class LoxarDDeviceManagerTest : public DriverFixture {
 protected:
  // The statuses go into a multiset, so the comparison ignores device order and still counts two
  // devices of equal status.
  std::multiset<int32_t> Statuses() {
    std::multiset<int32_t> s;
    for (int32_t i = 0; i < manager.GetDeviceCount(); ++i) s.insert(manager.GetDevice(i)->GetStatus());
    return s;
  }
  LoxarDDeviceManager manager;
};

TEST_F(LoxarDDeviceManagerTest, UnitsGroupIntoDevicesWithTheirStatus) {
  SimLoxarDConfig faulty = UnitOf("F", 0, 1);
  faulty.sequence_counter_delay = 200;  // decodes after the unit index: grouped, but faulty
  SimLoxarDConfig unreadable = UnitOf("S", 0, 2);
  unreadable.signature = "XXXX";  // no identity at all
  SimLoxarDConfig wider = UnitOf("S", 2, 3);  // disagrees on the unit count
  struct Case {
    const char* name;
    std::vector<SimLoxarDConfig> units;
    std::multiset<int32_t> statuses;
  };
  // Each case lists the mounted units and the statuses expected of the devices found; "nothing
  // mounted" expects no devices at all.
  const Case cases[] = {
      {"both units", {UnitOf("S", 0, 2), UnitOf("S", 1, 2)}, {0}},
      {"index 1 only", {UnitOf("S", 1, 2)}, {4}},
      {"two devices", {UnitOf("S", 0, 1), UnitOf("T", 0, 1)}, {0, 0}},
      {"duplicate index", {UnitOf("S", 0, 2), UnitOf("S", 0, 2), UnitOf("S", 1, 2)}, {5}},
      {"faulty unit", {faulty}, {3}},
      {"unreadable unit stands alone", {UnitOf("S", 0, 1), unreadable}, {0, 3}},
      {"index beyond the count", {UnitOf("S", 0, 2), wider, UnitOf("S", 1, 2)}, {3}},
      {"nothing mounted", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mount table and the fixture's units are emptied so that each scan sees only this case's
    // units.
    ClearMountPoints_PMountTable();
    units.clear();
    int n = 0;
    // The case name and a counter make each volume name distinct, and Mount places each volume
    // under the scanned prefix.
    for (const SimLoxarDConfig& config : c.units) Mount(std::string(c.name) + " " + std::to_string(n++), config);
    manager.ScanForDevices();
    EXPECT_EQ(c.statuses, Statuses());
    // Discard runs before the next case, so its scan starts from no devices.
    manager.Discard();
  }
}

TEST_F(LoxarDDeviceManagerTest, DuplicateUnitIsClosedAndReleasesItsVolume) {
  SimLoxarDUnit* a = Mount("A", UnitOf("S", 0, 2));
  SimLoxarDUnit* b = Mount("B", UnitOf("S", 0, 2));
  manager.ScanForDevices();
  ASSERT_EQ(1, manager.GetDeviceCount());
  EXPECT_EQ(LoxarDDevice_Duplicate, manager.GetDevice(0)->GetStatus());
  // The table is read from its end: B came first and keeps its lock; the
  // duplicate A was closed, so its file can be opened again.
  LoxarDFile fa, fb;
  // A was closed as the duplicate, so its data file opens, while B's lock still refuses a second
  // channel.
  EXPECT_EQ(0, fa.Open(a->DataFile().c_str()));
  EXPECT_EQ(LoxarDStatus_DeviceInUse, fb.Open(b->DataFile().c_str()));
}

TEST_F(LoxarDDeviceManagerTest, OnlyMountPointsBeginningWithThePrefixAreScanned) {
  Mount("7", UnitOf("A", 0, 1));
  // This volume is mounted but lacks the "Velnor LoxarD" name, so it is not scanned.
  SimLoxarDUnit* other = AddUnit("Elsewhere", UnitOf("B", 0, 1));
  AddMountPoint_PMountTable(other->Volume());
  SimLoxarDUnit* gone = Mount("gone", UnitOf("C", 0, 1));
  gone->Unplug();  // still in the table, its unit cannot be opened
  manager.ScanForDevices();
  ASSERT_EQ(1, manager.GetDeviceCount());
  char serial[32];
  manager.GetDevice(0)->GetSerialNumber(serial, sizeof serial);
  EXPECT_STREQ("A", serial);
  char prefix[300];
  // The prefix is the volumes root followed by the name Mount uses, which is why "Elsewhere" is
  // left out.
  VolumePrefix_LoxarDDeviceManager(prefix, sizeof prefix);
  EXPECT_EQ(root + "Velnor LoxarD", prefix);
}

TEST_F(LoxarDDeviceManagerTest, SessionSlotsAndRescan) {
  Mount("A", UnitOf("S", 0, 1));
  manager.ScanForDevices();
  ASSERT_EQ(1, manager.GetDeviceCount());
  EXPECT_EQ(0, manager.SessionOpen(0));
  // A second session on the same device is refused while the first is open.
  EXPECT_EQ(LoxarDStatus_DeviceInUse, manager.SessionOpen(0));
  ASSERT_NE(nullptr, manager.GetSession(0));
  EXPECT_EQ(0, manager.GetSession(0)->Open(0));
  // Rescanning closes open sessions, so the slot for device 0 is empty afterwards.
  manager.ScanForDevices();  // closes the session
  ASSERT_EQ(1, manager.GetDeviceCount());
  EXPECT_EQ(nullptr, manager.GetSession(0));
}

}  // namespace
