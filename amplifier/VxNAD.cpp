/*
 * Passes the amplifier's sampling, DAC and ADC calls on to the Tanq acquisition layer, first
 * setting the panel's test-DAC and multiplexed-ADC switches that each call names.
 * SetVexaType_VxNAD maps an amplifier kind through kKinds to a board type, version letter and rack
 * remapping, shuts the interface down and selects the board. SetInitParameters_VxNAD then derives
 * the digital bit limits and the title. InitInterface_VxNAD runs this set-up, starts the interface
 * and checks for the Trivo.
 */
#include "amplifier/VxNAD.h"

#include <algorithm>
#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNTypes.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"

namespace {

// One row for each amplifier kind, read by SetVexaType_VxNAD; the three flags are copied into the
// select-procedure and rack-remap globals.
struct KindRow {
  uint8_t adBoard;  // 255: the one the caller gives
  char letter;
  bool selectProc, remap1, remap2;
};

// Rows 0..6; any kind outside 1..6 uses row 0.
constexpr KindRow kKinds[7] = {
    {255, 0, false, false, false}, {255, 0, false, false, false}, {0, 'D', false, false, false},
    {2, 'S', true, true, true},    {1, 'Q', true, true, false},   {3, 'R', true, false, false},
    {3, 'I', true, false, false},
};

}  // namespace

void Sample_VxNAD(int32_t adc, double& interval, int16_t* buffer, int32_t high, int32_t count, bool qMuxAdc) {
  SetQMuxAdc_VxNPanel(qMuxAdc);
  // high is the last buffer index, so high + 1 points are sampled; 99 gives 100.
  Sample_Tanq(adc, interval, buffer, high + 1, count);
}

// The shorter buffer sets the length, so daHigh 99 and adHigh 49 give 50 points.
void StimAndSample_VxNAD(int32_t dac, int32_t adc, double& interval, int16_t* daBuffer, int32_t daHigh,
                         int16_t* adBuffer, int32_t adHigh, int32_t count, bool qTestDac, bool qMuxAdc) {
  SetQTestDac_VxNPanel(qTestDac);
  SetQMuxAdc_VxNPanel(qMuxAdc);
  // Both buffers bound the run.
  StimAndSample_Tanq(dac, adc, interval, daBuffer, adBuffer, std::min(daHigh, adHigh) + 1, count);
}

bool PolyStimAndSample_VxNAD(int32_t channels, int32_t points, uint16_t mode, const int16_t* daCodes, int32_t,
                             const int16_t* adCodes, int32_t, double& interval, int16_t* const* daBuffers, int32_t,
                             int16_t* const* adBuffers, int32_t) {
  // The buffer sizes are not passed on, and the same channel and point counts serve both stimulus
  // and sampling.
  return PolyStimAndSample_Tanq(channels, channels, points, points, mode, daCodes, adCodes, interval, daBuffers,
                                adBuffers);
}

int32_t SetDacReal_VxNAD(int32_t dac, double volts, bool qTestDac) {
  SetQTestDac_VxNPanel(qTestDac);
  return SetDacReal_Tanq(dac, volts);
}

void SetDac_VxNAD(int32_t dac, int32_t value, bool qTestDac) {
  SetQTestDac_VxNPanel(qTestDac);
  SetDac_Tanq(dac, value);
}

double ReadAdcReal_VxNAD(int32_t adc, bool qMuxAdc) {
  SetQMuxAdc_VxNPanel(qMuxAdc);
  return ReadAdcReal_Tanq(adc);
}

int32_t ReadAdc_VxNAD(int32_t adc, bool qMuxAdc) {
  SetQMuxAdc_VxNPanel(qMuxAdc);
  return ReadAdc_Tanq(adc);
}

void SendByte_VxNAD(int32_t word) {
  SendToVexaNPort_VelnorBoards(State_VxNTypes.CommandPort, word, MaskChipSelectBit_VxNBase);
}

uint8_t GetBoardType_VxNAD() {
  const uint8_t kind = GetBoardType_Tanq();
  // Board types outside 1..4 report as 0.
  return kind >= 1 && kind <= 4 ? kind : 0;
}

void Shutdown_VxNAD() { Shutdown_Tanq(); }

// The interface is shut down before the board type is changed.
uint8_t SetBoardType_VxNAD(uint8_t kind) {
  Shutdown_VxNAD();
  return SetBoardType_Tanq(kind >= 1 && kind <= 4 ? kind : 0);
}

bool GetCorrections_VxNAD(int32_t kind, double& dacToAdcDelay, double& inputFilterTau, double& outputFilterTau,
                          double& sampleCorrection) {
  // Kinds outside 1..4 read the corrections of 0; the result is true for 0..3 and false only for
  // 4.
  const uint8_t k = kind >= 1 && kind <= 4 ? static_cast<uint8_t>(kind) : 0;
  GetCorrections_ADMeasure(k, dacToAdcDelay, inputFilterTau, outputFilterTau, sampleCorrection);
  return k <= 3;
}

