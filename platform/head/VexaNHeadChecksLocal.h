// Where the self-test layer of the plant (VexaNHeadChecks.h) joins the
// rack's working; every call under the rack's Lock, FALSE or no change while
// the layer is off.
#pragma once
#include <cstdint>

#include "platform/head/VexaNHeadProtocol.h"

namespace vexan_sim {

void ClearChecks();
// An AD input cabled to one of the board's sockets: its volts.
bool ChecksCabled(Rack& r, int32_t input, const double* daVolts, double time, double& volts);
// The board as the plant sees it with the layer: the stimulus DA through the
// stimulus filter, the test input's cable in place of a cut-off test DAC.
// TRUE when view and da replace the board and the DA volts.
bool ChecksView(Rack& r, const Board& b, const double* daVolts, double time, Board& view, double* da);
// A multiplexer input the layer answers in place of the plant's.
bool ChecksMuxInput(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time, double& in);
// What the layer adds to the plant's answer for a multiplexer input.
double ChecksMuxAdd(Rack& r, const Board& b, int32_t mux, const double* daVolts, double time);
// Whether the clipping detector drives the interface's input to full scale
// (also under the interface's lock).
bool ChecksClipping(Rack& r, int32_t input);
// A word was taken by the boards.
void ChecksWordTaken(Rack& r);
// A digital output changed: the user digital output word with the faults of
// its lines (under the interface's lock too).
void ChecksOutputs();
// After each value on the digital outputs: the probe of the latched board's
// selector position takes over when it changed (VexaNHeadProbes.h; not
// under the rack's Lock).
void FollowProbes();

}  // namespace vexan_sim
