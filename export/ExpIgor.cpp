/*
 * Writes the current target of the data tree as one Igor text file. DoExport_ExpIgor saves the
 * settings it may change, picks how samples reach Igor (a load command reading the data file,
 * binary wave files in a folder, or text waves inside the file), opens the file and writes its
 * head, exports the visible trace buffers, then walks group, series, sweep, trace and page. Each
 * trace page becomes a wave with scale and graph commands; with OneTracePerWave_ExpIgor the pages
 * of a trace add up to one wave. All steps share State_ExpBase (file, names, NewSeries,
 * WritingOK), the program settings and the stim base state, and the file is committed only when
 * every step succeeded.
 */
#include "export/ExpIgor.h"

#include <cmath>
#include <cstring>

#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/IgorBinary.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/OnlineExport.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Set at the start of each export from ExportFullSweep and IgorOneGraph; every page writer below
// branches on it.
bool OneTracePerWave_ExpIgor = false;
int32_t GraphIndex_ExpIgor = 0;

namespace {

// Shorthands for the three shared states that every function here reads and changes.
ExportState& E() { return State_ExpBase; }
ProgramSettings& P() { return Settings_Setup; }
StimBaseState& S() { return State_StimBase; }

constexpr const char* kGraphsPerPage = "Graphs per page must be >= 1 and <= 32 !";

}  // namespace

// ---- names ----------------------------------------------------------------------------------

std::string Legal_ExpIgor(const std::string& text, int32_t capacity) {
  // At least 5 bytes, zero-filled, so the copied text stays terminated; e.g. capacity 31 and a
  // 40-character text keep its first 31 characters before CheckWaveName_IgorBinary edits the
  // buffer in place.
  std::string buffer(size_t(std::max(capacity, 4)) + 1, '\0');
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), buffer.size() - 1));
  CheckWaveName_IgorBinary(StrOut(buffer.data(), int32_t(buffer.size()) - 1));
  return std::string(buffer.c_str());
}

std::string DataFileName_ExpIgor() {
  char name[256] = "";
  ExtractNameFromPath_IOBase(StrIn::C(CurrTree_TreeTools.FilePath), name);
  StripExtension_IOBase(name);
  return name;
}

void AppendTreeIndices_9(const GroupRecord* group, const SeriesRecord* series, const SweepRecord* sweep,
                         const TraceRecord* trace, std::string& name, int32_t level, bool withPages) {
  char id[80] = "";
  // Records below level are passed as null, so level 2 yields the group and series ID only and
  // levels 0 and 1 the group alone.
  AppendTargetID_DialogUt(StrOut(id, 79), group, level >= 2 ? series : nullptr, level >= 3 ? sweep : nullptr,
                          level >= 4 ? trace : nullptr);
  name += "_";
  name += id;
  // PageNumber is rounded; one wave per trace gets no page suffix because that wave spans all
  // pages.
  if (withPages && !OneTracePerWave_ExpIgor) name += "p" + std::to_string(std::lround(S().PageNumber));
}

std::string MakeWaveName_11(const GroupRecord* group, const SeriesRecord* series, const SweepRecord* sweep,
                            const TraceRecord* trace, int32_t level, bool withPages) {
  // FileBody was cut to 16 characters by CreateMacroFile_48, leaving room for the indices within
  // the 31 characters Legal_ExpIgor keeps.
  std::string name = E().FileBody;
  AppendTreeIndices_9(group, series, sweep, trace, name, level, withPages);
  return Legal_ExpIgor(name);
}

std::string MakeWaveTitle_10(const GroupRecord* group, const SeriesRecord* series, const SweepRecord* sweep,
                             const TraceRecord* trace, int32_t level, bool withPages) {
  // The name is made legal within 47 characters first, and the whole title is cut to 47 again
  // after the indices; the indices are not checked again.
  std::string title = Legal_ExpIgor(DataFileName_ExpIgor(), 47);
  AppendTreeIndices_9(group, series, sweep, trace, title, level, withPages);
  return title.substr(0, 47);
}

