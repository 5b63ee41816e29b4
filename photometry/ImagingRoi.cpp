/*
 * Takes in the ROI values the imaging application sends and writes them into the ROI traces of a
 * recorded series. ImagingSetSeriesROI_Photometry queues values in Roi_Photometry, whose Received,
 * Pending and Processed counters keep chunks in order. CopyImagingDataToTarget_158 then consumes
 * whole cycles into the W1..W3 traces (minus backgrounds), the W1/W2 ratio and calcium. During
 * acquisition it writes straight into display buffers; otherwise each trace is loaded into the
 * temporary block, changed and stored back. Offline transfers first create or reuse the ROI
 * traces. The file also sends the start command, decides when a sweep or series has all its
 * frames, and can simulate values for debugging.
 */
#include "photometry/ImagingRoi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "batch/BatchComm.h"
#include "control/DialogUt.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingParams.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

RoiTransfer_Photometry Roi_Photometry = {};
DebugRoi_Photometry DebugRoi_Photometry_ = {};

namespace {

RoiTransfer_Photometry& R() { return Roi_Photometry; }
int32_t Debug() { return ImagingDebug_Photometry; }
bool Acquiring() { return State_StimBase.Acquiring; }

// NIL for a NIL parent or an index outside 1..entries, so walks can probe past the end.
template <typename T>
T* Child(void* parent, int32_t i) {
  return parent && i >= 1 && i <= Entries_Tree(parent) ? static_cast<T*>(Get_Tree(parent, i)) : nullptr;
}

void Text(StrOut text, const char* value) { Assign_Strings(text, StrIn::C(value)); }

void DebugLine(const std::string& line) {
  if (Debug() >= 1) WriteLine_TermIO(StrIn::C(line.c_str()));
}

Stimulation* SequenceOf(SweepRecord* sweep) {
  const FileTrees& t = CurrTree_TreeTools;
  return sweep && t.StimRoot ? Child<Stimulation>(t.StimRoot, sweep->StimCount) : nullptr;
}

StimChannel* Camera(Stimulation* s, int32_t& index) {
  StimChannel* c = nullptr;
  index = 0;
  if (!s || !GetTargetDASource_PhotometryPgf(s, CameraBit_PhotometryPgf, c, index)) return nullptr;
  return c;
}

// A missing camera counts as no ROIs.
int32_t GetRoiCount_75(StimChannel* camera) { return camera ? camera->PhotoRoiNo : 0; }

// Kinds 0 and 1 take the first two backgrounds; any other kind gets the third.
double Background(int32_t k) {
  const PhotoParams& p = *Params_Photometry;
  return k == 0 ? p.Background1 : k == 1 ? p.Background2 : p.Background3;
}

// The ROI trace of that kind code in the sweep at the position, else NIL.
TraceRecord* RoiTraceAt(SweepRecord* sweep, int32_t position, int32_t code) {
  auto* t = Child<TraceRecord>(sweep, position);
  return t && IsImagingTrace_Photometry(t) && t->SourceChannel == code ? t : nullptr;
}

// Only 32-bit float data (format 2) is read: DataPoints values of 4 bytes from the trace's file
// offset, byte-swapped as the trace requires.
bool LoadRoiTrace_151(TraceRecord* t, float* to, StrOut error) {
  if (t->DataFormat != 2 || t->DataPoints < 0) {
    Text(error, "Error loading imaging data");
    return false;
  }
  const FileTrees& f = CurrTree_TreeTools;
  if (!f.DataFile.isOpen) {
    Text(error, "Error loading imaging data");
    return false;
  }
  IOHandle& file = GetCurrFileHandle_DataFile(t);
  if (!ReadTraceData_DataFile(t, file, t->DataOffset, t->DataPoints, 4, to, SwapTrace_DataFile(t), false)) {
    Text(error, "Error loading imaging data");
    return false;
  }
  return true;
}

// The trace's display fields are swapped for the new data with factor 1 and offset 0 while it is
// stored in place, then put back. A displayed buffer then gets a copy of at most its loaded
// points.
bool StoreRoiTrace_152(TraceRecord* t, float* data, StrOut error) {
  const FileTrees& f = CurrTree_TreeTools;
  if (!f.DataFile.isOpen) {
    Clear_Strings(error);
    return false;
  }
  float* shown = t->TraceData;
  const int32_t loaded = t->LoadedPoints;
  const double factor = t->CurrentFactor, offset = t->CurrentOffset;
  t->TraceData = data;
  t->LoadedPoints = t->DataPoints;
  t->CurrentFactor = 1.0, t->CurrentOffset = 0.0;
  GetTraceYrange_DataFile(t, data, t->DataPoints);
  const bool stored = StoreTrace_DataFile(t, 1, false, true);
  t->TraceData = shown;
  t->LoadedPoints = loaded;
  t->CurrentFactor = factor, t->CurrentOffset = offset;
  if (!stored) {
    Text(error, "Error storing imaging data");
    return false;
  }
  // A trace on display shows the new values.
  if (shown && shown != data) std::memcpy(shown, data, sizeof(float) * size_t(std::min(loaded, t->DataPoints)));
  return true;
}

// The block is only rebuilt when too small or missing; it holds five arrays of Capacity floats,
// one per trace kind.
bool EnsureCapacity(int32_t points, StrOut error) {
  if (points <= R().Capacity && R().Block) return true;
  if (!CreateTempBuffer_55(points)) {
    Text(error, "Imaging buffer allocation failed");
    return false;
  }
  return true;
}

// roi is counted from 1 here, so the code 26 + 5 × roi + kind equals 31 + 5 × (roi − 1) + kind,
// which the copy uses with ROIs counted from 0. For example, ROI 2 of kind 1 gets code 37 and
// photo kind 12.
void FillRoiTrace_154(SweepRecord* sweep, TraceRecord* t, Stimulation* s, StimChannel* camera, int32_t cameraIndex,
                      int32_t roi, int32_t kind) {
  const int32_t photoKind = 11 + kind;
  const int32_t code = 26 + 5 * roi + kind;
  const double si = s->SampleInterval;
  int32_t factor = 1, offset = 0;
  GetImagingCompressionFields_PhotometryPgf(s, camera, GetCycleDuration_PhotometryPgf(s, camera), photoKind, factor,
                                            offset);
  FillImagingTraceFields_66(sweep, t, s, camera, roi, photoKind, -double(offset) * si, double(factor) * si, code);
  t->XStart = 0;
  t->DataKind |= VirtualBit_Pulsed;
  t->DataFormat = 2;
  t->LinkDAChannel = cameraIndex;
  t->ADChannel = cameraIndex;
  t->SourceKind = 4;
  t->ADChannel2 = cameraIndex;
  t->Mark = sweep->Mark;
  // On a read-only file the label gets a "#" once; the guard on the first character keeps a second
  // call from adding another.
  if (!CurrTree_TreeTools.Writable && t->TraceLabel[0] != '#') {
    char label[33] = "#";
    const size_t n = strnlen(t->TraceLabel, 30);  // "#" and the label's first 30 characters
    std::memcpy(label + 1, t->TraceLabel, n);
    label[1 + n] = 0;
    std::memset(t->TraceLabel, 0, sizeof t->TraceLabel);
    std::memcpy(t->TraceLabel, label, std::min(sizeof t->TraceLabel - 1, std::strlen(label)));
  }
  Trace_to_TcKind_DialogUt(nullptr, sweep, t, s, false);
}

// A new trace gets one NaN per cycle as data, so cycles not yet received hold no value. It is
// appended as new data (mode 0), and the local vector is detached after the store.
bool CreateRoiTrace_155(SweepRecord* sweep, TraceRecord* t, Stimulation* s, StimChannel* camera, int32_t cameraIndex,
                        int32_t roi, int32_t kind) {
  const int32_t n = camera->PhotoMaxCycles;
  if (n >= 257) {
    WriteAlertLine_TermIO("Imaging: too many cycles per trace.");
    return false;
  }
  FillRoiTrace_154(sweep, t, s, camera, cameraIndex, roi, kind);
  std::vector<float> nan(size_t(std::max(n, 1)), std::numeric_limits<float>::quiet_NaN());
  t->DataPoints = n;
  t->TraceData = nan.data();
  t->LoadedPoints = n;
  t->CurrentFactor = 1.0, t->CurrentOffset = 0.0;
  GetTraceYrange_DataFile(t, nan.data(), 0);
  const bool stored = CurrTree_TreeTools.DataFile.isOpen && StoreTrace_DataFile(t, 0, false, true);
  t->TraceData = nullptr;
  t->LoadedPoints = 0;
  if (!stored) WriteAlertLine_TermIO("Imaging: could not store new Trace.");
  return stored;
}

// For each sweep, the first imaging trace after position is reused when its point count matches
// the cycle count. Otherwise it, or a trace newly added, gets fresh data. position ends at the
// slot used in the last sweep, so the next kind searches after it.
bool AppendRoiTrace_156(SeriesRecord* series, Stimulation* s, StimChannel* camera, int32_t cameraIndex,
                        int32_t& position, int32_t roi, int32_t kind, StrOut error) {
  int32_t used = position;
  for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
    auto* sweep = Child<SweepRecord>(series, w);
    TraceRecord* found = nullptr;
    int32_t at = position + 1;
    for (; at <= Entries_Tree(sweep); ++at) {
      auto* t = Child<TraceRecord>(sweep, at);
      if (IsImagingTrace_Photometry(t)) {
        found = t;
        break;
      }
    }
    // A trace stored with another number of points (a sweep broken off)
    // cannot take the cycles in place: it gets new data at the file's end.
    if (found && found->DataPoints == camera->PhotoMaxCycles) {
      FillRoiTrace_154(sweep, found, s, camera, cameraIndex, roi, kind);
      used = at;
      continue;
    }
    if (camera->PhotoMaxCycles >= 257) {
      WriteAlertLine_TermIO("Imaging: too many cycles per trace.");
      Text(error, "Imaging: failed to create new ROI-trace");
      return false;
    }
    TraceRecord* t = found;
    if (!t && (!AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, sweep, t, 0) || !t)) {
      Text(error, "Imaging: failed to allocate ROI-trace");
      return false;
    }
    // The fields are saved so a failed store can put a found trace back exactly as it was.
    const TraceRecord before = *t;
    if (!CreateRoiTrace_155(sweep, t, s, camera, cameraIndex, roi, kind)) {
      // A record just added without data does not stay; one found keeps
      // its fields and data.
      if (found) {
        *t = before;
      } else {
        void* record = t;
        Unselect_FileIO(record);
        Delete_Tree(CurrTree_TreeTools.PulsedTree, record);
      }
      Text(error, "Imaging: failed to create new ROI-trace");
      return false;
    }
    used = found ? at : Entries_Tree(sweep);
  }
  position = used;
  return true;
}

