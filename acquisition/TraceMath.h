// Build instructions of the channels: a formula that computes a trace from
// the other traces of the sweep, followed after ";" by keywords that set
// properties of the channel's trace or change how the series is acquired.
//
// The formula is an expression over whole traces (T n, trace buffers B n,
// shifted traces S(n,k), values V n, zero offsets Z n, means M(n,o,l), the
// running area, derivative and integral A n, C n, D n, I n) with + - * /
// and brackets, evaluated on 4-byte real vectors straight into the target
// trace; or an equation in double quotes that the trace-equation evaluator
// computes point by point. Without a sweep both only check the text.
//
// Keywords are found anywhere in the text, in any case: TCKIND(, YRANGE=,
// YRANGE(, NAME=", TCOUNT=, XSTART=, XTRACE=, NOCONT, FLUSH, NOLOCKIN,
// SLAVE, VC-SWITCH=, CC-SWITCH=. Those with a value after "=" count only
// from the text's second character on.
//
// Every reader empties the caller's error text first and leaves it empty
// on success; error texts begin "Math. Error: ".
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "tracewin/ParserProcs.h"

// The data-address procedure: trace count (1..32 traces of the sweep,
// 33..36 trace buffers) to the trace, its samples and points (count in: 0
// or a limit).
using TraceAdrProc_TraceMath = TraceDataProc_ParserProcs;

// Work text of the expression after priority expansion.
constexpr int32_t kWorkText_TraceMath = 128;
constexpr int32_t kLevels_TraceMath = 100;

// The trace's run-time flag set by NOCONT: computed once the data of a
// continuous sweep are complete, not chunk by chunk. The loader's first
// byte already tells that a trace's Y range is valid, so this one is the
// second.
inline uint8_t& Delayed_TraceMath(TraceRecord* trace) { return trace->LoaderByte2; }

// Batch control: communication with another instance is active (default
// FALSE while batch control is absent).
extern bool (*BatchActive_TraceMath)();

// Computes the samples of trace target of sweep from text: an expression,
// or an equation when text begins with a double quote. sweep NIL checks
// only. firstBlock is FALSE for the later chunks of a continuous sweep,
// where integrals and derivatives continue from the sample before.
bool Compute_TraceMath(StrIn text, TraceAdrProc_TraceMath dataAdr, int32_t target,
                       SweepRecord* sweep, bool firstBlock, StrOut errorText);

// TCKIND(kind,enumerator): the trace kind and enumerator.
void GetTraceKind_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText);
// YRANGE=value: the Y range when value is not 0 (trace NIL: check only).
void GetYRange_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText);
// YRANGE(count,factor): the Y range of the trace with that count in the
// same sweep times factor (trace NIL: check only, count 1..32).
void CopyYRange_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText);
// NAME="text": the label, cut to 31 characters; an empty name changes
// nothing.
void GetName_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText);
// TCOUNT=n: the trace count the channel's trace takes; 0 when absent or
// wrong.
int32_t GetTraceID_TraceMath(StrIn text, StrOut errorText);
// XSTART=T/F and XTRACE=n: the parametric flags of the trace.
void IsParametric_TraceMath(TraceRecord* trace, StrIn text, StrOut errorText);
// NOCONT: the trace's delayed flag.
void GetNoCont_TraceMath(TraceRecord* trace, StrIn text);
// FLUSH present.
bool GetFlush_TraceMath(StrIn text);
// FALSE when the channel's instruction holds NOLOCKIN.
bool AllowLockIn_TraceMath(StimChannel* channel, StrIn text);
// FALSE only when batch communication is on and an input channel of the
// sequence reads its trace from the other instance (SLAVE).
bool AllowContinuous_TraceMath(Stimulation* sequence);
// The amplifier mode switch of the sequence: the link channel and the
// switch segment (negated for CC-SWITCH=); FALSE with a message.
bool SwitchMode_TraceMath(Stimulation* sequence, int32_t& linkChannel, int32_t& switchSegment,
                          StrOut errorText);
// Standard data-address procedure, parser state cleared.
void InitModule_TraceMath();

// ---- the expression evaluator --------------------------------------------------------
// Capitalises text up to NUL or ";" into work and brackets every product
// or quotient that follows a sum or difference, so that a strictly
// left-to-right evaluation respects operator priority. FALSE when work
// would overflow.
bool HandleOperationPriority(StrIn text, char (&work)[kWorkText_TraceMath]);
// Evaluates the expanded work text into trace target of sweep (NIL: check
// only) through the data-address procedure of the running computation.
bool DoCompute(StrIn work, int32_t target, SweepRecord* sweep, bool firstBlock,
               StrOut errorText);
// The data-address procedure of the running computation.
extern TraceAdrProc_TraceMath OperandToTraceAdr;
