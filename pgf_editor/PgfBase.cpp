#include "pgf_editor/PgfBase.h"

#include "datafile/StimHooks.h"

TreeHandle PgfPoolTree_PgfBase = nullptr;
StimRoot* PgfPoolRoot_PgfBase = nullptr;
int32_t ActiveSeqIndex_PgfBase = 1;
int32_t SeqScrollOffset_PgfBase = 0;
bool LoadStartupPgf_PgfBase = true;
PlainProc_PgfBase UpdateEverythingProc_PgfBase = nullptr;

namespace {
bool initialized = false;
StimRoot* PoolRoot() { return PgfPoolRoot_PgfBase; }
}  // namespace

void UpdateEverything_PgfBase() {
  if (UpdateEverythingProc_PgfBase) UpdateEverythingProc_PgfBase();
}

void InitModule_PgfBase() {
  if (initialized) return;
  initialized = true;
  InitModule_Tree();
  InitModule_StimHooks();
  PgfPoolTree_PgfBase = nullptr;
  PgfPoolRoot_PgfBase = nullptr;
  ActiveSeqIndex_PgfBase = 1;
  SeqScrollOffset_PgfBase = 0;
  LoadStartupPgf_PgfBase = true;
  PoolRoot_StimHooks = PoolRoot;
}
