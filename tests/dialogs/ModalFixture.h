// Tests of the modal dialogs: a fresh headless screen, an empty event
// queue, no scripted answers and an empty record of what appeared; the
// alert module installed as the core's OK alert, the Notebook hooks the
// core's defaults for the test; the core's hooks are put back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/Hooks.h"
#include "LayerHooks.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"

class ModalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InstallLayers_Test();
    savedHooks = CoreHooks::Current();
    CoreHooks forTest = kDefaultCoreHooks_Test;
    forTest.okAlert = savedHooks.okAlert;  // the alert module's
    forTest.Install();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    Shown_PModal = nullptr;
    SetTextScrap_PModal("");
  }

  void TearDown() override {
    savedHooks.Install();
    Shown_PModal = nullptr;
    ClearAnswers_PModal();
    ClearQueue_PEvents();
  }

  // Keys typed by the user, before the dialog takes them.
  static void Type(const std::string& text, uint16_t modifiers = 0) {
    for (char c : text) PostKey_PEvents(uint8_t(c), 0, modifiers);
  }

  static const PModalRecord& Last() { return Appeared_PModal().back(); }

  // The global point inside an item of a dialog that is up.
  static PPoint PointIn(PDialog* d, int16_t item) {
    PRect r = ItemRect_PModal(d, item);
    PPoint local{r.left + 4, r.top + 4};
    return LocalToGlobal_PScreen(GetWindowPort_PScreen(DialogWindow_PModal(d)), local);
  }

  CoreHooks savedHooks{};
};
