/*
 * Supplies the I/O Control window's default services, one small local procedure per absent owner,
 * listed in IOControlServices field order. Services_IOControlHooks starts as a copy that owners
 * overwrite field by field. The one-time init calls InitModule_StimBase, whose state two defaults
 * read.
 */
#include "iocontrol/IOControlHooks.h"

#include "acquisition/StimCheckHooks.h"
#include "daq/Tanq.h"
#include "iocontrol/IOControls.h"
#include "iocontrol/IOMonitor.h"
#include "state/StimBase.h"

namespace {

bool initialized = false;

bool False() { return false; }
bool True() { return true; }
bool SeriesAcquired() { return State_StimBase.Acquiring; }
void OutputDigital(uint16_t word) {
  // Reads enableTanq from the live table, so a replaced enable procedure also gates this default;
  // the word is passed on as its 16-bit signed value.
  if (Services_IOControlHooks.enableTanq()) SetDigValue_Tanq(static_cast<int16_t>(word));
}
void Nothing() {}
void NoEntry(int32_t) {}
void NoDialog(DialogRecord&) {}
void NoList(DialogRecord&, int32_t) {}
bool HardwareAccess() { return State_StimBase.HardwareAccessAllowed; }
bool StimDac(int32_t n) { return IsStimDac_StimCheckHooks(n); }
bool NoBaseEntry(int32_t, SolutionListEntry&, int32_t&) { return false; }
bool NoEntryN(int32_t, SolutionListEntry&) { return false; }

}  // namespace

const IOControlServices DefaultServices_IOControlHooks = {
    False,        SeriesAcquired, True,     OutputDigital, AllParameters_IOMonitor, UpdateGain_IOControls,
    Nothing,      Nothing,        HardwareAccess, StimDac,  Nothing,       Nothing,  NoEntry,
    NoList,       Nothing,        Nothing,  NoDialog,      NoDialog,      Nothing,  Nothing,
    NoBaseEntry,  NoEntryN,
};

IOControlServices Services_IOControlHooks = DefaultServices_IOControlHooks;

void InitModule_IOControlHooks() {
  if (initialized) return;
  initialized = true;
  InitModule_StimBase();
}
