/*
 * Tests the link between this program and an external imaging application, which runs through
 * batch-control files in the test's temporary folder. The fixture starts batch control as a sender
 * and reads the last command back from "VxNBatch.In". A fake clock decides when the periodic
 * task's poll is due. Modal answers are queued with QueueButton_PModal before the call that shows
 * the dialog. The tests cover the version check, starting and polling the link, failed launches
 * and ended links, camera-event commands, replacement of queued commands, and the frame named by a
 * selected trace.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingParams.h"
#include "photometry/ImagingRoi.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "platform/PModal.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "tests/pgf_editor/PoolFixture.h"

namespace {

// Imaging on, batch control a sender without polling in the test's folder
// (each line is a block of its own in "VxNBatch.In", which the test reads),
// the clock a fake one.
class ImagingLinkTest : public PoolFixture {
 protected:
  // PoolFixture::SetUp must run first because it saves the settings and state that TearDown puts
  // back. Startup_QZComm must come after the BatchComm settings, since it reads them; Alerts()
  // then drops any alerts raised during start-up so each test sees only its own.
  void SetUp() override {
    PoolFixture::SetUp();
    EnterTemp();
    InstallFakeClock(100.0, 1.0e9);
    ASSERT_TRUE(GenDefPool_PgfPool());
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 4;
    Settings_Setup.Vistrel = false;
    InitModule_Photometry();
    InitParams_79(Settings_Setup.Photo, 1);
    State_StimBase.Acquiring = false;
    InitModules_QZComm();
    Settings_Setup.BatchCommKind = 2;
    // The value comes from the field, which ImagingLinkPollingTest sets to true before calling
    // this SetUp.
    Settings_Setup.BatchCommPolling = polling;
    Settings_Setup.BatchCommAddresses = 0;
    Settings_Setup.BatchCommTarget = 0;
    Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(tmp.c_str()));
    State_StimBase.BatchActive = true;
    ASSERT_TRUE(Startup_QZComm());
    CurrTree_TreeTools.Selection = TreeSelection{};
    Alerts();
  }
  // Batch control is closed and its module reset before PoolFixture::TearDown restores the
  // settings it was started from, so the next test starts from a fresh QZComm state.
  void TearDown() override {
    Close_QZComm();
    InitModules_QZComm();
    CurrTree_TreeTools.Selection = TreeSelection{};
    RemoveFakeClock();
    PoolFixture::TearDown();
  }

  // The line of the last block this program wrote.
  std::string Sent() const {
    // The first line of a block is a header and the second is the command. If the file is missing
    // or has only one line, getline fails and the result is an empty string.
    std::ifstream in(tmp + "VxNBatch.In");
    std::string head, line;
    std::getline(in, head);
    std::getline(in, line);
    return line;
  }

  bool polling = false;
};

TEST_F(ImagingLinkTest, OnlyTheMajorVersionIsCompared) {
  struct Case {
    int32_t major, minor;
    bool accepted;
  };
  // ImagingKind is set again for each case because a rejected version clears it to 0. Accepting
  // 1x0 and 2x0 even though the alert asks for 1x9 shows that the minor number is ignored.
  for (const Case& c : {Case{0, 12, false}, Case{1, 0, true}, Case{2, 0, true}}) {
    Settings_Setup.ImagingKind = 4;
    ImarelCheckVersion_Photometry(c.major, c.minor);
    EXPECT_EQ(c.accepted ? 4 : 0, Settings_Setup.ImagingKind) << c.major << "x" << c.minor;
    const std::vector<std::string> alerts = Alerts();
    if (c.accepted) {
      EXPECT_TRUE(alerts.empty());
    } else {
      EXPECT_EQ(std::vector<std::string>{"Imarel Version: 0x12 is too old. Required is at least 1x9."}, alerts);
    }
  }
  int32_t major = 0, minor = 0;
  // After all three checks this still reports 1x9, the pair the alert names as required, and not
  // the 2x0 checked last.
  ImagingGetVersion_Photometry(major, minor);
  EXPECT_EQ(1, major);
  EXPECT_EQ(9, minor);
}

TEST_F(ImagingLinkTest, TheLinkPollsTenSecondsAfterAStartWithoutLaunch) {
  // An empty first line: nothing is launched, the link still counts as started.
  std::ofstream(tmp + "ImagingName.On") << "\n";
  // Right after the start, the mode is 1 and the first periodic call at the same clock time leaves
  // it there. Only after 10.5 fake seconds does the poll switch to mode 2 and send the version
  // request.
  ASSERT_TRUE(ImagingStart_Photometry(true));
  EXPECT_EQ(1, ImagingCommMode_Photometry);
  PeriodicTask_Photometry();
  EXPECT_EQ(1, ImagingCommMode_Photometry);
  AdvanceFakeClock(10.5);
  PeriodicTask_Photometry();
  EXPECT_EQ(2, ImagingCommMode_Photometry);
  EXPECT_EQ("ImagingGetVersion", Sent());
  // Imaging switched off ends the periodic work.
  Settings_Setup.ImagingKind = 0;
  AdvanceFakeClock(10.5);
  // The due time is captured so that an unchanged value proves the periodic task did nothing once
  // imaging was off.
  const double due = ImagingReadTime_Photometry;
  PeriodicTask_Photometry();
  EXPECT_EQ(due, ImagingReadTime_Photometry);
}

TEST_F(ImagingLinkTest, ALaunchThatFailsOutsideTheStartOffersToStopImaging) {
  std::ofstream(tmp + "ImagingName.On") << "Missing\n";
  // The answer is queued before the start, because the modal raised by the failed launch takes its
  // button from this queue.
  QueueButton_PModal("Stop Imaging");
  EXPECT_TRUE(ImagingStart_Photometry(false));
  EXPECT_EQ(0, Settings_Setup.ImagingKind);
  const std::vector<PModalRecord> shown = Appeared_PModal();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(std::vector<std::string>{"Stop Imaging"}, shown.back().buttons);
  ASSERT_FALSE(shown.back().texts.empty());
  // The application path is the first line of "ImagingName.On" with ".app" appended, resolved
  // against the temporary folder.
  EXPECT_EQ("Application \"" + tmp + "Missing.app\" failed to start.", shown.back().texts[0]);
}

TEST_F(ImagingLinkTest, TheCameraEventSendsItsCommands) {
  ProtocolEvent event{};
  event.kind = Vistrel_EventKind;
  VistrelParams& p = Params_ProtBase<VistrelParams>(&event);
  p.exposure = 0.05, p.exposureGiven = true, p.action = 0;
  ExecuteDocuEvent_Photometry(&event);
  // With action 0 and an exposure given, the last block is the exposure command with three
  // decimals.
  EXPECT_EQ("ImagingSetExposure    0.050", Sent());
  // The exposure is no longer given, so the block for action 6 carries only the start-video
  // command, and the frame rate does not appear in the line.
  p.exposureGiven = false, p.action = 6, p.frameRate = 12.5, p.frameRateGiven = true;
  ExecuteDocuEvent_Photometry(&event);
  EXPECT_EQ("ImagingStartVideo ", Sent());
  p.action = 1, p.fileFormat = 2, p.fileFormatGiven = true, p.binning = 4, p.binningGiven = true;
  ExecuteDocuEvent_Photometry(&event);
  EXPECT_EQ("ImagingSnapshot ", Sent());
  // While acquiring the commands are dropped.
  State_StimBase.Acquiring = true;
  p.action = 2;
  ExecuteDocuEvent_Photometry(&event);
  // The line is still the snapshot from before, which shows that nothing new was written while
  // acquiring.
  EXPECT_EQ("ImagingSnapshot ", Sent());
  State_StimBase.Acquiring = false;
}

class ImagingLinkPollingTest : public ImagingLinkTest {
 protected:
  void SetUp() override {
    polling = true;
    ImagingLinkTest::SetUp();
  }
};

TEST_F(ImagingLinkPollingTest, QueuedCameraCommandsKeepOnlyTheNewest) {
  ProtocolEvent event{};
  event.kind = Vistrel_EventKind;
  VistrelParams& p = Params_ProtBase<VistrelParams>(&event);
  p.exposureGiven = true;
  for (double e : {0.01, 0.02, 0.03}) {
    p.exposure = e;
    ExecuteDocuEvent_Photometry(&event);
  }
  // Three exposure commands sent while polling leave a single pending block at target 0.
  EXPECT_EQ(1, PendingCount_BatchComm(0));
}

TEST_F(ImagingLinkTest, TheSelectedTargetNamesItsFrame) {
  // Camera on channel 2: 3 exposures a cycle of 0.5 s, 10 cycles a sweep.
  Stimulation* s = Add("Img");
  s->SampleInterval = 1e-3;
  ImagingParameters_PhotometryPgf v;
  v.Exposure[0] = v.Exposure[1] = v.Exposure[2] = 0.05;
  v.Wavelength[0] = 340, v.Wavelength[1] = 380, v.Wavelength[2] = 360;
  v.Readout = 0.01, v.CycleTime = 0.5, v.Cycles = 10;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(s, v, true, true));
  GroupRecord group{};
  group.GroupCount = 3;
  SeriesRecord series{};
  series.SeriesCount = 5;
  SweepRecord sweep{};
  sweep.SweepCount = 2;
  TraceRecord w3{};
  w3.DataKind = VirtualBit_Pulsed;
  w3.SourceChannel = 31 + 5 + 2;  // ROI 2, W3
  // This is a sweep-level selection (level 3) with the "Img" sequence in its stimulus slot; group
  // 3 and series 5 in the sent line come from these counts.
  CurrTree_TreeTools.Selection = TreeSelection{nullptr, &group, &series, &sweep, nullptr, s, 3};
  ImagingTargetSelected_Photometry(&w3, 1.25);
  EXPECT_EQ("ImagingTargetSelected 38, 3, 5, \"\"", Sent());
  ImagingTargetSelected_Photometry(nullptr, 1.25);
  // Without a trace the first number drops from 38 to 36, while the group and series counts stay
  // the same.
  EXPECT_EQ("ImagingTargetSelected 36, 3, 5, \"\"", Sent());
  // Nothing without a camera mode.
  Settings_Setup.ImagingKind = 0;
  ImagingTargetSelected_Photometry(nullptr, 0);
  EXPECT_EQ("ImagingTargetSelected 36, 3, 5, \"\"", Sent());
}

TEST_F(ImagingLinkTest, TheLinkPollsOnAfterTheClockWasMovedBack) {
  // The Control window's resync may set the program's clock back by much
  // more than the poll period: the poll is due then, not that much later.
  std::ofstream(tmp + "ImagingName.On") << "\n";
  ASSERT_TRUE(ImagingStart_Photometry(true));
  // The clock is moved back an hour, and after only 0.5 s more the poll still happens. The second
  // Resync moves the clock forward again by the same amount.
  Resync_RealTime(-3600.0);
  AdvanceFakeClock(0.5);
  PeriodicTask_Photometry();
  Resync_RealTime(3600.0);
  EXPECT_EQ(2, ImagingCommMode_Photometry);
  EXPECT_EQ("ImagingGetVersion", Sent());
}

TEST_F(ImagingLinkTest, AnEndedLinkAsksWhatToDo) {
  // The empty first line of "ImagingName.On": a restart launches nothing;
  // "Missing": the launch fails and only stopping is offered.
  struct Case {
    const char* name;
    std::vector<const char*> answers;
    int32_t kind, quits, mode;
  };
  // The counter is static because the lambda below must be captureless to convert to the function
  // pointer QuitRequest_Photometry.
  static int32_t quits;
  void (*const kept)() = QuitRequest_Photometry;
  QuitRequest_Photometry = [] { ++quits; };
  const Case cases[] = {
      {"\n", {"Stop Imaging"}, 0, 0, 0},
      {"\n", {"Quit"}, 0, 1, 0},
      {"\n", {"Restart Imaging"}, 4, 0, 1},
      {"Missing\n", {"Restart Imaging", "Stop Imaging"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Settings_Setup.ImagingKind = 4;
    // The mode and the pending ROI count are set to non-default values so each case can show what
    // ImagingTerminated_Photometry leaves behind; Pending always ends at 0.
    ImagingCommMode_Photometry = 0;
    Roi_Photometry.Pending = 7;
    quits = 0;
    std::ofstream(tmp + "ImagingName.On") << c.name;
    for (const char* a : c.answers) QueueButton_PModal(a);
    ImagingTerminated_Photometry();
    EXPECT_EQ(c.kind, Settings_Setup.ImagingKind) << c.answers.back();
    EXPECT_EQ(c.quits, quits) << c.answers.back();
    EXPECT_EQ(c.mode, ImagingCommMode_Photometry) << c.answers.back();
    EXPECT_EQ(0, Roi_Photometry.Pending);
    const std::vector<PModalRecord> shown = Appeared_PModal();
    ASSERT_FALSE(shown.empty());
    // Each queued answer closes one modal, and ClearAppeared_PModal empties the list per case, so
    // this index picks the first dialog of the case, the one that offers all three choices.
    EXPECT_EQ((std::vector<std::string>{"Quit", "Stop Imaging", "Restart Imaging"}),
              shown[shown.size() - c.answers.size()].buttons);
    ClearAppeared_PModal();
  }
  QuitRequest_Photometry = kept;
}

}  // namespace
