// Services of later subsystems that stimulus decoding and the sample
// vectors need: the root of the stimulus pool being edited, the lock-in and
// chirp views of a channel, and the mean of part of a trace. Each is a
// procedure variable with a least default that reads the record's own
// fields; the pulse generator editor, the lock-in and chirp modules and the
// online analysis install their own procedures when they initialise.
#pragma once
#include <cstdint>

struct StimRoot;
struct StimChannel;
struct TraceRecord;

// The root of the stimulus pool whose ParamValues the source indices 2..11
// refer to; NIL when there is none (default: NIL).
using PoolRootProc = StimRoot* (*)();
extern PoolRootProc PoolRoot_StimHooks;

// A lock-in result channel (default: FALSE) and a chirp result channel
// (default: a virtual channel whose trace kind, kept in AdcChannel, is
// 21..28).
using ChannelTestProc = bool (*)(const StimChannel* channel);
extern ChannelTestProc IsLockInChannel_StimHooks;
extern ChannelTestProc IsChirpChannel_StimHooks;

// Wave parameters of a channel, sources resolved through the pool.
using ChannelValueProc = double (*)(StimChannel* channel);
using ChannelCycleProc = double (*)(StimChannel* channel, double segmentDuration);
// SquareDurFactor when in use (SquareCycleMode not 2, at least 0.001),
// else 0.5.
extern ChannelValueProc GetDurationFactor_StimHooks;
// SineAmplitude from its source.
extern ChannelValueProc GetSineAmplitude_StimHooks;
// SineCycle when SineCycleMode is 0 or 2, else the segment duration.
extern ChannelCycleProc GetSineCycleDuration_StimHooks;
// SineCycle when the square uses the sine parameters (both cycle modes
// 2), SquareCycle when SquareCycleMode is 0 or 2, else the segment duration.
extern ChannelCycleProc GetSquareCycleDuration_StimHooks;
// The sine amplitude with the sine parameters, else SquarePosAmplitude
// from its source.
extern ChannelValueProc GetSquarePosAmplitude_StimHooks;
// Minus the sine amplitude with the sine parameters, SquareNegAmplitude
// from its source when the duration factor is in use, else minus the
// positive amplitude.
extern ChannelValueProc GetSquareNegAmplitude_StimHooks;
// ChirpAmplitude from its source.
extern ChannelValueProc GetChirpAmplitude_StimHooks;

// The mean of n samples of a trace from sample first (default: of its
// loaded real32 samples; 0 when they are not there).
using TraceMeanProc = double (*)(const TraceRecord* trace, int32_t first, int32_t n);
extern TraceMeanProc ComputeMean_StimHooks;

void InitModule_StimHooks();
// Puts every default back.
void ResetDefaults_StimHooks();
