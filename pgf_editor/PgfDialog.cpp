#include "pgf_editor/PgfDialog.h"

#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfIcons.h"
#include "state/StimBase.h"

DialogRecord Dialog_PgfDialog{};
DialogItem* ItemVector_PgfDialog[401] = {};
Stimulation* ReplaySequence_PgfDialog = nullptr;
char DataFileName_PgfDialog[256] = "";

namespace {

bool initialized = false;

template <typename T>
T* Child(void* record, int32_t n) {
  return record && n >= 1 && n <= Entries_Tree(record) ? static_cast<T*>(Get_Tree(record, n)) : nullptr;
}

DialogItem* Item(int32_t i) {
  DialogRecord& d = Dialog_PgfDialog;
  if (!d.items || i < 1 || i > d.itemCount || !d.items[i] || !d.items[i]->defined) return nullptr;
  return d.items[i];
}

void SetDraw(int32_t i, ItemProc proc) {
  if (DialogItem* it = Item(i)) it->drawProc = proc;
}

// The draw procedures of the items that show a text of their own.
void FillProcs() {
  SetDraw(kSampleInt_PgfFill, DrawSampleInterval_PgfIcons);
  for (int32_t i : {kTotSwpTime_PgfFill, kStoredSwpTime_PgfFill, kStimChnTime_PgfFill}) SetDraw(i, DrawTime_PgfIcons);
  SetDraw(kFiltFactor_PgfFill, DrawFilterFactor_PgfIcons);
  for (int32_t r = 1; r <= 4; ++r) SetDraw(RowBase_PgfFill(r) + 12, DrawStimToDacID_PgfIcons);
}

}  // namespace

Stimulation* GetCurrentSequence_PgfDialog() {
  if (State_StimBase.ShowingReplaySeq) return ReplaySequence_PgfDialog;
  return Child<Stimulation>(PgfPoolRoot_PgfBase, SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase);
}

StimChannel* GetCurrentChannel_PgfDialog() {
  return Child<StimChannel>(GetCurrentSequence_PgfDialog(), ActiveChnIndex_PgfBase);
}

void InitModule_PgfDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_StimBase();
  InitModule_PgfIcons();
  ClearRecord_ModDialogUt(Dialog_PgfDialog);
}

void InitModules_PgfDialog() {
  InitModule_PgfBase();
  InitModule_PgfDialog();
}

bool Initialize_PgfDialog() {
  InitModules_PgfDialog();
  if (!Initialize_PgfBase()) return false;
  FillProcs();
  FillDragFields_PgfFill();
  DialogRecord& d = Dialog_PgfDialog;
  for (int32_t i = 0; i <= 400; ++i) {
    ZeroModes_PgfBase[i] = i <= d.itemCount && d.items[i] ? d.items[i]->zeroText : 0;
  }
  CheckAllValues_ModDialogUt(d);
  UpdateEverything_PgfBase(false);
  return true;
}

void Shutdown_PgfDialog() {
  if (!initialized) return;
  Shutdown_ModDialog(&Dialog_PgfDialog);
}
