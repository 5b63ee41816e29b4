// Steps the setters of the amplifier state share across their sources.
// Used by the VxNPanel*.cpp sources only.
#pragma once
#include <cstdint>

namespace vxn_panel {

// Error 25 for a value that is not a number; TRUE when it is one.
bool Finite(double value);
// DAC value of value x factor for a DAC of bits (8 or 12): a negative
// product gives 0 and value 0, one above full scale gives full scale and
// value full scale / factor; a product that is not a number gives 0 and
// value 0; otherwise the rounded product, value unchanged.
int32_t DacValue(int32_t bits, double& value, double factor);
double GainFactor(int32_t index);  // 1, 2, 4, 10, 20, 40; 0 outside
double F1Bandwidth(int32_t filter1);
double RsTau();
int32_t CCGainOf(int32_t range, int32_t ccRange);
void ProbeSpeed(int32_t range, int32_t mode);
// The holding level on the stimulus DAC; value becomes the level realised.
void DoVHold(double& value);
void RecomputeImonBandwidth();
void RecomputeVmonBandwidth();
void CFastPair(double c1, double c2);
// The C-fast component's words for c (1 or 2); c becomes the realised value.
void CFastComponent(int32_t component, double& c);
// The G-leak words for g; g becomes the realised value.
void GLeakWords(double& g);
// The stimulus-scale DACs for s, limited to -10..10.
void StimScaleStep(double& s);
void CCSwitch(bool on);
void VmonFactor();
// The load sequence; without board selection when a selector position or
// an emulated board is switched.
void LoadSequence(bool selectBoard);
int32_t NumberInRack(int32_t board);
int32_t MappedBoard(int32_t board);

}  // namespace vxn_panel