// Walks each sweep from its end down to just past position, so deleting a trace never shifts one
// still to be checked.
void DeleteExcessTraces_153(SeriesRecord* series, int32_t position) {
  for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
    auto* sweep = Child<SweepRecord>(series, w);
    for (int32_t i = Entries_Tree(sweep); i > position; --i) {
      auto* t = Child<TraceRecord>(sweep, i);
      if (!IsImagingTrace_Photometry(t)) continue;
      DeallocateTrace_DataFile(t);
      void* record = t;
      Unselect_FileIO(record);
      Delete_Tree(CurrTree_TreeTools.PulsedTree, record);
    }
  }
}

// Which kinds get traces: W1..W3 by their exposures, ratio and calcium as
// set when W1 and W2 exist.
void KindsOf(StimChannel* camera, bool make[5]) {
  bool ratio = false, calcium = false;
  TracesToCreate_Photometry(ratio, calcium);
  // The exposures of W1..W3 are the camera's segments 3, 6 and 9.
  for (int32_t k = 0; k < 3; ++k) make[k] = DurationNotZero_PhotometryPgf(camera, 3 * k + 3);
  make[3] = ratio && make[0] && make[1];
  make[4] = calcium && make[0] && make[1];
}

// expected is frames per cycle × ROIs × cycles × the current sweep's number, e.g. 2 × 3 × 100 × 4
// = 2400 values for four sweeps. A final check counts values copied into traces, otherwise values
// received.
bool ImagingAllFramesAcquired_135(bool final) {
  const AqDescr& d = AqDescr_StimRun;
  int32_t index = 0;
  StimChannel* camera = Camera(d.Sequence, index);
  if (!camera) return true;
  const int64_t r = GetRoiCount_75(camera), n = camera->PhotoMaxCycles;
  const int64_t f = GetFramesPerCycle_PhotometryPgf(d.Sequence, camera);
  const int64_t expected = f * r * n * (d.Sweep ? d.Sweep->SweepCount : 0);
  std::string line = "ImagingAllFramesAcquired " + std::to_string(r) + " " + std::to_string(n) + " " +
                     std::to_string(f * r * n) + " " + std::to_string(expected) + " - " +
                     std::to_string(R().Processed) + " " + std::to_string(R().Received) + " " +
                     std::to_string(R().Pending);
  if (expected == 0) {
    DebugLine(line + " => no ROIs ");
    return true;
  }
  const bool all = (final ? R().Processed : R().Received) >= expected;
  DebugLine(line + (all ? " => all acquired " : " => not finished "));
  return all;
}

}  // namespace

