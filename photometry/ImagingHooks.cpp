// The imaging part of the photometry module in the layers around it: the
// imaging application's words of batch control, the end of its link, the
// runner's series start and sweep wait, the acquisition's sweep, series
// and continuous calling points, the camera event, the oscilloscope's scan
// marker and the configuration window's imaging start.
#include <cstring>
#include <vector>

#include "acquisition/Continuous.h"
#include "acquisition/StimRunSweep.h"
#include "batch/QZComm.h"
#include "batch/QZCommProcs.h"
#include "config_window/SetupHandlers.h"
#include "datafile/DataHooks.h"
#include "display/CursorUt.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingParams.h"
#include "photometry/ImagingReload.h"
#include "photometry/ImagingRoi.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "protocols/ProtRunHooks.h"
#include "protocols/ProtRunProcs.h"

namespace {

// Flattens the sequence's stored imaging settings into the batch layout: reals[0..2] are the
// wavelengths, [3] the start wait, [4..6] the exposures, [7] the readout and [8] the cycle time;
// integers[0] is adapt as 1 or 0, [1] cycles, [2] ROIs, [3] binning and [4] rows. When no
// parameters come back it returns false before writing either array.
bool GetParameters(Stimulation* s, double* reals, int32_t* integers) {
  ImagingParameters_PhotometryPgf p;
  if (!GetImagingParameters_PhotometryPgf(s, true, p)) return false;
  for (int32_t i = 0; i < 3; ++i) reals[i] = p.Wavelength[i], reals[4 + i] = p.Exposure[i];
  reals[3] = p.StartWait, reals[7] = p.Readout, reals[8] = p.CycleTime;
  integers[0] = p.Adapt ? 1 : 0, integers[1] = p.Cycles, integers[2] = p.Rois;
  integers[3] = p.Binning, integers[4] = p.Rows;
  return true;
}

// Reverse of GetParameters with the same array layout. Adapt is on only for exactly 1, and alerts
// are off, so a refusal reaches batch control only as false.
bool SetParameters(Stimulation* s, const double* reals, const int32_t* integers, bool wavelengths) {
  ImagingParameters_PhotometryPgf p;
  for (int32_t i = 0; i < 3; ++i) p.Wavelength[i] = reals[i], p.Exposure[i] = reals[4 + i];
  p.StartWait = reals[3], p.Readout = reals[7], p.CycleTime = reals[8];
  p.Adapt = integers[0] == 1, p.Cycles = integers[1], p.Rois = integers[2];
  p.Binning = integers[3], p.Rows = integers[4];
  return SetImagingParameters_PhotometryPgf(s, p, wavelengths, false);
}

bool SetSeriesROI(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset, int32_t count,
                  const float* values, StrOut reason) {
  return ImagingSetSeriesROI_Photometry(group, series, offline, rois, offset, count, values, reason);
}

// The block's 32-bit integers came as raw 4-byte values.
bool SetHisto(int32_t group, int32_t series, int32_t total, int32_t first, int32_t perSweep, int32_t inBlock,
              int32_t binWidth, int32_t bins, double yRange, const float* values, StrOut reason) {
  // The buffer holds inBlock × bins counts; if either is 0, nothing is copied.
  std::vector<int32_t> counts(size_t(inBlock) * size_t(bins));
  if (!counts.empty()) std::memcpy(counts.data(), values, counts.size() * sizeof(int32_t));
  return ImagingSetHisto_Photometry(group, series, total, first, perSweep, inBlock, binWidth, bins, yRange,
                                    counts.data(), reason);
}

// Version numbers from the imaging application are checked only while imaging is on.
void CheckVersion(int32_t major, int32_t minor) {
  if (ImagingOn_Photometry()) ImarelCheckVersion_Photometry(major, minor);
}

bool Expand(Stimulation* s) {
  // The expansion's message text is thrown away; only its success reaches batch control.
  char text[128] = "";
  return ExpandImaging_PhotometryPgf(s, StrOut(text));
}

}  // namespace

// Fills the batch, protocol-run, sweep, continuous, cursor, data-file and setup-window hook tables
// with the photometry functions. Those layers reach photometry only through the entries set here.
// ImagingSweepAcquired_Photometry serves both the protocol runner and continuous acquisition.
void InstallImagingHooks_Photometry() {
  QZImagingServices& q = Imaging_QZCommProcs;
  q.getParameters = GetParameters;
  q.setParameters = SetParameters;
  q.expand = Expand;
  q.remove = RemoveImaging_PhotometryPgf;
  q.setOverlapReadout = DoEnableOverlapReadout_PhotometryPgf;
  q.setBinningLabel = SetBinningLabel_PhotometryPgf;
  q.updateBinningModes = UpdateBinningModes_PhotometryPgf;
  q.getVersion = ImagingGetVersion_Photometry;
  q.checkVersion = CheckVersion;
  q.setSeriesROI = SetSeriesROI;
  q.setHisto = SetHisto;
  q.setSeqROI = ImagingSetSeqROI_Photometry;
  q.setRoiRange = ImagingSetRoiRange_Photometry;
  Services_QZComm.imagingTerminated = ImagingTerminated_Photometry;
  Services_ProtRun.ImagingStart = ImagingSendStartCommand_Photometry;
  Services_ProtRun.ImagingSweepAcquired = ImagingSweepAcquired_Photometry;
  SweepServices_StimRun.ImagingSweepStart = ImagingSweepStart_Photometry;
  SweepServices_StimRun.ImagingProcessData = ImagingProcessData_Photometry;
  SweepServices_StimRun.ImagingSeriesEnd = ImagingSeriesEnd_Photometry;
  Services_Continuous.UseForImaging = UseForImaging_Photometry;
  Services_Continuous.ImagingSweepAcquired = ImagingSweepAcquired_Photometry;
  Services_Continuous.ImagingProcessChunk = ImagingProcessChunk_Photometry;
  ExecuteDocuEvent_ProtRunProcs = ExecuteDocuEvent_Photometry;
  ImagingTargetSelected_CursorUt = ImagingTargetSelected_Photometry;
  IsImagingTrace_DataHooks = IsImagingTrace_Photometry;
  ImagingTraceWavelength_DataHooks = ImagingTraceWavelength_Photometry;
  // The setup window starts imaging with startup false, so a failed launch offers only the stop
  // button, never quitting.
  ModuleServices_SetupDialog.imagingStart = [] { return ImagingStart_Photometry(false); };
}
