// The photometry and imaging traces of the Photometry module: names, the
// fields of new trace records and the computation after each sweep.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "display/Display.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

// Names the photometry and imaging traces, fills the fields of newly made virtual trace records,
// and computes their data after each sweep. The W1 to W3 traces have their background subtracted
// in place. The ratio and calcium traces are computed point by point from the sweep's W1 and W2
// traces, which are found by photo kind for photometry and by source channel for imaging. Imaging
// traces are recognized by the virtual bit and a source channel of 31 to 60, five per ROI. kNames
// lists the photometry kinds 1..5, then the imaging kinds 11..15.
constexpr const char* kNames[10] = {"Photo_W1", "Photo_W2", "Photo_W3", "Photo_R",  "Photo_Ca",
                                    "Image_W1", "Image_W2", "Image_W3", "Image_R", "Image_Ca"};

// Zero-fills the label first and copies at most one byte fewer than its size, so the stored text
// is always terminated and a longer text is cut.
void Label(TraceRecord* t, const char* text) {
  std::memset(t->TraceLabel, 0, sizeof t->TraceLabel);
  std::memcpy(t->TraceLabel, text, strnlen(text, sizeof t->TraceLabel - 1));
}

// Rounds a segment voltage to the nearest integer for a label; NaN or infinity gives 0, and values
// are clamped to ±2e9 first so the result fits int32.
int32_t Nearest(double x) {
  if (!std::isfinite(x)) return 0;
  return int32_t(std::lround(std::clamp(x, -2.0e9, 2.0e9)));
}

// Segments are 1-based tree entries; a null channel or an index outside 1..entries gives null
// instead of reading past the channel.
StimSegment* SegmentAt(StimChannel* c, int32_t n) {
  return (c && n >= 1 && n <= Entries_Tree(c)) ? static_cast<StimSegment*>(Get_Tree(c, n)) : nullptr;
}

// Loads the trace's data unless the caller says it is already loaded; a failed load, or a trace
// still without data, yields null.
TraceRecord* Usable(SeriesRecord* series, SweepRecord* sweep, TraceRecord* t, bool loaded) {
  if (!loaded && !LoadTrace_Display(series, sweep, t, true)) return nullptr;
  return t->TraceData ? t : nullptr;
}

// Reports, as an alert line, which of W1 and W2 was not found, naming it as a photometry or
// imaging trace.
void Missing(bool imaging, int32_t kind) {
  char line[96];
  std::snprintf(line, sizeof line, "%s: %s_W%d trace not found", Title_Photometry(),
                imaging ? "Imaging" : "Photo", int(kind));
  WriteAlertLine_TermIO(StrIn::C(line));
}

}  // namespace

// kNames holds ten entries: kinds 1..5 map to indices 0..4 and kinds 11..15 to 5..9 (index
// kind-6); any other kind, such as 0 or 6..10, gets the fallback name.
void GetName_Photometry(int32_t kind, StrOut text) {
  // Example: 23 gives (23-15+4)/5 = 2, so 23-10 = 13, Image_W3; 16..20 become 11..15. Kinds below
  // 16 are left as they are.
  if (kind > 15) kind -= 5 * ((kind - 15 + 4) / 5);  // reduced by 5 until at most 15
  const char* name = "Unknown_Photomode";
  if (kind >= 1 && kind <= 5) name = kNames[kind - 1];
  else if (kind >= 11 && kind <= 15) name = kNames[kind - 6];
  Assign_Strings(text, StrIn::C(name));
}

// Thirty source channels, 31..60, are six ROIs times five kinds; FillImagingTraceFields_66 stores
// that channel number in SourceChannel.
bool IsImagingTrace_Photometry(const TraceRecord* t) {
  return t && (t->DataKind & VirtualBit_Pulsed) != 0 && t->SourceChannel >= 31 && t->SourceChannel <= 60;
}

// One data point is stored per cycle, so this count is also the length of a virtual imaging trace;
// a null source gives 0.
int32_t GetCyclesPerSweep_74(const StimChannel* source) { return source ? source->PhotoMaxCycles : 0; }

// Copies the six background and calcium constants into the series' first six user parameters,
// zeroing each slot first so its name stays terminated. It runs after every computation, so the
// series keeps the constants its traces were computed with.
void StoreParams_70(SeriesRecord* series) {
  if (!series) return;
  const PhotoParams& p = *Params_Photometry;
  const char* names[6] = {"Photo1_Background", "Photo2_Background", "Photo3_Background",
                          "PhotoCa_Kd",        "PhotoCa_Rmin",      "PhotoCa_Rmax"};
  const double values[6] = {p.Background1, p.Background2, p.Background3, p.Kd, p.Rmin, p.Rmax};
  for (int32_t i = 0; i < 6; ++i) {
    std::memset(&series->UserParam[i], 0, sizeof series->UserParam[i]);
    std::strncpy(series->UserParam[i].Name, names[i], sizeof series->UserParam[i].Name - 1);
    series->UserParamValue[i] = values[i];
  }
}

