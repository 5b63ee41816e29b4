// The Igor exporter: the current target as one Igor text file (".itx"), a
// script that makes one wave per exported trace page, scales it and, when
// asked, draws the waves in graphs as the Oscilloscope shows them and
// places the graphs on layout pages. The samples reach Igor as text inside
// the file, as binary wave files (".ibw") in a "_Waves" folder beside it,
// or by a load command that reads them raw out of the data file.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Strings.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// The exporter of format 1.
void DoExport_ExpIgor();

// The microscope's scans as two-dimensional binary waves in a folder beside
// the data file: the selected series of a line scan (one image per trace,
// one column per sweep) and the selected group of a matrix scan (one image
// per Notebook result over the matrix). FALSE when nothing was written.
bool ExportSeries2Dim_ExpIgor();
bool ExportMatrix2Dim_ExpIgor();

// The columns of a line scan's image behind its header (written by
// Write2DimWaveHeader_IgorBinary): each line cut or padded with NaN to the
// image's rows; consecutive columns are gathered and written together.
class ScanImageColumns_ExpIgor {
 public:
  ScanImageColumns_ExpIgor(std::string file, int32_t rows) : file_(std::move(file)), rows_(rows) {}
  // Column (from 1) of count samples; FALSE when a write failed.
  bool Put(int32_t column, const float* data, int32_t count);
  // Writes what is gathered; FALSE when that failed.
  bool Flush();

 private:
  std::string file_;
  int32_t rows_;
  int32_t first_ = 0;  // column of the first gathered, 0 none
  int32_t gathered_ = 0;
  std::vector<float> block_;
};

// This export writes each trace as one wave over all its full-sweep pages.
extern bool OneTracePerWave_ExpIgor;
// Graphs placed on layout pages so far in this export.
extern int32_t GraphIndex_ExpIgor;

// A trace of the data tree is stored interleaved.
bool IsInterleaved_49();

// ---- names ----------------------------------------------------------------------------------
// "_", the target ID down to level (group only for 0 and 1) and, with pages
// outside one wave per trace, "p" and the page number.
void AppendTreeIndices_9(const GroupRecord* group, const SeriesRecord* series, const SweepRecord* sweep,
                         const TraceRecord* trace, std::string& name, int32_t level, bool withPages);
// File body and the indices, legal and at most 31 characters.
std::string MakeWaveName_11(const GroupRecord* group, const SeriesRecord* series, const SweepRecord* sweep,
                            const TraceRecord* trace, int32_t level, bool withPages);
// The data file's name (legal) and the indices, at most 47 characters.
std::string MakeWaveTitle_10(const GroupRecord* group, const SeriesRecord* series, const SweepRecord* sweep,
                             const TraceRecord* trace, int32_t level, bool withPages);
// The data file's name without folder and extension.
std::string DataFileName_ExpIgor();
// text made a legal wave name in a buffer of capacity characters + 1.
std::string Legal_ExpIgor(const std::string& text, int32_t capacity = 31);

// ---- wave writers ---------------------------------------------------------------------------
// The name stored inside a binary wave file (at most 18 characters): the
// first 4 characters of the name and its part after the file body; a name
// that cannot be fitted so gets a short name of its own, unique in the
// export (the same name always gets the same short name).
std::string LongToShortName_21(const std::string& name);
// Forgets the short names given (start of every export).
void ResetShortNames_ExpIgor();
bool WriteTraceAsASCII_18(const std::string& name, const float* data, int32_t first, int32_t count,
                          bool withHead, bool withEnd);
bool WriteBinaryWave_22(const std::string& name, const TraceRecord* trace, const float* data, int32_t first,
                        int32_t count, bool append);
bool WriteGBLoadCommand_19(const std::string& file, const TraceRecord* trace, int32_t start, int32_t count);
bool WriteUsingGBLoad_20(const std::string& name, SweepRecord* sweep, TraceRecord* trace, int32_t first,
                         int32_t count);
// The axis flags of one trace in its sweep's graph.
struct AxisFlags {
  bool newAxis = false, sameLeft = false, sameRight = false;
};
void PutWaveEnd_17(const std::string& name, const std::string& graph, const std::string& title,
                   SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, int32_t first,
                   const AxisFlags& axes);
bool AddPotential_13(const std::string& name, SweepRecord* sweep, TraceRecord* trace);

// ---- graph commands -------------------------------------------------------------------------
// Appends "/W=(left,top,right,bottom) " of the next graph window.
void NextWindowPos_ExpIgor(std::string& line);
// The axis bookkeeping of one sweep.
struct SweepAxes {
  bool newGraph = true;
  bool leftDefined = false, rightDefined = false;
  std::string leftUnit, rightUnit;
};
void ClearAxes_ExpIgor(SweepAxes& axes);
AxisFlags DefineAxes_35(SweepAxes& axes, const TraceRecord* trace, int32_t position);
// The sweep's axis bookkeeping the exporter keeps while it walks.
extern SweepAxes Axes_ExpIgor;
void AppendEscapedString_15(std::string& line, const char* text, int32_t capacity);
void AppendDisplayCommand_16(const std::string& wave, const std::string& graph, const std::string& title,
                             SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, double base,
                             const AxisFlags& axes);
// The mode, marker, size and colour line of a wave.
void AppendMarkerAndColor_ExpIgor(const std::string& wave, int32_t kind, const uint16_t colour[3], int32_t size,
                                  bool connect, bool markers, int32_t count);
void AppendTraceBufferMacros_28(const std::string& graph);
void AddMarkers_30(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
bool AddDisplayStimCommand_12(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                              bool newGraph);
bool ExportSweepStim_39(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep);
// Places the graph on the current layout page.
void MoveToLayout_ExpIgor(const std::string& graph, int32_t number, bool modify);
// Graphs the file has opened with "X Display" in this export.
void NoteGraph_ExpIgor(const std::string& graph);
bool GraphMade_ExpIgor(const std::string& graph);
void ResetGraphs_ExpIgor();

// ---- the work line --------------------------------------------------------------------------
// Work := line (cut to 1023 characters), written while WritingOK.
void WriteLine_ExpIgor(const std::string& line);
// A number in exponent notation, right-justified in 16 characters.
std::string Number_ExpIgor(double value);
