// The "PGF-Editor" window open on the headless screen with the default
// pool, as the user sees it, and items changed as the user changes them:
// the framework's guard before the item, the new value played onto it and
// its procedure run, then the window's after-event procedure. The settings
// and program state are given back afterwards; the acquisition's check is
// replaced by one that passes every sequence (no interface is open).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/OpenDialogFixture.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/window/ScreenLinesFixture.h"

class PgfEditorFixture : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModules_PgfDialog();
    InitModule_PgfPool();
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    savedKind = ProgramKind_StimBase;
    ResetDefaults_PgfHooks();
    // No interface is open here, so the acquisition's check would refuse
    // every input: sequences pass unchanged unless a test checks.
    CheckStim_PgfHooks = [](TreeHandle, Stimulation* s, bool&, bool, bool) {
      if (s) s->IsValid = true;
      return true;
    };
    CheckSampleInterval_PgfHooks = [](Stimulation*, bool, bool&, bool& changed) {
      changed = false;
      return true;
    };
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    ProgramKind_StimBase = 2;
    State_StimBase.Interactive = true;
    State_StimBase.MaxSamplePoints = 500000;
    State_StimBase.AllowSlowAq = true;
    State_StimBase.ShowingReplaySeq = false;
    Settings_Setup.ShowPgfLeaks = true;
    Settings_Setup.PgfViewKind = 0;
    Settings_Setup.PgfPictMode = 0;
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.PgfLeft = 20;
    Settings_Setup.PgfTop = 40;
    Settings_Setup.Probes = 0;
    Assign_Strings(Settings_Setup.PgfFile, "/tmp/pools/pool.pgf");
    SeqScrollOffset_PgfBase = 0;
    ActiveSeqIndex_PgfBase = 1;
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
    SegScrollOffset_PgfBase = 0;
    CheckingEnabled_PgfBase = true;
    ASSERT_TRUE(GenDefPool_PgfPool());
    ASSERT_TRUE(Initialize_PgfDialog());
    Show_ModDialog(&D());
    D().active = true;
    Lines();
    Alerts();
  }

  void TearDown() override {
    Shutdown_PgfDialog();
    Shutdown_PgfPool();
    ReplaySequence_PgfDialog = nullptr;
    ResetDefaults_PgfHooks();
    ClearAnswers_PModal();
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    ProgramKind_StimBase = savedKind;
    OpenDialogFixture::TearDown();
  }

  static DialogRecord& D() { return Dialog_PgfDialog; }
  static DialogItem* It(int32_t i) { return ItemVector_PgfDialog[i]; }
  static Stimulation* Seq() { return static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1)); }
  static StimChannel* Chn(int32_t n = 1) { return static_cast<StimChannel*>(Get_Tree(Seq(), n)); }
  static StimSegment* Seg(int32_t k, int32_t n = 1) { return static_cast<StimSegment*>(Get_Tree(Chn(n), k)); }
  static double Value(int32_t i) { return ItemValueAsReal_ModDialogUt(*It(i)); }

  // The user changes item i to the value of r: refused by the guard, or the
  // value played onto the item and its procedure run; then the window's
  // after-event procedure.
  static void Play(int32_t i, MacroItem r) {
    r.item = int16_t(i);
    if (!D().helpProc(i)) {
      LastSelectedItem_ModDialog = i;
      StoreItemValue_ModDialog(&D(), i, D().lastValue, false);
      PlaybackItem_ModDialog(&D(), r, true);
    }
    uint8_t kind = Mouse_KeyKind, character = 0, modifiers = 0;
    D().keyAfterProc(kind, character, modifiers);
  }
  static void Set(int32_t i, double x) {
    MacroItem r{};
    if (It(i)->valueType == LongInt_ValueType) r.value.longInt = int32_t(x);
    else r.value.longReal = x;
    Play(i, r);
  }
  static void Choose(int32_t i, int16_t entry, uint16_t marks = 0) {
    MacroItem r{};
    r.value.words[0] = int16_t(entry - 1);
    r.value.words[1] = int16_t(marks);
    Play(i, r);
  }
  static void Press(int32_t i) {
    MacroItem r{};
    r.value.boolean = true;
    Play(i, r);
  }

  static std::vector<std::string> Lines() { return TakeNotebookLines(); }
  static std::vector<std::string> Alerts() { return TakeAlertTexts(); }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // A second channel with the first one's three segments.
  static StimChannel* AddChannel() {
    auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, Seq()));
    FillDefaultChannel_PgfPool(c);
    for (int32_t k = 1; k <= 3; ++k) {
      auto* g = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c));
      *g = *Seg(k);
    }
    return c;
  }

  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
  ProgramKind savedKind = 2;
};

