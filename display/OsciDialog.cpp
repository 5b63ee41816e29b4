#include "display/OsciDialog.h"

#include "state/Setup.h"

namespace {
GraphicsWindow* gOnScreen = nullptr;
GraphicsWindow* gOffScreen = nullptr;
}  // namespace

void InitModule_OsciDialog() {
  static bool done = false;
  if (done) return;
  done = true;
}

void SetDrawingArea_OsciDialog(GraphicsWindow* onScreen, GraphicsWindow* offScreen) {
  gOnScreen = onScreen;
  gOffScreen = onScreen ? offScreen : nullptr;
}

GraphicsWindow* DrawingWindow_OsciDialog() { return gOnScreen; }
GraphicsWindow* OffscreenWindow_OsciDialog() { return gOffScreen; }

bool Frozen_OsciDialog() { return false; }
void SetTitle_OsciDialog(SeriesRecord*) {}
void UpdateStatistics_OsciDialog() {}
int32_t SelectedTrace_OsciDialog() { return 1; }

int32_t SelectedIndex_OsciDialog() { return Settings_Setup.MultiChannels < 2 ? SelectedTrace_OsciDialog() : 0; }

void HandleMultiChannels_OsciDialog() {
  ProgramSettings& p = Settings_Setup;
  const int32_t n = p.MultiChannels;
  if (n < 2) return;
  for (int32_t i = 1; i <= n && i < kSlots_Setup; ++i) {
    const int32_t k = n - i;
    const double d = (k + 0.5) / n - 0.5;
    p.DispGain[i] = p.DispGain[0] / n;
    p.DispOffset[i] = p.FreezeZeroLine ? p.DispOffset[0] + d : p.DispOffset[0] + d / p.DispGain[i];
    p.AutoGain[i] = p.AutoGain[0] / n;
    p.AutoOffset[i] = p.AutoOffset[0] + d;
    const double r = p.FixedYmax[0] - p.FixedYmin[0];
    p.FixedYmin[i] = p.FixedYmin[0] - k * r;
    p.FixedYmax[i] = p.FixedYmin[i] + n * r;
    p.DigBandwidth[i] = p.DigBandwidth[0];
  }
}

void RedrawYItems_OsciDialog() {}
