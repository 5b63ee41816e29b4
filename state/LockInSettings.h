// The lock-in measurement's part of the program settings: mode,
// calibration, corrections, Y ranges and creation flags of the result
// kinds, parent and amplifier selection. It lives inside the program
// settings record (Settings_Setup.LockIn) and is read and written with the
// configuration file under the "LockIn_" keys; each field is named by its
// key. The lock-in module keeps its defaults and procedures.
#pragma once
#include <cstdint>

struct LockInSettings {
  char LockIn_ID[8];               // "LockIn2"
  char LockIn_CalibSequence[32];   // sequence of the measured calibration
  double LockIn_IntAttenuation;    // last measured calibration
  double LockIn_IntPhase;          // degrees
  double LockIn_ManualPhaseShift;  // degrees, added to every phase correction
  double LockIn_Cycle;             // s, of the last measured calibration
  double LockIn_Interval;          // s, of the last measured calibration
  double LockIn_SamplingOffset;    // stored only
  int32_t LockIn_ReadChannel;      // AD channel of the last calibration, -1 none
  bool LockIn_WriteFlag;           // "Write to Notebook"
  uint8_t LockIn_Calibration;      // 0 measured, 1 calculated, 2 manual
  uint8_t LockIn_LMode;            // 0 off, 1 sine + DC, 2 piecewise linear, 3 on cell, 4 basic spectroscopy
  uint8_t LockIn_AmplType;         // amplifier kind the settings were made for
  // The amplifier sub-record kept for the amplifier bridge.
  double LockIn_VexaF2Bandw;
  double LockIn_VexaF2Freq;
  bool LockIn_VexaStimFiltOn;
  char LockIn_VexaAmpl;  // the five range codes, stored as ordinals
  char LockIn_VexaF2Resp;
  char LockIn_VexaF1;
  char LockIn_VexaMux;
  char LockIn_VexaGain;
  // Default Y ranges of new result traces, kinds 1 to 6.
  double LockIn_YRange_CM;
  double LockIn_YRange_GM;
  double LockIn_YRange_GS;
  double LockIn_YRange_RealY;
  double LockIn_YRange_ImagY;
  double LockIn_YRange_DC;
  // Kinds 12 to 14 and 11.
  double LockIn_YRange_RealZ;
  double LockIn_YRange_ImagZ;
  double LockIn_YRange_ImpZ;
  double LockIn_YRange_Phase;
  // Result kinds created by the offline computation.
  bool LockIn_CreateCM;
  bool LockIn_CreateGM;
  bool LockIn_CreateGS;
  bool LockIn_CreateRealY;
  bool LockIn_CreateImagY;
  bool LockIn_CreateDC;
  bool LockIn_CreateAvg;
  bool LockIn_CreateCV;
  bool LockIn_CreateGP;
  bool LockIn_CreateRealZ;
  bool LockIn_CreateImagZ;
  bool LockIn_CreateImpZ;
  bool LockIn_CreatePhase;
  uint16_t LockIn_AmplifierSet;  // bit k: amplifier k+1 takes part
  double LockIn_Vrev;            // V for LockIn_SetVrev
  int16_t LockIn_Skip;           // cycles to skip for LockIn_SetSkip
  bool LockIn_SetVrev;
  bool LockIn_SetSkip;
  bool LockIn_CreateAdmitY;
  bool LockIn_PhaseRange180;     // phases are not folded into 0..360
  uint8_t AmplSubKind;           // with LockIn_AmplType names the amplifier (no key)
  char LockIn_ParentTrace;       // 0 linked trace, else the parent's display slot
  double LockIn_ManualAttenuation;
  double LockIn_TotPhaseShift;   // last applied phase correction
  double LockIn_TotAttenuation;  // last applied attenuation
  // Kinds 8, 9 and 10.
  double LockIn_YRange_CV;
  double LockIn_YRange_GP;
  double LockIn_YRange_AdmitY;
  char AmplName[32];             // text form of kind and sub-kind (no key)
  int16_t LockIn_PointsToAverage;
};

// The settings record keeps a block of 1024 bytes for it.
static_assert(sizeof(LockInSettings) <= 1024, "the lock-in settings must fit their block");
