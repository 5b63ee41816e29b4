// The test controls without the test window: the queries return the flags,
// and single keys typed into the Notebook steer the run.
#include "amplifier/calibration/VxNTestGraphics.h"

#include <gtest/gtest.h>

#include "measure/TestIO.h"
#include "platform/PEvents.h"
#include "window/EditState.h"
#include "window/TerminalFixture.h"

namespace {

class VxNTestGraphicsTest : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    InitModule_TestBase();
    InitModule_VxNTestGraphics();
    ListConsole_EditState = term;  // the Notebook
  }
  void TearDown() override {
    InitModule_TestBase();
    TerminalFixture::TearDown();
  }
  // Types the key into the Notebook and polls as a test loop does, until
  // the key has been taken.
  bool Type(char key) {
    PostKey_PEvents(key);
    bool aborted = false;
    for (int i = 0; i < 8; ++i) {
      aborted = Abort_VxNTestGraphics(true);
      if (Stopped_TestBase || Continue_TestBase || Aborted_TestBase) break;
    }
    return aborted;
  }
};

TEST_F(VxNTestGraphicsTest, NotebookKeysStopContinueOrAbortTheRun) {
  EXPECT_FALSE(DialogOpen_VxNTestGraphics());
  EXPECT_FALSE(Abort_VxNTestGraphics(true));  // nothing typed: at once
  EXPECT_FALSE(Type('s'));
  EXPECT_TRUE(Stopped_TestBase);
  EXPECT_FALSE(Type('x'));
  EXPECT_TRUE(Continue_TestBase);
  EXPECT_FALSE(Stopped_TestBase);
  Continue_TestBase = false;
  EXPECT_TRUE(Type('q'));
  EXPECT_TRUE(Aborted_TestBase);
  EXPECT_TRUE(Abort_VxNTestGraphics(false));  // every later call too
  EXPECT_TRUE(DoAbort_VxNTestGraphics());
}

TEST_F(VxNTestGraphicsTest, WithoutTheWindowTheQueriesGiveTheFlagsAndPausesReturn) {
  Stopped_TestBase = GeneratorOn_TestBase = Repeat_TestBase = true;
  Pausing_TestBase = true;
  Activate_VxNTestGraphics(true, true, true, true, false);
  WaitForInput_VxNTestGraphics();
  Wait_VxNTestGraphics();
  EXPECT_TRUE(DoStop_VxNTestGraphics());
  EXPECT_TRUE(GeneratorOn_VxNTestGraphics());
  EXPECT_FALSE(DoContinue_VxNTestGraphics());
  EXPECT_TRUE(DoRepeat_VxNTestGraphics());
  EXPECT_FALSE(DoRepeat_VxNTestGraphics());  // each press once
}

}  // namespace