// The module start comes with a fresh buffer heap: a handle kept from an
// earlier start is not used.
void InitModule_ImagingRoi() {
  // The debug values are 0, 1, 2 and so on in order, with one ROI.
  R() = RoiTransfer_Photometry{};
  DebugRoi_Photometry_ = DebugRoi_Photometry{};
  for (int32_t i = 0; i < kRoiValues_Photometry; ++i) DebugRoi_Photometry_.Values[i] = float(i);
  DebugRoi_Photometry_.Rois = 1;
}

// The old buffer is always dropped first, so after a failure Block is NIL and Capacity is 0. The
// limit INT32_MAX / 20 keeps 5 × capacity × 4 bytes within 32 bits; a capacity of 1000 takes 20000
// bytes.
bool CreateTempBuffer_55(int32_t capacity) {
  RoiTransfer_Photometry& r = R();
  BufferHandle old = Lookup_Buffer("ImigingTempBuffer");
  if (old) Delete_Buffer(old);
  r.Buffer = nullptr;
  r.Block = nullptr;
  r.Capacity = 0;
  if (capacity < 1 || capacity > (INT32_MAX / 20)) return false;
  r.Buffer = Create_Buffer("ImigingTempBuffer", OneBlock_Buffer);
  if (!r.Buffer) return false;
  void* block = nullptr;
  Allocate_Buffer(r.Buffer, 5 * capacity * int32_t(sizeof(float)), block);
  if (!block) {
    Delete_Buffer(r.Buffer);
    return false;
  }
  r.Block = static_cast<float*>(block);
  r.Capacity = capacity;
  return true;
}

