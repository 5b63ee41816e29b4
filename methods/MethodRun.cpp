/*
 * Routes method events by kind to their modules and installs that routing into the runner's,
 * acquisition's, timer's and data file's procedure variables. InitModules_MethodRun must run
 * before a series starts; later calls only install the variables again. The computed-trace fill is
 * chained: square-wave traces are handled here, and all others go to the procedure installed
 * before.
 */
#include "methods/MethodRun.h"

#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "amplifier_front/Amplifier.h"
#include "control/ControlDialog.h"
#include "datafile/DataHooks.h"
#include "methods/CV_Method.h"
#include "methods/EIS_Method.h"
#include "methods/Thales_Method.h"
#include "methods/OCP_Method.h"
#include "methods/SqVoltammetry.h"
#include "core/Tree.h"
#include "datafile/Stim.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "records/MethodProcs.h"

namespace {

// Guards the one-time start of the modules.
bool initialized = false;
// What filled the computed traces' fields before: the lock-in's or the
// least form.
void (*previousFill)(TraceRecord*, StimChannel*) = nullptr;

// Square-wave results get their bandwidth; every other computed trace is
// left to what filled it before.
void FillComputedFields(TraceRecord* trace, StimChannel* channel) {
  if (IsSWVTrace_SqVoltammetry(trace)) {
    // The channel's parent is its sequence; a NIL channel passes NIL, and the square-wave fill
    // then does nothing.
    FillTraceFields_SqVoltammetry(trace, channel ? static_cast<Stimulation*>(GetParent_Tree(channel)) : nullptr);
    return;
  }
  if (previousFill) previousFill(trace, channel);
}

// Creates the store "Methods.VR"; an error text goes into text up to high, and store is set even
// when creation fails.
bool CreateStore(void*& store, char* text, int32_t high) {
  MethodStore* methods = nullptr;
  const bool ok = Create_MethodProcs(methods, "Methods.VR", StrOut(text, high));
  store = methods;
  return ok;
}

// The sample interval chosen for the series, with stimulus ranging.
bool AutoSample(Stimulation* sequence, StrOut message) {
  return SetAutoSample_Amplifier(sequence, true, true, message);
}

}  // namespace

Stimulation* StartSequence_MethodRun(ProtocolEvent* event, double& methodValue) {
  methodValue = 0.0;
  if (!event) return nullptr;
  int32_t index = 0;
  Stimulation* sequence = nullptr;
  // Unknown kinds leave the sequence NIL and the index 0.
  switch (event->kind) {
    case CV_EventKind: sequence = StartSequence_CV_Method(event, index); break;
    case EIS_EventKind: sequence = StartSequence_EIS_Method(event, index); break;
    case OCP_EventKind: sequence = StartSequence_OCP_Method(event, index); break;
    case SqrVoltamm_EventKind: sequence = StartSequence_SqVoltammetry(event, index); break;
    default: break;
  }
  // The index is handed over as a double, even when the sequence is NIL.
  methodValue = index;
  return sequence;
}

void AfterSweep_MethodRun() {
  // The square-wave module has no hook here.
  AfterSweepAcquisition_CV_Method();
  AfterSweepAcquisition_EIS_Method();
  AfterSweepAcquisition_OCP_Method();
}

void AfterSeries_MethodRun() {
  AfterSeriesAcquisition_CV_Method();
  AfterSeriesAcquisition_EIS_Method();
  AfterSeriesAcquisition_OCP_Method();
}

void AfterBreak_MethodRun() {
  AfterBreak_CV_Method();
  AfterBreak_EIS_Method();
  AfterBreak_OCP_Method();
}

void InitModules_MethodRun() {
  if (!initialized) {
    initialized = true;
    InitModule_StimRun();
    InitModule_ProtRun();
    InitModule_CV_Method();
    InitModule_EIS_Method();
    InitModule_OCP_Method();
    InitModule_Thales_Method();
  }
  // Taken again at every start: a start after a reset of the services
  // finds the methods in place.
  ProtRunServices& r = Services_ProtRun;
  r.StartMethodSequence = StartSequence_MethodRun;
  r.AfterBreak = AfterBreak_MethodRun;
  r.EndRepeatEIS = EndRepeat_EIS_Method;
  r.IsUsingThales = IsUsingThales_Thales_Method;
  r.ThalesEvent = ExecuteEvent_Thales_Method;
  TimerServices_ControlDialog.updateTimeTic = UpdateTimeTic_EIS_Method;
  r.SetAutoSample = AutoSample;
  SweepServices_StimRun.AfterSweep = AfterSweep_MethodRun;
  SweepServices_StimRun.AfterSeries = AfterSeries_MethodRun;
  CreateMethods_DataHooks = CreateStore;
  // Without this check, a second call would store this function itself as previousFill, and every
  // other trace would recurse into it without end.
  if (Services_StimRun.FillComputedFields != FillComputedFields) {
    previousFill = Services_StimRun.FillComputedFields;
    Services_StimRun.FillComputedFields = FillComputedFields;
  }
}
