#include "tracewin/TraceEquation.h"

#include <vector>

#include "numerics/Parser.h"

bool ComputeTraceEquation_OnlineFit(StrIn formula, SweepRecord* sweep, float* data,
                                    int32_t count, double xStart, double dx,
                                    TraceDataProc_ParserProcs dataProc, StrOut errorText) {
  Clear_Strings(errorText);
  if (!data || count <= 0) return true;
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.TraceMode = true;
  args.TraceContext = sweep;
  if (dataProc) args.TraceDataProc = dataProc;
  std::vector<float> result(static_cast<size_t>(count));
  double previous = 0.0;
  double q = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double y = data[i];
    args.TraceIndex = i;
    args.TraceX = xStart + i * dx;
    args.TraceY = y;
    if (i > 0) {
      q += (y + previous) / 2.0 * dx;
      args.TraceDt = dx != 0.0 ? (y - previous) / dx : 0.0;
    }
    args.TraceQ = q;
    double value = 0.0;
    int32_t position = 0;
    if (!StringToReal_Parser(formula, value, errorText, position, ParserExtension_ParserProcs,
                             &args))
      return false;
    result[static_cast<size_t>(i)] = static_cast<float>(value);
    previous = y;
  }
  for (int32_t i = 0; i < count; ++i) data[i] = result[static_cast<size_t>(i)];
  return true;
}
