// The graph commands of the Igor text file: the Oscilloscope's picture
// rebuilt in Igor (graphs of overlaid traces with a right axis for a second
// unit, title boxes, axis ranges, grid, point style and colour, the event
// markers as tags, the trace buffers, the stimulus) and the graphs placed
// in rows on layout pages.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "core/Tree.h"
#include "datafile/MarkerProcs.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "platform/PFileNames.h"

namespace {

// E and P give short access to the export state and the program settings; Fixed copies a
// fixed-size text field up to its first zero byte or its full size, whichever comes first.
ExportState& E() { return State_ExpBase; }
const ProgramSettings& P() { return Settings_Setup; }
std::string Fixed(const char* text, size_t n) { return std::string(text, strnlen(text, n)); }

// Holds the names of the graphs whose Display command has been written to the current file.
// AppendDisplayCommand_16 and PutWaveEnd_17 check it to decide whether a graph must still be
// opened.
std::set<std::string> made;

// The Igor marker code of a point style; -1 none.
int32_t MarkerCode(int32_t kind) {
  // A kind from 0 to 5 picks its entry here. Any other kind gives -1, which
  // AppendMarkerAndColor_ExpIgor writes as mode 2 without a marker number.
  static const int32_t codes[] = {8, 0, 2, 7, 1, 5};
  return kind >= 0 && kind < 6 ? codes[kind] : -1;
}

void Colour(int32_t slot, uint16_t out[3]) {
  // A slot outside 0 to kSlots_Setup-1 gets black instead of reading past the colour table.
  const RGBColour c = slot >= 0 && slot < kSlots_Setup ? P().TraceRGB[slot] : RGBColour{0, 0, 0};
  out[0] = c.red, out[1] = c.green, out[2] = c.blue;
}

}  // namespace

SweepAxes Axes_ExpIgor;

void NoteGraph_ExpIgor(const std::string& graph) { made.insert(graph); }
bool GraphMade_ExpIgor(const std::string& graph) { return made.count(graph) != 0; }
void ResetGraphs_ExpIgor() { made.clear(); }

void NextWindowPos_ExpIgor(std::string& line) {
  // Each new window moves 18 points right and down. After 20 windows the column starts again, 18
  // points further right. For example, counter 25 gives q 1, r 5 and the window (168,136,568,336).
  // A negative counter counts as 0.
  const int32_t n = std::max(0, E().WindowCounter);
  const int32_t q = n / 20, r = n % 20;
  const int32_t left = 18 * (q + r) + 60, top = 18 * r + 46;
  line += "/W=(" + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(left + 400) + "," +
          std::to_string(top + 200) + ") ";
  E().WindowCounter = n + 1;
}

void ClearAxes_ExpIgor(SweepAxes& axes) {
  // A new graph is due at the start of a series, or whenever sweeps are not overlaid. Both units
  // are cleared, so the next trace defines the left axis again.
  axes.newGraph = E().NewSeries || !P().OverlaySweeps;
  axes.leftDefined = axes.rightDefined = false;
  axes.leftUnit.clear();
  axes.rightUnit.clear();
}

// The first unit of a graph takes the left axis and a second, different unit takes the right. Once
// both are set, a further unit gets neither flag and is appended on the left. For example, units
// A, V, mV give sameLeft, then sameRight, then neither. newAxis is set only when the trace defines
// an axis of a new graph.
AxisFlags DefineAxes_35(SweepAxes& a, const TraceRecord* trace, int32_t position) {
  AxisFlags f;
  const std::string u = Fixed(trace->YUnit, sizeof trace->YUnit);
  // Without full sweeps, or with one trace per wave, only non-overlaid traces force a new graph
  // and only the left axis resets. With full sweeps and pages not overlaid, a new graph comes for
  // each trace, or for position 1 alone when traces are overlaid.
  if (!State_StimBase.ExportFullSweep || OneTracePerWave_ExpIgor) {
    if (!P().OverlayTraces) {
      a.newGraph = true;
      a.leftDefined = false;
    }
  } else if (!P().OverlayPages && (!P().OverlayTraces || position == 1)) {
    a.newGraph = true;
    a.leftDefined = a.rightDefined = false;
  }
  if (!a.leftDefined) {
    a.leftUnit = u;
    a.leftDefined = true;
    f.newAxis = a.newGraph;
  } else if (a.rightDefined || u == a.leftUnit) {
    f.newAxis = false;
  } else {
    a.rightUnit = u;
    a.rightDefined = true;
    f.newAxis = a.newGraph;
  }
  f.sameLeft = u == a.leftUnit;
  f.sameRight = a.rightDefined && u == a.rightUnit;
  return f;
}