void FillImagingTraceFields_66(SweepRecord* sweep, TraceRecord* t, Stimulation* sequence, StimChannel* source,
                               int32_t roi, int32_t kind, double timeOffset, double xInterval,
                               int32_t traceKind) {
  const int32_t cycles = GetCyclesPerSweep_74(source);
  // Frames per sweep, computed in 64 bits and capped at INT32_MAX; for example, 10 cycles of 4
  // frames give 40.
  const int32_t frames =
      int32_t(std::min<int64_t>(int64_t(cycles) * GetFramesPerCycle_PhotometryPgf(sequence, source), INT32_MAX));
  // Index of the sweep's first frame, counted from 0: with 40 frames, sweep 3 starts at 80.
  // Without a sweep record the count is taken as 1, which gives 0.
  const int64_t first = int64_t(frames) * ((sweep ? int64_t(sweep->SweepCount) : 1) - 1);
  t->TraceSpareInt2 = int32_t(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX));
  t->SourceChannel = int16_t(traceKind);
  // One point per cycle, matching the count used for the frames above.
  t->DataPoints = cycles;
  t->TimeOffset = timeOffset;
  t->XInterval = xInterval;
  std::memset(t->XUnit, 0, sizeof t->XUnit);
  t->XUnit[0] = 's';
  t->ZeroData = 0;
  char label[32] = "";
  std::memset(t->YUnit, 0, sizeof t->YUnit);
  // Ratio and calcium have fixed ranges; the calcium trace is in molar units and the ratio has no
  // unit.
  if (kind == 14) {
    std::snprintf(label, sizeof label, "Ratio");
    t->YRange = 10.024;
  } else if (kind == 15) {
    std::snprintf(label, sizeof label, "Ca");
    t->YUnit[0] = 'M';
    t->YRange = 0.0001024;
  } else {
    std::snprintf(label, sizeof label, "W%d", int(GetImagingWavelength_PhotometryPgf(sequence, kind)));
    // With the debug level above 1, the range grows with the frame count and the ROI number;
    // otherwise RoiRange is used, or 16384 when it is zero.
    if (ImagingDebug_Photometry > 1) {
      t->YRange = 1.024 * (frames + roi);
    } else {
      const double range = Params_Photometry->RoiRange;
      t->YRange = range == 0 ? 16384 : range;
    }
  }
  char full[40];
  // The label is the kind's text plus the ROI number, e.g. "Ratio_2" or "Ca_1", cut to the label
  // size by Label.
  std::snprintf(full, sizeof full, "%s_%d", label, int(roi));
  Label(t, full);
}

// Fills a new trace record from its channel c and the light source the trace belongs to.
// Photometry traces get a label and range, and ratio and calcium traces also a time offset.
// Imaging traces also store the series constants and get all the fields set by
// FillImagingTraceFields_66.
void FillTraceFields_Photometry(SeriesRecord* series, SweepRecord* sweep, TraceRecord* t, Stimulation* sequence,
                                StimChannel* c) {
  if (!t || !sequence || !c) return;
  StimChannel* source = GetTraceDASource_StimDecode(t, sequence);
  const int32_t kind = c->PhotoIndex;
  if (IsPhotoChannel_Photometry(c)) {
    // Ratio and calcium points lie halfway between the times of the source's segments 1 and 2,
    // whose voltages label W1 and W2 below.
    if (kind == 4 || kind == 5)
      t->TimeOffset =
          (GetTimePosition_PhotometryPgf(sequence, source, 1) + GetTimePosition_PhotometryPgf(sequence, source, 2)) / 2;
    if (kind == 4) {
      Label(t, "Ratio");
      t->YRange = 10.024;
    } else if (kind == 5) {
      Label(t, "Ca");
      t->YRange = 0.0001024;
    } else {
      char label[32] = "W";
      // The label of W1..W3 carries the source voltage of segment 1..3, rounded; without that
      // segment it stays "W".
      if (StimSegment* seg = SegmentAt(source, kind))
        std::snprintf(label, sizeof label, "W%d", int(Nearest(seg->Voltage)));
      Label(t, label);
    }
  } else if (IsImagingChannel_Photometry(c)) {
    StoreParams_70(series);
    // ROI from the channel: 31..35 are ROI 1 and 36..40 are ROI 2; e.g. 38 gives 7/5+1 = 2.
    const int32_t roi = (c->AdcChannel - 31) / 5 + 1;
    const double si = sequence->SampleInterval;
    // Time and spacing come from the channel's compression, counted in samples: CompFactor 200 at
    // a 0.0001 s sample interval gives 0.02 s per point, and the first point lies CompOffset
    // samples before zero.
    FillImagingTraceFields_66(sweep, t, sequence, source, roi, kind, -double(c->CompOffset) * si,
                              double(c->CompFactor) * si, c->AdcChannel);
  }
}

// Finds the sweep's trace whose AD channel carries the given photometry kind. The first match
// decides: if that trace cannot be loaded, the search ends with false instead of going on.
bool FindPhotoTrace_67(Stimulation* sequence, SeriesRecord* series, SweepRecord* sweep, bool loaded,
                       int32_t kind, TraceRecord*& trace) {
  trace = nullptr;
  if (!sweep) return false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    StimChannel* c = GetTraceADSource_StimDecode(t, sequence);
    if (c && c->PhotoIndex == kind) {
      trace = Usable(series, sweep, t, loaded);
      return trace != nullptr;
    }
  }
  return false;
}

