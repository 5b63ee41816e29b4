// The probes of the simulated rack: each board's probe-selector positions
// (AttachSelector_VexaNHeadSim) with a probe of their own, that is the
// calibration plant with its filter, current-clamp and self-test layers
// (VexaNHeadSim.h, VexaNHeadFilters.h, VexaNHeadCC.h, VexaNHeadChecks.h),
// each with its own true values and faults, and its own channels on the
// interface (the analog record of SetAnalog_VexaNHeadSim: each board of a
// rack has its stimulus DA output and its monitors' AD inputs).
//
// The selector's position words (bits 8..11 the position index, bits 12..13
// the board) move a board's position; a board counts at its first position
// until a word moves it, and without a selector every board stays there.
// Whenever the latched board or its position changes, the rack takes on
// that board's probe at that position, its layers at rest as their setters
// leave them; the cables between the interface and the board and the model
// circuit's switch stay as the operator left them. A board and position
// without a probe of its own leave the layers as they are.
#pragma once
#include <cstdint>

#include "platform/head/VexaNHeadCC.h"
#include "platform/head/VexaNHeadChecks.h"
#include "platform/head/VexaNHeadFilters.h"
#include "platform/head/VexaNHeadSim.h"

struct VexaNProbe_HeadSim {
  VexaNAnalog_HeadSim analog;
  VexaNPlant_HeadSim plant;
  VexaNFilters_HeadSim filters;
  VexaNClamp_HeadSim clamp;
  VexaNChecks_HeadSim checks;
};
// The probe of board 0..3 at position 1..16 (the selector's index + 1); it
// answers from the next word on, at once when it is the one in front now.
void SetProbe_VexaNHeadSim(int32_t board, int32_t position, const VexaNProbe_HeadSim& probe);
// The latched board and its position (1..16) that the probes last followed
// (whose probe answers, when it has one); FALSE before the first word
// since the probes were set.
bool ProbeInFront_VexaNHeadSim(int32_t& board, int32_t& position);
// Forgets every probe (the layers stay as they are); the rack's detach and
// a new selector forget them too.
void ClearProbes_VexaNHeadSim();