// Copies at most 78 characters, stopping at the first zero byte or after capacity bytes. Tab,
// carriage return, quotes and backslash are escaped so the text can sit in a quoted Igor string,
// and a line feed becomes \l. A negative capacity reads nothing.
void AppendEscapedString_15(std::string& line, const char* text, int32_t capacity) {
  const size_t n = strnlen(text, size_t(std::max(0, capacity)));
  for (size_t i = 0; i < n && i < 78; ++i) {
    const char c = text[i];
    switch (c) {
      case '\t': line += "\\t"; break;
      case '\n': line += "\\l"; break;
      case '\r': line += "\\r"; break;
      case '"':
      case '\'':
      case '\\': line += '\\'; line += c; break;
      default: line += c; break;
    }
  }
}

namespace {
// The range line of a slot: bottom and left, or the right axis.
void DecodeScaling_14(int32_t slot, double base, bool right) {
  // An out-of-range slot uses a default DisplaySlot. The bottom range is shifted by base so it
  // matches the wave's x scaling; with one trace per wave no bottom range is written.
  const DisplaySlot d =
      slot >= 0 && slot < kDisplaySlots_StimBase ? State_StimBase.DisplaySlots[slot] : DisplaySlot{};
  std::string line = "X ";
  if (right) {
    line += "SetAxis right, " + Number_ExpIgor(d.yMin) + ", " + Number_ExpIgor(d.yMax);
  } else {
    if (!OneTracePerWave_ExpIgor)
      line += "SetAxis bottom, " + Number_ExpIgor(base + d.xMin) + ", " + Number_ExpIgor(base + d.xMax) + "; ";
    line += "SetAxis left, " + Number_ExpIgor(d.yMin) + ", " + Number_ExpIgor(d.yMax);
  }
  WriteLine_ExpIgor(line);
}
}  // namespace

void AppendDisplayCommand_16(const std::string& wave, const std::string& graph, const std::string& title,
                             SeriesRecord* series, SweepRecord*, TraceRecord* trace, double base,
                             const AxisFlags& axes) {
  const int32_t slot = trace->TraceID;
  // A graph the file has not opened yet (a later full-sweep page with
  // "Overlay Pages") is opened here: Igor stops at a command naming a graph
  // that does not exist, and every wave after it would be lost.
  if ((axes.newAxis && axes.sameLeft) || !GraphMade_ExpIgor(graph)) {
    std::string line = "X Display ";
    NextWindowPos_ExpIgor(line);
    WriteLine_ExpIgor(line + wave + " as \"" + title + "\"");
    WriteLine_ExpIgor("X DoWindow/C " + graph);
    NoteGraph_ExpIgor(graph);
    DecodeScaling_14(slot, base, false);
    // Grid modes 1 and 2 both put the grid on bottom and left; other modes write no grid line.
    if (P().GridMode == 1 || P().GridMode == 2) {
      WriteLine_ExpIgor("X ModifyGraph grid(bottom)=2");
      WriteLine_ExpIgor("X ModifyGraph grid(left)=2");
    }
    WriteLine_ExpIgor("X TextBox/N=" + graph + "L1/F=0/A=LT/Y=0 \"" + title + "\"");
    // The second title box, 12 below the first, is written only for a series with a non-empty
    // comment.
    if (series && series->SeriesComment[0] != '\0') {
      std::string box = "X TextBox/N=" + graph + "L2/F=0/A=LT/Y=12 \"";
      AppendEscapedString_15(box, series->SeriesComment, int32_t(sizeof series->SeriesComment));
      WriteLine_ExpIgor(box + "\"");
    }
  } else if (axes.newAxis && axes.sameRight) {
    WriteLine_ExpIgor("X AppendToGraph/W=" + graph + "/R " + wave);
    DecodeScaling_14(slot, base, true);
  } else if (axes.sameRight) {
    WriteLine_ExpIgor("X AppendToGraph/W=" + graph + "/R " + wave);
  } else {
    WriteLine_ExpIgor("X AppendToGraph/W=" + graph + " " + wave);
  }
  bool connect = false, markers = false;
  int32_t kind = 0;
  DrawProperties_Display(slot, connect, markers, kind);
  uint16_t rgb[3];
  Colour(slot, rgb);
  AppendMarkerAndColor_ExpIgor(wave, kind, rgb, 0, connect, markers, trace->LoadedPoints);
  WriteLine_ExpIgor("X SetAxis/A ");
}

