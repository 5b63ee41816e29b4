// The analysis graphs in the export files: which graphs are written after
// a sweep target (mode 0, only with a parametric plot to export), after each
// series (mode 1) and once after the whole target (mode 2, the graphs that
// overlay series), and their contents as ASCII columns, Igor summary waves
// with a graph per analysis graph, or one MATLAB matrix per graph. The
// parametric graphs are written by the analysis engine's parametric-plot
// writers, which use the graph names and column heads made here.
#pragma once
#include <cstdint>
#include <string>

struct SeriesRecord;

// Module start (from the analysis window's start): the "nothing to export"
// line may be written again, and the parametric-plot writers get the graph
// names and column heads of this module.
void InitModule_OnlineExport();
// Start of every export.
void ResetSomethingToExport_OnlineExport();

// FALSE for mode 1 with a marked-only export and an unmarked series, and
// when "ExportOnline" is not 1; else SomethingToExport_OnlineExport.
bool ExportOnline_OnlineExport(SeriesRecord* series, int32_t mode);
// A graph holds points and a function exists (for mode 2 one that an
// active overlaid graph shows); for mode 2 without one, the Notebook line
// " ## No analysis data to export ## " once per export.
bool SomethingToExport_OnlineExport(int32_t mode);
// One of the analysis windows shows a graph with an entry in use and the
// overlay flag equal to overlay.
bool OverlayInGraphs_OnlineExport(int32_t window, bool overlay);
bool ParametricPlotToExport_OnlineExport();
// Writes the graphs of the mode into the open file of "ExportTarget".
bool Export_OnlineExport(SeriesRecord* series, int32_t mode);

// Names and lines shared with the parametric-plot writers.
std::string MakeGraphName_OnlineExport(SeriesRecord* series, int32_t graph);
void AppendWaveEnd_OnlineExport(int32_t function, const std::string& name);
void AddFunctionName_OnlineExport(int32_t function, std::string& line);