// ---- series and sweeps ------------------------------------------------------------------

bool ImagingSendStartCommand_Photometry(Stimulation* s) {
  int32_t index = 0;
  StimChannel* camera = Camera(s, index);
  if (!camera) return false;
  if (!CameraModeOn_Photometry()) {
    WriteAlertLine_TermIO("Stimulus for Imaging: Imaging not active, acquiring without.");
    return false;
  }
  ImagingParameters_PhotometryPgf p;
  GetImagingParameters_PhotometryPgf(s, true, p);
  char name[33] = "";
  std::memcpy(name, s->EntryName, std::min(sizeof name - 1, sizeof s->EntryName));
  if (Debug() == 3) {
    const std::string echo = std::string("Echo ImagingPrimeSeq \"") + name + "\", ROI=" + std::to_string(p.Rois);
    SendLine_Photometry(echo.c_str(), false);
  }
  const FileTrees& f = CurrTree_TreeTools;
  RootRecord* root = f.PulsedRoot;
  auto* group = root ? Child<GroupRecord>(root, Entries_Tree(root)) : nullptr;
  if (!group) return false;
  int32_t number = 1;
  for (int32_t i = Entries_Tree(group); i >= 1; --i)
    if (GetStore_Tree(Get_Tree(group, i))) {
      number = i + 1;
      break;
    }
  const int64_t frames = int64_t(s->NumberSweeps) * camera->PhotoMaxCycles * GetFramesPerCycle_PhotometryPgf(s, camera);
  char exposure[40];
  std::snprintf(exposure, sizeof exposure, "%16.4f", std::isfinite(p.Exposure[0]) ? p.Exposure[0] : 0.0);
  char file[256] = "";
  if (State_StimBase.StoreData) DataFileBaseName_Photometry(StrOut(file));
  const std::string line = std::string("ImagingStartSeq \"") + name + "\", " + std::to_string(frames) + ", " +
                           std::to_string(group->GroupCount) + ", " + std::to_string(number) + ", " +
                           std::to_string(int(camera->PhotoBinIndex)) + ", " + exposure + ", " +
                           std::to_string(camera->PhotoRowsToRead) + ", \"" + file + "\"";
  SendLine_Photometry(line.c_str(), false);
  return true;
}

// Each sweep's debug simulation starts counting its values from zero.
void ImagingSweepStart_Photometry() { DebugRoi_Photometry_.Simulated = 0; }

// TRUE once all values are in. Otherwise TRUE only after the sweep's length plus the photometry
// wait period has passed since the sweep started, so a sweep never waits forever for missing
// frames.
bool ImagingSweepAcquired_Photometry(bool final) {
  const AqDescr& d = AqDescr_StimRun;
  if (!ImagingOn_Photometry() || !d.Sweep || !d.Sequence) return true;
  if (ImagingAllFramesAcquired_135(final)) return true;
  const double now = GetTime_RealTime();
  const double length = SweepLength_StimDecode(d.Sweep->SweepCount, d.StimCopy ? d.StimCopy : d.Sequence);
  const double deadline = d.SweepStartTime + length + Params_Photometry->WaitPeriod;
  // A clock moved back since the sweep started counts as the time passed.
  const bool done = now > deadline || now < d.SweepStartTime;
  if (Debug() >= 1) {
    char line[256];
    std::snprintf(line, sizeof line, "ImagingSweepAcquired: %.3f - %.3f = %.3f + %.3f => %s", now, deadline,
                  d.SweepStartTime, length, done ? "TRUE" : "FALSE");
    WriteLine_TermIO(StrIn::C(line));
  }
  return done;
}

// A series is complete when its last sweep is recorded and every value has been copied; a
// ControlStatus of 4 never counts as complete.
bool ImagingSeriesAcquired_Photometry() {
  const AqDescr& d = AqDescr_StimRun;
  if (!ImagingOn_Photometry() || !d.Sweep || !d.Sequence) return true;
  if (State_StimBase.ControlStatus == 4) return false;
  return d.Sweep->SweepCount >= d.Sequence->NumberSweeps && ImagingAllFramesAcquired_135(true);
}

// Pending values are dropped before the break is sent, so nothing queued is copied afterwards.
void ImagingStopAcquisition_Photometry() {
  if (!ImagingOn_Photometry()) return;
  R().Pending = 0;
  SendLine_Photometry("ImagingBreak", true);
}