void AppendMarkerAndColor_ExpIgor(const std::string& w, int32_t kind, const uint16_t colour[3], int32_t size,
                                  bool connect, bool markers, int32_t count) {
  std::string line = "X ModifyGraph ";
  // Markers are written only for traces under 100 points that are unconnected or ask for markers.
  // Mode 4 is used with connecting lines and mode 3 without. For example, 50 unconnected points of
  // kind 0 give mode 3 with marker 8, while 500 points give only the colour.
  if (count < 100 && (!connect || markers)) {
    const int32_t code = MarkerCode(kind);
    if (code < 0) {
      line = "X ModifyGraph mode(" + w + ")=2";
    } else {
      line += "mode(" + w + (connect ? ")=4, marker(" : ")=3, marker(") + w + ")=" + std::to_string(code);
    }
    if (size > 0) line += ",msize(" + w + ")=" + std::to_string(size);
    line += ",";
  }
  line += "rgb(" + w + ")=(" + std::to_string(colour[0]) + "," + std::to_string(colour[1]) + "," +
          std::to_string(colour[2]) + ")";
  WriteLine_ExpIgor(line);
}

std::string BufferWaveName_ExpIgor(const TraceRecord* t) {
  // A label with a blank or a quote would break the lines naming the wave.
  return Legal_ExpIgor(std::string(E().FileBody) + "_" + Fixed(t->TraceLabel, sizeof t->TraceLabel));
}

void AppendTraceBufferMacros_28(const std::string& graph) {
  // Goes over the four trace buffers, skipping one that is hidden or not in the display. A buffer
  // without a trace ends the loop for all later buffers.
  for (int32_t b = 0; b < 4; ++b) {
    int32_t first = 0, count = 0;
    if (!Visible_TraceBuffer(Index_TraceBuffer(b)) || !InDisplay_TraceBuffer(b, first, count)) continue;
    TraceRecord* t = Trace_TraceBuffer(b);
    if (!t) break;
    WriteLine_ExpIgor("");
    const std::string name = BufferWaveName_ExpIgor(t);
    // The buffer is appended only with Igor graphs enabled. The offset line is written either way
    // and shifts the buffer to the leftx of the wave that WaveName gives for index 0 of the graph.
    if (P().IgorGraph) WriteLine_ExpIgor("X AppendToGraph/W=" + graph + " " + name);
    WriteLine_ExpIgor("X ModifyGraph offset( " + name + " ) = { leftx( $WaveName(\"" + graph + "\",0,1) ), 0}");
    bool connect = false, markers = false;
    int32_t kind = 0;
    const int32_t slot = Index_TraceBuffer(b);
    DrawProperties_Display(slot, connect, markers, kind);
    uint16_t rgb[3];
    Colour(slot, rgb);
    AppendMarkerAndColor_ExpIgor(name, kind, rgb, 0, connect, markers, count);
  }
}

void AddMarkers_30(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  // Nothing is tagged without a marker tree, a sweep or a trace.
  if (!CurrTree_TreeTools.MarkerRoot || !sweep || !trace) return;
  const std::string wave = MakeWaveName_11(group, series, sweep, trace, 4, State_StimBase.ExportFullSweep);
  const double start = sweep->SweepTime;
  // Only markers from the sweep's start time up to, but not including, its end are tagged. Marker
  // number 0 belongs to every trace; any other number belongs only to the trace with that count.
  const double end = start + trace->XInterval * trace->DataPoints;
  const int32_t n = GetEntries_MarkerProcs();
  for (int32_t i = 0; i < n && E().WritingOK; ++i) {
    RealTimeSeconds time = 0;
    int32_t number = 0;
    uint8_t kind = 0;
    char text[256] = "";
    if (!GetMarkerInfo_MarkerProcs(i, time, number, kind, text)) continue;
    if ((number != 0 && number != trace->TraceCount) || !(time >= start && time < end)) continue;
    // By default the tag's x is seconds from the sweep's start, so a marker at 12.5 in a sweep at
    // 12.0 gives x 0.5. ExportTime 3 measures from the export's start time, and ExportTime 2 adds
    // the sweep timer.
    double x = time - start;
    if (P().ExportTime == 3) x = time - E().StartTime;
    else if (P().ExportTime == 2) x = time + sweep->SweepTimer - start;
    // The tag name carries the marker's 1-based index, and the text ends with that index in
    // brackets.
    const std::string id = std::to_string(i + 1);
    std::string line = "X Tag/C/N=" + wave + "_SwpM" + id + " " + wave + "," + Number_ExpIgor(x) + ", \"";
    // A quote or a line end in the text would end the command early.
    for (const char* c = text; *c; ++c) {
      if (*c == '"' || *c == '\\') line += '\\';
      line += *c == '\n' || *c == '\r' || *c == '\t' ? ' ' : *c;
    }
    WriteLine_ExpIgor(line + "(" + id + ")\"");
  }
}