namespace {

// base followed by suffix, in the 31 characters of an Igor name.
std::string Suffixed(const std::string& base, const std::string& suffix) {
  // The suffix stays whole and the base gives way: with "g" at most 30 base characters are kept,
  // and a shorter base stays as it is.
  return base.substr(0, 31 - suffix.size()) + suffix;
}

// The tree level whose records share one graph, chosen from the overlay settings: e.g. target 2
// with OverlayTraces only gives 3, one graph per sweep. OverlayAll counts only for targets 0 and
// 1, where it keeps the target's own level.
int32_t GraphLevel() {
  const ProgramSettings& p = P();
  switch (E().TargetLevel) {
    case 0:
    case 1:
      return p.OverlayAll ? E().TargetLevel : p.OverlaySweeps ? 2 : p.OverlayTraces ? 3 : 4;
    case 2: return p.OverlaySweeps ? 2 : p.OverlayTraces ? 3 : 4;
    case 3: return p.OverlayTraces ? 3 : 4;
    default: return 4;
  }
}

// ---- the file head ---------------------------------------------------------------------------

bool CreateMacroFile_48() {
  ExportState& e = E();
  char body[32] = "";
  // The body is made legal and cut to 16 characters, and FileBody is replaced by it, so every
  // later wave name starts with this shorter body.
  Assign_Strings(body, StrIn::C(e.FileBody));
  CheckWaveName_IgorBinary(body);
  body[16] = '\0';
  Assign_Strings(e.FileBody, StrIn::C(body));
  e.FileBodyLength = Length_Strings(e.FileBody);
  const std::string path = Legal_ExpIgor(std::string(e.FileBody) + "_Path");
  Assign_Strings(e.IgorPath, StrIn::C(path.c_str()));
  // A failed open is reported with the file error; nothing is written and no temporary is left.
  if (!OpenFile_ExpBase(StrIn::C(e.FileName))) {
    ErrorMessage_ExpBase("Opening IGOR file", true, true);
    return false;
  }
  WriteLine_ExpIgor("IGOR");
  // Without sweep data no wave is loaded, so the file needs no path line.
  if (!P().ExportSweep) return e.WritingOK;
  char folder[256] = "";
  bool hasFolder = true;
  // The load command reads the data file, so the Igor path points at the data file's folder.
  if (e.UseGBLoad) {
    ExtractPath_IOBase(StrIn::C(CurrTree_TreeTools.FilePath), folder);
  } else if (P().IgorMode != 2) {
    std::string f = e.FileName;
    const size_t slash = f.rfind('/');
    const size_t dot = f.rfind('.');
    // The extension is dropped only when the last dot follows the last slash, so "/d/run.itx"
    // becomes "/d/run_Waves" while a dotted folder name is left alone.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) f.resize(dot);
    f += "_Waves";
    Assign_Strings(folder, StrIn::C(f.c_str()));
    // Result -48 from a failed create is let pass; any other failure removes the temporary, so an
    // earlier file of this name stays whole.
    if (!CreateDirectory_IOFiles(folder) && Result_IOBase != -48) {
      ErrorMessage_ExpBase("Creating path", true, true);
      CloseFile_ExpBase(false);
      return false;
    }
    // The binary wave files are written into the current directory; DoExport_ExpIgor sets it back
    // to the saved folder afterwards.
    if (!SetDirectory_IOFiles(folder)) {
      ErrorMessage_ExpBase("Setting path", true, true);
      CloseFile_ExpBase(false);
      return false;
    }
  } else {
    hasFolder = false;
  }
  if (hasFolder) {
    char command[512] = "";
    const int8_t os = P().IgorOS;
    AppendGivenPath_IgorBinary(StrIn::C(e.IgorPath), StrIn::C(folder), command, os == 1, os == 2);
    WriteLine_ExpIgor(command);
  }
  WriteLine_ExpIgor("");
  return e.WritingOK;
}

// ---- trace buffers ---------------------------------------------------------------------------

bool ExportTraceBuffers_29() {
  // Each of the four buffers that is visible and on display becomes a wave named body, "_" and the
  // trace label; a buffer that cannot be set up is skipped, while a missing trace or data pointer
  // ends the export.
  bool result = true;
  for (int32_t b = 0; b < 4; ++b) {
    if (!Visible_TraceBuffer(Index_TraceBuffer(b))) continue;
    int32_t first = 0, count = 0;
    if (!SetupDrawing_TraceBuffer(b) || !InDisplay_TraceBuffer(b, first, count)) continue;
    TraceRecord* t = Trace_TraceBuffer(b);
    double x = 0;
    const float* data = Data_TraceBuffer(b, 0, x);
    if (!t || !data) return false;
    // The shown samples from the first shown one on, never past the buffer.
    const int32_t shifted = t->XInterval != 0 ? int32_t(std::lround(x / t->XInterval)) : 0;
    // Samples before the first shown one are left out: x 0.01 s at XInterval 1e-4 gives 100, so of
    // 1000 data points 900 are available; one wave per trace takes them all.
    int32_t available = std::max(0, t->DataPoints - shifted);
    if (OneTracePerWave_ExpIgor) count = available;
    count = std::min(count, available);
    const std::string name = Legal_ExpIgor(std::string(E().FileBody) + "_" +
                                           std::string(t->TraceLabel, strnlen(t->TraceLabel, 32)));
    // Buffers are written as text when the load command or text mode is in use, otherwise as
    // binary waves.
    if (E().UseGBLoad || P().IgorMode == 2) result = WriteTraceAsASCII_18(name, data, 0, count, true, true);
    else result = WriteBinaryWave_22(name, t, data, 0, count, false);
    if (!result) return false;
    // The x start is the trace's TimeOffset plus the shown start x, so the wave begins where the
    // display does.
    WriteLine_ExpIgor("X SetScale/P x," + Number_ExpIgor(t->TimeOffset + x) + ", " + Number_ExpIgor(t->XInterval) +
                      ",\"" + std::string(t->XUnit, strnlen(t->XUnit, 8)) + "\", " + name);
    WriteLine_ExpIgor("X SetScale y,0,0,\"" + std::string(t->YUnit, strnlen(t->YUnit, 8)) + "\", " + name);
    WriteLine_ExpIgor("");
    result = E().WritingOK;
  }
  return result;
}

// ---- one trace -------------------------------------------------------------------------------

bool ExportOnePageOfTrace_31(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t, bool firstPage,
                             bool lastPage, const AxisFlags& axes) {
  const StimBaseState& st = S();
  // An unmarked trace under MarkedOnly is skipped; the return keeps the write status so far.
  if (st.MarkedOnly && !GetMark_Tree(t)) return E().WritingOK;
  if (!P().ExportSweep) return true;
  const std::string name = MakeWaveName_11(g, s, w, t, 4, st.ExportFullSweep);
  float* data = nullptr;
  int32_t first = 0, count = 0;
  bool result = E().WritingOK;
  // A false return means the page holds no samples of this trace.
  if (GetDataOffsets_ExpASCII(s, w, t, data, first, count)) {
    if (E().UseGBLoad) {
      // The load command covers the whole trace at once, from -LoaderInt1 over all DataPoints.
      if (OneTracePerWave_ExpIgor) result = WriteUsingGBLoad_20(name, w, t, -t->LoaderInt1, t->DataPoints);
      else result = WriteUsingGBLoad_20(name, w, t, first, count);
    } else if (P().IgorMode == 2) {
      result = WriteTraceAsASCII_18(name, data, first, count, firstPage, lastPage);
    } else {
      // Pages after the first are appended to the same binary wave.
      result = WriteBinaryWave_22(name, t, data, first, count, !firstPage);
    }
  } else if (P().IgorMode == 2 && !E().UseGBLoad && OneTracePerWave_ExpIgor && lastPage && !firstPage) {
    // The wave's block was opened on an earlier page: it still needs its end.
    result = WriteTraceAsASCII_18(name, nullptr, 0, 0, false, true);
  }
  // The graph, its markers and the stimulus are made once, on the last page, when the wave is
  // complete; the graph name uses GraphLevel so overlaid traces share one graph.
  if (lastPage) {
    const int32_t level = GraphLevel();
    const std::string graph = Suffixed(MakeWaveName_11(g, s, w, t, level, st.ExportFullSweep), "g");
    const std::string title = MakeWaveTitle_10(g, s, w, t, level, st.ExportFullSweep);
    // One wave over all pages starts at the trace's first sample.
    PutWaveEnd_17(name, graph, title, s, w, t, OneTracePerWave_ExpIgor ? -t->LoaderInt1 : first, axes);
    AddMarkers_30(g, s, w, t);
    if (axes.newAxis && axes.sameLeft) AppendTraceBufferMacros_28(graph);
    if (P().ExportStimulus && !IsParametricTrace_Display(t))
      result = AddPotential_13(MakeWaveName_11(g, s, w, t, 4, false), w, t) && result;
  }
  WriteLine_ExpIgor("");
  return result && E().WritingOK;
}

bool ExportAllPagesOfTrace_32(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t,
                              const AxisFlags& axes) {
  // Taken before the pages change NewSeries, so the stimulus graph decision sees the state at the
  // trace's start.
  const bool stimNew = E().NewSeries;
  SetStartPage_ExpASCII();
  bool firstPage = true;
  // Leaving the loop because the trace cannot be drawn or the user aborted returns false.
  while (Trace_Display(g, s, w, t, true) && !Aborted_ControlDialog()) {
    bool lastPage = true;
    // Only one wave per trace without the load command looks ahead; otherwise every page is last
    // and gets its own graph commands.
    if (OneTracePerWave_ExpIgor && !E().UseGBLoad) lastPage = !NextPageAvailable_ExpASCII(w, t);
    if (!ExportOnePageOfTrace_31(g, s, w, t, firstPage, lastPage, axes)) return false;
    // With the load command one pass wrote the whole trace; otherwise the trace ends when no next
    // page exists.
    if ((OneTracePerWave_ExpIgor && E().UseGBLoad) || !SetNextPage_ExpASCII(w, t)) {
      if (P().ExportStimulus && P().ExportSweep && !AddDisplayStimCommand_12(g, s, w, t, stimNew)) return false;
      return true;
    }
    // Later pages extend the same wave; with OverlayPages they draw into the graph already made;
    // otherwise the display is cleared for the next page.
    if (OneTracePerWave_ExpIgor) firstPage = false;
    else if (P().OverlayPages) E().NewSeries = false;
    else Erase_Display(true, true);
  }
  return false;
}

bool DoExportTrace_33(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t, bool append) {
  TraceRecord* x = nullptr;
  TraceRecord* y = t;
  if (IsParametricTrace_Display(t)) {
    // For a y trace the x partner is looked up, for an x trace the y partner; a missing y fails, a
    // missing x leaves only the y wave without a parametric graph.
    x = IsParametricYTrace_Display(t) ? GetParametricXTrace_Display(w, t) : t;
    y = IsParametricYTrace_Display(t) ? t : GetParametricYTrace_Display(w, t);
    if (!y) return false;
  }
  AxisFlags axes;
  axes.newAxis = axes.sameLeft = true;
  // The x wave is written before the y wave, and the y-vs-x graph follows both.
  if (x && !ExportAllPagesOfTrace_32(g, s, w, x, axes)) return false;
  if (!ExportAllPagesOfTrace_32(g, s, w, y, axes)) return false;
  if (x && P().IgorGraph) {
    const bool pages = S().ExportFullSweep;
    const std::string xName = MakeWaveName_11(g, s, w, x, 4, pages);
    const std::string yName = MakeWaveName_11(g, s, w, y, 4, pages);
    const std::string title = MakeWaveTitle_10(g, s, w, t, 4, pages);
    const std::string graph = Suffixed(MakeWaveName_11(g, s, w, t, 4, pages), "g");
    // The first parametric pair of a sweep opens a new window and records it; later pairs are
    // appended to that graph.
    if (!append) {
      std::string line = "X Display ";
      NextWindowPos_ExpIgor(line);
      WriteLine_ExpIgor(line + "as \"" + title + "\"");
      WriteLine_ExpIgor("X DoWindow/C " + graph);
      NoteGraph_ExpIgor(graph);
    }
    WriteLine_ExpIgor("X TextBox/N=" + graph + "Label/F=0/A=LT/Y=0 \"" + yName + " vs " + xName + "\"");
    WriteLine_ExpIgor("X AppendToGraph " + yName + " vs " + xName);
    bool connect = false, markers = false;
    int32_t kind = 0;
    DrawProperties_Display(y->TraceID, connect, markers, kind);
    // A TraceID outside the setting slots gets the zero colour.
    const RGBColour c = y->TraceID >= 0 && y->TraceID < kSlots_Setup ? P().TraceRGB[y->TraceID] : RGBColour{};
    const uint16_t rgb[3] = {c.red, c.green, c.blue};
    AppendMarkerAndColor_ExpIgor(yName, kind, rgb, 0, connect, markers, y->LoadedPoints);
  }
  return true;
}

// ---- one sweep -------------------------------------------------------------------------------

std::vector<TraceRecord*> Traces(SweepRecord* w) {
  std::vector<TraceRecord*> v;
  // Children are numbered from 1; a null sweep gives an empty list.
  for (int32_t k = 1; w && k <= Entries_Tree(w); ++k) v.push_back(static_cast<TraceRecord*>(Get_Tree(w, k)));
  return v;
}

bool DoExportSweep_36(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  const StimBaseState& st = S();
  // Under MarkedOnly an unmarked sweep is skipped unless MarkedWithChildren is set, and in either
  // case a sweep with nothing marked at or below it is skipped.
  if (st.MarkedOnly && !st.MarkedWithChildren && !GetMark_Tree(w)) return E().WritingOK;
  if (st.MarkedOnly && !HasMarkedChildren_ExpBase(w)) return E().WritingOK;
  SetStartPage_ExpASCII();
  ClearAxes_ExpIgor(Axes_ExpIgor);
  const std::vector<TraceRecord*> traces = Traces(w);
  // A text wave is one contiguous block, so with several traces each is written over all its pages
  // before the next, with the sweep displayed once.
  if (OneTracePerWave_ExpIgor && P().IgorMode == 2 && !E().UseGBLoad && traces.size() > 1) {
    // A text wave is one block: each trace with all its pages before the next.
    bool append = false;
    if (!DisplaySweep_TreeProcs(g, s, w)) return false;
    for (size_t k = 0; k < traces.size(); ++k) {
      if (Aborted_ControlDialog()) return false;
      TraceRecord* t = traces[k];
      if (!ShowTrace_ExpASCII(t)) continue;
      if (IsParametricYTrace_Display(t)) {
        if (!DoExportTrace_33(g, s, w, t, append)) return false;
        append = true;
        continue;
      }
      const AxisFlags axes = DefineAxes_35(Axes_ExpIgor, t, int32_t(k) + 1);
      if (!ExportAllPagesOfTrace_32(g, s, w, t, axes)) return false;
      E().NewSeries = false;
    }
    return true;
  }
  // Otherwise pages come first: each page redraws the sweep and writes every shown trace's part of
  // it; axes are defined only on the last page, where the graph is made.
  bool firstPage = true;
  for (;;) {
    if (!DisplaySweep_TreeProcs(g, s, w)) return false;
    bool lastPage = true;
    if (OneTracePerWave_ExpIgor && !E().UseGBLoad) lastPage = !NextPageAvailable_ExpASCII(w, nullptr);
    bool append = false;
    for (size_t k = 0; k < traces.size(); ++k) {
      if (Aborted_ControlDialog()) return false;
      TraceRecord* t = traces[k];
      if (!ShowTrace_ExpASCII(t)) continue;
      if (IsParametricYTrace_Display(t)) {
        if (!DoExportTrace_33(g, s, w, t, append)) return false;
        append = true;
        continue;
      }
      AxisFlags axes;
      if (lastPage) axes = DefineAxes_35(Axes_ExpIgor, t, int32_t(k) + 1);
      if (!ExportOnePageOfTrace_31(g, s, w, t, firstPage, lastPage, axes)) return false;
      if (lastPage) E().NewSeries = false;
    }
    // With the load command one pass has written every trace whole.
    if (OneTracePerWave_ExpIgor && E().UseGBLoad) return true;
    if (!SetNextPage_ExpASCII(w, nullptr)) return true;
    if (OneTracePerWave_ExpIgor) {
      firstPage = false;
    } else if (!P().OverlayPages) {
      // Without OverlayPages each page starts a new graph on a cleared display.
      E().NewSeries = true;
      Erase_Display(true, true);
    }
  }
}

// Adapters from the tree walkers' callback signature; the unused pointer is ignored.
bool SweepVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return DoExportSweep_36(g, s, w); }

