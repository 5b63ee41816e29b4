// Imaging acquisition: the series start sent to the imaging application,
// the tests whether a sweep's and a series' frames are complete, and the
// region-of-interest (ROI) values that come back in chunks, buffered and
// written into the ROI traces of the data file (one point per cycle, for
// every ROI and kind W1, W2, W3, ratio, calcium). The same path fills the
// ROI traces of a stored series again (offline).
//
// The value stream: F frames per cycle, N cycles per sweep, R ROIs; every
// cycle gives F x R values (the R values of the W1 frame, then W2, W3);
// a value's offset counts from the series' start, offset / R is its frame.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"

struct Stimulation;
struct StimChannel;
struct SeriesRecord;
struct TraceRecord;

constexpr int32_t kRoiValues_Photometry = 256;

// The one transfer of ROI values.
struct RoiTransfer_Photometry {
  float Values[kRoiValues_Photometry];  // received, not yet copied, oldest first
  BufferHandle Buffer;                   // "ImigingTempBuffer": five arrays of Capacity reals
  float* Block;
  int32_t Capacity;
  int32_t Group, Series;  // group and series counts of the target
  int32_t Rois;           // ROI count (histograms: per sweep)
  int32_t Pending, Processed, Received;
  bool Offline;
};
extern RoiTransfer_Photometry Roi_Photometry;

// The local stand-in for the imaging application at debug levels 2 and 3.
struct DebugRoi_Photometry {
  float Values[kRoiValues_Photometry];  // 0, 1, 2 ... 255
  int32_t Rois;                          // simulated ROI count of a reload
  int32_t Simulated;                     // values simulated for the current sweep
};
extern DebugRoi_Photometry DebugRoi_Photometry_;

void InitModule_ImagingRoi();
// (Re)creates the imaging buffer with room for capacity points per kind.
bool CreateTempBuffer_55(int32_t capacity);

bool ImagingSendStartCommand_Photometry(Stimulation* sequence);
void ImagingSweepStart_Photometry();
bool ImagingSweepAcquired_Photometry(bool final);
bool ImagingSeriesAcquired_Photometry();
void ImagingStopAcquisition_Photometry();
// Both at the end of a series.
void ImagingSeriesEnd_Photometry();
bool ImagingSetSeriesROI_Photometry(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset,
                                    int32_t count, const float* values, StrOut error);
bool ImagingProcessData_Photometry(bool final);
// buffers: the chunk's data of each trace, indexed by its buffer number.
int32_t ImagingProcessChunk_Photometry(float* const* buffers, int32_t count);
bool UseForImaging_Photometry(Stimulation* sequence);
bool ImagingSetSeqROI_Photometry(Stimulation* sequence, int32_t rois);
void ImagingSetRoiRange_Photometry(double range);
// The wavelength of a W1..W3 imaging trace in that sweep; NaN otherwise.
double ImagingTraceWavelength_Photometry(const TraceRecord* trace, int32_t sweepCount, Stimulation* sequence);

// Internal steps the reload uses.
bool GetTargetPtrs_136(int32_t group, int32_t series, SeriesRecord*& target, Stimulation*& sequence,
                       StimChannel*& camera, int32_t& cameraIndex, StrOut error);
bool AppendRoiTraces_157(SeriesRecord* series, Stimulation* sequence, StimChannel* camera, int32_t cameraIndex,
                         int32_t rois, StrOut error);
bool CopyImagingDataToTarget_158(SeriesRecord* series, Stimulation* sequence, StimChannel* camera,
                                 int32_t cameraIndex, int32_t rois, bool live, float* const* buffers,
                                 int32_t& written, StrOut error);
// The debug simulation: live values of the running sweep, or the final
// values of a stored sweep.
void AddLiveDebugData_Photometry();
void AddDebugData_159(int32_t group, int32_t series, SeriesRecord* target, int32_t sweepIndex,
                      Stimulation* sequence, bool final, int32_t& simulated);
