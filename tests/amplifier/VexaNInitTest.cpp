// The folder for screen files beside the default folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "../core/TempFolderFixture.h"
#include "amplifier/VexaNInit.h"
#include "core/IOBase.h"

namespace {

class VexaNInitTest : public TempFolderFixture {};

TEST_F(VexaNInitTest, ScreenFolderLiesBesideTheDefaultFolder) {
  ASSERT_EQ(0, mkdir(P("Data").c_str(), 0700));
  ASSERT_EQ(0, mkdir(P("Data/Amp").c_str(), 0700));
  ASSERT_EQ(0, mkdir(P("Data/VexaScreen").c_str(), 0700));
  ASSERT_EQ(0, SetDirectory_IOBase(StrIn::C(P("Data/Amp/").c_str())));
  SetVexaScreenPath_VexaNInit();
  EXPECT_EQ(P("Data/VexaScreen/"), std::string(DefaultDir_IOBase));
  // At the root there is no folder beside: it stays.
  ASSERT_EQ(0, SetDirectory_IOBase("/"));
  SetVexaScreenPath_VexaNInit();
  EXPECT_EQ("/", std::string(DefaultDir_IOBase));
}

}  // namespace
