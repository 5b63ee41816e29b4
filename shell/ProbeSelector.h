// The multi-probe selector in the form of this build: one fixed probe.
// Every operation keeps its interface and gives the fixed answer its
// callers branch on.
#pragma once
#include <cstdint>

struct Stimulation;
struct StimChannel;
struct StimSegment;
struct TraceRecord;

bool ProcessSolutionIndex_ProbeSelector(int32_t marker, int32_t index);             // TRUE
bool ProcessSolutionValue_ProbeSelector(int32_t marker, int32_t index, double value);  // TRUE
// The segment template voltage of the decoder, unchanged.
double SegmentAmplitude_ProbeSelector(int32_t n, Stimulation* sequence, StimChannel* channel, StimSegment* segment,
                                      double holding, bool keepLast);
void UpdateParams_ProbeSelector();
// The holding of the channel's DA output in the digitizer's table.
double PresentHolding_ProbeSelector(Stimulation* sequence, StimChannel* channel);
bool SetDASourceHolding_ProbeSelector(Stimulation* sequence, StimChannel* channel);  // FALSE
bool ValidHolding_ProbeSelector(Stimulation* sequence);                              // TRUE
void FixupHolding_ProbeSelector(TraceRecord* trace, Stimulation* sequence, StimChannel* channel);
// All five results 0; TRUE.
bool SetFirstActiveProbe_ProbeSelector(Stimulation* sequence, int32_t& a, int32_t& b, int32_t& c, int32_t& d,
                                       int32_t& e);
int32_t GetTraceID_ProbeSelector(int32_t trace, int32_t id);      // id
int32_t GetTraceIDLeak_ProbeSelector(int32_t trace, int32_t id);  // id
void SetTraceSolution_ProbeSelector(TraceRecord* trace);
void SetSweepLabel_ProbeSelector(Stimulation* sequence, int32_t sweep);
bool ExpandStim_ProbeSelector(Stimulation* sequence);  // TRUE
void CollapseStimSeq_ProbeSelector(Stimulation* sequence);
bool DisableChannels_ProbeSelector(Stimulation* sequence, int32_t sweep);  // FALSE
// Both results FALSE; TRUE.
bool EndOfSeries_ProbeSelector(bool& again, bool& changed);
// The result FALSE; TRUE.
bool Resume_ProbeSelector(bool& resumed);
// Adds no window-switch entry.
void AddWindowSelection_ProbeSelector(int32_t& count);
void InitModule_ProbeSelector();
void Shutdown_ProbeSelector();
