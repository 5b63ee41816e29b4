// Access of the amplifier layer to the AD/DA interface: the command word to
// the board, the interface kind from the amplifier kind, the interface start.
#pragma once
#include <cstdint>

// The AD/DA operations with the amplifier's options set first; buffers
// hold high + 1 samples.
void Sample_VxNAD(int32_t adc, double& interval, int16_t* buffer, int32_t high, int32_t count, bool qMuxAdc);
void StimAndSample_VxNAD(int32_t dac, int32_t adc, double& interval, int16_t* daBuffer, int32_t daHigh,
                         int16_t* adBuffer, int32_t adHigh, int32_t count, bool qTestDac, bool qMuxAdc);
bool PolyStimAndSample_VxNAD(int32_t channels, int32_t points, uint16_t mode, const int16_t* daCodes, int32_t daHigh,
                             const int16_t* adCodes, int32_t adHigh, double& interval, int16_t* const* daBuffers,
                             int32_t daBuffersHigh, int16_t* const* adBuffers, int32_t adBuffersHigh);
int32_t SetDacReal_VxNAD(int32_t dac, double volts, bool qTestDac);
void SetDac_VxNAD(int32_t dac, int32_t value, bool qTestDac);
double ReadAdcReal_VxNAD(int32_t adc, bool qMuxAdc);
int32_t ReadAdc_VxNAD(int32_t adc, bool qMuxAdc);
void SendByte_VxNAD(int32_t word);
uint8_t GetBoardType_VxNAD();
uint8_t SetBoardType_VxNAD(uint8_t kind);
void Shutdown_VxNAD();
// Timing corrections of an interface kind (1..4, any other as 0): DA-to-AD
// delay, input and output filter time constants in seconds, sample
// correction in samples; FALSE when the kind has none (all zero).
bool GetCorrections_VxNAD(int32_t kind, double& dacToAdcDelay, double& inputFilterTau, double& outputFilterTau,
                          double& sampleCorrection);
void SetInitParameters_VxNAD();
void SetVexaType_VxNAD(uint8_t kind, uint8_t adBoard);
bool InitInterface_VxNAD(uint8_t kind, uint8_t adBoard, bool checkTrivo);
