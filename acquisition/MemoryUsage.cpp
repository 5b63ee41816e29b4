/*
 * Estimates the bytes the acquisition will need from the configured maximum points and traces, and
 * reports the heap's state. CheckAndWrite does all the work, and the three entry points choose
 * whether it writes a table, a single heap line, or nothing. For example, with S = P = 1e6 and T =
 * 4, F = 138 and G = 452 (since 2S > P), giving 24e6 + 1.38e8 + 4.52e8 = 6.14e8 bytes.
 */
#include "acquisition/MemoryUsage.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Buffer.h"
#include "dialogs/Alert.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

bool initialized = false;

constexpr double kMinimumUsage = 24000000.0;

// S and P are the sample and stimulus points, F and G the bytes per point, and E the total.
struct Estimate {
  double S, P;
  int32_t F, G;
  double E;
};

void ComputeFactors(double S, double P, int32_t T, int32_t& F, int32_t& G) {
  F = 2 + 12 * T + 88;
  G = 436;
  if (2.0 * S <= P) {
    F += 8;
  } else {
    G += 16;
  }
}

void Value(double v) { WriteEngineering_TermIO(v, 7, 7); }

// Heap figures are clamped to 0 through UINT32_MAX before being written.
double Heap(int64_t bytes) { return static_cast<double>(std::clamp<int64_t>(bytes, 0, UINT32_MAX)); }

Estimate CheckAndWrite(bool table, bool heapLine) {
  const ProgramSettings& s = Settings_Setup;
  Estimate e{double(s.NextMaxSamplePoints), double(s.NextMaxStimPoints), 0, 0, 0.0};
  ComputeFactors(e.S, e.P, s.MaxStimTraces, e.F, e.G);
  e.E = kMinimumUsage + e.P * e.F + e.S * e.G;
  int64_t total = 0, used = 0, free = 0;
  // The heap is queried only when something will be written.
  if (table || heapLine) GetMemoryInfo_Buffer(total, used, free);
  if (table) {
    WriteLine_TermIO("                          Factor    Bytes");
    WriteString_TermIO("MaxSamplePoints");
    Value(e.S);
    WriteString_TermIO("B  ");
    WriteInt_TermIO(e.G, 6);
    Value(e.S * e.G);
    WriteLine_TermIO("B  ");
    WriteString_TermIO("MaxStimPoints  ");
    Value(e.P);
    WriteString_TermIO("B  ");
    WriteInt_TermIO(e.F, 6);
    Value(e.P * e.F);
    WriteLine_TermIO("B  ");
    const std::pair<const char*, double> rows[] = {
        {"Minimum Program Usage           ", kMinimumUsage},
        {"Estimated Total Usage           ", e.E},
        {"Allocate Memory                 ", Heap(total)},
        {"Free Space                      ", Heap(free)}};
    for (const auto& [label, v] : rows) {
      WriteString_TermIO(StrIn::C(label));
      Value(v);
      WriteLine_TermIO("B  ");
    }
  } else if (heapLine) {
    WriteString_TermIO("Allocate Memory:");
    Value(Heap(total));
    WriteString_TermIO("B  -  Free:");
    Value(Heap(free));
    WriteLine_TermIO("B  ");
  }
  return e;
}

}  // namespace

void InitModule_MemoryUsage() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_Alert();
  InitModule_TermIO();
}

void WriteUsage_MemoryUsage() { CheckAndWrite(true, false); }

void WriteAlloc_MemoryUsage() { CheckAndWrite(false, true); }

double CheckAtStart_MemoryUsage() { return CheckAndWrite(false, false).E; }

void ErrorAlert_MemoryUsage(StrIn text) {
  char message[256] = "";
  // The caller's text comes first, then an empty line, then the notice.
  Assign_Strings(message, text);
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "There seems to be insufficient memory on this computer ");
  Concat_Strings(message, "for the present Configuration settings ");
  Concat_Strings(message, "(memory = total available or \"virtual\").");
  Beep_Alert();
  Choice_Alert(message, "", "", "OK", 0);
}
