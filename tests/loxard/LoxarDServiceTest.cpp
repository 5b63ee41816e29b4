// The server interface: versions, index checks, sessions through the
// service's lock, the command log controls.
#include "loxard/LoxarDServerInterface.h"

#include <cstring>

#include "DriverFixture.h"
#include "loxard/LoxarDService.h"
#include "loxard/LoxarDTypes.h"

namespace {

// Each test here gets a fresh service: DriverFixture's set-up runs first and supplies Mount,
// UnitOf and root, and then a service must exist for the server-interface calls to work against.
// If no service is created, the test stops at set-up.
class LoxarDServiceTest : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    ASSERT_NE(nullptr, LoxarDService::CreateService());
  }
  // Opens `device_index` and keeps only the returned status, for checks that need just the refusal
  // code. The session, unit count, size and buffer are written to locals and then dropped.
  int32_t Open(int32_t device_index) {
    int32_t session = -1, units = 0, size = 0;
    uint8_t* buffer = nullptr;
    return LoxarDServerInterfaceDeviceOpen(1, device_index, 0, &session, &units, &size, &buffer);
  }
};

TEST_F(LoxarDServiceTest, OnlyInterfaceVersion8Connects) {
  // Connect accepts only interface version 8. The neighbours 7 and 9, zero and a negative value
  // each get LoxarDStatus_DriverVersion, and after a successful connect GetVersion reports 8.
  for (int32_t version : {7, 9, 0, -8}) EXPECT_EQ(LoxarDStatus_DriverVersion, LoxarDServerInterfaceConnect(version));
  EXPECT_EQ(0, LoxarDServerInterfaceConnect(8));
  int32_t v = 0;
  EXPECT_EQ(0, LoxarDServerInterfaceGetVersion(&v));
  EXPECT_EQ(8, v);
}

TEST_F(LoxarDServiceTest, OpenSessionShowsAsStatus1AndIsExclusive) {
  // Both units carry device serial "S" and sit at positions 0 and 1 of a count of 2, so after the
  // refresh they count as one device, not two.
  Mount("A", UnitOf("S", 0, 2));
  Mount("B", UnitOf("S", 1, 2));
  int32_t count = -1;
  EXPECT_EQ(0, LoxarDServerInterfaceDeviceGetCount(&count));
  EXPECT_EQ(0, count);  // nothing found before the first refresh
  // Devices are found only by a refresh; mounting alone leaves the count at 0.
  ASSERT_EQ(0, LoxarDServerInterfaceRefreshConfiguration());
  ASSERT_EQ(0, LoxarDServerInterfaceDeviceGetCount(&count));
  ASSERT_EQ(1, count);
  int32_t status = -1;
  EXPECT_EQ(0, LoxarDServerInterfaceDeviceGetStatus(0, &status));
  EXPECT_EQ(0, status);
  int32_t session = -1, units = 0, size = 0;
  uint8_t* buffer = nullptr;
  // The open hands back session 0 and both units. Its size, 2115232, is 672 + 2 × 1057280, the
  // same two-unit layout that BufferLayoutOfTwoUnits checks offset by offset.
  ASSERT_EQ(0, LoxarDServerInterfaceDeviceOpen(1, 0, 0, &session, &units, &size, &buffer));
  EXPECT_EQ(0, session);
  EXPECT_EQ(2, units);
  EXPECT_EQ(2115232, size);
  EXPECT_NE(nullptr, buffer);
  EXPECT_EQ(0, LoxarDServerInterfaceDeviceGetStatus(0, &status));
  // Status 1 lasts only while the session is open: a second open of index 0 is refused as in use,
  // and after the close the status reads 0 again.
  EXPECT_EQ(1, status);
  EXPECT_EQ(LoxarDStatus_DeviceInUse, Open(0));
  char serial[32];
  EXPECT_EQ(0, LoxarDServerInterfaceDeviceGetSerialNumber(0, sizeof serial, serial));
  EXPECT_STREQ("S", serial);
  int32_t in = 0, out = 0;
  // Unit queries take the session handle rather than the device index. Unit 1 is the second
  // mounted unit, and the same `serial` buffer that held the device serial now receives that
  // unit's serial.
  EXPECT_EQ(0, LoxarDServerInterfaceUnitGetConfiguration(session, 1, sizeof serial, serial, &in, &out));
  EXPECT_STREQ("LX0000000011", serial);
  EXPECT_EQ(262144, in);
  EXPECT_EQ(0, LoxarDServerInterfaceDeviceClose(session));
  EXPECT_EQ(0, LoxarDServerInterfaceDeviceGetStatus(0, &status));
  EXPECT_EQ(0, status);
}

