/*
 * Applies a formula to each sample of a trace in place, running ParserExtension_ParserProcs in
 * trace mode one point at a time. The loop carries the previous sample to build the trapezoidal
 * integral Q and the difference quotient DT. Results go into a retained scratch vector and reach
 * data only after every point succeeds.
 */
#include "tracewin/TraceEquation.h"

#include <vector>

#include "numerics/Parser.h"

namespace {
// The new values until every point is computed; kept between calls so a
// computation allocates only when a trace is longer than any before.
std::vector<float>& Results() {
  static std::vector<float> kept;
  return kept;
}
}  // namespace

bool ComputeTraceEquation_OnlineFit(StrIn formula, SweepRecord* sweep, float* data,
                                    int32_t count, int32_t startIndex, double xStart, double dx,
                                    TraceDataProc_ParserProcs dataProc, StrOut errorText) {
  Clear_Strings(errorText);
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  args.TraceMode = true;
  args.TraceContext = sweep;
  if (dataProc) args.TraceDataProc = dataProc;
  // Without data a single parse at startIndex checks the formula; with no sweep, valid TR and TB
  // indices read as 0.
  if (!data) {
    if (sweep || count > 1) {
      Assign_Strings(errorText, "Equation: calling with illegal parameters");
      return false;
    }
    args.TraceIndex = startIndex;
    args.TraceX = xStart;
    double value = 0.0;
    int32_t position = 0;
    return StringToReal_Parser(formula, value, errorText, position, ParserExtension_ParserProcs, &args);
  }
  if (count <= 0) return true;
  std::vector<float>& result = Results();
  // The vector only grows.
  if (result.size() < static_cast<size_t>(count)) result.resize(static_cast<size_t>(count));
  double previous = 0.0;
  double q = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double y = data[i];
    args.TraceIndex = startIndex + i;
    args.TraceX = xStart + i * dx;
    args.TraceY = y;
    // At the first point Q and DT stay 0. After that, samples 1 then 3 with dx 0.5 give Q =
    // (3+1)/2*0.5 = 1 and DT = (3-1)/0.5 = 4.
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
  // Copying only after the loop keeps data untouched when any point fails.
  for (int32_t i = 0; i < count; ++i) data[i] = result[static_cast<size_t>(i)];
  return true;
}
