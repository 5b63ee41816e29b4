// The start-up of the real-time controller and of the motor controller, and
// the menu's motor calibration and hardware listing.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/MacEnv.h"
#include "dialogs/Alert.h"
#include "platform/secm/MaxApi.h"
#include "secm/control/SECMAutoFocus.h"
#include "secm/control/SECMLeast.h"
#include "secm/control/SECMShearForce.h"
#include "secm/control/SECMProcs.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "state/Setup.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

namespace {

// A user who keeps choosing "Repeat" on a board that never answers still
// comes to an end: after this many tries the microscope runs in demo mode.
constexpr int32_t kMaxTries = 100;

// Every error and notice of this start-up goes through this one OK box, so each failure waits for
// the user before the next step runs.
void Alert(const char* text) { OK_Alert(StrIn::C(text)); }

void WriteVersion(const char* head, int32_t major, int32_t minor) {
  WriteString_TermIO(StrIn::C(head));
  WriteInt_TermIO(major, 2);
  WriteString_TermIO(".");
  WriteInt_TermIO(minor, 2);
  WriteLn_TermIO();
}

// Installs one real-time program on the CPU and lists its version; 0 means success. In demo mode
// it returns 0 at once without touching the board, so callers see success and raise no alert. task
// is passed by reference for max_transfer_and_install.
uint16_t DoInstRT_Program(int32_t cpu, const char* name, uint16_t program, uint16_t& task) {
  if (SECM_Demo_SECMGlobal) return 0;
  char path[96] = "";
  InsertRelativeRealTimeFolderPath(name, path, sizeof path);
  const uint16_t status = max_transfer_and_install(cpu, path, task);
  if (status != 0) {
    Alert("Tipmira error: max_transfer_and_install");
    return status;
  }
  int32_t version = 0;
  char text[13] = "";
  if (max_get_prog_version(cpu, task, version) != 0 || max_get_version_string(text) != 0) {
    Alert("Tipmira error: max_get_prog_version");
    return status;
  }
  // The version string is cut at 12 characters, so a reply that fills the buffer still prints as a
  // terminated string.
  text[12] = 0;
  WriteString_TermIO("Program ");
  WriteInt_TermIO(program, 6);
  WriteString_TermIO(" installed as task ");
  WriteInt_TermIO(task, 6);
  WriteString_TermIO(", Version: ");
  WriteLine_TermIO(StrIn::C(text));
  return status;
}

// One program: installed, its version listed and checked. FALSE when it is
// not there or not the version wanted.
bool LoadProgram(const char* name, uint16_t program, uint16_t task, const char* missing, const char* head,
                 bool (*version)(int32_t&, int32_t&), int32_t major, int32_t minor, const char* incompatible) {
  // The task number reaches DoInstRT_Program as a local copy, so a task that
  // max_transfer_and_install writes back does not leave this function.
  if (DoInstRT_Program(HandleCPU_SECMGlobal, name, program, task) != 0) {
    Alert(missing);
    return false;
  }
  int32_t a = 0, b = 0;
  // The version is listed before it is compared, so a wrong version still appears in the terminal
  // beside its alert. For example, a reply of 15.1 against a wanted 15.2 prints and then fails.
  version(a, b);
  WriteVersion(head, a, b);
  if (a == major && b == minor) return true;
  Alert(incompatible);
  return false;
}

// One module driver to load: its name for messages, an index into HW_SECMGlobal.ModuleSlots, the
// module type for max_load_mdd, and the global handle that receives the driver.
struct Driver {
  const char* name;
  int32_t slot;
  uint16_t type;
  int32_t* handle;
};

// The library opened, with the user's choice on failure. FALSE: demo mode.
bool OpenLibrary(int32_t& tries) {
  // Loops until the library opens or the user stops repeating. Only answer 3, the third button
  // "Repeat", tries again. tries is shared with MAX_Initialize, so failures of the library and of
  // the board together count toward kMaxTries.
  while (true) {
    const uint16_t status = max_init_lib(0);
    if (status == 0) return true;
    const char* text = status == kLibraryMissing_MaxApi    ? "Tipmira - Error loading maxw32.dll: file not found."
                       : status == kFunctionsMissing_MaxApi ? "Tipmira - Error loading maxw32.dll: some functions missing."
                                                            : "Tipmira - Error in max_init_lib.";
    const int16_t answer = Choice_Alert(StrIn::C(text), "Demo mode", "", "Repeat", 1);
    if (answer != 3 || ++tries >= kMaxTries) {
      SECM_Demo_SECMGlobal = true;
      return false;
    }
  }
}

}  // namespace