// The digital bit limits follow the board type, and then selectors and an active Trivo can only
// lower them. Board 2 with selectors gives MaxDigBitIn 13 and MaxDigBitOut 5.
void SetInitParameters_VxNAD() {
  const uint8_t kind = GetBoardType_VxNAD();
  if (kind == 1) {
    ADBoard_VxNBase = 1;
    MaxDigBitIn_VxNBase = 14;
    MaxDigBitOut_VxNBase = 15;
  } else if (kind >= 2 && kind <= 4) {
    ADBoard_VxNBase = kind;
    MaxDigBitIn_VxNBase = 15;
    MaxDigBitOut_VxNBase = 15;
  } else {
    ADBoard_VxNBase = 0;
    MaxDigBitIn_VxNBase = 14;
    MaxDigBitOut_VxNBase = 13;
  }
  if (MaxSelectors_VxNBase > 0) {
    MaxDigBitIn_VxNBase = std::min<int32_t>(MaxDigBitIn_VxNBase, 13);
    MaxDigBitOut_VxNBase = std::min<int32_t>(MaxDigBitOut_VxNBase, 5);
  }
  if (TrivoActive_VxNBase) {
    MaxDigBitIn_VxNBase = std::min<int32_t>(MaxDigBitIn_VxNBase, 13);
    MaxDigBitOut_VxNBase = std::min<int32_t>(MaxDigBitOut_VxNBase, 13);
  }
  // The title is zeroed before GetName_VxNBase fills it, so no old characters remain.
  std::memset(Title_VxNBase, 0, sizeof Title_VxNBase);
  GetName_VxNBase(AmplKind_VxNBase, Title_VxNBase);
  State_VxNTypes.AmplKind = AmplKind_VxNBase;
  State_VxNTypes.ADBoard = ADBoard_VxNBase;
  State_VxNTypes.MaxDigBitOut = MaxDigBitOut_VxNBase;
}

void SetVexaType_VxNAD(uint8_t kind, uint8_t adBoard) {
  const uint8_t oldKind = AmplKind_VxNBase;
  const uint8_t oldBoard = ADBoard_VxNBase;
  Shutdown_VxNAD();
  // Kinds outside 1..6 take row 0, which uses the board the caller gives.
  if (kind < 1 || kind > 6) kind = 0;
  const KindRow& row = kKinds[kind];
  AmplKind_VxNBase = kind;
  ADBoard_VxNBase = row.adBoard == 255 ? adBoard : row.adBoard;
  BoardVersion_VxNBase = row.letter;
  UseSelectProc_VxNBase = row.selectProc;
  RemapRack1_VxNBase = row.remap1;
  RemapRack2_VxNBase = row.remap2;
  MaskChipSelectBit_VxNBase = kind == 2;
  MuxAdcMappedToAD7_VxNBase = kind == 5;
  // Corrections are reloaded only when the kind or the board changed, so a repeated call with the
  // same pair keeps the current correction values.
  if (kind != oldKind || ADBoard_VxNBase != oldBoard) {
    GetCorrections_VxNAD(ADBoard_VxNBase, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                         OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
  }
  // Order matters here: the board type is set first because SetInitParameters_VxNAD reads it, and
  // the remapping comes last.
  SetBoardType_VxNAD(ADBoard_VxNBase);
  SetInitParameters_VxNAD();
  SetRemap_Tanq(RemapRack1_VxNBase, RemapRack2_VxNBase);
}

bool InitInterface_VxNAD(uint8_t kind, uint8_t adBoard, bool checkTrivo) {
  SetVexaType_VxNAD(kind, adBoard);
  // DAC shift is kept only for board type 1, where board mode 2 is requested; a failure there is
  // written as an error and start-up continues. On other boards DAC shift is switched off.
  if (GetBoardType_Tanq() == 1 && DacShiftEnabled_VxNBase) {
    if (!SetBoardMode_Tanq(2)) {
      Assign_Strings(ErrorText_TanqBase, StrIn::C("LCA mode not set"));
      WriteError_Tanq();
    }
  } else {
    DacShiftEnabled_VxNBase = false;
  }
  const bool ok = InitInterface_Tanq(GetBoardType_Tanq());
  // The Trivo is looked for only when asked, and initialised only when the interface started.
  if (checkTrivo) {
    TrivoActive_VxNBase = TrivoPresent_VelnorBoards();
    if (ok && TrivoActive_VxNBase) TrivoActive_VxNBase = TrivoInitialize_VelnorBoards();
  }
  FlushCache_VelnorBoards();
  // Runs again because the Trivo result changes the digital bit limits.
  SetInitParameters_VxNAD();
  return ok;
}