// Works like FindPhotoTrace_67 for imaging, matching the source channel number stored in the
// virtual trace; the sequence is not needed.
bool FindImagingTrace_68(Stimulation*, SeriesRecord* series, SweepRecord* sweep, bool loaded, int32_t traceKind,
                         TraceRecord*& trace) {
  trace = nullptr;
  if (!sweep) return false;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if (IsImagingTrace_Photometry(t) && t->SourceChannel == traceKind) {
      trace = Usable(series, sweep, t, loaded);
      return trace != nullptr;
    }
  }
  return false;
}

// Computes calcium from the W1/W2 ratio r as Kd*(r-Rmin)/(Rmax-r). Example with Kd 1, Rmin 0, Rmax
// 1: r = 0.5 gives 1.0.
void ComputeCa_69(const float* w1, const float* w2, float* result, int32_t n) {
  const PhotoParams& p = *Params_Photometry;
  for (int32_t i = 0; i < n; ++i) {
    const double r = double(w1[i]) / double(w2[i]);
    result[i] = float(p.Kd * (r - p.Rmin) / (p.Rmax - r));
  }
}

// Computes one trace after a sweep, with count as both input and output. For W1..W3, count is how
// many of the last points get the background removed. For ratio and calcium, a nonzero count is
// the number of points to compute from the start, and 0 asks for the points W1 and W2 have beyond
// this trace; count is then set to the number computed.
void ComputePhotoTraces_Photometry(Stimulation* sequence, StimChannel* c, SeriesRecord* series, SweepRecord* sweep,
                                   TraceRecord* trace, int32_t& count, bool loaded) {
  if (!c || !trace) return;
  const bool imaging = IsImagingChannel_Photometry(c);
  int32_t index = -1;
  if (IsPhotoChannel_Photometry(c)) index = c->PhotoIndex - 1;
  else if (imaging) index = c->PhotoIndex - 11;
  // Index 0..2 are W1..W3, 3 is the ratio and 4 is calcium; other kinds, and traces without data,
  // are left alone.
  if (index < 0 || index > 4 || !trace->TraceData) return;
  const PhotoParams& p = *Params_Photometry;
  const int32_t points = trace->LoadedPoints;
  if (index <= 2) {
    const double background = index == 0 ? p.Background1 : index == 1 ? p.Background2 : p.Background3;
    // A count above the trace's points starts at its first point.
    const int32_t first = std::max(0, points - std::max(count, 0));
    // Example: with 100 points and count 30, points 70..99 lose the background; a count of 0 or
    // below changes nothing.
    for (int32_t i = first; i < points; ++i) trace->TraceData[i] = float(trace->TraceData[i] - background);
    StoreParams_70(series);
    return;
  }
  TraceRecord *w1 = nullptr, *w2 = nullptr;
  bool found1 = false, found2 = false;
  if (imaging) {
    // The first channel of the trace's ROI block is searched as W1 and the next one as W2: for
    // source channel 39 the base is 36 and W2 is 37.
    const int32_t base = ((trace->SourceChannel - 31) / 5) * 5 + 31;
    found1 = FindImagingTrace_68(sequence, series, sweep, loaded, base, w1);
    // W2 is searched only when W1 was found, so a missing W1 is the one reported.
    found2 = found1 && FindImagingTrace_68(sequence, series, sweep, loaded, base + 1, w2);
  } else {
    found1 = FindPhotoTrace_67(sequence, series, sweep, loaded, 1, w1);
    found2 = found1 && FindPhotoTrace_67(sequence, series, sweep, loaded, 2, w2);
  }
  if (!found1 || !found2) {
    Missing(imaging, found1 ? 2 : 1);
    return;
  }
  // Never beyond the trace's own points.
  const int32_t room = std::max(trace->DataPoints, points);
  int32_t first = 0;
  if (count != 0) {
    // Example: count 100, with W1 at 80 points, W2 at 90 and room 100, computes 80 points.
    count = std::max(0, std::min({count, w1->LoadedPoints, w2->LoadedPoints, room}));
  } else {
    // The continuation of a continuous sweep: the points W1 has beyond
    // this trace (none when W1 is shorter).
    first = points;
    // With 50 points here, W1 and W2 at 80 and room 100, points 50..79 are computed and count
    // becomes 30.
    count = std::max(0, std::min({w1->LoadedPoints, w2->LoadedPoints, room}) - points);
  }
  float* out = trace->TraceData + first;
  const float* a = w1->TraceData + first;
  const float* b = w2->TraceData + first;
  // All three pointers share the same starting point, so point i of the output comes from point i
  // of W1 and W2.
  if (index == 3) {
    for (int32_t i = 0; i < count; ++i) out[i] = float(double(a[i]) / double(b[i]));
  } else {
    ComputeCa_69(a, b, out, count);
  }
  StoreParams_70(series);
}
