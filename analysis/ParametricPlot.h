// Graph entries that plot whole vectors of a stored sweep instead of one
// value per sweep: a trace (or its charge, inverse, logarithm, derivative,
// equation or time axis) against another, against the stimulus, power
// spectra and amplitude histograms. The graphs store only where the data
// lie; the vectors are rebuilt from the data file for drawing, ranging and
// export.
#pragma once
#include <cstdint>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "core/Strings.h"
#include "records/OnlineTree.h"

struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// 0 not parametric, 1 spectra (48, 49), 2 trace (25, 39..47, 70, 78), 3
// histogram (50, 51).
int32_t Category_ParametricPlot(uint8_t kind);

// FALSE with the message for an entry whose functions do not go together;
// function numbers of 0 or less become 1.
bool IsEntryValid_ParametricPlot(OnlineEntry& entry, char* message, int32_t high);
bool IsGraphValid_ParametricPlot(int32_t graph);
bool IsExportable_ParametricPlot(const OnlineFunction& function);
bool IsGraphable_ParametricPlot(int32_t graph);
bool IsParametric_ParametricPlot(int32_t graph);

// The vector of one function for a stored sweep, by its kind (math on the
// window's samples, stimulus, time axis, spectrum or histogram), reduced to
// the ramp segments with "Ramps only". Count 0 when there is none.
struct ParamVector {
  std::vector<double> values;
  TraceRecord* trace = nullptr;
};
bool FunctionVector_ParametricPlot(int32_t graph, int32_t entry, SeriesRecord* series, SweepRecord* sweep,
                                   const EntryParams& params, ParamVector& out);
// One entry of one stored slot: the X and Y vectors of equal count (more
// than 1 value each), thinned for drawing with "CompressVectors".
bool LoadOne_ParametricPlot(int32_t graph, int32_t entry, int32_t point, SeriesRecord*& series,
                            SweepRecord*& sweep, std::vector<double>& x, std::vector<double>& y, bool& longReal);
// The factor by which two trace vectors are thinned: page width / dt
// halved until it is at most 4 * largest window size - 1.
int32_t ThinningFactor_ParametricPlot(double pageWidth, double dt, int32_t windowMaxSize);

void AutoRange_ParametricPlot(int32_t graph, OnlineGraph& record, GraphDescriptor& descriptor,
                              bool newSeriesAllowed, bool newSeries);
void Draw_ParametricPlot(int32_t graph, GraphDescriptor& descriptor, OnlineGraph& record, bool cleared);

// Export through the export framework's procedures (analysis/OnlineHooks.h):
// the Igor text of one entry of one stored sweep; one MATLAB matrix per
// graph with two columns per stored sweep and selected entry; an ASCII
// table per selected entry.
void ExportToIgor_ParametricPlot(int32_t graph, int32_t entry, int32_t point, const OnlineFunction& xFunction,
                                 const OnlineFunction& yFunction, StrIn xWave, StrIn yWave);
bool ExportToMatLab_ParametricPlot(const bool selection[kGraphs_OnlineTree][kEntries_OnlineTree]);
bool ExportToASCII_ParametricPlot(const bool selection[kGraphs_OnlineTree][kEntries_OnlineTree]);

void InitModule_ParametricPlot();
void Shutdown_ParametricPlot();
