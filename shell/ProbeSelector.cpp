/*
 * Implements the probe selector as one fixed probe: most operations do nothing or return a
 * constant, and trace IDs pass through unchanged. Only two reach another module:
 * SegmentAmplitude_ProbeSelector returns the stimulus decoder's template voltage with all
 * arguments passed on, and PresentHolding_ProbeSelector returns the acquisition hook's holding.
 */
#include "shell/ProbeSelector.h"

#include "acquisition/StimCheckHooks.h"
#include "datafile/StimDecode.h"

// Both solution handlers accept every marker, index and value by returning true without acting.
bool ProcessSolutionIndex_ProbeSelector(int32_t, int32_t) { return true; }
bool ProcessSolutionValue_ProbeSelector(int32_t, int32_t, double) { return true; }
double SegmentAmplitude_ProbeSelector(int32_t n, Stimulation* sequence, StimChannel* channel, StimSegment* segment,
                                      double holding, bool keepLast) {
  return SegmentTemplateVoltage_StimDecode(n, sequence, channel, segment, holding, keepLast);
}
void UpdateParams_ProbeSelector() {}
double PresentHolding_ProbeSelector(Stimulation* sequence, StimChannel* channel) {
  // The acquisition's own answer: the digitizer table's DA holding.
  return PresentHolding_ProbeSelector_StimCheckHooks(sequence, channel);
}
bool SetDASourceHolding_ProbeSelector(Stimulation*, StimChannel*) { return false; }
bool ValidHolding_ProbeSelector(Stimulation*) { return true; }
void FixupHolding_ProbeSelector(TraceRecord*, Stimulation*, StimChannel*) {}
// Every probe and channel index comes back as 0, with success.
bool SetFirstActiveProbe_ProbeSelector(Stimulation*, int32_t& a, int32_t& b, int32_t& c, int32_t& d, int32_t& e) {
  a = b = c = d = e = 0;
  return true;
}
// Both trace-ID lookups ignore the trace and return the id given.
int32_t GetTraceID_ProbeSelector(int32_t, int32_t id) { return id; }
int32_t GetTraceIDLeak_ProbeSelector(int32_t, int32_t id) { return id; }
void SetTraceSolution_ProbeSelector(TraceRecord*) {}
void SetSweepLabel_ProbeSelector(Stimulation*, int32_t) {}
bool ExpandStim_ProbeSelector(Stimulation*) { return true; }
void CollapseStimSeq_ProbeSelector(Stimulation*) {}
bool DisableChannels_ProbeSelector(Stimulation*, int32_t) { return false; }
// A series never repeats and never changes here.
bool EndOfSeries_ProbeSelector(bool& again, bool& changed) {
  again = changed = false;
  return true;
}
bool Resume_ProbeSelector(bool& resumed) {
  resumed = false;
  return true;
}
void AddWindowSelection_ProbeSelector(int32_t&) {}
void InitModule_ProbeSelector() {}
void Shutdown_ProbeSelector() {}
