// A test dialog with a real window of the headless screen, for the item
// drawing and the dialog redraw: item drawing installed, the window 300 x
// 150 pixels at (60, 100), the dialog open, visible and showing. Items are
// defined with Define() before Open(), as a client's fill procedure does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "core/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

class DrawingFixture : public DialogFixture {
 protected:
  static constexpr RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};
  static constexpr RGBColour kBlack{0, 0, 0};

  void SetUp() override {
    // Before the base saves the drawing procedures, so that it gives back
    // the installed ones after each test.
    InitModule_ModDialogIcons();
    InitModule_ModDialog();
    DialogFixture::SetUp();
    InitModule_ModWindow();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{100, 60, 250, 360, 22, 12};
    window = Create_ModWindow(0, p, DocumentZoom_ModWindow, "Items", true, true, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Prepare(dialog, items, "Items"));
    dialog.window = window;
    dialog.systemWindow = window->systemWindow;
    SetRefCon_PScreen(dialog.systemWindow, &dialog);
    port = GetWindowPort_PScreen(dialog.systemWindow);
    ActiveItem_ModDialogTools = 0;
    ActiveSelectionMode_ModDialogTools = 0;
    MenuHookItem_ModDialogTools = 0;
    MinAccessLevel_ModDialogTools = 0;
    SetLogging_PDraw(true);
    ClearLog_PDraw();
  }

  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    for (int k = 1; k <= dialog.itemCount; ++k) {
      if (Item(k).kind == GWindow_ItemKind || Item(k).kind == Offscreen_ItemKind) {
        if (Item(k).part.window.offscreen) RemoveWindow_Graphics(Item(k).part.window.offscreen);
        if (Item(k).part.window.graphics) RemoveWindow_Graphics(Item(k).part.window.graphics);
      }
    }
    Remove_ModWindow(other);
    Remove_ModWindow(window);
    Shutdown_PBackend();
    ActiveItem_ModDialogTools = 0;
    ActiveSelectionMode_ModDialogTools = 0;
    MenuHookItem_ModDialogTools = 0;
    DialogFixture::TearDown();
  }

  // Defines item i: left, top, width, height in window pixels.
  void Define(int i, ItemKind kind, const char* text, int left, int top, int width, int height) {
    FillTextField_ModDialogUt(dialog, i, kind, StrIn::C(Name(i)), false,
                              StrIn::C(text), left, top + height, width, height);
  }

  // Opens the records and makes the dialog visible and showing.
  void Open() {
    DialogFixture::Open(dialog);
    UpdateWindowPosition_ModDialogUt(dialog);
    dialog.visible = true;
    dialog.showing = true;
    ClearLog_PDraw();
  }

  // Draws item i as the dialog core does (its variable refreshed).
  void Draw(int i) { UpdateItem_ModDialog(&dialog, i); }

  // Runs proc for item i with the dialog's window as the drawing port.
  template <typename Proc>
  void WithPort(Proc proc) {
    DialogState s;
    ASSERT_TRUE(GetState_ModDialogTools(s, &dialog));
    proc();
    ResetState_ModDialogTools(s);
  }

  RGBColour Pixel(int h, int v) { return GetPixel_PDraw(port, h, v); }
  // A colour as a pixel of the port shows it (8 bits per channel).
  static RGBColour Shown(const RGBColour& c) {
    return RGBColour{uint16_t((c.red >> 8) * 257), uint16_t((c.green >> 8) * 257), uint16_t((c.blue >> 8) * 257)};
  }
  bool IsBlack(int h, int v) { return Pixel(h, v) == kBlack; }
  bool IsWhite(int h, int v) { return Pixel(h, v) == kWhite; }

  // The logged text operations (in order).
  std::vector<PDrawOp> Texts() {
    std::vector<PDrawOp> out;
    for (const PDrawOp& op : Log_PDraw()) {
      if (op.kind == "Text") out.push_back(op);
    }
    return out;
  }

  int32_t Width(const char* text, int16_t font = 22, int16_t size = 12) {
    return MeasureText_PDraw(font, size, 0, text, int32_t(std::strlen(text)));
  }

  GraphicsWindow* window = nullptr;
  GraphicsWindow* other = nullptr;
  PPort* port = nullptr;

 private:
  const char* Name(int i) {
    names[i] = "it" + std::to_string(i);
    return names[i].c_str();
  }
  std::string names[kItems + 1];
};
