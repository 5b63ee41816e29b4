// Open-circuit potential: the check of the event's duration, the sequence
// "OCP" and the analysis method "OCP" it builds, the start of the event and
// the measured potential set as the amplifier's OCP value after each sweep.
#pragma once
#include <cstdint>

#include "protocols/ProtMethodParams.h"

struct Stimulation;

// A duration below 0.001 s becomes 0.001 s; TRUE when it changed.
bool CheckParams_OCP_Method(OCPParams& p);
// Rebuilds the pool sequence "OCP" for p: the potential recorded without
// a stimulus, the first 10 s in a constant segment and the rest in a
// continuous one (ended early by Next). NIL after an alert.
Stimulation* BuildSequence_OCP_Method(const OCPParams& p);
// The life cycle: checks, builds the sequence, switches the amplifier to
// open circuit, stores the event's text (methodIndex := its entry) and the
// analysis method; stimulus ranging is off until the series ends. NIL when
// the event fails.
Stimulation* StartSequence_OCP_Method(ProtocolEvent* event, int32_t& methodIndex);
bool CreateAnalysis_OCP_Method(ProtocolEvent* event);
void AfterSweepAcquisition_OCP_Method();
void AfterSeriesAcquisition_OCP_Method();
void AfterBreak_OCP_Method();
void InitModule_OCP_Method();
// Item procedure on the current event.
void CheckInput_OCP_Method();