void InsertRelativeRealTimeFolderPath(const char* name, char* path, int32_t size) {
  if (path == nullptr || size <= 0) return;
  // strnlen bounds the read to the field's size, so a CommonPath that fills its array without a
  // terminator still gives a bounded string.
  std::string text(Settings_Setup.CommonPath, strnlen(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath));
  text += "\\rt\\";
  text += name;
  // Cut at 80 characters; snprintf then cuts again to size - 1. With a base "D:\x" and name
  // "maxsecm.exe" the result is "D:\x\rt\maxsecm.exe". A null path or a size of 0 or less leaves
  // path untouched.
  if (text.size() > 80) text.resize(80);
  std::snprintf(path, size_t(size), "%s", text.c_str());
}

bool MAX_Initialize() {
  int32_t tries = 0;
  // Each pass reopens the library and resets the board. Here Repeat is the second button, answer
  // 2. Leaving the loop only by break means the board reset returned 0.
  while (true) {
    if (!OpenLibrary(tries)) return false;
    char version[13] = "", date[13] = "";
    max_get_lib_version(version, date);
    version[12] = date[12] = 0;
    WriteString_TermIO("Lib Version: ");
    WriteString_TermIO(StrIn::C(version));
    WriteString_TermIO("  Lib date: ");
    WriteLine_TermIO(StrIn::C(date));
    if (max_reset_board(HW_SECMGlobal.BoardNumber, 100) == 0) break;
    const int16_t answer =
        Choice_Alert("Tipmira: Initialization of MAX board failed!", "Demo mode", "Repeat", "", 2);
    if (answer != 2 || ++tries >= kMaxTries) {
      SECM_Demo_SECMGlobal = true;
      return false;
    }
  }
  // After a successful reset, the later failures only clear result and raise an alert. The
  // remaining steps still run, so the programs and drivers are loaded even when connecting or
  // loading the OS failed.
  bool result = true;
  int32_t info = 0;
  if (max_connect_cpu(HW_SECMGlobal.BoardNumber, 65535, 0, info, HandleCPU_SECMGlobal) != 0) {
    Alert("max_connect_cpu");
    result = false;
  }
  if (max_load_osx(HandleCPU_SECMGlobal, "ROM") != 0) {
    Alert("max_load_osx");
    result = false;
  } else {
    int32_t os = 0;
    char version[13] = "", date[13] = "";
    max_get_os_version(HandleCPU_SECMGlobal, os);
    max_get_version_string(version);
    version[12] = 0;
    WriteString_TermIO("OS Version: ");
    WriteString_TermIO(StrIn::C(version));
    WriteString_TermIO("  OS date: ");
    WriteLine_TermIO(StrIn::C(date));
  }
  int32_t slot = 0, layer = 0;
  if (max_get_slot(HandleCPU_SECMGlobal, slot, layer) != 0) {
    Alert("max_get_slot");
    result = false;
  } else {
    WriteString_TermIO("Connected to CPU on Slot ");
    WriteInt_TermIO(slot, 2);
    WriteString_TermIO(", Layer ");
    WriteInt_TermIO(layer, 2);
    WriteLn_TermIO();
  }
  MAX_Load_RT_Programs();
  MAX_Load_MDD_Driver();
  if (!Write_slot_info_to_RT_SECMGlobal()) Alert("Tipmira error: could not transfer slot numbers to RT programs");
  if (!Write_hw_version_to_RT_SECMGlobal()) Alert("Tipmira error: could not transfer hw version to RT programs");
  SF_set_scaling_mode_SECMGlobal(HW_SECMGlobal.SFScalingMode);
  // Utility-task procedure 4 is always called; procedure 5 is called only with shear force active.
  // A failure in either one gives the single "Open Channels" alert.
  bool opened = max_call_proc(HandleCPU_SECMGlobal, kUtilityTask_MaxApi, 4) == 0;
  if (ShearforceActive_SECMGlobal() && max_call_proc(HandleCPU_SECMGlobal, kUtilityTask_MaxApi, 5) != 0)
    opened = false;
  if (!opened) {
    Alert("Tipmira: procedure call \"Open Channels\" failed");
    result = false;
  }
  return result;
}

