// Joining two LoxarD units into a master and slave pair and splitting
// them again, and the small driver queries the service commands use.
#include "core/Decode.h"
#include "core/Hooks.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/VelnorBoards.h"
#include "loxard/LoxarD.h"

namespace {

// Every failure path in this file leaves its text through one of these three helpers; this one
// hands a nonzero driver status to GetErrorText_LoxarDTools instead of writing the text itself.
void SetDriverError(int32_t status) { GetErrorText_LoxarDTools(status, false); }

void Fail(const char* text) { Assign_Strings(ErrorMessage_LoxarDTools, StrIn::C(text)); }

// Builds before, the number in decimal, then after into ErrorMessage_LoxarDTools; ("Unit ", 2, "
// is not ready.") gives "Unit 2 is not ready.".
void UnitText(const char* before, int32_t number, const char* after) {
  Assign_Strings(ErrorMessage_LoxarDTools, StrIn::C(before));
  Integer_Decode(number, ErrorMessage_LoxarDTools, 0);
  Concat_Strings(ErrorMessage_LoxarDTools, StrIn::C(after));
}

// Changes only the in-memory record DeviceInformation_LoxarDTools and recomputes its device type
// from the new place; nothing reaches a unit until DoWriteDeviceInformation_LoxarDTools runs.
void SetPlace(int32_t index, int32_t count) {
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  r.unit_index = index;
  r.unit_count = count;
  UpdateDeviceType_LoxarDTools(r);
}

// All 32 bytes are cleared and at most 31 characters copied, so the field ends zero-terminated and
// no tail of a longer old serial survives.
void SetDeviceSerial(const char* serial) {
  char* field = DeviceInformation_LoxarDTools.device_serial_number;
  for (int32_t i = 0; i < 32; ++i) field[i] = '\0';
  Assign_Strings(StrOut(field, 31), StrIn::C(serial));
}

// Needs exactly one device with exactly one unit at the start, and that unit becomes the master.
// The joined serial is the one the record reports once it is set to place 0 of 2. After the slave
// appears as a second device, it is written with place 1 of 2 and that serial; then the master is
// reopened by its own serial and written with place 0 of 2. A cancel at the prompt returns true
// with cancelled set.
bool JoinUnits(bool& cancelled) {
  cancelled = false;
  int32_t count = 0;
  if (!OpenIfNotOpen_LoxarDTools() || !GetDeviceCount_LoxarDTools(count)) return false;
  if (count < 1) {
    Fail("Error: no devices to join!");
    return false;
  }
  if (count > 1) {
    Fail("Error: Remove all devices but the Master device!");
    return false;
  }
  int32_t units = GetUnitCount_LoxarDTools();
  if (units < 1) {
    Fail("Error: no unit found in this device!");
    return false;
  }
  if (units > 1) {
    Fail("Error: this device has more than one unit. Split it first!");
    return false;
  }
  if (!DoReadDeviceInformation_LoxarDTools("JoinUnits-Read-1", 0)) return false;
  char masterSerial[81], joinedSerial[81];
  GetUnitSerialNumber_LoxarDInterface(0, masterSerial);
  SetPlace(0, 2);
  // The joined serial is derived from the record after SetPlace(0, 2); the read that follows
  // reloads the record before any write.
  GetUnitSerialNumber_LoxarDTools(joinedSerial);
  if (!DoReadDeviceInformation_LoxarDTools("JoinUnits-Read-2", 0)) return false;

  // Each round asks the user, then checks the device count once a second for 5 s. Only a count of
  // exactly 2 leaves the loop; a count still at 1 brings the prompt back, and 0 or more than 2
  // fails.
  for (;;) {
    char text[256];
    Assign_Strings(text, "Master unit identified and on-line.\r\rNow, power ON the slave unit\r");
    Concat_Strings(text, "and leave the master unit powered on:");
    // Only button 3 continues; any other answer ends the join as a cancel, which returns true, so
    // the caller must test the flag.
    if (ChoiceAlert_LoxarDInterface(text, "Cancel", "", "Continue", 3) != 3) {
      cancelled = true;
      return true;
    }
    for (int32_t poll = 0; poll < 5; ++poll) {
      Wait_VelnorBoards(1.0);
      if (!DriverRefresh_LoxarDTools() || !GetDeviceCount_LoxarDTools(count)) return false;
      if (count < 1) {
        Fail("Error: no devices to join!");
        return false;
      }
      if (count > 2) {
        Fail("Error: More than 2 devices found!");
        return false;
      }
      if (count == 2) break;
    }
    if (count == 2) break;
  }

  // Devices are opened by index from 0 until one whose unit 0 serial differs from the master's.
  // That device is taken as the slave and stays open, and an open error at any index ends the
  // join.
  for (int32_t d = 0;; ++d) {
    int32_t status = Open_LoxarDInterface(d, 0);
    if (status != 0) {
      SetDriverError(status);
      return false;
    }
    char serial[81];
    GetUnitSerialNumber_LoxarDInterface(0, serial);
    if (!EqualDeviceNumbers_LoxarDInterface(serial, masterSerial)) break;
  }
  // The slave is held to the same one-unit rule as the master.
  units = GetUnitCount_LoxarDTools();
  if (units < 1) {
    Fail("Error: no unit found in the slave device!");
    return false;
  }
  if (units > 1) {
    Fail("Error: slave device has more than one unit. Split it first!");
    return false;
  }
  if (!DoReadDeviceInformation_LoxarDTools("JoinUnits-Read-3", 0)) return false;
  SetPlace(1, 2);
  SetDeviceSerial(joinedSerial);
  if (!DoWriteDeviceInformation_LoxarDTools("JoinUnits-Write-1", 0)) return false;

  // The master is reopened through its remembered serial rather than by index, since the slave
  // device is the one open at this point.
  SetDeviceSerialNumber_LoxarDInterface(masterSerial);
  int32_t status = Open_LoxarDInterface(0, 2);
  if (status != 0) {
    SetDriverError(status);
    return false;
  }
  if (!DoReadDeviceInformation_LoxarDTools("JoinUnits-Read-4", 0)) return false;
  SetPlace(0, 2);
  SetDeviceSerial(joinedSerial);
  if (!DoWriteDeviceInformation_LoxarDTools("JoinUnits-Write-2", 0)) return false;
  Close_LoxarDInterface();
  return true;
}

// Each connected unit of the two unit slots is read, set to place 0 of 1 and written back. A
// failing unit is reported on the alert line and the other unit is still tried. Returns true only
// if every connected unit was written and the driver refresh succeeded.
bool SplitUnits() {
  if (!DriverIsOpen_LoxarDInterface()) {
    int32_t status = OpenDriver_LoxarDInterface();
    if (status != 0) {
      SetDriverError(status);
      return false;
    }
  }
  bool ok = true;
  for (int32_t unit = 0; unit < 2; ++unit) {
    // A missing or not-ready unit is skipped without an alert; with no unit connected, the result
    // rests on the refresh alone.
    if (!UnitConnected_LoxarDTools(unit)) continue;
    bool done = DoReadDeviceInformation_LoxarDTools("SplitUnits-Read", unit);
    if (done) {
      SetPlace(0, 1);
      done = DoWriteDeviceInformation_LoxarDTools("SplitUnits-Write", unit);
    }
    if (!done) {
      WriteAlertLine_Hooks(ErrorMessage_LoxarDTools);
      ok = false;
    }
  }
  // The refresh runs before the results are combined, so it happens even after a unit failed.
  bool refreshed = DriverRefresh_LoxarDTools();
  return ok && refreshed;
}

}  // namespace

