/*
 * Switches the register layer between the Stato P boards and the Stato P8 amplifier board, and
 * sets the four filters of a channel. SetActiveBoard moves the live record's ActiveBoard.
 * SwitchToBoard only changes the board the register layer addresses; it is used to reach the other
 * board for a moment and come back. Filter settings go into the live record and its board and,
 * when both channels are driven together, into the other channel's stored record and board.
 */
#include "core/LogUtil.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPPanelSteps.h"
#include "potentiostat/stato_p/StPSet.h"

// Compares with the board the register layer has selected, not with the live ActiveBoard, so a
// temporary switch leaves the live record as it was.
void SwitchToBoard_StPPanel(int32_t board) {
  if (board == SelectedBoard_StPSet) return;
  DisableBoard_StPSet(SelectedBoard_StPSet);
  ActiveBoard_StPSet(static_cast<uint8_t>(board));
}

void SetActiveBoard_StPPanel(int32_t board) {
  StatoState& live = State_StatoTypes;
  if (board == live.P.ActiveBoard) return;
  WriteToLogInt_LogUtil("StPPanel.SetActiveBoard: ", board);
  const bool p8 = live.P.AmplifierBoard;
  // On board 2, board 1 is disabled first; then either the Stato P8 amplifier board or the second
  // Stato P board with its mux ADC is reached.
  if (board == 2) {
    DisableBoard_StPSet(1);
    if (p8) {
      ActivateVexaBoard_StPSet();
    } else {
      ActiveBoard_StPSet(2);
      EnableMuxAdc_StPSet(true);
    }
  } else if (board == 1) {
    if (p8)
      InactivateVexaBoard_StPSet();
    else
      DisableBoard_StPSet(2);
    ActiveBoard_StPSet(1);
    EnableMuxAdc_StPSet(true);
  }
  live.P.ActiveBoard = static_cast<uint8_t>(board);
}

namespace {

enum class Filter { Control, Stimulus, Current, Voltage };

// The control bandwidth keeps only its index. The other three filters also store the bandwidth in
// Hz that the index gives.
void Apply(StatoState& s, Filter kind, int32_t index, bool send) {
  const double bandwidth = FilterToBandwidth_StPPanel(index);
  const uint8_t i = static_cast<uint8_t>(index);
  switch (kind) {
    case Filter::Control:
      s.P.ControlBandwidth = i;
      if (send) ControlBandwidth_StPSet(index);
      break;
    case Filter::Stimulus:
      s.P.StimFilter = i;
      s.StimulusFilter = bandwidth;
      if (send) StimulusFilter_StPSet(index);
      break;
    case Filter::Current:
      s.P.CurrentFilter = i;
      s.CurrentBandwidth = bandwidth;
      if (send) CurrentFilter_StPSet(index);
      break;
    case Filter::Voltage:
      s.P.VoltageFilter = i;
      s.VoltageBandwidth = bandwidth;
      if (send) VoltageFilter_StPSet(index);
      break;
  }
}

void SetFilter(Filter kind, int32_t index) {
  StatoState& live = State_StatoTypes;
  const bool p8Active = VexaT_is_Active_StPPanel();
  if (!p8Active) Apply(live, kind, index, true);
  // The channels are driven together: two Stato P boards, or the Stato P
  // filters of channel 1 reached while the amplifier board is active.
  if (!live.DualChannel || (live.P.AmplifierBoard && !p8Active)) return;
  // The other board is selected only for the Apply, and the board addressed before is selected
  // again afterwards.
  const int32_t other = live.ActiveChannel == 1 ? 0 : 1;
  const uint8_t board = live.P.ActiveBoard;
  SwitchToBoard_StPPanel(AmplifierToBoard_StPPanel(other));
  Apply(States_StatoTypes[other], kind, index, true);
  SwitchToBoard_StPPanel(board);
}

}  // namespace

void SetControlBandwidth_StPPanel(int32_t index) { SetFilter(Filter::Control, index); }
void SetStimulusFilter_StPPanel(int32_t index) { SetFilter(Filter::Stimulus, index); }
void SetCurrentFilter_StPPanel(int32_t index) { SetFilter(Filter::Current, index); }
void SetVoltageFilter_StPPanel(int32_t index) { SetFilter(Filter::Voltage, index); }
