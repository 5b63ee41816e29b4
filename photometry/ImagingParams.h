// The imaging parameters of a sequence: the camera trigger channel and the
// wavelength channel built from a handful of camera values (start wait, up
// to three exposures with their wavelengths, readout, cycle time, cycles,
// ROI count, binning, rows to read), read back from a sequence, and removed
// again. Also the two camera settings the imaging application sends: the
// overlap of readout and exposure and the labels of its binning modes.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct Stimulation;

struct ImagingParameters_PhotometryPgf {
  double DeadTime = 0;  // read back only
  double Resting = 0;   // read back only
  double Wavelength[3] = {};
  double StartWait = 0;
  double Exposure[3] = {};
  double Readout = 0;
  double CycleTime = 0;
  bool Adapt = false;
  int32_t Cycles = 0;
  int32_t Rois = 0;
  int32_t Binning = 0;
  int32_t Rows = 0;
};

constexpr int32_t MaxBinningModes_PhotometryPgf = 5;
extern bool OverlapReadout_PhotometryPgf;
extern int32_t BinningModes_PhotometryPgf;
extern char BinningLabels_PhotometryPgf[MaxBinningModes_PhotometryPgf][8];

// Overlap readout on, five binning modes labelled 1 to 5.
void InitModule_PhotometryPgf();

// Builds or updates the camera and wavelength channels; FALSE on failure
// (with alerts when asked). The wavelengths go into the wavelength channel
// only with setWavelengths.
bool SetImagingParameters_PhotometryPgf(Stimulation* sequence, const ImagingParameters_PhotometryPgf& values,
                                        bool setWavelengths, bool alerts);
// Reads the parameters back; FALSE only without a sequence. With stored,
// the dead time and resting wavelength come from the wavelength channel.
bool GetImagingParameters_PhotometryPgf(Stimulation* sequence, bool stored, ImagingParameters_PhotometryPgf& out);
// Takes the ROI channels, the camera and the wavelength sources out.
void RemoveImaging_PhotometryPgf(Stimulation* sequence);

void DoEnableOverlapReadout_PhotometryPgf(bool on);
void SetBinningLabel_PhotometryPgf(int32_t index, StrIn label);
void UpdateBinningModes_PhotometryPgf(int32_t count);

// Internal steps, open to the parameters window and the tests.
double RoundToSampleInterval_24(double time, double sampleInterval);
// Treats the sources with the bit (and photometry channels without output):
// with keep 0 they lose their output and are deleted when they record no
// trace; kept channels keep only their first keep segments.
void RemoveExcess_40(Stimulation* sequence, int32_t bit, int32_t keep);
void RemoveImagingRoiChannels_29(Stimulation* sequence);
// The gaps after exposures 1..3 of a cycle (overlap readout as set).
void ImagingGaps_PhotometryPgf(const double exposure[3], const double dead[3], const double readout[3],
                               double cycleTime, double minT, double gaps[3]);