bool StimVisitor(GroupRecord* g, SeriesRecord* s, SweepRecord* w, void*) { return ExportSweepStim_39(g, s, w); }

// ---- the walk --------------------------------------------------------------------------------

bool ExportSeries_44(GroupRecord* g, SeriesRecord* s) {
  // Set again before the stimuli so that sweeps and stimuli each start a new graph.
  E().NewSeries = true;
  MoveSelection_TreeProcs(g, s, 2);
  if (!InSeries_ForAll(g, s, SweepVisitor, nullptr)) return false;
  E().NewSeries = true;
  if (P().ExportStimulus && P().ExportSweep && !InSeries_ForAll(g, s, StimVisitor, nullptr)) return false;
  // The online export of a whole series runs only after its sweeps and stimuli were written.
  if (ExportOnline_OnlineExport(s, 1)) return Export_OnlineExport(s, 1);
  return true;
}

bool SeriesVisitor(GroupRecord* g, SeriesRecord* s, void*) { return ExportSeries_44(g, s); }

bool ExportGroup_46(GroupRecord* g, void*) {
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, g, 1);
  return InGroup_ForAll(g, SeriesVisitor, nullptr);
}

bool ExportSweep_40(GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
  E().NewSeries = true;
  // The sweep target is skipped when MarkedOnly is set and its series has nothing marked; the
  // result is then the write status.
  if (!(S().MarkedOnly && !HasMarkedChildren_ExpBase(s))) {
    if (DoExportSweep_36(g, s, w)) {
      if (P().ExportStimulus && P().ExportSweep) {
        E().NewSeries = true;
        if (!ExportSweepStim_39(g, s, w)) return false;
      }
      if (P().ExportOnline == 1 && ParametricPlotToExport_OnlineExport() && !Export_OnlineExport(s, 0)) return false;
    } else {
      return false;
    }
  }
  return E().WritingOK;
}