void MAX_Load_RT_Programs() {
  if (SECM_Demo_SECMGlobal) return;
  // Both programs are loaded as separate statements, so the second is tried and listed even when
  // the first fails. Either failure then puts the whole microscope into demo mode. The versions
  // required are 15.2 and 15.0.
  const bool util = LoadProgram("maxsecm.exe", 665, 16, "Tipmira: maxsecm.exe not loaded !", "maxsecm version: ",
                                Get_RT_Util_Version_SECMGlobal, 15, 2,
                                "Tipmira error: incompatible version of RT program \"MAXSECM.EXE. Tipmira will run in "
                                "DEMO mode only\"");
  const bool scan = LoadProgram("maxscan.exe", 785, 18, "Tipmira: maxscan.exe not loaded !", "maxscan version: ",
                                Get_RT_Scan_Version_SECMGlobal, 15, 0,
                                "Tipmira error: incompatible version of RT program \"MAXSCAN.EXE. Tipmira will run in "
                                "DEMO mode only\"");
  if (!util || !scan) SECM_Demo_SECMGlobal = true;
}

void MAX_Load_MDD_Driver() {
  if (SECM_Demo_SECMGlobal) return;
  const Driver drivers[4] = {{"X-C16-3", 1, kCounterModule_MaxApi, &HandleCounterBoard_SECMGlobal},
                             {"X-DA16-4", 3, kDAModule_MaxApi, &HandleDABoard_SECMGlobal},
                             {"X-AD16-4", 2, kADModule_MaxApi, &HandleADBoard_SECMGlobal},
                             {"X-AD16-4 ShearForce", 4, kADModule_MaxApi, &HandleSFADBoard_SECMGlobal}};
  // The fourth driver, the shear-force AD module, is loaded only when shear force is active.
  const int32_t count = ShearforceActive_SECMGlobal() ? 4 : 3;
  for (int32_t i = 0; i < count; ++i) {
    const Driver& d = drivers[i];
    int32_t info = 0;
    if (max_load_mdd(HandleCPU_SECMGlobal, HW_SECMGlobal.ModuleSlots[d.slot], 0, 0, d.type, info, *d.handle) != 0) {
      std::string text = "Error loading mdd driver for module ";
      text += i == 3 ? "X-AD16-4 (ShearForce)" : d.name;
      Alert(text.c_str());
      // A failed shear-force driver clears its slot entry, ModuleSlots[4], the same index that
      // entry uses. Other failures keep their slot and only skip the version listing.
      if (i == 3) HW_SECMGlobal.ModuleSlots[4] = 0;
      continue;
    }
    int32_t version = 0;
    // A driver whose version cannot be read stays loaded and is simply not listed.
    if (max_get_mdd_version(*d.handle, version) != 0) continue;
    std::string head = "mdd version (";
    head += d.name;
    head += "): ";
    WriteString_TermIO(StrIn::C(head.c_str()));
    WriteInt_TermIO(version, 10);
    WriteLn_TermIO();
  }
}

