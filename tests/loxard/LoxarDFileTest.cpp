/*
 * Tests of LoxarDFile, a channel on one file: positioned reads and writes, the exclusive lock on a
 * unit's data file, and the status codes of missing paths and of failing or short accesses. They
 * also cover path truncation and the checks that stop the program on caller errors. Simulated
 * units provide data files that can fail, be unplugged and be plugged in again.
 */
#include "loxard/LoxarDFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "SimUnitFixture.h"
#include "loxard/LoxarDTypes.h"

namespace {

class LoxarDFileTest : public SimUnitFixture {};

TEST_F(LoxarDFileTest, PositionedWriteThenReadOfAPlainFile) {
  std::string path = root + "plain";
  // Open does not create files, as the missing-path test shows, so an empty file is made first.
  int f = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(f, 0);
  ::close(f);
  LoxarDFile file;
  ASSERT_EQ(0, file.Open(path.c_str()));
  const char text[] = "block at 0x2000";
  EXPECT_EQ(0, file.Write(0x2000, sizeof text, text));
  char back[sizeof text] = {};
  // The write extended the file to 0x2000 plus 16 bytes, so a 64-byte read from there comes up
  // short.
  EXPECT_EQ(0, file.Read(0x2000, sizeof back, back));
  EXPECT_STREQ(text, back);
  // Past the end of the file the read is short.
  EXPECT_EQ(LoxarDStatus_ReadIncomplete, file.Read(0x2000, 64, back));
}

TEST_F(LoxarDFileTest, ExclusiveLockRefusesASecondChannelUntilTheFirstLetsGo) {
  SimLoxarDUnit* unit = AddUnit("vol");
  std::string other = root + "other";
  ::close(::open(other.c_str(), O_RDWR | O_CREAT, 0644));

  LoxarDFile first, second;
  ASSERT_EQ(0, first.Open(unit->DataFile().c_str()));
  // The first channel holds the lock on the unit's data file, so the second is refused and stays
  // closed.
  EXPECT_EQ(LoxarDStatus_DeviceInUse, second.Open(unit->DataFile().c_str()));
  EXPECT_FALSE(second.IsOpen());
  // Opening another file on the same channel closes the first one and
  // releases its lock.
  ASSERT_EQ(0, first.Open(other.c_str()));
  EXPECT_EQ(0, second.Open(unit->DataFile().c_str()));
}

TEST_F(LoxarDFileTest, MissingPathGives5) {
  LoxarDFile file;
  EXPECT_EQ(LoxarDStatus_DeviceCannotOpen, file.Open((root + "no/DAQM/Velnor/DATA").c_str()));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(LoxarDFileTest, FailedAndIncompleteAccessesGiveTheirCodes) {
  SimLoxarDUnit* unit = AddUnit("vol");
  LoxarDFile file;
  ASSERT_EQ(0, file.Open(unit->DataFile().c_str()));
  uint8_t block[4096] = {};
  struct Case {
    bool write;
    SimLoxarDFaultKind kind;
    int32_t expected;
  } cases[] = {
      {false, SimLoxarDFaultKind::Short, LoxarDStatus_ReadIncomplete},
      {true, SimLoxarDFaultKind::Short, LoxarDStatus_WriteIncomplete},
      {false, SimLoxarDFaultKind::IOError, LoxarDStatus_FileIO},
      {true, SimLoxarDFaultKind::IOError, LoxarDStatus_FileIO},
      {true, SimLoxarDFaultKind::SyncError, LoxarDStatus_FileIO},
  };
  for (const Case& c : cases) {
    // Each fault matches the access and address of the call below and is used up by it.
    unit->InjectFault(SimLoxarDFault{c.write, 0x1200000, c.kind, 1});
    int32_t r = c.write ? file.Write(0x1200000, 4096, block) : file.Read(0x1200000, 4096, block);
    EXPECT_EQ(c.expected, r) << "write " << c.write << " kind " << int(c.kind);
    // The fault was used up: the next access goes through.
    EXPECT_EQ(0, c.write ? file.Write(0x1200000, 4096, block) : file.Read(0x1200000, 4096, block));
  }
}

TEST_F(LoxarDFileTest, UnpluggedUnitFailsEveryAccessAndCannotBeReopened) {
  SimLoxarDUnit* unit = AddUnit("vol");
  LoxarDFile file;
  ASSERT_EQ(0, file.Open(unit->DataFile().c_str()));
  unit->Unplug();
  uint8_t block[4096] = {};
  EXPECT_EQ(LoxarDStatus_FileIO, file.Read(0x800000, 4096, block));
  EXPECT_EQ(LoxarDStatus_FileIO, file.Write(0x1200000, 4096, block));
  LoxarDFile again;
  // An unplugged unit's data file cannot be opened at all.
  EXPECT_EQ(LoxarDStatus_DeviceCannotOpen, again.Open(unit->DataFile().c_str()));
  // Plugged in again, the stale descriptor still fails; a new one works.
  ASSERT_TRUE(unit->Plug());
  EXPECT_EQ(LoxarDStatus_FileIO, file.Read(0x800000, 4096, block));
  ASSERT_EQ(0, again.Open(unit->DataFile().c_str()));
  EXPECT_EQ(0, again.Read(0x800000, 4096, block));
  // The first bytes at 0x800000 are the unit's "VLNR" signature.
  EXPECT_EQ(0, std::memcmp(block, "VLNR", 4));
}

TEST_F(LoxarDFileTest, PathIsCutTo255Characters) {
  // The path is 300 characters long, root included.
  std::string path = root + std::string(300 - root.size(), 'p');
  LoxarDFile file;
  EXPECT_EQ(LoxarDStatus_DeviceCannotOpen, file.Open(path.c_str()));
  // The stored name keeps the first 255 characters, and IsFileName compares against that stored
  // name.
  EXPECT_EQ(255u, std::strlen(file.name));
  EXPECT_FALSE(file.IsFileName(path.c_str()));
  EXPECT_TRUE(file.IsFileName(path.substr(0, 255).c_str()));
}

TEST_F(LoxarDFileTest, DescriptorZeroIsAnOpenChannel) {
  SimLoxarDUnit* unit = AddUnit("vol");
  // With descriptor 0 closed, the next open gets the lowest free descriptor, 0. The channel must
  // therefore treat 0 as open and only -1 as closed.
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  ::close(0);
  {
    LoxarDFile file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(0, file.Open(unit->DataFile().c_str()));
    EXPECT_EQ(0, file.fd);
    EXPECT_TRUE(file.IsOpen());
    uint8_t block[4096];
    EXPECT_EQ(0, file.Read(0x800000, 4096, block));
    file.Close();
    EXPECT_EQ(-1, file.fd);
  }
  // Standard input is restored from the saved copy.
  ASSERT_EQ(0, dup2(saved, 0));
  ::close(saved);
}

TEST(LoxarDFileDeathTest, CallerErrorsStopTheProgram) {
  LoxarDFile file;
  uint8_t block[16];
  // Each caller error fails an assertion whose text the death test matches: a zero size, a
  // negative address and an empty path.
  EXPECT_DEATH(file.Read(0, 0, block), "size > 0");
  EXPECT_DEATH(file.Write(-1, 16, block), "address >= 0");
  EXPECT_DEATH(file.Open(""), "path\\[0\\] != 0");
}

}  // namespace
