#include "display/OsciDialog.h"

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
