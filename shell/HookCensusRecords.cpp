// The census entries of the records' hooks, apart: their header names its
// procedure types as the data file's hooks do, with other signatures.
#include "records/RecordHooks.h"
#include "shell/HookCensusTable.h"

void FillRecords_HookCensusTable(CensusTable_HookCensus& t) {
  t.Add("YesNo_RecordHooks", YesNo_RecordHooks);
  t.Add("DataFileWritable_RecordHooks", DataFileWritable_RecordHooks);
}
