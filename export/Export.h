// The export dispatcher: one command exports the current target of the
// Replay window with everything below it in the format of the settings
// ("ExportTarget": 0 ASCII, 1 Igor, 2 MATLAB, 3 pictures, 4 printer,
// 5 version-8 data). It checks that an export can start, prepares the
// shared export state, calls the exporter of the format and restores the
// state afterwards; printing runs the same dispatcher with the printer.
#pragma once

// Exports the current target; Error of the export state is empty
// afterwards when no error was reported.
void DoExport_Export();
// The same with the printer format, the analysis graphs and the traces;
// the three settings are restored afterwards.
void DoPrint_Export();
// The export modules' start (once, by the program's module start) and
// the shutdown, which drops an export file still open.
void InitAllModules_Export();
void Shutdown_Export();
// The export of the analysis graphs starts with the analysis window
// (export/OnlineExport.h, whose service names the analysis engine's
// procedure variables share).
void InitModule_OnlineExport();
