/*
 * Runs an export or a print of the selected target. DoExport_Export checks the request and the
 * selection, prepares the shared export state and saves the Oscilloscope picture and analysis
 * graphs. It then hands over to the exporter of the chosen format and undoes its temporary
 * settings afterwards. DoPrint_Export runs it as a print of both traces and analysis.
 */
#include "export/Export.h"

#include "analysis/OnlineRun.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialogLoop.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExpOndraV8.h"
#include "export/ExpPict.h"
#include "export/ExpPrinter.h"
#include "export/ExportLinks.h"
#include "export/MatFile.h"
#include "export/OnlineExport.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Formats 0 to 5; any other value does nothing.
void CallExporter(int8_t format) {
  switch (format) {
    case 0: DoExport_ExpASCII(); break;
    case 1: DoExport_ExpIgor(); break;
    case 2: DoExport_ExpMatLab(); break;
    case 3: DoExport_ExpPict(); break;
    case 4: Print_ExpPrinter(); break;
    case 5: DoExport_ExpOndraV8(); break;
    default: break;
  }
}

}  // namespace

void DoExport_Export() {
  ExportState& e = State_ExpBase;
  ProgramSettings& p = Settings_Setup;
  StimBaseState& s = State_StimBase;
  e.Error[0] = '\0';
  // A second export while one runs is refused; the flag is cleared once the exporter returns.
  if (e.Exporting) {
    ErrorMessage_ExpBase("Cannot export while exporting... ", false, true);
    return;
  }
  e.StartTime = 0;
  if (!p.ExportSweep && p.ExportOnline == 0) {
    ErrorMessage_ExpBase("Neither Traces nor Analysis to export!", false, true);
    return;
  }
  FileTrees& t = CurrTree_TreeTools;
  // The selection chain is refreshed from the target, and every level down to trace and
  // stimulation must exist.
  if (t.DataFile.isOpen && t.Target) GetRelatives_TreeTools(t, t.Target);
  const TreeSelection& sel = t.Selection;
  if (!t.DataFile.isOpen || !t.Target || !sel.Group || !sel.Series || !sel.Sweep || !sel.Trace || !sel.Stim) {
    ErrorMessage_ExpBase(" ## No valid Target selected for export ## ", false, false);
    return;
  }
  e.Username[0] = '\0';
  const int8_t format = p.ExportTarget;
  double savedStart = 0, savedEnd = 0;
  const bool fullSweeps = s.ExportFullSweep;
  // Full sweeps export the time range 0 to 1 and get the user's range back afterwards; the switch
  // itself is turned off after each export.
  if (fullSweeps) {
    if (format == 3) {
      ErrorMessage_ExpBase("\"Export Full Sweeps\" not available for PICT !", false, true);
      return;
    }
    savedStart = p.StartTime;
    savedEnd = p.EndTime;
    p.StartTime = 0;
    p.EndTime = 1;
    // Formats 1 and 4 need overlaid traces above trace level, so they are turned on with a
    // warning.
    if (!p.OverlayTraces && sel.Level < 4 && (format == 1 || format == 4)) {
      WriteAlertLine_Hooks("\"Export Full Sweeps\" requires \"Overlay Traces\" on.");
      p.OverlayTraces = true;
    }
    t.DisplayFlag2 = false;
  }
  e.Exporting = true;
  e.TargetLevel = sel.Level;
  e.WritingOK = true;
  e.NewSeries = true;
  e.OldAsyncUpdates = AllowAsyncUpdates_ModDialogLoop;
  KeepPicture_Display();
  KeepGraphs_OnlineRun();
  Wipe_Display();
  ResetSomethingToExport_OnlineExport();
  SetAnalysisOptions_Export();
  CallExporter(format);
  // An export that ended before drawing (its chooser cancelled, its file
  // refused), or a print declined at its layout or file, leaves the
  // Oscilloscope and the analysis windows as it found them.
  RestorePicture_Display(format == 4 && Declined_ExpPrinter());
  RestoreGraphs_OnlineRun();
  // A file the exporter left open is closed.
  if (FileOpen_ExpBase()) CloseFile_ExpBase(false);
  if (fullSweeps) {
    p.StartTime = savedStart;
    p.EndTime = savedEnd;
    s.ExportFullSweep = false;
  }
  e.Exporting = false;
  e.IsProtExport = false;
  RestoreAsyncUpdates_DialogUt(e.OldAsyncUpdates);
  UpdateMainMenus_DataHooks();
}

// The format, analysis and trace switches are forced for the print and put back afterwards.
void DoPrint_Export() {
  ProgramSettings& p = Settings_Setup;
  const int8_t target = p.ExportTarget;
  const int8_t online = p.ExportOnline;
  const bool sweep = p.ExportSweep;
  p.ExportTarget = 4;
  p.ExportOnline = 1;
  p.ExportSweep = true;
  DoExport_Export();
  p.ExportTarget = target;
  p.ExportOnline = online;
  p.ExportSweep = sweep;
  UpdateMainMenus_DataHooks();
}

void InitAllModules_Export() {
  InitModule_ExpBase();
  InitModule_ExpPrinter();
  InstallLinks_Export();
}

void Shutdown_Export() {
  if (FileOpen_ExpBase()) CloseFile_ExpBase(false);
}
