// The Photometry window with settings no user should have written: a light
// source number beyond the list, a filter position beyond the wheel. The
// window comes up, nothing invalid goes out, the values are mended.
#include "core/Hooks.h"
#include "dialogs/ModDialog.h"
#include "iocontrol/IOControlsFixture.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryWindow.h"
#include "platform/tanq/TanqSim.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "state/Setup.h"

namespace {

class PhotometryBadInputTest : public IOControlsFixture {
 protected:
  void SetUp() override {
    IOControlsFixture::SetUp();
    InitModule_Photometry();
    ProgramSettings& s = Settings_Setup;
    s.PhotoKind = s.ImagingKind = 0;
    s.Vistrel = false;
    s.TestTrigMode = 0;
    s.PhotoLeft = 60, s.PhotoTop = 98, s.PhotoWidth = s.PhotoHeight = 0, s.PhotoShow = false;
    InitParams_79(s.Photo, 0);
  }
  void TearDown() override {
    Shutdown_Photometry();
    IOControlsFixture::TearDown();
  }
  static PhotoParams& P() { return Settings_Setup.Photo; }
  static int32_t Height() {
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&Dialog_Photometry, top, left, height, width);
    return height;
  }
};

TEST_F(PhotometryBadInputTest, AnUnknownLightSourceGetsTheBareWindowUntilTheUserChoosesOne) {
  Settings_Setup.PhotoKind = 4;
  P().Device = 7;
  P().DacFilter = 1;
  ClearOutputLog_TanqSim();
  ASSERT_TRUE(Initialize_Photometry(false));
  ASSERT_TRUE(Dialog_Photometry.open);
  EXPECT_EQ(115, Height());
  EXPECT_STREQ("Photometry", Dialog_Photometry.items[0]->text);
  // Nothing goes out for it, not even from a protocol.
  PhotometryParams p{};
  p.wavelength = 340, p.wavelengthGiven = true, p.setRest = true, p.openShutter = true;
  ProtocolEvent e{};
  e.kind = Photometry_EventKind;
  Params_ProtBase<PhotometryParams>(&e) = p;
  ExecuteEvent_Photometry(&e);
  EXPECT_TRUE(OutputLog_TanqSim().empty());
  // Choosing the configured source again builds its window.
  Configure_Photometry();
  EXPECT_EQ(4, P().Device);
  EXPECT_EQ(230, Height());
}

TEST_F(PhotometryBadInputTest, AFilterPositionBeyondTheWheelBecomesZero) {
  Settings_Setup.PhotoKind = 2;
  InitParams_79(P(), 2);
  P().FilterPos = 99;
  P().Resting = 99;
  SetDigValue_Tanq(0x00F0);
  Configure_Photometry();
  ASSERT_TRUE(Dialog_Photometry.open);
  EXPECT_EQ(0, P().FilterPos);
  EXPECT_EQ(0, DigitalOut_TanqSim(0) & 0x000F);
}

}  // namespace
