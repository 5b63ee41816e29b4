// The application's operands of the formula language: analysis results
// (F), amplifier parameters (P), stored values (V), dialog and menu items
// (ICON), the amplitude of a DAC scaling equation (AMPL), the X of a
// piecewise equation, and while a trace equation runs point by point the
// current point (X, Y, Q, DT, I), the traces of the sweep (TR) and the
// trace buffers (TB). The caller fills a ParserExtensionArgs and passes it
// with ParserExtension_ParserProcs to StringToReal_Parser.
//
// The services of subsystems above this layer (the online analysis, the
// amplifier, the macro item values, the Oscilloscope's trace list, the
// display's held samples) are procedure variables with least defaults.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct SweepRecord;
struct TraceRecord;

// Finds the samples of trace count of context. count: in the samples the
// caller needs (0: all), out the number available. FALSE with errorText.
using TraceDataProc_ParserProcs = bool (*)(int32_t traceCount, SweepRecord* context,
                                           TraceRecord*& trace, float*& data, int32_t& count,
                                           StrOut errorText);

struct ParserExtensionArgs {
  bool RangeMode;
  bool RangeXAllowed;
  double RangeX;
  int32_t FunctionIndex;
  bool TraceMode;
  SweepRecord* TraceContext;
  TraceDataProc_ParserProcs TraceDataProc;
  double TraceX;
  double TraceY;
  double TraceQ;
  double TraceDt;
  int32_t TraceIndex;
  bool AmplitudeMode;
  double Amplitude;
};

// The ParserExtensionProc; arguments is a ParserExtensionArgs (NIL: as
// after InitExtensionArgs_ParserProcs).
bool ParserExtension_ParserProcs(bool lookup, StrIn name, StrIn text, int32_t& position,
                                 double argument, bool& isValue, double& value,
                                 StrOut errorText, void* arguments);

// Every field 0, FALSE or NIL; TraceDataProc the offline procedure.
ParserExtensionArgs* InitExtensionArgs_ParserProcs(ParserExtensionArgs& args);

// For stored sweeps: the samples held for display, else those of a
// temporary block, loading the trace into it when it does not hold it.
bool Offline_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* context,
                                             TraceRecord*& trace, float*& data,
                                             int32_t& count, StrOut errorText);
// For the sweep being acquired: the samples the trace record holds.
bool OnlinePulsed_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* context,
                                                  TraceRecord*& trace, float*& data,
                                                  int32_t& count, StrOut errorText);

// Writes the formula help into the Notebook after an empty line.
void WriteHelp_ParserProcs(StrIn title, bool traceMode, bool amplitudeMode);

// Removes leading blanks, then leading tabs, then trailing blanks.
void Trim_ParserProcs(StrOut text);

// Services of higher layers.
// The latest result of analysis function index (1..); NaN while none.
using LastResultProc_ParserProcs = double (*)(int32_t index);
extern LastResultProc_ParserProcs LastResult_ParserProcs;
// Amplifier parameter index (from 0); FALSE when refused (default).
using ParamValueProc_ParserProcs = bool (*)(int32_t index, double& value);
extern ParamValueProc_ParserProcs ParamValue_ParserProcs;
// The current value of the dialog or menu item a macro descriptor names;
// FALSE when it cannot be read (default).
using ItemValueProc_ParserProcs = bool (*)(StrIn descriptor, double& value);
extern ItemValueProc_ParserProcs ItemValue_ParserProcs;
// The name the Oscilloscope's trace list shows for trace count (1..);
// default: the label of that trace of context. FALSE when there is none.
using TraceNameProc_ParserProcs = bool (*)(int32_t traceCount, SweepRecord* context,
                                           StrOut name);
extern TraceNameProc_ParserProcs TraceName_ParserProcs;
// The samples of trace already held for display, NIL when none (default:
// the trace's own vector when it holds all its samples from the first).
using HeldDataProc_ParserProcs = float* (*)(SweepRecord* context, TraceRecord* trace);
extern HeldDataProc_ParserProcs HeldData_ParserProcs;
void ResetHooks_ParserProcs();
