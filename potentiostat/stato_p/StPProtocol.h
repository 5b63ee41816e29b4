// The self-test results of a Stato P board and their text form: the test
// protocol written after a self test or calibration, and the range file
// read before one, which gives every result its acceptance limits. Both
// list the same sections in the same order.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "measure/Protocol.h"

struct StatoPTestResults {
  char ModelName[16];
  char SerialNumber[16];
  char BoardVersion[2];
  TransferTest MuxTransfer[4];
  TestValue Ref10V;
  TransferTest InitDacFactor[2];
  TestValue InitDacOffset;
  TransferTest InitSubtrDacFactor[2];
  TransferTest StimScale[4];
  TransferTest StimFilter[8];
  ExponentialTest StimFilterFreq[8];
  FilterTest StimFilterFo[8];
  TestValue InternalGround;
  OffsetDacTest WorkingElectrodeOffsetDac[3];
  TransferTest CurrentOutputAmplifier[4];
  TransferTest CurrentOutFactor[12];
  OffsetDacTest CurrentOffsetDac[12];
  TransferTest CurrentFilter[7];
  ExponentialTest CurrentFilterFreq[7];
  FilterTest CurrentFilterFo[7];
  TransferTest VoltageFilter[7];
  ExponentialTest VoltageFilterFreq[7];
  FilterTest VoltageFilterFo[7];
  TransferTest VoltageOutputAmplifier[4];
  OffsetDacTest OffsetVoltageAmplifierDac[4];
  TestValue CoAmpOffsetPerUnit;
  OffsetDacTest ControlAmpOffsetDac_Pot[3];
  OffsetDacTest ControlAmpOffsetDac_Gal[3];
  ExponentialTest ControlAmplifierFreq[8];
  FilterTest ControlAmplifierFo[8];
  TransferTest ClampGain[9];
  TestValue IRCompFixOffset;
  TransferTest IRCompGain[8];
  TestValue SubtrDacFactor[2][3];
  TestValue SubtrDacOffset;
  TestValue CMR1;
  TestValue CMR2;
  TestValue MeasuredVoltOffDac;
  TestValue OCPOffsetDac;
};

extern StatoPTestResults Results_StPProtocol;

// "Version 1.0": what a range file must carry.
extern const char kVersionText_StPProtocol[];

void InitModule_StPProtocol();
// Model name, serial number and board letter of the live state.
void FillInfo_StPProtocol();
// The protocol to the named file (none when empty); TRUE without a file
// error.
bool Write_StPProtocol(StrIn fileName, bool toPrinter, bool createdBy);
// The limits of a range file into the results; TRUE when it was read to its
// end marker.
bool Read_StPProtocol(StrIn fileName);
