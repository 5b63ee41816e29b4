// The pool commands, channel rows, segment commands and channel options of
// the editor: bound to their items, acting on nothing yet.
#include "pgf_editor/PgfProcs.h"

// Gives each pool, channel-row, segment and channel-option command of the editor a body that
// changes no state. The void handlers return at once, every bool query answers false and sequence
// creation answers null. LoadNew_PgfProcs is the only entry that writes anything: it fills the
// caller's error text. A caller bound to these entries therefore always takes its refusal or
// failure path.
bool ChangeFiles_PgfProcs(bool) { return false; }
void DoLoad_PgfProcs() {}
void DoLoadAndUpdate_PgfProcs() {}
// Writes the key "error_file_not_loaded" into errorText and returns false, so a caller sees a
// failed load whether it tests the result or the text.
bool LoadNew_PgfProcs(StrOut errorText) {
  Assign_Strings(errorText, "error_file_not_loaded");
  return false;
}
void DoSave_PgfProcs() {}
bool DoMerge_PgfProcs() { return false; }
bool ValidName(StrOut) { return false; }
bool NewSequenceName(StrIn, StrOut) { return false; }
// No sequence is built, so callers must handle the null result as a failed creation.
Stimulation* CreateSequence_PgfProcs(StrIn) { return nullptr; }
void DoNewSequence_PgfProcs() {}
void DoCopySequence_PgfProcs() {}
void CopyToPool_PgfProcs(Stimulation*) {}
void DoMoveSequence_PgfProcs() {}
void DoDeleteSequence_PgfProcs() {}
void DoEntryName_PgfProcs() {}
void DoAnalName_PgfProcs() {}
// Returns false for any number and flags, so no entry is ever reported as chosen or created.
bool SetPoolSequence_PgfProcs(int32_t, bool, bool) { return false; }
void DoSetPoolSequence_PgfProcs() {}
void ExecuteSequence_PgfProcs() {}
void TryScrollSeq(int32_t) {}
void DoLeftSeqScroll_PgfProcs() {}
void DoRightSeqScroll_PgfProcs() {}
void DoBeginSeqScroll_PgfProcs() {}
void DoEndSeqScroll_PgfProcs() {}
void DoSetPoolChn_PgfProcs() {}
void DoSetChn_PgfProcs() {}
void UpdateActiveChannel_PgfProcs() {}
void DoPageUpChnScroll_PgfProcs() {}
void DoUpChnScroll_PgfProcs() {}
void DoDownChnScroll_PgfProcs() {}
void DoPageDownChnScroll_PgfProcs() {}
void SetDac_PgfProcs() {}
void SetAdc_PgfProcs() {}
void UpdateDac1_PgfProcs() {}
void UpdateDac2_PgfProcs() {}
void UpdateDac3_PgfProcs() {}
void UpdateDac4_PgfProcs() {}
void UpdateAdc1_PgfProcs() {}
void UpdateAdc2_PgfProcs() {}
void UpdateAdc3_PgfProcs() {}
void UpdateAdc4_PgfProcs() {}
void SetRelevantDac_PgfProcs(int32_t) {}
// Returning false tells the caller that no segment was appended.
bool DoCheckStore_PgfProcs() { return false; }
void DoInsertDelete_PgfProcs() {}
void DoSetVIncMode_PgfProcs() {}
void DoSetTIncMode_PgfProcs() {}
void DoLeftSegScroll_PgfProcs() {}
void DoRightSegScroll_PgfProcs() {}
void DoBeginSegScroll_PgfProcs() {}
void DoEndSegScroll_PgfProcs() {}
void DoSetStimID_PgfProcs() {}
void UpdateAllStimID_PgfProcs() {}
void DoSetCompMode_PgfProcs() {}
void DoSetLeakOn_PgfProcs() {}
void SetNoLeaks_PgfProcs() {}
void SetLeakComp_PgfProcs() {}
void DoSetLink_PgfProcs() {}
