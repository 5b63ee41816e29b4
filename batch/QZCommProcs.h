// The commands with which a controller runs the program: protocols and
// stimulus sequences, the pool of sequences and its records as binhex
// blocks, the hardware, the data tree's entries (the target) with their
// labels and comments, the lock-out of the user, markers, and what the
// imaging application sends back.
//
// Sources: QZCommProcs.cpp (protocols, sequences, targets, user actions),
// QZSeqBlocks.cpp (NewSequence, GetSeqBlock, SetSeqBlock, CheckSequence),
// QZMarkers.cpp (the marker commands), QZImaging.cpp (the imaging words).
//
// Every handler takes no arguments: it reads them from the current line
// (batch/BatchComm.h) and leaves its reply in OutputString_BatchComm or an
// error code in Error_BatchComm.
#pragma once
#include <cstdint>

#include "core/RealTime.h"
#include "core/Strings.h"

struct Stimulation;

// ---- what the commands need of the windows above ------------------------------------------
struct QZCommProcsServices {
  // The Replay window replays the current selection (analysing each drawn
  // sweep when asked); FALSE when it failed.
  bool (*showSelection)(bool analyse);
  // The Parameters window shows the current selection anew.
  void (*updateParameters)();
  // The Markers window adds a marker through the marker store; FALSE with
  // the store's reason in message.
  bool (*addMarker)(uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text, StrOut message);
};
extern QZCommProcsServices Services_QZCommProcs;
extern const QZCommProcsServices DefaultServices_QZCommProcs;

// What the photometry and imaging part does with the imaging application's
// words. The least forms answer as with imaging switched off.
struct QZImagingServices {
  // The lowest version of the imaging application accepted.
  void (*getVersion)(int32_t& major, int32_t& minor);
  // The imaging application's version, checked while imaging is active.
  void (*checkVersion)(int32_t major, int32_t minor);
  // ROI values of a series, a histogram block; FALSE with the reason.
  bool (*setSeriesROI)(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset, int32_t count,
                       const float* values, StrOut reason);
  bool (*setHisto)(int32_t group, int32_t series, int32_t total, int32_t first, int32_t perSweep, int32_t inBlock,
                   int32_t binWidth, int32_t bins, double yRange, const float* values, StrOut reason);
  // The ROI count of a sequence: TRUE when imaging is active and the
  // sequence has an imaging source.
  bool (*setSeqROI)(Stimulation* sequence, int32_t rois);
  void (*setOverlapReadout)(bool allow);
  void (*setBinningLabel)(int32_t mode, StrIn label);
  void (*updateBinningModes)(int32_t modes);
  void (*setRoiRange)(double range);
  // The imaging parameters of a sequence: FALSE when it has no imaging
  // source; set them, rebuild its imaging segments, remove its imaging.
  bool (*getParameters)(Stimulation* sequence, double* reals, int32_t* integers);
  bool (*setParameters)(Stimulation* sequence, const double* reals, const int32_t* integers, bool wavelengthsChanged);
  bool (*expand)(Stimulation* sequence);
  void (*remove)(Stimulation* sequence);
};
// The parameter arrays: reals Wavelength 1..3, Start Wait Time, Exposure
// Time 1..3, Readout Time, Cycle Time; integers AL, RP, ROI count,
// Binning, Rows to Read.
constexpr int32_t kImagingReals_QZCommProcs = 9;
constexpr int32_t kImagingIntegers_QZCommProcs = 5;
extern QZImagingServices Imaging_QZCommProcs;
extern const QZImagingServices DefaultImaging_QZCommProcs;

void InitModule_QZCommProcs();

// ---- protocols, sequences, targets, user actions ----------------------------------------------
void ExecuteProtocol_QZCommProcs();
void SelectSequence_QZCommProcs();
void ExecuteSequence_QZCommProcs();
void DeleteSequence_QZCommProcs();
void HardwareAccess_QZCommProcs();
void ListProtocols_QZCommProcs();
void ListSequences_QZCommProcs();
void GetTarget_QZCommProcs();
void SetTarget_QZCommProcs();
void GetChildren_QZCommProcs();
void GetLabel_QZCommProcs();
void SetLabel_QZCommProcs();
void GetComment_QZCommProcs();
void SetComment_QZCommProcs();
void SetPulseMode_QZCommProcs();
void SavePgfPool_QZCommProcs();
void GetVersion_QZCommProcs();
void DisableUserActions_QZCommProcs();
void EnableUserActions_QZCommProcs();
// After the user selected and replayed a target: "TargetSelected  " and the
// target text to the controller, with "BatchCommSync" and an open file.
void NotifyExternal_QZCommProcs();
// The current selection as "group,series,sweep,trace,level" (0: missing).
void TargetText_QZCommProcs(StrOut text);

// ---- sequence blocks ----------------------------------------------------------------------------
void NewSequence_QZCommProcs();
void GetSeqBlock_QZCommProcs();
void SetSeqBlock_QZCommProcs();
void CheckStimulus_QZCommProcs();

// ---- markers ------------------------------------------------------------------------------------
void GetMarker_QZCommProcs();
void SetMarkerGeneral_QZCommProcs();
void SetMarkerSolutionIndex_QZCommProcs();
void SetMarkerSolutionValue_QZCommProcs();
void ListMarkerToNotebook_QZCommProcs();
void ListEventsToNotebook_QZCommProcs();
// The time a marker command's time string stands for; FALSE for a string
// of 1 to 7 characters other than "0".
bool MarkerTime_QZCommProcs(StrIn text, RealTimeSeconds& time);

// ---- imaging ------------------------------------------------------------------------------------
void ImagingGetVersion_QZCommProcs();
void ImagingReplyToGetVersion_QZCommProcs();
void ImagingSetSeriesROI_QZCommProcs();
void ImagingSetHisto_QZCommProcs();
void ImagingSetSeqROI_QZCommProcs();
void ImagingSetOverlapReadout_QZCommProcs();
void ImagingUpdateBinningModes_QZCommProcs();
void ImagingSetRange_QZCommProcs();
void ImagingPrimeSeq_QZCommProcs();
void ImagingGetParams_QZCommProcs();
