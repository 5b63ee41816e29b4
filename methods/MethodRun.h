// The method events in the life cycle of their series: the protocol
// runner starts a method event here and hands the method index to the
// acquisition; after every sweep, at the end of every series and after
// every break the hooks of all methods run in the order cyclic
// voltammetry, impedance spectroscopy, open-circuit potential, square-wave
// voltammetry; computed traces of square-wave voltammetry get their fields.
#pragma once
#include <cstdint>

#include "protocols/ProtBase.h"

struct Stimulation;
struct StimChannel;
struct TraceRecord;

// The sequence the method event builds (NIL: the event fails);
// methodValue := the index of the event's text in the method store.
Stimulation* StartSequence_MethodRun(ProtocolEvent* event, double& methodValue);
void AfterSweep_MethodRun();
void AfterSeries_MethodRun();
void AfterBreak_MethodRun();

// Starts the method modules and takes their places in the runner's, the
// acquisition's and the data file's procedures (a new data file gets a
// method store).
void InitModules_MethodRun();