bool ExportTrace_34(GroupRecord* g, SeriesRecord* s, SweepRecord* w, TraceRecord* t) {
  E().NewSeries = true;
  return DoExportTrace_33(g, s, w, t, false);
}

// "GraphsPerPage" checked, and asked for when interactive. FALSE ends the
// export.
bool AskGraphsPerPage() {
  // The setting itself is changed, so the accepted value stays after the export.
  int16_t& n = P().GraphsPerPage;
  if (!S().Interactive) {
    if (n >= 1 && n <= 32) return true;
    // Without the user an out-of-range value ends the export with an error line but no alert.
    ErrorMessage_ExpBase(StrIn::C(kGraphsPerPage), false, false);
    return false;
  }
  // An out-of-range value is offered as 10; a cancelled dialog or 100 rejected entries end the
  // export.
  if (n < 1 || n > 32) n = 10;
  for (int32_t tries = 0; tries < 100; ++tries) {
    int16_t value = n;
    if (!One_InputDialog("How many graphs per page?", "     Graphs per page", &value, ShortInt_InputDialog))
      return false;
    if (value >= 1 && value <= 32) {
      n = value;
      return true;
    }
    OK_Alert(StrIn::C(kGraphsPerPage));
  }
  return false;
}

}  // namespace

// Searches the whole tree, not only the target, so one interleaved trace anywhere rules out the
// load command.
bool IsInterleaved_49() {
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  for (int32_t g = 1; root && g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        void* sweep = Get_Tree(series, w);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t)
          if (IsInterleaved_DataFile(static_cast<TraceRecord*>(Get_Tree(sweep, t)))) return true;
      }
    }
  }
  return false;
}

