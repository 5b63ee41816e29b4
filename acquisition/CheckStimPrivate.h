// What the sources of CheckStim share: the message procedures, the channel
// check and the shortest duration of a segment over a series.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "datafile/Stim.h"

namespace CheckStimPrivate {

constexpr int32_t kDacSlots = 14;

StimChannel* Channel(Stimulation* sequence, int32_t i);
StimSegment* Segment(StimChannel* channel, int32_t i);

// ErrorMessage_CheckStim := "Error in sequence "name"" (", channel-" and
// the channel's position when one is given), ": " and, interactive, a line
// break.
void ErrorTitle(Stimulation* sequence, StimChannel* channel, bool interactive);
// The title and the text; interactive: a beep and an alert with "OK".
void BeepAlert(Stimulation* sequence, StimChannel* channel, StrIn text, bool interactive);
// Appends a line break (interactive only) or a tab (interactive only).
void AppendLF(StrOut text, bool interactive);
void AppendTab(StrOut text, bool interactive);
void AppendInt(StrOut text, int64_t value);
void AppendEngineering(StrOut text, double value, int32_t width);

// The shortest duration of the time source's segment over the sweeps
// 1..NumberSweeps (0 for fewer than one sweep). Long series are sampled at
// their first and last sweeps, where the increments reach their extremes.
double ShortestDuration(Stimulation* sequence, StimChannel* timeSource, StimSegment* segment);

bool CheckChannel(Stimulation* sequence, StimChannel* channel, bool (&dacFree)[kDacSlots],
                  double& notStoredTime, bool& warnVoltage, bool& continuous, bool& leak,
                  double& stimBytes, bool interactive, bool autoFix);

}  // namespace CheckStimPrivate
