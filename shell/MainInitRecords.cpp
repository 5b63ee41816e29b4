// The record converters' questions (an old file version, a file that is not
// writable) are asked with the program's yes/no alert, and the record check
// knows whether the open data file may be changed (a file the program may
// change refuses records that other programs sealed). Kept apart from
// MainInitUt.cpp: the data file layer's hooks name their own yes/no type.
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "records/RecordHooks.h"
#include "shell/MainInitUt.h"

void InstallRecordQuestions_MainInitUt() {
  YesNo_RecordHooks = YesNo_Alert;
  DataFileWritable_RecordHooks = [] {
    const FileTrees& t = CurrTree_TreeTools;
    return t.DataFile.isOpen && t.Writable;
  };
}
