// Number text and bounded strings, each next to the standard library call a
// caller would otherwise use.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Decode.h"
#include "core/Encode.h"
#include "core/Strings.h"

namespace {

// v starts at -123456 and grows by one per iteration, so the text loses its sign after 123,456
// iterations.
void BM_IntegerDecode(benchmark::State& state) {
  char text[32];
  int32_t v = -123456;
  for (auto _ : state) {
    text[0] = '\0';
    Integer_Decode(v++, text, 10);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_IntegerDecode);

void BM_IntegerToChars(benchmark::State& state) {
  char text[32];
  int32_t v = -123456;
  for (auto _ : state) {
    // to_chars writes no terminator; r.ptr points just past the last character, e.g. after -123456
    // it is text+7, where the zero goes.
    auto r = std::to_chars(text, text + sizeof text, v++);
    *r.ptr = '\0';
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_IntegerToChars);

void BM_FixedDecode(benchmark::State& state) {
  char text[32];
  double x = 3.14159;
  for (auto _ : state) {
    text[0] = '\0';
    Fixed_Decode(x, text, 12, 4);
    x += 0.001;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FixedDecode);

// A fixed set of values such as a measurement shows (currents, voltages,
// times, resistances, signs, zero), taken in turn.
void BM_EngineeringDecode(benchmark::State& state) {
  static const double values[] = {0.000123,  -1.5e-9,  2.2e-12, 0.0,     1.0,      -0.75,
                                  47000.0,   3.3e6,    -12.5,   9.99e-4, 1.234e-6, 250.0,
                                  -4.7e-3,   1e-15,    6.02e8,  0.5};
  constexpr size_t kCount = sizeof values / sizeof values[0];
  char text[32];
  size_t k = 0;
  for (auto _ : state) {
    text[0] = '\0';
    Engineering_Decode(values[k], text, 10);
    // Wraps from the last index back to 0, so all 16 values are taken in turn.
    k = k + 1 == kCount ? 0 : k + 1;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EngineeringDecode);

void BM_Snprintf(benchmark::State& state) {
  char text[32];
  double x = 3.14159;
  for (auto _ : state) {
    // Right-aligns in 12 characters with 4 decimals, e.g. 3.14159 becomes 3.1416 after six spaces.
    std::snprintf(text, sizeof text, "%12.4f", x);
    x += 0.001;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Snprintf);

// References of the real texts: std::to_chars with the same precision
// (fixed as Fixed_Decode, scientific as the engineering form takes it), and
// std::from_chars of the same text.
void BM_FixedToChars(benchmark::State& state) {
  char text[32];
  double x = 3.14159;
  for (auto _ : state) {
    // The end is one short of the buffer, so the terminator written at r.ptr always fits.
    auto r = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::fixed, 4);
    *r.ptr = '\0';
    x += 0.001;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FixedToChars);

void BM_ScientificToChars(benchmark::State& state) {
  static const double values[] = {0.000123,  -1.5e-9,  2.2e-12, 0.0,     1.0,      -0.75,
                                  47000.0,   3.3e6,    -12.5,   9.99e-4, 1.234e-6, 250.0,
                                  -4.7e-3,   1e-15,    6.02e8,  0.5};
  constexpr size_t kCount = sizeof values / sizeof values[0];
  char text[32];
  size_t k = 0;
  for (auto _ : state) {
    // Precision 6 gives six digits after the point, e.g. 0.000123 becomes 1.230000e-04.
    auto r = std::to_chars(text, text + sizeof text - 1, values[k], std::chars_format::scientific, 6);
    *r.ptr = '\0';
    k = k + 1 == kCount ? 0 : k + 1;
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ScientificToChars);

void BM_FromChars(benchmark::State& state) {
  // No leading space here, since from_chars does not skip whitespace; 8 is exactly the length of
  // this text, so no terminator is needed.
  const char* text = "-1.25e-3";
  for (auto _ : state) {
    double x;
    std::from_chars(text, text + 8, x);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_FromChars);

void BM_RealEncode(benchmark::State& state) {
  double x = 0.0;
  for (auto _ : state) {
    // Both the returned value and x pass through DoNotOptimize, so neither the call nor its output
    // can be dropped.
    benchmark::DoNotOptimize(Real_Encode(" -1.25e-3", x));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_RealEncode);

void BM_EngineeringEncode(benchmark::State& state) {
  double x = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Engineering_Encode("2.5m", x));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_EngineeringEncode);

void BM_Strtod(benchmark::State& state) {
  // strtod skips the leading space, so it parses the same text that Real_Encode is given.
  const char* text = " -1.25e-3";
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(text, nullptr));
}
BENCHMARK(BM_Strtod);

void BM_IntegerEncode(benchmark::State& state) {
  int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Integer_Encode(" -12345", v));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_IntegerEncode);

void BM_AssignStrings(benchmark::State& state) {
  char dst[256];
  char src[256];
  // src holds a 100-character string; both copy benchmarks start from it.
  std::memset(src, 'a', 100);
  src[100] = '\0';
  for (auto _ : state) {
    benchmark::DoNotOptimize(Assign_Strings(dst, src));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AssignStrings);

void BM_Strncpy(benchmark::State& state) {
  char dst[256];
  char src[256];
  std::memset(src, 'a', 100);
  src[100] = '\0';
  for (auto _ : state) {
    // Copies at most 255 bytes and then sets the last byte, because strncpy leaves no terminator
    // when the source reaches the count; here it also pads dst with zeros after the 100
    // characters.
    std::strncpy(dst, src, sizeof dst - 1);
    dst[sizeof dst - 1] = '\0';
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Strncpy);

void BM_SearchStrings(benchmark::State& state) {
  char text[256];
  std::memset(text, 'x', 200);
  // The pattern sits at offset 180 of a 200-character text, so the search passes 180 positions
  // before its match.
  std::memcpy(text + 180, "Stimulus", 8);
  text[200] = '\0';
  for (auto _ : state) benchmark::DoNotOptimize(Search_Strings(text, "Stimulus", 0));
}
BENCHMARK(BM_SearchStrings);

void BM_Strstr(benchmark::State& state) {
  char text[256];
  std::memset(text, 'x', 200);
  std::memcpy(text + 180, "Stimulus", 8);
  text[200] = '\0';
  for (auto _ : state) benchmark::DoNotOptimize(std::strstr(text, "Stimulus"));
}
BENCHMARK(BM_Strstr);

}  // namespace
