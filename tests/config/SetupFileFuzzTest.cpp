// A bounded run of damaged configuration files through the reader: random
// byte changes, cuts and line swaps of a written file. None may crash or
// hang, and a refused one must leave the record as it was.
#include <random>

#include "ConfigFixture.h"
#include "SetupFileFuzzLoad.h"

namespace {

class SetupFileFuzzTest : public ConfigFixture {};

TEST_F(SetupFileFuzzTest, DamagedFilesNeverCrashAndARefusedOneChangesNothing) {
  Settings_Setup.ActiveAmpl = 4;
  Assign_Strings(Settings_Setup.Username, "fuzz");
  ASSERT_TRUE(Write(P("seed.set")));
  const std::string seed = temp_folder::Slurp(P("seed.set"));
  std::mt19937 random(4711);
  int32_t accepted = 0;
  for (int round = 0; round < 80; ++round) {
    std::string data = seed;
    switch (round % 4) {
      case 0:  // a few bytes changed
        for (int k = 0; k < 1 + int(random() % 4); ++k) data[random() % data.size()] = char(random() % 256);
        break;
      case 1:  // cut short
        data.resize(random() % data.size());
        break;
      case 2: {  // a line's value replaced by a blank, below blank or quote
        const std::size_t at = data.find(' ', random() % data.size());
        if (at != std::string::npos && at + 1 < data.size()) data[at + 1] = "\x01\" ,-"[random() % 5];
        break;
      }
      default: {  // a piece moved elsewhere
        const std::size_t from = random() % data.size(), n = random() % 200;
        const std::string piece = data.substr(from, n);
        data.erase(from, piece.size());
        data.insert(random() % (data.size() + 1), piece);
        break;
      }
    }
    SCOPED_TRACE(round);
    ASSERT_TRUE(setup_fuzz::Load(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    accepted += Settings_Setup.ShownTraces != 7;
  }
  EXPECT_LT(accepted, 80);
}

// Every cut of a written file up to 200 bytes, the empty file included:
// read or refused, never a crash, and a refused one changes nothing.
TEST_F(SetupFileFuzzTest, EveryShortCutOfAWrittenFileIsReadOrRefusedWhole) {
  ASSERT_TRUE(Write(P("seed.set")));
  const std::string seed = temp_folder::Slurp(P("seed.set"));
  ASSERT_GT(seed.size(), 200u);
  for (std::size_t length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(setup_fuzz::Load(reinterpret_cast<const uint8_t*>(seed.data()), length));
  }
}

}  // namespace