void DoExport_ExpIgor() {
  ExportState& e = E();
  ProgramSettings& p = P();
  StimBaseState& st = S();
  char folder[256] = "";
  // Kept because CreateMacroFile_48 changes the current directory.
  GetDirectory_IOFiles(folder);
  // These settings are changed below for the export and set back at the end.
  const bool overlayAll = p.OverlayAll, overlaySweeps = p.OverlaySweeps, overlayTraces = p.OverlayTraces;
  const bool exportStimulus = p.ExportStimulus, fixedXWidth = p.FixedXWidth;
  const double startTime = p.StartTime, endTime = p.EndTime;
  e.WindowCounter = 0;
  GraphIndex_ExpIgor = 0;
  ResetShortNames_ExpIgor();
  ResetGraphs_ExpIgor();
  bool digital = false;
  for (int32_t slot = 1; slot <= 32; ++slot) digital = digital || p.DigBandwidth[slot] > 0;
  // The load command reads samples raw from the data file, so it is chosen only in mode 0 with no
  // reference or buffer subtraction, no digital filter bandwidth in slots 1 to 32, and no
  // interleaved trace.
  e.UseGBLoad = p.IgorMode == 0 && !p.SubRefSeries && !p.SubTBuffers && !digital && !IsInterleaved_49();
  OneTracePerWave_ExpIgor = st.ExportFullSweep && p.IgorOneGraph;
  // Only target 1 is handled here; any other value returns before a file is chosen.
  if (p.ExportTarget != 1) return;
  if (!SelectFile_ExpASCII("IGOR file", ".itx")) return;
  if (!CreateMacroFile_48()) return;
  if (p.IgorLayout && !AskGraphsPerPage()) {
    SetDirectory_IOFiles(folder);
    return;
  }
  bool redraw = false;
  // Full-sweep pages written as separate waves overlay only the traces of a sweep, one graph per
  // sweep page.
  if (st.ExportFullSweep && !OneTracePerWave_ExpIgor) {
    p.OverlayTraces = true;
    p.OverlaySweeps = false;
    p.OverlayAll = false;
    UpdateOverlays_OsciDialog();
  }
  // One wave per trace needs the whole trace, so the time window is widened to the full range and
  // the display is reloaded after the settings are set back.
  if (OneTracePerWave_ExpIgor && (p.StartTime > 0 || p.EndTime < 1 || p.FixedXWidth)) {
    p.StartTime = 0;
    p.EndTime = 1;
    p.FixedXWidth = false;
    redraw = true;
  }
  StartFrame_ExpASCII("exporting");
  bool ok = true;
  // Trace buffers go first; their failure is reported and the tree is not walked.
  if (p.ExportSweep && !ExportTraceBuffers_29()) {
    ErrorMessage_ExpBase("Problems exporting IGOR trace buffer files.", false, true);
    ok = false;
  }
  if (ok && e.WritingOK) {
    const TreeSelection sel = CurrTree_TreeTools.Selection;
    // The walk starts at the selection's record of the target level.
    switch (e.TargetLevel) {
      case 0: ok = InRoot_ForAll(sel.Root, ExportGroup_46, nullptr); break;
      case 1: ok = ExportGroup_46(sel.Group, nullptr); break;
      case 2: ok = ExportSeries_44(sel.Group, sel.Series); break;
      case 3: ok = ExportSweep_40(sel.Group, sel.Series, sel.Sweep); break;
      case 4: ok = ExportTrace_34(sel.Group, sel.Series, sel.Sweep, sel.Trace); break;
      default: break;
    }
    if (ok && e.TargetLevel <= 2 && ExportOnline_OnlineExport(nullptr, 2)) ok = Export_OnlineExport(nullptr, 2);
  }
  // The flush belongs to the result, so a final write failure also blocks the commit.
  ok = ok && e.WritingOK && Flush_ExpBase();
  if (ok) {
    MoveLeft_TreeProcs(e.TargetLevel);
  } else {
    ErrorMessage_ExpBase("Problems generating IGOR data.", false, true);
  }
  SetDirectory_IOFiles(folder);
  p.OverlayAll = overlayAll;
  p.OverlaySweeps = overlaySweeps;
  p.OverlayTraces = overlayTraces;
  p.ExportStimulus = exportStimulus;
  p.StartTime = startTime;
  p.EndTime = endTime;
  p.FixedXWidth = fixedXWidth;
  UpdateOverlays_OsciDialog();
  if (redraw) ReloadLast_OsciProcs();
  EndFrame_ExpASCII();
  // The file takes its place only when everything was written; a failed
  // export leaves an earlier file of that name whole.
  if (FileOpen_ExpBase() && !CloseFile_ExpBase(ok) && ok)
    ErrorMessage_ExpBase("Problems generating IGOR data.", false, true);
}