// Units are numbered from 0 here and from 1 in the texts. An index outside the driver's unit count
// and unit status 19 both give "Unit n is not ready."; any other nonzero status, for example 7 on
// unit 0, gives "Unit status error 7 on unit 1.".
bool UnitConnected_LoxarDTools(int32_t unit) {
  if (Driver_LoxarDInterface == nullptr) {
    SetDriverError(DriverNotOpened_LoxarDInterface);
    return false;
  }
  int32_t count = 0;
  int32_t status = LoxarD_ServiceGetUnitCount(Driver_LoxarDInterface, DeviceIndex_LoxarDInterface, &count);
  if (status != 0) {
    SetDriverError(status);
    return false;
  }
  if (unit < 0 || unit >= count) {
    UnitText("Unit ", unit + 1, " is not ready.");
    return false;
  }
  int32_t unitStatus = 0;
  status = LoxarD_ServiceGetUnitStatus(Driver_LoxarDInterface, DeviceIndex_LoxarDInterface, unit, &unitStatus);
  if (status != 0) {
    SetDriverError(status);
    return false;
  }
  if (unitStatus == 0) return true;
  if (unitStatus == 19) {
    UnitText("Unit ", unit + 1, " is not ready.");
  } else {
    UnitText("Unit status error ", unitStatus, " on unit ");
    Integer_Decode(unit + 1, ErrorMessage_LoxarDTools, 0);
    Concat_Strings(ErrorMessage_LoxarDTools, ".");
  }
  return false;
}

