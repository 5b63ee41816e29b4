// Replays the checked-in corpus of the data file header fuzzer: every file
// is read as a data file and its trailing trace read, copied and compressed
// (tests/fuzz/DataFileFuzzLoad.h). Each must finish without harm; the
// bundles among them must be recognised.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/datafile/DataFixture.h"
#include "tests/fuzz/DataFileFuzzLoad.h"

namespace {

class HeaderCorpusReplayTest : public DataFixture {};

TEST_F(HeaderCorpusReplayTest, EveryCorpusFileIsReadWithoutHarm) {
  InitModule_DataFile();
  CurrTree_TreeTools.DataFile.isOpen = false;
  const std::string dir = std::string(GALVORA_FIXTURES) + "/datafile-header-corpus";
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(e->d_name);
    closedir(d);
  }
  ASSERT_GE(files.size(), 5u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string data = temp_folder::Slurp(dir + "/" + name);
    datafile_fuzz::LoadOne(reinterpret_cast<const uint8_t*>(data.data()), data.size(), P("x.dat"),
                           P("y.dat"));
    EXPECT_FALSE(CurrTree_TreeTools.DataFile.isOpen);
    if (name.rfind("dat2-", 0) == 0) {
      IOHandle file;
      ASSERT_TRUE(Open_IOBytes(StrIn::C(P("x.dat").c_str()), nullptr, IORead, file));
      BundleHeader header{};
      EXPECT_TRUE(ReadHeader_DataFile(header, file, false, true));
      EXPECT_EQ(header.Items, 10);
      EXPECT_EQ(GetFileKind_DataFile(header.Signature), Dat2Kind_DataFile);
      Close_IOBytes(file);
    }
  }
  Shutdown_DataFile();
}

}  // namespace
