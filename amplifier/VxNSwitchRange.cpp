/*
 * Switches the live board's probe resistor inside a timed stimulation, so the change falls at a
 * fixed sample. A command-port template and a test-DAC template are built, played at 10 µs per
 * sample and sampled back. Before the run, the other boards' test routes are cleared and the test
 * DAC's present level is found. After the run, that level, the multiplexer, the test paths and the
 * QTestDac and QMuxAdc settings are restored. Triplet updates the VxNSet image as it builds the
 * template, so the image already holds the state that follows the switch.
 */
#include "amplifier/VxNSwitchRange.h"

#include <cmath>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"

// Built afresh on each call; the run writes its samples elsewhere, so these still show the last
// switch.
int16_t SetBuffer_VxNSwitchRange[kSamples_VxNSwitchRange];
int16_t IntBuffer_VxNSwitchRange[kSamples_VxNSwitchRange];

namespace {

// The samples of the run land here, so that the templates stay as built.
int16_t SampledSet[kSamples_VxNSwitchRange];
int16_t SampledInt[kSamples_VxNSwitchRange];

// Merges value into the word under mask; bits set in value are set even outside mask. The pair's
// command word is then written three times, with bit 15 set in all three and bit 14 cleared only
// in the middle sample. Triplet(8, 39, 4, 8) clears bit 3 and sets bit 2 of word 39.
void Triplet(int32_t p, int32_t word, uint16_t value, uint16_t mask) {
  SwitchState_VxNSet[word] = static_cast<uint16_t>(value | (SwitchState_VxNSet[word] & ~mask));
  const uint16_t cw = SwitchValueToSend_VxNSet(word);
  SetBuffer_VxNSwitchRange[p] = static_cast<int16_t>(cw | 0xC000);
  SetBuffer_VxNSwitchRange[p + 1] = static_cast<int16_t>((cw & 0x3FFF) | 0x8000);
  SetBuffer_VxNSwitchRange[p + 2] = static_cast<int16_t>(cw | 0xC000);
}

void Wait(int32_t p, int32_t count, int16_t value) {
  // Stops at the buffer end, so a long count cannot run past it.
  for (int32_t i = p; i < p + count && i < kSamples_VxNSwitchRange; ++i) IntBuffer_VxNSwitchRange[i] = value;
}

// Selects board, sets its test path, then reselects live, so the live board is current again
// afterwards.
void SetRoute(int32_t board, int32_t route, int32_t live) {
  SetVxNBoard_VxNPanel(board);
  SetTestDacPath_VxNPanel(route);
  SetVxNBoard_VxNPanel(live);
}

}  // namespace

