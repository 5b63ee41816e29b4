// The imaging part of the photometry module in the layers around it: the
// imaging application's words of batch control.
#include "batch/QZCommProcs.h"
#include "photometry/ImagingParams.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"

namespace {

bool GetParameters(Stimulation* s, double* reals, int32_t* integers) {
  ImagingParameters_PhotometryPgf p;
  if (!GetImagingParameters_PhotometryPgf(s, true, p)) return false;
  for (int32_t i = 0; i < 3; ++i) reals[i] = p.Wavelength[i], reals[4 + i] = p.Exposure[i];
  reals[3] = p.StartWait, reals[7] = p.Readout, reals[8] = p.CycleTime;
  integers[0] = p.Adapt ? 1 : 0, integers[1] = p.Cycles, integers[2] = p.Rois;
  integers[3] = p.Binning, integers[4] = p.Rows;
  return true;
}

bool SetParameters(Stimulation* s, const double* reals, const int32_t* integers, bool wavelengths) {
  ImagingParameters_PhotometryPgf p;
  for (int32_t i = 0; i < 3; ++i) p.Wavelength[i] = reals[i], p.Exposure[i] = reals[4 + i];
  p.StartWait = reals[3], p.Readout = reals[7], p.CycleTime = reals[8];
  p.Adapt = integers[0] == 1, p.Cycles = integers[1], p.Rois = integers[2];
  p.Binning = integers[3], p.Rows = integers[4];
  return SetImagingParameters_PhotometryPgf(s, p, wavelengths, false);
}

bool Expand(Stimulation* s) {
  char text[128] = "";
  return ExpandImaging_PhotometryPgf(s, StrOut(text));
}

}  // namespace

void InstallImagingHooks_Photometry() {
  QZImagingServices& q = Imaging_QZCommProcs;
  q.getParameters = GetParameters;
  q.setParameters = SetParameters;
  q.expand = Expand;
  q.remove = RemoveImaging_PhotometryPgf;
  q.setOverlapReadout = DoEnableOverlapReadout_PhotometryPgf;
  q.setBinningLabel = SetBinningLabel_PhotometryPgf;
  q.updateBinningModes = UpdateBinningModes_PhotometryPgf;
}
