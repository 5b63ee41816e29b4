// Tests of the LoxarD driver against simulated units: a fresh folder for the
// units' volumes (in shared memory when the machine has it, so that the
// driver's flush after every write costs nothing), the driver's global
// context, and helpers to read the simulated unit's trace.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "loxard/LoxarDGlobalContext.h"
#include "platform/loxard/SimLoxarDApi.h"

class SimUnitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    std::string pattern = base + "loxard-";
    for (const char* c = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(); *c; ++c)
      pattern += char(std::tolower(static_cast<unsigned char>(*c)));
    pattern += "XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern + "/";
  }

  void TearDown() override {
    units.clear();
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }

  // A simulated unit with its volume in the test's folder.
  SimLoxarDUnit* AddUnit(const std::string& volume, const SimLoxarDConfig& config = {}) {
    auto unit = SimLoxarDUnit::Create(root + volume, config);
    EXPECT_NE(unit, nullptr);
    units.push_back(std::move(unit));
    return units.back().get();
  }

  std::string root;
  LoxarDGlobalContext context;
  std::vector<std::unique_ptr<SimLoxarDUnit>> units;
};

// The accesses of a trace at one address.
inline std::vector<SimLoxarDAccess> At(const std::vector<SimLoxarDAccess>& trace, int64_t address) {
  std::vector<SimLoxarDAccess> r;
  for (const auto& a : trace)
    if (a.address == address) r.push_back(a);
  return r;
}

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
inline uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
