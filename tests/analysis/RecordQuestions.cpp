// The record readers' questions (a file's version) asked with the program's
// alert, as the start-up installs them; apart because the data file layer's
// hooks name their question type alike.
#include "dialogs/Alert.h"
#include "records/RecordHooks.h"

namespace {
YesNoProc saved = nullptr;
}

void AskRecordQuestions_ForTest(bool on) {
  if (on) {
    saved = YesNo_RecordHooks;
    YesNo_RecordHooks = YesNo_Alert;
  } else {
    YesNo_RecordHooks = saved;
  }
}