void NewRange_VxNSwitchRange(int32_t range) {
  VxNState& s = State_VxNTypes;
  if (range < 0 || range > 2) return;
  const uint16_t resistor = Scale_VxNScale.Ranges[range].ProbeResistor;
  // Resistor bits 0 and 1 move to bits 2 and 3 of word 40, the bits ProbeResistor_VxNSet uses;
  // resistor 3 gives flags 12.
  const uint16_t flags = static_cast<uint16_t>(((resistor & 1) != 0 ? 4 : 0) | ((resistor & 2) != 0 ? 8 : 0));
  const int32_t live = s.Board;
  const int32_t liveRoute = s.TestDacPath;
  if (liveRoute != 0) SetTestDacPath_VxNPanel(0);
  const int32_t mux = s.Mux;
  const bool qTestDac = s.QTestDac;
  const int32_t qMuxAdc = s.QMuxAdc;
  uint8_t routes[8] = {};
  bool known = false;
  double level = 0.0;
  if (IsVexaNN_VxNBase) {
    for (int32_t b = 0; b < VxNBoards_VxNBase && b < 8; ++b) {
      VxNState* r = GetStateAdr_VxNSelect(b);
      if (r == nullptr) continue;
      // A board whose stimulus DAC is the test DAC fixes the level from its holding potential, and
      // the last such board wins. VHold 0.05 with a scale of 10 gives 0.5.
      if (r->StimDac == r->TestDac) {
        level = r->VHold * s.StimDacScale;
        known = true;
      }
      if (b == live) continue;
      routes[b] = r->TestDacPath;
      if (routes[b] != 0) SetRoute(b, 0, live);
    }
  }
  // Without such a board, the level is read from multiplexer channel 13.
  if (!known) {
    if (s.Mux != 13) SetMux_VxNPanel(13);
    level = Sample_VxNAuto(s.MuxAdc, 16, true);
  }
  double lowVolts = -6.0;
  const int16_t low = static_cast<int16_t>(VoltsToDacUnits_Tanq(s.TestDac, lowVolts));
  if (s.Mux != 6) SetMux_VxNPanel(6);
  SetTestDacOut_VxNPanel(false);
  SetQTestDac_VxNPanel(true);
  // Sample 0 raises bit 15 and the last sample drops it. With ADBoard_VxNBase 0, both keep the
  // other bits of DigitalOutState, with bit 14 set and bit 10 cleared when
  // MaskChipSelectBit_VxNBase is on.
  uint16_t high = 0xC000, rest = 0x4000;
  if (ADBoard_VxNBase == 0) {
    uint16_t w = static_cast<uint16_t>((static_cast<uint16_t>(DigitalOutState) & ~0x8000) | 0x4000);
    if (MaskChipSelectBit_VxNBase) w = static_cast<uint16_t>(w & ~0x0400);
    high = static_cast<uint16_t>(w | 0x8000);
    rest = w;
  }
  for (int32_t i = 0; i < kSamples_VxNSwitchRange; ++i) {
    SetBuffer_VxNSwitchRange[i] = static_cast<int16_t>(0xC000);
    IntBuffer_VxNSwitchRange[i] = 0;
  }
  SetBuffer_VxNSwitchRange[0] = static_cast<int16_t>(high);
  // At 10 µs per sample, words 42 and 39 change at samples 5..10. The test DAC holds -6 V from
  // sample 9 to 1008 and from 1014 to 2018, and the resistor switches at sample 1010, which is
  // 10.1 ms.
  Triplet(5, 42, 4, 0);
  Triplet(8, 39, 4, 8);
  Wait(9, 1000, low);
  Triplet(1010, 40, flags, 12);
  Triplet(1013, 42, 0, 4);
  Wait(1014, 1005, low);
  Triplet(2015, 39, 0, 4);
  IntBuffer_VxNSwitchRange[2019] = 0;
  SetBuffer_VxNSwitchRange[2019] = static_cast<int16_t>(rest);

  FlushCache_VelnorBoards();
  const int16_t daCodes[2] = {9, static_cast<int16_t>(s.TestDac)};
  const int16_t adCodes[2] = {static_cast<int16_t>(s.MuxAdc), static_cast<int16_t>(s.IMonAdc)};
  int16_t* daBuffers[2] = {SetBuffer_VxNSwitchRange, IntBuffer_VxNSwitchRange};
  int16_t* adBuffers[2] = {SampledSet, SampledInt};
  double interval = 1e-5;
  PolyStimAndSample_VxNAD(2, kSamples_VxNSwitchRange, 1, daCodes, 1, adCodes, 1, interval, daBuffers, 1, adBuffers,
                          1);
  TestIntegratorSource_VxNSet(0);
  FlushCache_VelnorBoards();
  SetDacReal_VxNAD(s.TestDac, level, true);
  SetTestDacOut_VxNPanel(true);
  SetQTestDac_VxNPanel(qTestDac);
  SetQMuxAdc_VxNPanel(qMuxAdc);
  FlushCache_VelnorBoards();
  if (!known) {
    if (s.Mux != 13) SetMux_VxNPanel(13);
    const double again = Sample_VxNAuto(s.MuxAdc, 16, true);
    const double difference = again - level;
    // One correction at most: if the re-read differs by 1 mV or more, the DAC is set to level
    // minus the difference, so level 0.100 read back as 0.103 gives 0.097.
    if (std::fabs(difference) >= 0.001) SetDacReal_VxNAD(s.TestDac, level - difference, true);
  }
  if (s.Mux != mux) SetMux_VxNPanel(mux);
  if (liveRoute != 0) SetTestDacPath_VxNPanel(liveRoute);
  if (IsVexaNN_VxNBase)
    for (int32_t b = 0; b < VxNBoards_VxNBase && b < 8; ++b)
      if (b != live && routes[b] != 0) SetRoute(b, routes[b], live);
}
