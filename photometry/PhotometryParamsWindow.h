// The parameters window of the pulse generator editor for a photometry or
// imaging sequence. In the photometry layout ("Photometry Parameters") it
// edits the wavelength source's segments per cycle, number of cycles and
// adapt switch in the channel itself and expands the sequence; in the
// camera layout ("Imaging Parameters", imaging or documentation camera on)
// it holds exposures, wavelengths, readout and cycle times of its own and
// writes them into the sequence with "Prime". The layout is chosen when the
// window is built; photometry's deactivation and the program's end shut it
// down.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

struct Stimulation;
struct StimChannel;

constexpr int32_t kItems_PhotometryPgf = 39;

enum PhotometryPgfItem : int32_t {
  Done_PhotometryPgf = 1,
  Cancel_PhotometryPgf = 2,
  Prime_PhotometryPgf = 3,
  Check_PhotometryPgf = 4,
  Expand_PhotometryPgf = 5,
  Trunc_PhotometryPgf = 6,
  Cycles_PhotometryPgf = 7,
  Segments_PhotometryPgf = 8,
  StartWait_PhotometryPgf = 9,
  Wavelength1_PhotometryPgf = 10,
  Wavelength2_PhotometryPgf = 11,
  Wavelength3_PhotometryPgf = 12,
  Exposure1_PhotometryPgf = 13,
  Exposure2_PhotometryPgf = 14,
  Exposure3_PhotometryPgf = 15,
  Readout_PhotometryPgf = 16,
  CycleTime_PhotometryPgf = 17,
  Adapt_PhotometryPgf = 18,
  Rois_PhotometryPgf = 19,
  DeadTime_PhotometryPgf = 20,
  Binning_PhotometryPgf = 21,
  Rows_PhotometryPgf = 22,
  Resting_PhotometryPgf = 23,
};

extern DialogRecord Dialog_PhotometryPgf;
// TRUE while the window was opened from the editor and not cancelled.
extern bool& InPgfExtension_PhotometryPgf;
// The sequence and the channel whose cycle the window edits.
extern Stimulation* Sequence_PhotometryPgf;
extern StimChannel* Source_PhotometryPgf;

void InitModule_PhotometryPgfWindow();
// Builds the window unless it exists; FALSE with the alert "Photometry
// Parameter dialog not initialized!".
bool InitDialog_PhotometryPgf();
// Shows the window for the editor's current sequence and channel.
void Show_PhotometryPgf();
void DoCancel_PhotometryPgf();
void Shutdown_PhotometryPgf();