// A series that ends before all its frames are in makes the imaging application stop.
void ImagingSeriesEnd_Photometry() {
  if (!ImagingSeriesAcquired_Photometry()) ImagingStopAcquisition_Photometry();
}

// ---- receiving and copying ----------------------------------------------------------------

bool GetTargetPtrs_136(int32_t group, int32_t series, SeriesRecord*& target, Stimulation*& s, StimChannel*& camera,
                       int32_t& cameraIndex, StrOut error) {
  target = nullptr, s = nullptr, camera = nullptr, cameraIndex = 0;
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  GroupRecord* g = nullptr;
  for (int32_t i = 1; root && i <= Entries_Tree(root) && !g; ++i)
    if (Child<GroupRecord>(root, i)->GroupCount == group) g = Child<GroupRecord>(root, i);
  if (!g) {
    Text(error, "group not found");
    return false;
  }
  for (int32_t i = 1; i <= Entries_Tree(g) && !target; ++i)
    if (Child<SeriesRecord>(g, i)->SeriesCount == series) target = Child<SeriesRecord>(g, i);
  if (!target) {
    Text(error, "series not found");
    return false;
  }
  s = SequenceOf(Child<SweepRecord>(target, 1));
  if (!s) {
    Text(error, "stimulus not found");
    return false;
  }
  camera = Camera(s, cameraIndex);
  if (!camera) {
    Text(error, "imaging channel not found");
    return false;
  }
  return true;
}

// A chunk with offset 0 starts a transfer and fixes group, series, ROI count and mode. A later
// chunk must match all of them, and its offset must equal Received, so chunks only ever arrive in
// order and without gaps. Group 0 with series 0 only drops pending values.
bool ImagingSetSeriesROI_Photometry(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset,
                                    int32_t count, const float* values, StrOut error) {
  Clear_Strings(error);
  RoiTransfer_Photometry& r = R();
  DebugLine("ImagingSetSeriesROI " + std::to_string(rois) + " " + std::to_string(offset) + " " +
            std::to_string(count) + " - " + std::to_string(r.Processed) + " " + std::to_string(r.Received) + " " +
            std::to_string(r.Pending));
  if (!ImagingOn_Photometry()) {
    Text(error, "not active");
    return false;
  }
  if (group == 0 && series == 0) {
    r.Pending = 0;
    return true;
  }
  SeriesRecord* target = nullptr;
  Stimulation* s = nullptr;
  StimChannel* camera = nullptr;
  int32_t cameraIndex = 0;
  if (!GetTargetPtrs_136(group, series, target, s, camera, cameraIndex, error)) return false;
  if (offline && Acquiring()) {
    Text(error, "offline while acquiring");
    return false;
  }
  if (offset == 0) {
    r.Group = group, r.Series = series, r.Rois = rois, r.Offline = offline;
    r.Pending = r.Processed = r.Received = 0;
    StoreParams_70(target);
  } else if (group != r.Group) {
    Text(error, "group conflict");
    return false;
  } else if (series != r.Series) {
    Text(error, "series conflict");
    return false;
  } else if (rois != r.Rois) {
    Text(error, "ROI count conflict");
    return false;
  } else if (offline != r.Offline) {
    Text(error, "offline conflict");
    return false;
  } else if (offset != r.Received) {
    Text(error, "offset conflict");
    return false;
  }
  // Pending plus the chunk must stay below the buffer size; a negative count is refused too.
  if (count < 0 || int64_t(r.Pending) + count >= kRoiValues_Photometry) {
    Text(error, "buffer overflow");
    return false;
  }
  if (count > 0) std::memcpy(r.Values + r.Pending, values, sizeof(float) * size_t(count));
  r.Pending += count;
  r.Received += count;
  // During acquisition the values stay queued for ImagingProcessData_Photometry or
  // ImagingProcessChunk_Photometry.
  if (Acquiring()) return true;
  int32_t written = 0;
  const bool copied = CopyImagingDataToTarget_158(target, s, camera, cameraIndex, r.Rois, false, nullptr, written, error);
  // Values of a deleted sweep were skipped: the user learns it too.
  if (copied && error.s[0] != 0) WriteAlertLine_TermIO(error);
  return copied;
}