void MAX_Start_Serial_Com() {
  uint16_t task = 768;
  // Two libraries are installed at fixed tasks 768 and 784. The first library's program number
  // 40967 and task 768 are then written to the serial task at offsets 4 and 6. The parameters are
  // all written before procedures 2, 15 and 5 are called in that order.
  if (DoInstRT_Program(HandleCPU_SECMGlobal, "x1pa007.lib", 40967, task) != 0) Alert("Error: x1pa007.lib not loaded");
  task = 784;
  if (DoInstRT_Program(HandleCPU_SECMGlobal, "x1pa008.lib", 40968, task) != 0) Alert("Error: x1pa008.lib not loaded");
  const int32_t cpu = HandleCPU_SECMGlobal;
  const uint16_t t = kSerialTask_MaxApi;
  max_write_par_ushort(cpu, t, 4, 40967);
  max_write_par_ushort(cpu, t, 6, 768);
  max_write_par_uchar(cpu, t, 8, 16);
  max_write_par_uchar(cpu, t, 9, 0);
  max_write_par_uchar(cpu, t, 10, 1);
  max_write_par_ulong(cpu, t, 40, 512);
  max_write_par_ulong(cpu, t, 48, 512);
  max_write_par_ulong(cpu, t, 24, 38400);
  max_write_par_ulong(cpu, t, 34, 38400);
  max_write_par_uchar(cpu, t, 28, 8);
  max_write_par_uchar(cpu, t, 29, 1);
  max_write_par_uchar(cpu, t, 30, 0);
  max_write_par_ushort(cpu, t, 318, 0);
  if (max_call_proc(cpu, t, 2) != 0) Alert("Error: max_call_proc (2)");
  if (max_call_proc(cpu, t, 15) != 0) Alert("Error: max_call_proc (15)");
  if (max_call_proc(cpu, t, 5) != 0) Alert("Error: max_call_proc (5)");
}

void Do_Start_Serial_Com() { MAX_Start_Serial_Com(); }

