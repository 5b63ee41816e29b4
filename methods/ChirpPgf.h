// The pulse generator editor's chirp segment dialog, "Chirpwave
// Parameters": the chirp mode, amplitude and its source, start and end
// frequency, minimum points per cycle, chirps to skip and pre-chirp of the
// editor's current channel. It edits the channel in place, checks the
// sequence after each change (offering to adapt the stimulus), and Cancel
// restores what the channel had when the dialog opened. Done removes the
// chirp result channels that no spectroscopy chirp feeds any more.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_ChirpPgf;
// TRUE from the opening until Cancel or the editor's next activation; the
// editor's InChirpExtension_PgfHooks.
extern bool& InPgfExtension_ChirpPgf;

enum : int32_t {
  Done_ChirpPgf = 1,
  Cancel_ChirpPgf = 2,
  Check_ChirpPgf = 3,
  Mode_ChirpPgf = 4,
  StartFreq_ChirpPgf = 5,
  StartFreqShow_ChirpPgf = 6,
  EndFreq_ChirpPgf = 7,
  EndFreqShow_ChirpPgf = 8,
  MinPoints_ChirpPgf = 9,
  Amplitude_ChirpPgf = 10,
  AmplSource_ChirpPgf = 11,
  Skip_ChirpPgf = 12,
  PreChirp_ChirpPgf = 13,
  SegPoints_ChirpPgf = 14,
  AmplitudeH_ChirpPgf = 18,
  SkipH_ChirpPgf = 19,
  kItems_ChirpPgf = 20
};

// The editor's "Chirp Wave" button: opens the dialog for the editor's
// current channel.
void PgfExtension_ChirpPgf();
// Cancel; also when the editor closes.
void DoCancel_ChirpPgf();
// Builds the window once; FALSE when it cannot be.
bool InitDialog_ChirpPgf();
void InitModule_ChirpPgf();
void Shutdown_ChirpPgf();
