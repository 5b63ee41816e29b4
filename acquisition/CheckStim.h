// The stimulus check: a sequence is checked as a whole before it is
// acquired and after every edit, channel by channel, and its segment
// durations against the sample interval. What can be repaired is repaired
// in the sequence (silently, or after asking when interactive); the first
// fatal finding ends the check with its text in ErrorMessage_CheckStim.
//
// interactive TRUE shows every fatal finding in an alert and asks before a
// repair; FALSE shows nothing and fails where it would have asked.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"
#include "datafile/Stim.h"

// The text of the last finding (also of a warning when not interactive).
extern char ErrorMessage_CheckStim[256];

// Checks and repairs the sequence of tree (channels and segments may be
// created and deleted in it); TRUE and IsValid set when it passes.
// warnVoltage enables the warnings about values beyond the output range
// and comes back FALSE when one was due. autoFix lets the channel check
// repair some findings silently. A NIL sequence gives FALSE, no message.
bool Check_CheckStim(TreeHandle tree, Stimulation* sequence, bool& warnVoltage, bool interactive,
                     bool autoFix);
// SampleInterval := the nearest one the board realises with the
// sequence's channels; when they differ by 0.5 us or more a highlighted
// Notebook line tells so and the result is FALSE, else the interval stays.
bool CorrectSampleInterval_CheckStim(Stimulation* sequence);
// Counts the DA outputs (each analog one, all digital ones together as
// one) and refuses more than MaxStimTraces; an illegal DacMode is always
// shown in an alert.
bool DacChannelNumber_CheckStim(Stimulation* sequence, bool interactive);
// The traces one sweep stores (leak traces included).
int32_t GetNumberOfTraces_CheckStim(Stimulation* sequence);
// Channels without OwnTime follow the first channel's segment timing;
// trailing channels with neither DA nor AD are deleted. FALSE when a
// segment cannot be created.
bool SyncTimeSegments_CheckStim(TreeHandle tree, Stimulation* sequence, bool interactive);
// The IsFixed and UsesParameters marks of a channel, of every channel of
// a sequence, of every sequence below a root.
void ComputeChannelIsFixed_CheckStim(Stimulation* sequence, StimChannel* channel);
void ComputeStimFixed_CheckStim(Stimulation* sequence);
void ComputeFixed_CheckStim(StimRoot* root);
// The last segment of some channel is continuous.
bool ContinuousSegmentInSequence_CheckStim(Stimulation* sequence);
// Some channel with a DA output has leak pulses; LeakOn of channels
// without DA is cleared; with clear and no leaks, NumberOfLeaks and every
// LeakStore become 0.
bool CheckForLeak_CheckStim(Stimulation* sequence, bool clear);
// Every digital-bit channel gets LeakOn := leakOn; each that differed is
// reported first.
void SetDigitalLeaks_CheckStim(Stimulation* sequence, bool leakOn, bool interactive);

// Checks the channel's points against the maxima of sample and stimulus
// points and gives its stimulus bytes; FALSE with the range text.
bool CheckTimeRange_CheckStim(Stimulation* sequence, StimChannel* channel, StimChannel* timeSource,
                              double& stimBytes, StrOut text);

// Segment durations as whole sample intervals (for stored traces whole
// sample interval x compression), at least 2 DA points and 1 trace point,
// lock-in cycles of at least 4 samples. change: not interactive, whether
// to change misaligned durations silently; interactive, the answer.
// fixed: some duration was changed.
bool CheckSampleInterval_CheckStim(Stimulation* sequence, bool interactive, bool& change, bool& fixed);

void InitModule_CheckStim();
