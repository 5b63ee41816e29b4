// The record converters' questions (an old file version, a file that is not
// writable) are asked with the program's yes/no alert. Kept apart from
// MainInitUt.cpp: the data file layer's hooks name their own yes/no type.
#include "dialogs/Alert.h"
#include "records/RecordHooks.h"
#include "shell/MainInitUt.h"

void InstallRecordQuestions_MainInitUt() { YesNo_RecordHooks = YesNo_Alert; }
