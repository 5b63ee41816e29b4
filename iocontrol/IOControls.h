// The "I/O Control" window: the digital output lines free for the user (as
// boxes and as one word), the digital input lines, the DA channels as
// voltages, the AD channels as live readings, the user values, a text for
// the serial port, the solution numbers and a column of monitored
// parameters. The settings decide which groups exist; the window is built
// once, only hidden when closed, and rebuilt when the settings change.
//
// The same module offers the operations through which the rest of the
// program sets digital lines and DA channels outside an acquisition, so
// that the window always shows what was put out last; they refuse while a
// series is acquired. Item numbers are those of the window's item vector.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "state/Setup.h"

// The configuration record of one monitored parameter (label, unit, linear
// scale and offset or lookup table, present and stored value, the value
// last shown, shown flag and source: 0..15 an AD channel, 16 set by hand,
// 17 the amplifier).
using IOParameter = ChannelParam;

constexpr int32_t kItems_IOControls = 190;

// ---- module state ----------------------------------------------------------------
extern DialogRecord Dialog_IOControls;
extern DialogItem* ItemVector_IOControls[kItems_IOControls + 1];
extern int32_t DialogHeight_IOControls;   // design units; 300 at start
extern int32_t MaxInDigits_IOControls;    // digital input bits shown; 16 at start
extern uint16_t LowMask_IOControls;       // output bits the window changes; 255 at start
extern bool SingleBitEnabled_IOControls;  // TRUE at start
extern int32_t LastIntSolEntry_IOControls, LastExtSolEntry_IOControls;

// ---- lifecycle -------------------------------------------------------------------------
void InitModule_IOControls();
// Builds and opens the window; TRUE also when it is open already.
bool Initialize_IOControls();
void Shutdown_IOControls();
// Rebuilds an open window keeping its place, shown state and command keys.
void Recreate_IOControls();
// Rebuilds when the serial group must appear or disappear, else renews its title.
void RecreateSerial_IOControls();
// Forgets every last-shown value, so the next refresh redraws every field.
void ClearOld_IOControls();
// Redraws what changed since the last refresh.
void Refresh_IOControls();
// A full monitor pass (now: at once); the AD inputs are read first with readAd.
void UpdateAll_IOControls(double interval, bool readAd, bool second, bool third, bool now);
void UpdateLimits_IOControls();
// The window height in design units for the present settings.
int32_t ComputeHeight_IOControls();

// ---- digital lines and DA channels --------------------------------------------------------
void SetDigs_IOControls(uint16_t word);
void SetDig_IOControls(int32_t bit, bool on);
void ResetDigs_IOControls();
void UpdateDigitals_IOControls(uint16_t word);
void UpdateDigIn_IOControls(uint16_t word);
void SetDigMode_IOControls(bool enabled);
void CheckTriggerBit_IOControls();
void SetDac_IOControls(int32_t channel, double volts);
void SetDacWithScaleOption_IOControls(int32_t channel, double value, bool scaled);
void ScaleAndUpdateDac_IOControls(int32_t channel, double value);
void ResetDacs_IOControls();
void UpdateAdc_IOControls(int32_t channel);

// ---- parameters, user values and solutions -------------------------------------------------
void UpdateGain_IOControls();
void UpdateCSlow_IOControls();
void UpdateRSeries_IOControls();
void UpdateGLeak_IOControls();
void UpdateRsValue_IOControls();
void UpdateBandwidth_IOControls();
void UpdateRpip_IOControls();
void UpdateUsers_IOControls();
void UpdateElectrodeArea_IOControls();
// Draw procedure of electrode-area fields (works on the dialog being drawn).
void FrameElectrodeArea_IOControls(int32_t item);
void UpdateValue_IOControls(int32_t n);
// Fills a solution list of 31 entries; the result is the new marker.
int32_t UpdateSolutionMenu_IOControls(DialogRecord* dialog, int32_t list, int32_t number);
void UpdateSolutionMenus_IOControls();
void SolutionIndexToList_IOControls(DialogRecord* dialog, int32_t list, int32_t& number, int32_t& marker,
                                    bool fillIn, bool alert);
void SolutionListToIndex_IOControls(DialogRecord* dialog, int32_t list, int32_t numberItem, int32_t& number,
                                    int32_t& marker);
void UpdateSolutions_IOControls(bool alertInternal, bool alertExternal);

// The text of electrode-area fields: fixed notation above 0.00999, else
// scientific, 9 characters, leading blanks removed, the unit appended.
void ElectrodeAreaText_IOControls(double value, int32_t digits, StrIn unit, StrOut text);
