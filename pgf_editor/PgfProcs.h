// The pulse generator editor's actions: the sequence checks, the timing
// fields and the scan-rate mode (PgfProcsChecks.cpp), the pool commands,
// channel rows, segment commands and channel options, and the procedures
// other windows share: the scroll of a row of pool buttons (the stimulus
// pool's and the protocol pool's) and the trimming of a typed name.
//
// Item procedures act on the editor's current sequence and channel
// (GetCurrentSequence_PgfDialog, GetCurrentChannel_PgfDialog); each does
// nothing without them.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "core/Tree.h"

struct Stimulation;
struct StimChannel;
struct StimSegment;

// ---- checks --------------------------------------------------------------------
// Checks the current sequence and sets CheckingEnabled_PgfBase from the
// verdict; an invalid sequence whose name another pool sequence has gets
// "Stimulus name "<name>" is not unique!" and checking off.
void ActivateChecks(bool showAlerts, bool firstCheck);
// The check before a pool command: the leak clean-up and, with checking
// off, the silent check, after which checking is on. Always TRUE.
bool SequenceWithoutErrors(StrOut message);
// Item 136 "Checking": turned on, the sequence is checked with alerts.
void EnableChecks_PgfProcs();
// Update of item 136: "Read only" in the template view or a read-only pool,
// else "Checking" / "NOT Checking" (an invalid sequence switches it off).
void UpdateChecks_PgfProcs();
// Toggles item 136's highlight every 0.5 s.
void DoBlink_PgfProcs();
// Item 162 "OwnTime": common-timing channels follow the time-defining one.
void CheckTimeSegments_PgfProcs();
// The pool tree, NIL in the template view.
TreeHandle GetCurrentTree();

// ---- timing fields ------------------------------------------------------------
// Item 143: the sample interval to the nearest one the interface realises.
void CheckIfSampleMultiple_PgfProcs();
// Item 155: a sweep interval shorter than the sweep is raised to it.
void CheckSweepInterval_PgfProcs();
// Items 187 and 189: DataStartSegment and DataStartTime kept consistent.
void SetStartSeg_PgfProcs();
void SetStartTime_PgfProcs();
// Item 153: continuous redraw and the HT-template kind.
void DoStartWait_PgfProcs();

// ---- scan rates ---------------------------------------------------------------
// Item 154: durations into scan rates, or scan rates off.
void ToggleScanRate_PgfProcs();
// Segment voltage, duration and scan-rate items: the other of duration and
// scan rate follows while the sequence uses scan rates.
void SetVoltage_PgfProcs();
void SetDuration_PgfProcs();
void SetScanRate_PgfProcs();
// Conversions over the segments of the current channel.
void ScanRateToDuration();
void DurationToScanRate();
// The label of item 39 and the scan-rate row for the mode; with redraw a
// change of the row asks for a reload.
void AddaptScanRate_PgfProcs(bool on, bool redraw);

// ---- pool commands -------------------------------------------------------------
bool ChangeFiles_PgfProcs(bool newFile);
void DoLoad_PgfProcs();
void DoLoadAndUpdate_PgfProcs();
// Loads "PgfFile" for a controlling program; FALSE with "error_file_not_loaded"
// or "error_pgf_invalid".
bool LoadNew_PgfProcs(StrOut errorText);
void DoSave_PgfProcs();
bool DoMerge_PgfProcs();
// The first pool sequence named name other than except.
Stimulation* DoFindSequence(StrIn name, Stimulation* except);
bool ValidName(StrOut name);
bool NewSequenceName(StrIn prompt, StrOut name);
Stimulation* CreateSequence_PgfProcs(StrIn name);
void DoNewSequence_PgfProcs();
void DoCopySequence_PgfProcs();
void CopyToPool_PgfProcs(Stimulation* sequence);
void DoMoveSequence_PgfProcs();
void DoDeleteSequence_PgfProcs();
void DoEntryName_PgfProcs();
void DoAnalName_PgfProcs();
bool SetPoolSequence_PgfProcs(int32_t n, bool check, bool create);
void DoSetPoolSequence_PgfProcs();
void ExecuteSequence_PgfProcs();
// Whether the user may leave the editor (runs the pre-operation check).
bool AllowToSwitch_PgfProcs();
void TryScrollSeq(int32_t kind);
void DoLeftSeqScroll_PgfProcs();
void DoRightSeqScroll_PgfProcs();
void DoBeginSeqScroll_PgfProcs();
void DoEndSeqScroll_PgfProcs();
// Brings pool entry n into the button row (pages of six) and makes it
// current; a new button position resets the channel view to channel 1.
void CheckScrollOffset_PgfProcs(int32_t n);

// ---- channel rows ----------------------------------------------------------------
void DoSetPoolChn_PgfProcs();
void DoSetChn_PgfProcs();
void UpdateActiveChannel_PgfProcs();
void DoPageUpChnScroll_PgfProcs();
void DoUpChnScroll_PgfProcs();
void DoDownChnScroll_PgfProcs();
void DoPageDownChnScroll_PgfProcs();
void SetDac_PgfProcs();
void SetAdc_PgfProcs();
void UpdateDac1_PgfProcs();
void UpdateDac2_PgfProcs();
void UpdateDac3_PgfProcs();
void UpdateDac4_PgfProcs();
void UpdateAdc1_PgfProcs();
void UpdateAdc2_PgfProcs();
void UpdateAdc3_PgfProcs();
void UpdateAdc4_PgfProcs();
// Makes the channel an item of a channel row or column concerns current.
void SetRelevantDac_PgfProcs(int32_t item);

// ---- segment commands ------------------------------------------------------------
bool DoCheckStore_PgfProcs();
void DoInsertDelete_PgfProcs();
void DoSetVIncMode_PgfProcs();
void DoSetTIncMode_PgfProcs();
void DoLeftSegScroll_PgfProcs();
void DoRightSegScroll_PgfProcs();
void DoBeginSegScroll_PgfProcs();
void DoEndSegScroll_PgfProcs();
// A stored increment mode as the list's direction and factor marks (bit 0
// value factor, bit 1 increment factor).
void IncModeToChar_PgfProcs(uint8_t mode, uint8_t& direction, uint16_t& factors);

// ---- channel options --------------------------------------------------------------
void DoSetStimID_PgfProcs();
void UpdateAllStimID_PgfProcs();
void DoSetCompMode_PgfProcs();
void DoSetLeakOn_PgfProcs();
void SetNoLeaks_PgfProcs();
void SetLeakComp_PgfProcs();
void DoSetLink_PgfProcs();

void InitModule_PgfProcs();

// Scrolls a row of `buttons` pool buttons over `entries` entries. The
// current entry is active + offset (1-based). Mode 0 pages back and 1
// forward by min(page, entries) entries, 2 shows the first entries with
// the first one current, 3 the last ones with the last one current, any
// other mode only holds the values in their limits. The offset stays
// between 0 and entries - buttons (entries - min(entries, buttons - 1)
// with `spare`, which leaves room for one empty button after the last
// entry); active ends between 1 and `buttons`, on the same entry while it
// stays visible. A page back that goes more than one entry before the
// start shows the first entries with the first one current.
void DoScroll_PgfProcs(int32_t& active, int32_t& offset, int32_t entries, int32_t buttons,
                       int32_t page, bool spare, int32_t mode);

// The first pool sequence whose name equals name exactly (case counts);
// NIL when there is none.
Stimulation* FindSequence_PgfProcs(StrIn name);

// Removes leading and trailing blanks.
void TrimName_PgfProcs(StrOut name);
