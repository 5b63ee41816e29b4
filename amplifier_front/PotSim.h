// The simulated potentiostat: a one-channel Stato P1 (letter 'A', model
// code 7) on the simulated interface. It keeps the live state as the
// Stato P layer would (current ranges 2 to 11 with their texts and gains,
// 5 V at full scale; cell mode, amplifier mode, filters; a status word
// with the overload bits and the manual standby bit) and drives the
// interface's model cell: the holding potential plus the stimulus DA lie
// across the connected cell, the current-monitor input reads the cell
// current (its mean over the sample interval, the membrane's capacitor and
// the surface couple of the model cell included) times the range's gain,
// clipped at the input range (which sets
// the overload bits), the potential-monitor input reads the cell potential
// less the holding. Standby and open circuit carry no current. The range,
// cell mode and holding follow the Stato P layer's words on the amplifier
// port.
#pragma once
#include <cstdint>

#include "core/Strings.h"

constexpr char Serial_PotSim[] = "SP10731";
constexpr int32_t StimDac_PotSim = 0;   // the stimulus DA
constexpr int32_t ImonAdc_PotSim = 0;   // the current-monitor input
constexpr int32_t VmonAdc_PotSim = 1;   // the potential-monitor input
constexpr int32_t MuxAdc_PotSim = 7;    // the multiplexer input, as on every Stato P
constexpr uint16_t CurrentOverload_PotSim = 1u << 8;
constexpr uint16_t VoltageOverload_PotSim = 1u << 9;
constexpr uint16_t ManualStandby_PotSim = 1u << 10;

// Fills the Stato P table with the simulated head when no Stato P layer
// has filled it.
void Install_PotSim();
// The head stops answering (TRUE) or answers again.
void SetDead_PotSim(bool dead);
// The head's manual standby switch.
void SetManualStandby_PotSim(bool on);
// Current range 2..11 (clipped); the live state's gain follows.
void SetRange_PotSim(int32_t range);
int32_t Range_PotSim();
void RangeText_PotSim(int32_t range, StrOut text);
// 0 cell, 1 standby, 2 open circuit.
void SetCellMode_PotSim(uint8_t mode);
// The status word as the head last reported it.
uint16_t StatusWord_PotSim();

// The head as it is switched on: the 8th range, the cell connected, no
// standby, no overload, no holding, answering.
void Reset_PotSim();

void InitModule_PotSim();