bool AddDisplayStimCommand_12(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                              bool newGraph) {
  // Without Igor graphs nothing is written and the call counts as done.
  if (!P().IgorGraph) return true;
  const std::string name = MakeWaveName_11(group, series, sweep, trace, 4, false);
  const std::string durName = Legal_ExpIgor(name + "_Dur");
  const std::string ampName = Legal_ExpIgor(name + "_Amp");
  const std::string graph = name + "_Stim";
  const std::string title =
      MakeWaveTitle_10(group, series, sweep, trace, std::max(E().TargetLevel, 2), false) + "_Stim";
  // A new graph plots amplitude against duration and goes on a layout page at once. Otherwise the
  // pair is appended with no /W window name.
  if (newGraph) {
    std::string line = "X Display ";
    NextWindowPos_ExpIgor(line);
    WriteLine_ExpIgor(line + ampName + " vs " + durName + " as \"" + title + "\"");
    WriteLine_ExpIgor("X DoWindow/C " + graph);
    NoteGraph_ExpIgor(graph);
    WriteLine_ExpIgor("X TextBox/N=" + graph + "Label/F=0/A=LT/Y=0 \"" + title + "\"");
    MoveToLayout_ExpIgor(graph, 0, true);
  } else {
    WriteLine_ExpIgor("X AppendToGraph " + ampName + " vs " + durName);
  }
  return E().WritingOK;
}

bool ExportSweepStim_39(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep) {
  const StimBaseState& s = State_StimBase;
  // With marked-only export, a sweep is skipped when it is unmarked and children do not count, or
  // when it has no marked children.
  if (s.MarkedOnly && !s.MarkedWithChildren && !GetMark_Tree(sweep)) return E().WritingOK;
  if (s.MarkedOnly && !HasMarkedChildren_ExpBase(sweep)) return E().WritingOK;
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, k));
    // A failed write returns false at once. NewSeries is cleared after the first trace whether or
    // not it was shown, so only that trace can open a new stimulus graph.
    if (ShowTrace_ExpASCII(t) && !AddDisplayStimCommand_12(group, series, sweep, t, E().NewSeries)) return false;
    E().NewSeries = false;
  }
  return E().WritingOK;
}

void MoveToLayout_ExpIgor(const std::string& graph, int32_t, bool) {
  if (!P().IgorLayout) return;
  // Graphs per page are held between 1 and 32 and share 680 points of height. With 4 per page each
  // gets 170, so graph index 5 lands on page 2 in place 1, with top 225 and height 166.
  const int32_t g = std::clamp<int32_t>(P().GraphsPerPage, 1, 32);
  const int32_t h = 680 / g;
  const int32_t page = GraphIndex_ExpIgor / g + 1, p = GraphIndex_ExpIgor % g;
  const bool first = p == 0;
  const std::string layout = Legal_ExpIgor("Page" + std::to_string(page) + "_" + E().FileBody);
  // The data file's name as other programs show it.
  const std::string file = ToUTF8Name_PFileNames(DataFileName_ExpIgor());
  // The first graph of a page creates and names the layout; later graphs bring that layout forward
  // to be appended to. Units are set once per page.
  if (first) {
    WriteLine_ExpIgor("X NewLayout as \"Page" + std::to_string(page) + ": " + file + "\"");
    WriteLine_ExpIgor("X DoWindow/C " + layout);
  } else {
    WriteLine_ExpIgor("X DoWindow/F " + layout);
  }
  WriteLine_ExpIgor("X AppendLayoutObject graph " + graph);
  WriteLine_ExpIgor(std::string("X ModifyLayout ") + (first ? "units=2, " : "") + "frame=0, trans=1");
  WriteLine_ExpIgor("X ModifyLayout left(" + graph + ")=80, top(" + graph + ")=" + std::to_string(p * h + 55) +
                    ", width(" + graph + ")=480, height(" + graph + ")=" + std::to_string(h - 4));
  if (first) {
    const std::string box = layout + "L";
    std::string text = "X TextBox/N=" + box + "/F=0/A=MC \"Page " + std::to_string(page) + ", ";
    // A quote in the name would end the text early and Igor would stop there.
    // The text box takes 78 bytes of it, cut between its characters.
    size_t shown = std::min<size_t>(file.size(), 78);
    while (shown < file.size() && shown > 0 && (uint8_t(file[shown]) & 0xC0) == 0x80) --shown;
    // Backing off bytes of the form 10xxxxxx keeps the cut from splitting a multi-byte UTF-8
    // character.
    AppendEscapedString_15(text, file.c_str(), int32_t(shown));
    // With GLP set, the user name follows the file name in the page box.
    if (State_StimBase.GLP) {
      text += ", ";
      AppendEscapedString_15(text, E().Username, int32_t(sizeof E().Username));
    }
    WriteLine_ExpIgor(text + "\"");
    WriteLine_ExpIgor("X ModifyLayout left(" + box + ")=80, top(" + box + ")=737");
  }
  // The index moves on for every graph placed, so the next call takes the next place or page.
  ++GraphIndex_ExpIgor;
}
