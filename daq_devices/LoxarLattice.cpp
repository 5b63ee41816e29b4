/*
 * Runs the LoxarD logic upload inside a loop dialog whose callbacks drive the unit tools' upload
 * steps. Call_LoxarDLattice prepares the upload, resets the dialog texts and timers, and shows the
 * dialog. Start begins the upload, During shows the elapsed time, Done ends the loop and Abort
 * asks before stopping. After the dialog the upload is always shut down, and its error text or
 * "aborted" reaches the caller through ErrorMessage_LoxarDTools.
 */
#include "daq_devices/LoxarLattice.h"

#include <cstdio>

#include "core/Hooks.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "dialogs/LoopDialog.h"

OKAlertProc_LoxarLattice OKAlert_LoxarLattice = OK_Alert;
YesNoAlertProc_LoxarLattice YesNoAlert_LoxarLattice = YesNo_Alert;
SelectFileProc_LoxarLattice SelectFile_LoxarLattice = Select_FileSelect;

namespace {

bool initialized = false;
double BlinkTime = 0;
double StartTime = 0;
char StartText[129] = "";
char AbortText[129] = "Abort";
char MessageText[129] = "Takes about 5 min. Aborting leaves Loxar D inoperational.";
char Select_start[129] = "   ";

void Alert(const char* text) { OKAlert_LoxarLattice(StrIn::C(text)); }

// A start while the upload already runs does nothing; otherwise the start item is hidden and
// elapsed time counts from here.
bool Start_FPGA_Upload() {
  if (FPGA_Upload_Running_LoxarDTools()) return true;
  FPGA_Upload_Start_LoxarDTools();
  HideStartItem_LoopDialog();
  StartTime = GetTime_RealTime();
  return true;
}

void Stop_FPGA_Upload() {}

// Returning FALSE when the user declines keeps the dialog running, and the question defaults to
// No.
bool Abort_FPGA_Upload() {
  if (!YesNoAlert_LoxarLattice(StrIn::C("Abort uploading the FPGA? Loxar D will remain inoperational."), false))
    return false;
  FPGA_Upload_Abort_LoxarDTools();
  return true;
}

bool Done_FPGA_Upload() { return FPGA_Upload_Done_LoxarDTools(); }

// Refreshes the second message line with the upload's elapsed time, paced by BlinkTime, which each
// refresh sets one second past now.
void During_FPGA_Upload() {
  double now = GetTime_RealTime();
  if (!FPGA_Upload_Running_LoxarDTools() || !Due_ClockGuard(now, BlinkTime, 1.0)) return;
  char elapsed[32] = "";
  ToTime_RealTime(now - StartTime, elapsed, false);
  NewMessages_LoopDialog("", elapsed);
  BlinkTime = now + 1.0;
}

bool Call_LoxarDLattice(StrIn path) {
  if (!FPGA_Upload_Prepare_LoxarDTools(path)) {
    Alert(ErrorMessage_LoxarDTools);
    return false;
  }
  // The texts are reset because the dialog can change them, so every run starts alike.
  BlinkTime = 0;
  StartTime = GetTime_RealTime();
  Assign_Strings(StartText, "");
  Assign_Strings(AbortText, "Abort");
  Assign_Strings(MessageText, "Takes about 5 min. Aborting leaves Loxar D inoperational.");
  Assign_Strings(Select_start, "   ");
  bool aborted = false;
  Show_LoopDialog("Upload the FPGA to the Loxar D", Start_FPGA_Upload, Stop_FPGA_Upload, Abort_FPGA_Upload,
                  Done_FPGA_Upload, During_FPGA_Upload, Select_start, Select_start, StartText, AbortText, MessageText,
                  MessageText, aborted, false);
  // Shutdown runs after every dialog, aborted or not, and its failure is reported ahead of the
  // abort.
  if (!FPGA_Upload_Shutdown_LoxarDTools()) {
    Alert(ErrorMessage_LoxarDTools);
    return false;
  }
  if (aborted) {
    Assign_Strings(ErrorMessage_LoxarDTools, "aborted");
    return false;
  }
  return true;
}

}  // namespace

bool CheckFirmware_LoxarLattice() {
  if (!DeviceIsOpen_LoxarDInterface()) {
    Alert("Loxar D not open!");
    return false;
  }
  int32_t driver = 0, firmware = 0, logic = 0;
  int32_t status = GetVersions_LoxarDInterface(0, driver, firmware, logic);
  if (status != 0) {
    GetErrorText_LoxarDInterface(status, ErrorMessage_LoxarDTools);
    Alert(ErrorMessage_LoxarDTools);
    return false;
  }
  // Firmware version 8 or later passes.
  if (firmware > 7) return true;
  Alert("Loxar D Firmware must be upgraded to version 8 (or later) beforehand!");
  return false;
}

bool UploadFPGA_LoxarLattice(StrIn path) { return Call_LoxarDLattice(path); }

void GetAndUploadFPGA_LoxarLattice() {
  char path[256] = "";
  // 255 is the path's high bound, one less than the buffer, leaving room for the terminator.
  if (!SelectFile_LoxarLattice(StrOut(path, 255), StrIn::C("*.VXA"), 1, StrIn::C("Select FPGA File:"))) return;
  if (!UploadFPGA_LoxarLattice(StrIn::C(path))) return;
  Beep_Alert();
  Alert("Power now the unit off and wait a few seconds.");
  char line[300] = "FPGA uploaded: \"";
  Concat_Strings(line, StrIn::C(path));
  Concat_Strings(line, "\"");
  WriteLine_Hooks(line);
}

// Runs once; later calls return at once.
void InitModule_LoxarLattice() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Hooks();
  InitModule_RealTime();
}
