// Printing: the traces of the current target and the graphs of the online
// analysis drawn into frames on printer pages, a grid of rows x columns
// frames per page inside the page margins ("PrinterParams"), each frame
// optionally boxed and headed by a title (file name and target ID) and a
// comment. Trace frames are drawn by the Oscilloscope's own drawing, graph
// frames by the analysis engine. A print job is a PDF document of the
// printing layer (text/Printer.h).
#pragma once
#include <cstdint>

struct GraphicsWindow;

// The exporter of format 4 (the dispatcher's print).
void Print_ExpPrinter();
// The graphs of the analysis windows; the active graph alone.
void PrintGraphs_ExpPrinter();
void PrintActiveGraph_ExpPrinter();
// The layout dialog with the current layout; TRUE when confirmed.
bool PagePropertiesTraces_ExpPrinter();
void InitModule_ExpPrinter();

// The frame being drawn while a job is open (NIL otherwise), and the
// frame layout: opens the next frame, starting the job or a new page as
// needed. For tests of the layout.
GraphicsWindow* PrinterWindow_ExpPrinter();
// TRUE when the last print ended at its layout dialog or file chooser
// (cancelled, or its file refused), before anything was printed.
bool Declined_ExpPrinter();
bool NextPage_9();
// Finishes the page; with final also the job.
bool PrintPage_8(bool final);