void Do_Initialize() {
  // The cursor shape is saved here and restored at the end of a run that gets past MAX_Initialize.
  const CursorShape saved = GetCursorShape_Mouse();
  SetCursorShape_Mouse(Watch_CursorShape);
  if (LogoShown_MacEnv) ShowLogo_MacEnv("Initializing Tipmira ...");
  // The handles are cleared before the board start-up, so stale values are not kept when
  // MAX_Initialize ends early.
  HandleCounterBoard_SECMGlobal = 0;
  HandleBuffer_SECMGlobal = 0;
  HandleDABoard_SECMGlobal = 0;
  measure_mode_SECMGlobal = 0;
  MaxCounterStart_SECMGlobal = 2000000000;
  if (!MAX_Initialize()) {
    WriteLine_TermIO("Tipmira: Not initialized !");
    return;
  }
  WriteLine_TermIO("Tipmira: Initialization was successful");
  motor_init_vars_SECMGlobal();
  JoystickIsActive_SECMGlobal = false;
  Do_Start_Serial_Com();
  if (Do_Counter_Initialize_SECMGlobal() != 0) Alert("Tipmira: Could not initialize counter");
  SF_set_trigger_SECMGlobal(false);
  Wait_SECMGlobal(0.02);
  // Each of axes 3, 1 and 2 is run at 0.0 in turn, with 0.1 s between them.
  for (int32_t axis : {3, 1, 2}) {
    motor_lauf_SECMGlobal(axis, 0.0);
    Wait_SECMGlobal(0.1);
  }
  if (!CheckADRange_SECMGlobal(HandleADBoard_SECMGlobal)) Alert("Wrong AD range: check module");
  SECMSettings& s = SECMSettings_SECMGlobal;
  // Controllers older than version 6 only get the setting flag set; from version 6 on, signals 0
  // and 1 are switched on and signal 5 is switched off.
  if (HW_SECMGlobal.ControllerVersion < 6) {
    s.ControllerSignals[0] = true;
  } else {
    Controller_SetSignal_SECMGlobal(0, true);
    Controller_SetSignal_SECMGlobal(1, true);
    Controller_SetSignal_SECMGlobal(5, false);
  }
  if (ShearforceActive_SECMGlobal()) {
    if (!CheckADRange_SECMGlobal(HandleSFADBoard_SECMGlobal)) Alert("Wrong AD range: check module");
    if (HW_SECMGlobal.SFScalingMode > 0) SF_Initialize_Hardware_SECMShearForce();
    Update_Calibration_SECMGlobal(HW_SECMGlobal.SFCalibration[0]);
  }
  char reply[256] = "";
  Send_String_SECMGlobal("who", false);
  Rcv_String_SECMGlobal(reply, int32_t(sizeof reply));
  reply[sizeof reply - 1] = 0;
  // Demo mode replaces the reply with a fixed string of 8 or more characters, so the controller
  // set-up below also runs without hardware.
  if (SECM_Demo_SECMGlobal) std::strcpy(reply, "Yes, here I am !");
  // Any reply of at least 8 characters counts as a detected controller.
  if (std::strlen(reply) >= 8) {
    WriteLine_TermIO("Position controller detected");
    WriteLine_TermIO(StrIn::C(reply));
    const uint8_t sent = Send_String_SECMGlobal("zero", false);
    ControllerBtnsDisable_SECMHooks();
    ASI_EnableJoystick_SECMGlobal(false);
    ASI_InitialSettings_SECMGlobal();
    ASI_LedLight_SECMGlobal(s.LedLight);
    motor_set_velocity_SECMGlobal(500.0);
    // The position is set to zero and read back as the offsets. The fourth offset is then lowered
    // by that axis's range, HW_SECMGlobal.AxisRange[3].
    motor_setPosition_SECMGlobal(0.0, 0.0, 0.0, 0.0);
    motor_getPosition_SECMGlobal(xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal,
                                 ffpos_offset_SECMGlobal);
    ffpos_offset_SECMGlobal -= HW_SECMGlobal.AxisRange[3];
    motor_halt_SECMGlobal();
    Wait_SECMGlobal(2.0);
    DoSetOrigin_SECMHooks();
    // The result of the "zero" command is reported only after the whole set-up has run.
    if (sent != 0) Alert("error sending string");
  } else {
    Alert("Position Controller not found !");
  }
  if (HW_SECMGlobal.HasAutoFocus) InitFocusSettings_SECMAutoFocus();
  // The data buffer, the LED and the motor origin are set only with real hardware.
  if (!SECM_Demo_SECMGlobal) {
    if (create_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal, 16384, 8) != 0)
      Alert("Tipmira: Error creating data buffer");
    Set_LED_SECMGlobal(false);
    motor_setOrigin_SECMGlobal();
  }
  // A reply without a number keeps the setting.
  const double speed = motor_set_velocity_SECMGlobal(s.DefaultSpeed);
  if (LastSpeedRead_SECMGlobal) s.DefaultSpeed = speed;
  DisplayLimits_SECMHooks();
  SetCursorShape_Mouse(saved);
}

void CalibrateMotors() {
  std::string text = "WARNING: During the calibration, the motors will move to their end positions!";
  text += "\r\r";
  text += "Make sure to clear the way for all motor axes before starting the calibration!";
  // Only the first button, "Calibrate", goes on; "Cancel" or closing the box leaves the motors
  // still.
  if (Choice_Alert(StrIn::C(text.c_str()), "Calibrate", "Cancel", "", 2) != 1) return;
  if (!motor_calibrate_SECMGlobal()) WriteString_TermIO(" Could not calibrate motors ");
}

void WriteHWInfo() {
  const std::string line(45, '-');
  WriteLine_TermIO(StrIn::C(line.c_str()));
  WriteLine_TermIO("Tipmira Hardware Information");
  // Each line pairs a label with the controller command whose reply it lists, between two rules of
  // 45 dashes.
  motor_write_info_SECMGlobal("Controller", "WHO ");
  motor_write_info_SECMGlobal("Version", "VERSION ");
  motor_write_info_SECMGlobal("Firmware", "BUILD ");
  motor_write_info_SECMGlobal("Build date ", "CDATE ");
  WriteLine_TermIO(StrIn::C(line.c_str()));
}
