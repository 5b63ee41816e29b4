// The self-test results block of one amplifier board and probe-selector
// position: every measured quantity of the self test with its acceptance
// limits (a range file supplies the limits, the self-test protocol shows
// the values against them), and the identity of the tested board.
#pragma once
#include <cstdint>

#include "measure/Protocol.h"

struct DacTest {
  int32_t Expected;  // from the range file
  bool Performed;
  bool Passed;
};

struct VxNResults {
  char Title[16];
  char Serial[16];  // may be empty
  int32_t Board;    // from 1
  uint8_t AmplKind;  // 0 VexaR, 1 VexaE, 2 VexaN, 3 VexaT, 4 VexaT Plus, 5 VexaT USB, 6 Bimo
  char BoardVersion;
  uint8_t Selector;  // 0 without selector
  bool MultiBoard;
  bool Quadro;
  bool Tested;
  TransferTest F1Transfer[4];
  FilterTest F1Response[4];
  RisetimeTest F1Risetime;
  SpanTest ProbeOffsetDac;
  SpanTest AltProbeOffsetDac;  // limits only
  ExponentialTest SlowTau[4];
  TransferTest HFComp[3];
  TestValue HFGain;
  TransferTest ProbeToIMon1;
  TransferTest OutputAmp[6];
  TransferTest OutputAmpFilter[4];
  TransferTest Filter2[3];
  SpanTest Clipping;
  TransferTest MuxSource;
  FilterTest F2Response[6];
  TransferTest VmonFilter;
  SpanTest F2OffsetDac;
  TransferTest Out1pF, Out10pF;
  FilterTest AutoZero;
  TransferTest StimBuffer;
  TransferTest StimScaling[2];
  TransferTest StimDacAndFilter[2];
  FilterTest StimFilter[2];
  TransferTest CCFeedThru;
  TestValue CCStepResponse[2];
  TestValue CCVmon;
  TestValue CCStim[3];
  TransferTest CCGains[4];
  TestValue CCTracking[6];
  uint8_t CCTrackMax;  // 0..5
  BoolTest CCClippingTest;
  TransferTest GLeak[2];
  TestValue GLeakFeedThru;
  TransferTest Vref;
  TransferTest VrefX2;
  SpanTest VpOffsetDac;
  TestValue StimTo10pF;
  TransferTest RSeries[4];
  ExponentialTest RsCompTau[2];
  TransferTest CFastAmp1_10pF[5];
  TransferTest CFastAmp2_10pF[6];
  TransferTest CFastAmp1_100pF[5];
  TransferTest CFastAmp2_100pF[6];
  ExponentialTest CFastTaus[6];
  TransferTest CSlow[6];
  ExponentialTest GSeries[4];
  TransferTest CSlowTo1pF[3];
  TransferTest CSlowTo10pF[3];
  ExponentialTest RsFactor;
  TransferTest External[9];
  TransferTest SHTransfer[2];
  SpanTest SHFeedThru[2];
  DacTest DacTests[18];
  TransferTest Input10M;
  TransferTest CMR;
  TestValue ProbeOffsets[3];  // low, medium, high range
  TestValue ProbeOut[3];      // 0 V, 5 V, difference (volts)
  TransferTest Test1pF[3];
  TransferTest Test10pF[3];
  TestValue ProbeNoise[3][4];  // range x 4
  bool VexaRProbe;
  TestValue NoiseTest[2];  // 20 kHz, 100 kHz (amperes)
  BoolTest TriggerTest;
  BoolTest DigitalIOTest;
  TestValue RefGainTrim[4];  // span 1, span 2, DAC 1, DAC 2
  bool LimitsLoaded;
};

struct VxNMuxResults {
  TransferTest Mux[4];
};

struct HFCalResult {
  double Fit[6];
  double TheoreticalRmsError;
  double PeakDeviation;
  double RmsDeviation;
  double MaxPeakDeviation;  // the allowed peak deviation
};

// The HF calibration results of the low, medium and high range.
struct VxNHFResults {
  HFCalResult Range[3];
};

// One results block: the parts in this order, and whether the block has
// received a copy of finished results.
struct VxNTestResults {
  VxNMuxResults Mux;
  VxNResults Results;
  VxNHFResults HF;
  bool Copied;
};

// The identity of the tested board from the amplifier; clears Tested.
void FillInfo_VxNProtocol(VxNResults& results);

// The protocol header: the test number (first board only), the board's
// identity and the version text; a report ends with the creator, any other
// protocol with the units legend.
void WriteHeader_VxNProtocol(bool report, int32_t testNumber, const VxNResults& results);
void WriteTriggerTest_VxNProtocol(const BoolTest& test);
// The self-test protocol to the Notebook and, with a name, to the file;
// TRUE without a file error.
bool WriteProtocol_VxNProtocol(StrIn fileName, const VxNMuxResults& mux, const VxNResults& results, bool toPrinter,
                               bool report, bool withTrigger, bool withDigitalIO, bool withNoise, int32_t testNumber);
// The limits of a range file into the block; TRUE (and LimitsLoaded) when
// the whole file was read.
bool ReadProtocol_VxNProtocol(StrIn fileName, VxNMuxResults& mux, VxNResults& results, VxNHFResults& hf);