// Consumes whole cycles from the queue. Per cycle there are v = ROIs × frames values, with ROI r
// of frame k of cycle i at r + k × rois + i × v. For example, 2 ROIs and 3 frames give v = 6, so
// ROI 1 of frame 2 in cycle i is value 5 + 6i. Kinds 0..2 are those values minus their background,
// kind 3 is W1/W2, and kind 4 is calcium from W1 and W2.
bool CopyImagingDataToTarget_158(SeriesRecord* series, Stimulation* s, StimChannel* camera, int32_t cameraIndex,
                                 int32_t rois, bool live, float* const* buffers, int32_t& written, StrOut error) {
  RoiTransfer_Photometry& r = R();
  Clear_Strings(error);
  written = 0;
  if (rois <= 0) return true;
  // The table of ROI traces has room for the most ROIs a trace kind can name.
  rois = std::min(rois, MaxRois_PhotometryPgf);
  r.Rois = rois;
  const int32_t frames = GetFramesPerCycle_PhotometryPgf(s, camera);
  const int32_t n = camera->PhotoMaxCycles;
  const int32_t v = rois * frames;
  if (v <= 0 || n <= 0) return true;
  DebugLine("CopyImagingData     " + std::to_string(r.Processed) + " " + std::to_string(r.Received) + " " +
            std::to_string(r.Pending) + " " + (live ? "live" : "stored"));
  // Less than one full cycle waits for more values.
  if (r.Pending / v == 0) return true;
  if (r.Offline && r.Processed == 0 && !AppendRoiTraces_157(series, s, camera, cameraIndex, rois, error)) return false;
  auto* first = Child<SweepRecord>(series, 1);
  if (!first) {
    Text(error, "no sweep found");
    return false;
  }
  // Each ROI and kind gets its trace's position in the first sweep; the other sweeps are expected
  // to hold the same trace at the same position.
  int32_t table[MaxRois_PhotometryPgf][5] = {};
  int32_t firstPosition = 0;
  for (int32_t i = 1; i <= Entries_Tree(first); ++i) {
    auto* t = Child<TraceRecord>(first, i);
    if (!IsImagingTrace_Photometry(t)) continue;
    const int32_t code = t->SourceChannel - 31;
    table[code / 5][code % 5] = i;
    if (firstPosition == 0) firstPosition = i;
  }
  if (firstPosition == 0) {
    Text(error, "no ROI trace found");
    return false;
  }
  const AqDescr& d = AqDescr_StimRun;
  int32_t sweepIndex = 0;
  // TraceSpareInt2 holds the first frame of a sweep, which covers frames start to start + frames ×
  // cycles. The sweeps are searched from where the last chunk ended.
  while (r.Pending >= v) {
    const int64_t frame = r.Processed / rois;
    SweepRecord* sweep = nullptr;
    bool skip = false;
    for (;;) {
      sweep = Child<SweepRecord>(series, ++sweepIndex);
      auto* t = sweep ? Child<TraceRecord>(sweep, firstPosition) : nullptr;
      if (!t) return true;  // the values wait for their sweep
      const int64_t start = t->TraceSpareInt2;
      // Values for frames before this sweep belong to a sweep that was deleted. They are dropped,
      // and the sweep is tried again for the next chunk.
      if (frame < start) {
        Text(error, "Target sweep of ROI got deleted.");
        skip = true;
        --sweepIndex;  // this sweep still takes the frames that follow
        break;
      }
      if (frame < start + int64_t(frames) * n) break;
    }
    // count stays within the current sweep: with 100 cycles, v = 6, 594 processed and 12 pending,
    // cycle is 99 and count is min(2, 1) = 1.
    const int32_t cycle = int32_t((r.Processed / v) % n);
    const int32_t count = std::min(r.Pending / v, n - cycle);
    if (!skip) {
      const bool liveSweep = live && sweep == d.Sweep;
      for (int32_t roi = 0; roi < rois; ++roi) {
        float* data[5] = {};
        for (int32_t k = 0; k < 5; ++k) {
          TraceRecord* t = RoiTraceAt(sweep, table[roi][k], 31 + roi * 5 + k);
          // Ratio and calcium need W1 and W2 written in this same ROI first.
          if (!t || (k >= 3 && !(data[0] && data[1]))) continue;
          if (liveSweep) {
            written = count;
            if (buffers) {
              // The chunk's place must lie inside the trace.
              float* at = buffers[std::clamp(t->TraceCount, 0, 32)];
              if (!at || !t->TraceData || at < t->TraceData || at + count > t->TraceData + t->DataPoints) continue;
              data[k] = at;
            } else {
              if (!t->TraceData || t->LoadedPoints < cycle + count) continue;
              data[k] = t->TraceData + cycle;
            }
            if (!data[k]) continue;
          } else {
            // Away from the live sweep, each kind loads its whole trace into its own fifth of the
            // block, changes the cycles and stores it back.
            if (!EnsureCapacity(std::max(t->DataPoints, 1), error)) return false;
            float* array = r.Block + size_t(k) * size_t(r.Capacity);
            if (t->DataPoints < cycle + count || !LoadRoiTrace_151(t, array, error)) {
              if (t->DataPoints < cycle + count) Text(error, "Error loading imaging data");
              return false;
            }
            data[k] = array + cycle;
          }
          if (k < 3) {
            for (int32_t i = 0; i < count; ++i)
              data[k][i] = float(double(r.Values[roi + k * rois + i * v]) - Background(k));
          } else if (k == 3) {
            for (int32_t i = 0; i < count; ++i) data[k][i] = float(double(data[0][i]) / double(data[1][i]));
          } else {
            ComputeCa_69(data[0], data[1], data[k], count);
          }
          if (!liveSweep && !StoreRoiTrace_152(t, r.Block + size_t(k) * size_t(r.Capacity), error)) return false;
        }
      }
      if (Debug() >= 1) {
        std::string line = "   copy " + std::to_string(count) + " from " + std::to_string(r.Processed) + " to " +
                           std::to_string(cycle);
        for (int32_t i = 0; i < std::min(count * v, 5); ++i) line += " " + std::to_string(r.Values[i]);
        WriteLine_TermIO(StrIn::C(line.c_str()));
      }
    }
    // Skipped and written cycles are consumed alike, and the rest is moved to the front of the
    // queue.
    const int32_t m = count * v;
    r.Pending -= m;
    r.Processed += m;
    std::memmove(r.Values, r.Values + m, sizeof(float) * size_t(r.Pending));
  }
  return true;
}

