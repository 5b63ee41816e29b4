// The benchmarks of this folder record their scan in the whole program
// through the tests' program runner, which is a test fixture: the
// recording runs as the one test that the filter names, without the test
// framework's printer, so that the benchmark's own output (the report
// reads it as JSON) stays alone on the standard output.
#pragma once
#include <gtest/gtest.h>

// TRUE when the test ran and passed.
inline bool RunRecording_Bench(const char* test) {
  int argc = 1;
  char name[] = "bench_secm_line";
  char* argv[] = {name, nullptr};
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(filter, test);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  return RUN_ALL_TESTS() == 0;
}
