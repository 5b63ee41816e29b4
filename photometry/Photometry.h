// The photometry module: the light source that follows the stimulus and the
// photometry traces computed from the emission monitors.
//
// The light source: the settings record (Settings_Setup.Photo) with its
// "Photo_" keys and its defaults per device, the conversion between a
// wavelength and the control value of the device (a voltage on the filter
// DA or a filter position in the digital output word) and the actions on the
// source: filter position and speed, shutter, resting wavelength.
//
// The traces: W1, W2 and W3 (the emission at the wavelengths of one cycle,
// background subtracted), the ratio W1 / W2 and the calcium concentration
// from the ratio; for imaging the same five kinds per region of interest.
//
// The items of the Photometry window that hold no field of the record are
// the module values below (the "Shutter Open" switch, the filter DA field
// and the emission monitor fields); they keep their values while the
// window is absent.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "state/PhotoParams.h"

struct Stimulation;
struct StimChannel;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// ---- module state --------------------------------------------------------------------
// The record in the program settings, and the undo copy of the window.
extern PhotoParams* Params_Photometry;
extern PhotoParams Undo_Photometry;
// The window's own items.
extern bool ShutterOpen_Photometry;
extern double FilterVolts_Photometry;
extern double Emission1_Photometry;
extern double Emission2_Photometry;
extern int32_t ImagingDebug_Photometry;

// Points the record at its place in the settings, clears the window values
// and fills the undo copy with the defaults of no device.
void InitModule_Photometry();
// Puts the module's procedures into the layers below: the settings
// section, the stimulus check and generator, the series set-up and its
// trace fields, the stimulus editor, the protocol editor and the trace
// names.
void InstallHooks_Photometry();
// The imaging part's procedures in batch control, the runner, the
// acquisition and the shell.
void InstallImagingHooks_Photometry();

// "Imaging" when the imaging option is on, else "Photometry" when the
// photometry option is on, else "Photometry/Imaging"; read on every call.
const char* Title_Photometry();

// ---- settings --------------------------------------------------------------------------
// Reads or writes the "Photo_" keys in the direction of the text-file layer;
// TRUE when it reports no error. A file without "Photo_WaitPeriod" gives 1.0.
bool ProcessSettings_Photometry();
// Clears the record and fills the defaults of the device.
void InitParams_79(PhotoParams& record, Photo_Device device);

// ---- queries ----------------------------------------------------------------------------
bool HasResting_Photometry();
double GetResting_Photometry();
bool HasShutter_Photometry();
bool HasSpeed_Photometry();
void GetUnit_Photometry(StrOut text);
double GetDeadTime_Photometry();
void TracesToCreate_Photometry(bool& ratio, bool& calcium);
// The channel's output becomes the light source's control (devices 1, 4:
// the filter DA; 2, 3: the digital word; others: unchanged).
void GetFilterDac_Photometry(StimChannel* channel);
// The channel's output becomes the camera trigger.
void GetCameraDac_Photometry(StimChannel* channel);

// ---- conversions ------------------------------------------------------------------------
// A conversion that is not finite (a slope of 0, a wavelength beyond the
// grating's range) answers MinVolt, so that no invalid value reaches an
// output.
double WavelengthToVolts_Photometry(double wavelength);
double VoltsToWavelength_Photometry(double volts);
// The grating angle in radians of a wavelength in nm.
double ArcSin_82(double wavelength);
// The digital output word that sets the filter position (and, for device
// 3, the speed), the other bits kept from the present output word.
uint16_t SutterPosToBits_81(int32_t position);

// ---- actions on the source ---------------------------------------------------------------
void SetSpeedAndFilterPos_102();
void DoSetFilterPos_103();
void SetShutter_104();
void OpenShutter_105();
void CloseShutter_106();
void SetWavelength_86();
void DoSetResting_107();
void SetResting_108();

// ---- traces -----------------------------------------------------------------------------
// The name of a photo kind (values above 15 are reduced by 5 until they
// are at most 15).
void GetName_Photometry(int32_t kind, StrOut text);
// Virtual trace of trace kind 31..60 (the kind is the trace's SourceChannel).
bool IsImagingTrace_Photometry(const TraceRecord* trace);
int32_t GetCyclesPerSweep_74(const StimChannel* source);
void StoreParams_70(SeriesRecord* series);
void FillTraceFields_Photometry(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                Stimulation* sequence, StimChannel* channel);
void FillImagingTraceFields_66(SweepRecord* sweep, TraceRecord* trace, Stimulation* sequence,
                               StimChannel* source, int32_t roi, int32_t photoKind, double timeOffset,
                               double xInterval, int32_t traceKind);
bool FindPhotoTrace_67(Stimulation* sequence, SeriesRecord* series, SweepRecord* sweep, bool loaded,
                       int32_t kind, TraceRecord*& trace);
bool FindImagingTrace_68(Stimulation* sequence, SeriesRecord* series, SweepRecord* sweep, bool loaded,
                         int32_t traceKind, TraceRecord*& trace);
// Computes one photometry or imaging trace in place; count (in and out)
// is the number of points, 0 for the continuation of a continuous sweep.
void ComputePhotoTraces_Photometry(Stimulation* sequence, StimChannel* channel, SeriesRecord* series,
                                   SweepRecord* sweep, TraceRecord* trace, int32_t& count, bool loaded);
void ComputeCa_69(const float* w1, const float* w2, float* result, int32_t n);