// Traces are made ROI by ROI, each with its kinds in order. The position carried between calls
// keeps them in that order in every sweep, and imaging traces after the last one used are deleted.
bool AppendRoiTraces_157(SeriesRecord* series, Stimulation* s, StimChannel* camera, int32_t cameraIndex, int32_t rois,
                         StrOut error) {
  bool make[5];
  KindsOf(camera, make);
  rois = std::clamp(rois, 0, MaxRois_PhotometryPgf);
  camera->PhotoRoiNo = rois;
  int32_t position = 0;
  for (int32_t roi = 1; roi <= rois; ++roi)
    for (int32_t k = 0; k < 5; ++k)
      if (make[k] && !AppendRoiTrace_156(series, s, camera, cameraIndex, position, roi, k, error)) return false;
  DeleteExcessTraces_153(series, position);
  return true;
}

// final is passed on as the live flag. A transfer whose series can no longer be found is left
// queued without an error.
bool ImagingProcessData_Photometry(bool final) {
  RoiTransfer_Photometry& r = R();
  if (!ImagingOn_Photometry() || r.Pending <= 0) return true;
  DebugLine("ImagingProcessData  " + std::to_string(r.Pending));
  SeriesRecord* target = nullptr;
  Stimulation* s = nullptr;
  StimChannel* camera = nullptr;
  int32_t cameraIndex = 0;
  char error[128] = "";
  if (!GetTargetPtrs_136(r.Group, r.Series, target, s, camera, cameraIndex, StrOut(error))) return true;
  int32_t written = 0;
  const bool ok = CopyImagingDataToTarget_158(target, s, camera, cameraIndex, GetRoiCount_75(camera), final, nullptr,
                                              written, StrOut(error));
  if (error[0] != 0) WriteAlertLine_TermIO(StrIn::C(error));
  return ok;
}

// Returns the cycles written into the live sweep by the last chunk, or 0 when nothing is pending
// or the series is missing.
int32_t ImagingProcessChunk_Photometry(float* const* buffers, int32_t) {
  RoiTransfer_Photometry& r = R();
  if (!ImagingOn_Photometry() || r.Pending <= 0) {
    DebugLine("ImagingProcessChunk  0");
    return 0;
  }
  SeriesRecord* target = nullptr;
  Stimulation* s = nullptr;
  StimChannel* camera = nullptr;
  int32_t cameraIndex = 0;
  char error[128] = "";
  if (!GetTargetPtrs_136(r.Group, r.Series, target, s, camera, cameraIndex, StrOut(error))) return 0;
  int32_t written = 0;
  CopyImagingDataToTarget_158(target, s, camera, cameraIndex, GetRoiCount_75(camera), true, buffers, written,
                              StrOut(error));
  if (error[0] != 0) WriteAlertLine_TermIO(StrIn::C(error));
  DebugLine("ImagingProcessChunk  " + std::to_string(written) + " " + std::to_string(r.Processed) + " " +
            std::to_string(r.Received) + " " + std::to_string(r.Pending));
  return written;
}

// ---- small operations ----------------------------------------------------------------------

bool UseForImaging_Photometry(Stimulation* s) {
  int32_t index = 0;
  StimChannel* camera = Camera(s, index);
  return camera && camera->PhotoRoiNo > 0;
}

bool ImagingSetSeqROI_Photometry(Stimulation* s, int32_t rois) {
  int32_t index = 0;
  StimChannel* camera = Camera(s, index);
  if (!ImagingOn_Photometry() || !camera) return false;
  // The copy indexes a table of six ROIs with this count.
  camera->PhotoRoiNo = std::clamp(rois, 0, MaxRois_PhotometryPgf);
  return true;
}

void ImagingSetRoiRange_Photometry(double range) {
  Params_Photometry->RoiRange = range;
  if (Debug() >= 1) {
    char line[64];
    std::snprintf(line, sizeof line, "ImagingSetRoiRange  %g", range);
    WriteLine_TermIO(StrIn::C(line));
  }
}

