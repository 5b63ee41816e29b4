/*
 * Holds the shared item vector and runs the dialog module's setup once.
 */
#include "display/OsciBase.h"

#include "dialogs/ModDialog.h"

DialogItem* ItemVector_OsciBase[kItems_OsciBase + 1] = {};

void InitModule_OsciBase() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_ModDialog();
}