TEST_F(LoxarDServiceTest, IndexChecksGiveTheirStatuses) {
  Mount("A", UnitOf("S", 1, 2));  // device 0: position 0 empty, status 4
  Mount("B", UnitOf("T", 0, 1));  // a ready device
  ASSERT_EQ(0, LoxarDServerInterfaceRefreshConfiguration());
  int32_t status = -1, count = -1;
  char serial[32];
  // Find which index is which.
  ASSERT_EQ(0, LoxarDServerInterfaceDeviceGetSerialNumber(0, sizeof serial, serial));
  // Mount order does not fix the index order after a refresh, so the index is looked up by serial.
  // With two devices the indices are 0 and 1, so the ready one is 1 - incomplete.
  int32_t incomplete = std::strcmp(serial, "S") == 0 ? 0 : 1, ready = 1 - incomplete;

  // The device with position 0 empty cannot be opened. The status query right after still
  // succeeds, so the failed open did not block later calls.
  EXPECT_EQ(LoxarDStatus_DeviceNotAvailable, Open(incomplete));
  ASSERT_EQ(0, LoxarDServerInterfaceDeviceGetStatus(incomplete, &status));  // the lock was released
  EXPECT_EQ(4, status);
  ASSERT_EQ(0, Open(ready));
  int32_t firmware, logic, clipping, in, out;
  double scale, offset;
  // Each case stores the code its call already returned. The braced initializer runs the calls
  // left to right when the array is built, so every call sees the session opened on `ready` just
  // above, and the checks follow afterwards.
  struct Case {
    const char* what;
    int32_t got, want;
  };
  const Case cases[] = {
      {"status -1", LoxarDServerInterfaceDeviceGetStatus(-1, &status), 25},
      {"status 2", LoxarDServerInterfaceDeviceGetStatus(2, &status), 25},
      {"serial 2", LoxarDServerInterfaceDeviceGetSerialNumber(2, sizeof serial, serial), 25},
      {"open 2", Open(2), 25},
      {"close unopened", LoxarDServerInterfaceDeviceClose(incomplete), 29},
      {"close 7", LoxarDServerInterfaceDeviceClose(7), 29},
      {"poll unopened", LoxarDServerInterfaceDeviceContinuousPoll(incomplete), 29},
      {"unit 1 of 1", LoxarDServerInterfaceUnitGetConfiguration(ready, 1, sizeof serial, serial, &in, &out), 32},
      {"unit -1", LoxarDServerInterfaceUnitGetClipping(ready, -1, &clipping), 32},
      {"scaling 10", LoxarDServerInterfaceUnitGetInputScaling(ready, 0, 10, &scale, &offset), 22},
      {"pulse unit 3", LoxarDServerInterfacePulse(ready, 3, 0, 0), 32},
      {"service unit count 2", LoxarDServerInterfaceServiceGetUnitCount(2, &count), 25},
      {"service empty position", LoxarDServerInterfaceServiceGetUnitHardware(incomplete, 0, &firmware, &logic), 49},
      {"service unit 2", LoxarDServerInterfaceServiceGetUnitStatus(incomplete, 2, &status), 32},
      {"EEPROM offset", LoxarDServerInterfaceServiceReadEEPROM(ready, 0, 32, 64, reinterpret_cast<uint8_t*>(serial)), 12},
  };
  // The case name goes into the failure message so that a mismatch names its call.
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got) << c.what;
  // Unit status is still answered per position on the device that cannot open. The empty position
  // 0 gives LoxarDUnit_NoUnit and the mounted position 1 gives 0; position 2 is beyond the count
  // of 2 and gave its error in the table above.
  EXPECT_EQ(0, LoxarDServerInterfaceServiceGetUnitStatus(incomplete, 0, &status));
  EXPECT_EQ(LoxarDUnit_NoUnit, status);
  EXPECT_EQ(0, LoxarDServerInterfaceServiceGetUnitStatus(incomplete, 1, &status));
  EXPECT_EQ(0, status);
}

// A refresh ends every open session. The old handle 0 is then unknown to Close, and the same
// device can be opened again.
TEST_F(LoxarDServiceTest, RefreshClosesSessions) {
  Mount("A", UnitOf("S", 0, 1));
  ASSERT_EQ(0, LoxarDServerInterfaceRefreshConfiguration());
  ASSERT_EQ(0, Open(0));
  ASSERT_EQ(0, LoxarDServerInterfaceRefreshConfiguration());
  EXPECT_EQ(LoxarDStatus_UnknownSession, LoxarDServerInterfaceDeviceClose(0));
  EXPECT_EQ(0, Open(0));
}

TEST_F(LoxarDServiceTest, CommandLogControls) {
  LoxarDGlobalContext* context = LoxarDService::GetService()->GetDeviceManager()->GetGlobalContext();
  std::string path = root + "log.html";
  std::string long_path(256, 'x');
  // A declared length of 256 is refused as LoxarDStatus_InvalidString before any file is opened.
  EXPECT_EQ(LoxarDStatus_InvalidString, LoxarDServerInterfaceServiceLogOpen(256, long_path.c_str()));
  EXPECT_EQ(0, LoxarDServerInterfaceServiceLogEnable(-1));
  // Enabling has no effect without an open log file, and opening a file does not enable logging by
  // itself; only an enable after the open turns logging on.
  EXPECT_FALSE(context->IsLogging());  // no file yet
  EXPECT_EQ(0, LoxarDServerInterfaceServiceLogOpen(static_cast<int32_t>(path.size()), path.c_str()));
  EXPECT_FALSE(context->IsLogging());  // opening leaves logging off
  EXPECT_EQ(0, LoxarDServerInterfaceServiceLogEnable(0));
  EXPECT_TRUE(context->IsLogging());
  EXPECT_EQ(0, LoxarDServerInterfaceServiceLogDisable());
  EXPECT_FALSE(context->IsLogging());
  EXPECT_EQ(0, LoxarDServerInterfaceServiceLogEnable(0));
  // Closing also turns logging off, even though logging was enabled without a disable.
  EXPECT_EQ(0, LoxarDServerInterfaceServiceLogClose());
  EXPECT_FALSE(context->IsLogging());
  std::string missing = root + "no/such/folder/log.html";
  // A file in a folder that does not exist cannot be created, and the open reports
  // LoxarDStatus_LogCannotCreate.
  EXPECT_EQ(LoxarDStatus_LogCannotCreate,
            LoxarDServerInterfaceServiceLogOpen(static_cast<int32_t>(missing.size()), missing.c_str()));
}

}  // namespace
