// Cyclic voltammetry: the check of the event's parameters, the sequence
// "CV" and the analysis method "CV" it builds, the start of the event, the
// auto-ranging loop after each sweep and series, the enabling of the pane's
// items and the total-duration text.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "protocols/ProtMethodParams.h"

struct Stimulation;

// Corrects p in place; the scan-rate alert goes through the core's OK alert.
void CheckParams_CV_Method(CVParams& p);
// Enables the CV items of dialog (numbered from base for editor number 337).
void EnableItems_CV_Method(DialogRecord& dialog, int32_t base, const CVParams& p);
// The total duration as a time text, "--:--:--" when it is 0 or less.
void GetTotLength_CV_Method(const CVParams& p, StrOut text);

// Rebuilds the pool sequence "CV" from p (its total time set, 0 when there
// is no sequence); with autoRanging the amplifier's auto ranging is off and
// its stimulus ranging on until the series ends. NIL after an alert.
Stimulation* BuildSequence_CV_Method(CVParams& p, bool autoRanging);
// The ramp time between the reversal potentials in whole sample intervals
// of the interface, and that interval.
double RampTime_CV_Method(const CVParams& p, double& sampleInterval);
// The peak window of the anodic (or cathodic) peak as fractions of the
// ramp segment relative to Y segment 3: yOffs 0 the rising, 1 the falling.
void PeakBounds_CV_Method(const CVParams& p, bool anodic, double& left, double& right, int32_t& yOffs);

// The life cycle: checks, builds the sequence, stores the event's text
// (methodIndex := its entry) and the analysis method; NIL when the event
// fails.
Stimulation* StartSequence_CV_Method(ProtocolEvent* event, int32_t& methodIndex);
bool CreateAnalysis_CV_Method(ProtocolEvent* event);
void AfterSweepAcquisition_CV_Method();
void AfterSeriesAcquisition_CV_Method();
void AfterBreak_CV_Method();
void InitModule_CV_Method();

// Item procedures on the current event (the editor's dialog at base 337).
void CheckInput_CV_Method();
void UpdateTotLength_CV_Method();