bool GetDeviceCount_LoxarDTools(int32_t& count) {
  // Zeroed first, so a caller still sees 0 when the driver is not open or the query fails.
  count = 0;
  if (Driver_LoxarDInterface == nullptr) {
    SetDriverError(DriverNotOpened_LoxarDInterface);
    return false;
  }
  int32_t status = LoxarD_DriverGetDeviceCount(Driver_LoxarDInterface, &count);
  if (status != 0) {
    SetDriverError(status);
    return false;
  }
  return true;
}

// Gives 0 when no device is open; the query's status is not checked, and callers take any value
// below 1 as no unit.
int32_t GetUnitCount_LoxarDTools() {
  if (Device_LoxarDInterface == nullptr) return 0;
  int32_t count = 0;
  LoxarD_DeviceGetUnitCount(Device_LoxarDInterface, &count);
  return count;
}

bool OpenIfNotOpen_LoxarDTools() {
  if (!DriverIsOpen_LoxarDInterface()) {
    int32_t status = OpenDriver_LoxarDInterface();
    if (status != 0) {
      SetDriverError(status);
      return false;
    }
  }
  // An already open device is kept as it is, whatever its index.
  if (DeviceIsOpen_LoxarDInterface()) return true;
  int32_t status = Open_LoxarDInterface(0, 0);
  if (status != 0) {
    SetDriverError(status);
    return false;
  }
  return true;
}

bool DriverRefresh_LoxarDTools() {
  int32_t status = DriverRefresh_LoxarDInterface();
  if (status != 0) {
    SetDriverError(status);
    return false;
  }
  return true;
}

// Unless quiet, the user first gets wiring instructions and afterwards either the error text or
// the power-cycle and cable instructions. When quiet, nothing is shown and the error stays in
// ErrorMessage_LoxarDTools.
bool DoJoinUnits_LoxarDTools(bool& cancelled, bool quiet) {
  cancelled = false;
  if (!quiet) {
    char text[256];
    Assign_Strings(text, "Connect both units to the USB input of the computer.\r");
    Concat_Strings(text, "Power ON the unit which will be the master unit.\r");
    Concat_Strings(text, "Power OFF the unit which will be the slave unit.");
    // Aborting here returns false with cancelled set, while a cancel inside JoinUnits returns true
    // with cancelled set, so callers test the flag before the result.
    if (ChoiceAlert_LoxarDInterface(text, "Abort", "", "OK", 3) != 3) {
      cancelled = true;
      return false;
    }
  }
  bool result = JoinUnits(cancelled);
  if (!quiet) {
    if (!result) {
      OKAlert_Hooks(ErrorMessage_LoxarDTools);
    } else if (!cancelled) {
      char text[256];
      Assign_Strings(text, "Now, power both units off, then both on again.\r\r");
      Concat_Strings(text, "Make sure the \"Master Sync\" of the master unit ");
      Concat_Strings(text, "is connected to the \"Slave Sync\" of the slave ");
      Concat_Strings(text, "unit with an Ethernet cable.");
      ChoiceAlert_LoxarDInterface(text, "", "", "OK", 3);
    }
  }
  return result;
}

bool DoSplitUnits_LoxarDTools(bool quiet) {
  if (!quiet) {
    char text[256];
    Assign_Strings(text, "Connect any unit to be split to the USB input of ");
    Concat_Strings(text, "the computer, and power all ON.\r");
    // Aborting returns false without setting an error text.
    if (ChoiceAlert_LoxarDInterface(text, "Abort", "", "OK", 3) != 3) return false;
  }
  bool result = SplitUnits();
  if (!quiet) {
    if (result) {
      char text[256];
      Assign_Strings(text, "Now, power all units off.\r\r");
      Concat_Strings(text, "Make sure that any cable in the \"Master Sync\" ");
      Concat_Strings(text, "as well as the \"Slave Sync\" connectors are removed.");
      ChoiceAlert_LoxarDInterface(text, "", "", "OK", 3);
    } else {
      OKAlert_Hooks(ErrorMessage_LoxarDTools);
    }
  }
  return result;
}