// NaN for anything but a W1..W3 ROI trace. Otherwise returns the voltage of the wavelength
// channel's segment 3, 6 or 9 for that sweep, with sweep numbers below 1 taken as 1.
double ImagingTraceWavelength_Photometry(const TraceRecord* trace, int32_t sweepCount, Stimulation* s) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!trace || !s || !IsImagingTrace_Photometry(trace)) return nan;
  const int32_t k = (trace->SourceChannel - 31) % 5;
  if (k > 2) return nan;
  StimChannel* wave = nullptr;
  int32_t index = 0;
  if (!GetTargetDASource_PhotometryPgf(s, WavelengthBit_PhotometryPgf, wave, index)) return nan;
  auto* seg = Child<StimSegment>(wave, 3 * k + 3);
  if (!seg) return nan;
  return SegmentVoltage_StimDecode(std::max(sweepCount, 1), s, wave, seg, wave->Holding);
}

// ---- the debug simulation ------------------------------------------------------------------

void AddDebugData_159(int32_t group, int32_t series, SeriesRecord* target, int32_t sweepIndex, Stimulation* s,
                      bool final, int32_t& simulated) {
  auto* sweep = Child<SweepRecord>(target, sweepIndex);
  int32_t index = 0;
  StimChannel* camera = Camera(s, index);
  if (!target || !sweep || !camera) return;
  const AqDescr& d = AqDescr_StimRun;
  const double start = final ? 0 : d.SweepStartTime;
  if (!final && start == 0) return;
  double cycle = 0;
  if (!GetCycleLength_PhotometryPgf(s, camera, false, cycle) || !(cycle > 0)) return;
  const int32_t n = camera->PhotoMaxCycles;
  int64_t done = n;
  if (!final) {
    const double elapsed = GetTime_RealTime() - start;
    done = std::clamp<int64_t>(int64_t((elapsed + s->SampleInterval / 2) / cycle), 0, n);
  }
  DebugRoi_Photometry& dr = DebugRoi_Photometry_;
  int32_t rois = GetRoiCount_75(camera);
  if (final) {
    // For a final transfer the ROI count is fixed once, at the first sweep of the series: 3 when
    // the camera has fewer than 3, otherwise 2.
    if (sweepIndex == 1 && dr.Simulated == 0) dr.Rois = rois < 3 ? 3 : 2;
    rois = dr.Rois;
  }
  const int32_t frames = GetFramesPerCycle_PhotometryPgf(s, camera);
  const int64_t due = int64_t(rois) * done * frames;
  const int64_t fresh = due - simulated;
  if (fresh <= 0) return;
  // The offset skips all values of earlier sweeps: with 2 frames, 100 cycles and 3 ROIs, sweep 2
  // starts at 600, plus the values already sent.
  const int64_t offset = int64_t(frames) * n * rois * (sweep->SweepCount - 1) + simulated;
  for (int64_t sent = 0; sent < fresh;) {
    const int32_t from = int32_t((simulated + sent) % kRoiValues_Photometry);
    // Parts hold at most 200 values and never run past the end of the debug table, whose index
    // wraps around.
    const int32_t part = int32_t(std::min<int64_t>({fresh - sent, 200, kRoiValues_Photometry - from}));
    if (due > kRoiValues_Photometry) DebugLine("AddDebugData        data overflow");
    DebugLine("AddDebugData        " + std::to_string(offset + sent) + " " + std::to_string(part));
    // Level 3 sends the values as binhex through the imaging application, to return as a real
    // command; other levels queue them directly, and the first refusal stops the loop.
    if (Debug() == 3) {
      std::string line = "Echo ImagingSetSeriesROI " + std::to_string(group) + "," + std::to_string(series) + "," +
                         (final ? "1" : "0") + "," + std::to_string(rois) + "," + std::to_string(offset + sent) +
                         "," + std::to_string(part) + "," + (IsLittleEndian() ? "1" : "0") + ",";
      static char block[kLineSize_BatchComm];
      Clear_Strings(block);
      CharToBinhex_BatchComm(reinterpret_cast<const uint8_t*>(dr.Values + from), part * 4, StrOut(block));
      line += std::to_string(std::strlen(block)) + "," + block;
      SendLine_Photometry(line.c_str(), false);
    } else {
      char error[128] = "";
      if (!ImagingSetSeriesROI_Photometry(group, series, final, rois, int32_t(offset + sent), part,
                                          dr.Values + from, StrOut(error)))
        break;
    }
    sent += part;
  }
  simulated = int32_t(due);
}

// Live simulation goes to the series' last sweep, the one being acquired.
void AddLiveDebugData_Photometry() {
  const AqDescr& d = AqDescr_StimRun;
  if (!d.Group || !d.Series || !d.Sweep || !d.Sequence) return;
  AddDebugData_159(d.Group->GroupCount, d.Series->SeriesCount, d.Series, Entries_Tree(d.Series), d.Sequence, false,
                   DebugRoi_Photometry_.Simulated);
}
