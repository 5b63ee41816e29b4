// Parameter areas of the electrochemical method events (square-wave
// voltammetry, open-circuit potential, cyclic voltammetry, impedance run by
// the program and by the outside impedance software), read from an event
// with Params_ProtBase<T>.
#pragma once
#include <cstdint>

#include "protocols/ProtBase.h"

struct SqrVoltammParams {
  double startPot;
  double endPot;
  double scanRate;  // V/s
  double pulseAmpl;
  double tau;          // s
  double sampleLeft;   // fraction 0..0.98
  double sampleRight;  // fraction 0.02..1
  double cursorLeft1;
  double cursorRight1;
  double cursorLeft2;
  double cursorRight2;
  int32_t cycles;
  bool keep;
  bool createImon;
  bool createEmon;
  bool createSeventh;  // bound but not shown
  bool createIforw;
  bool createIreverse;
  bool createIdiff;
  bool createEmean;
  bool relToEinit;
  bool alternate;
  uint8_t analysisKind;  // 0 none, 1 auto bounds, 2 one peak, 3 two peaks
};

struct OCPParams {
  double duration;  // s
  bool setOCP;
};

struct CVParams {
  double startPot;
  double scanRate;
  double revPot1;
  double revPot2;
  double scanIncr;
  double revPotIncr1;
  double revPotIncr2;
  double cursorLeft1;   // anodic window
  double cursorRight1;
  double cursorLeft2;   // cathodic window
  double cursorRight2;
  double totDuration;   // s, computed by the method's check
  double maxCurrent;    // A, the auto-ranging loop's extremes (memory only)
  double minCurrent;
  int32_t cycles;
  bool useEInit;
  bool keep;
  bool autoRanging;
  bool endCycle;
  uint8_t baseline;  // 0 zero, 1 cursor intersections
  bool debug;
};

struct EISParams {
  double startFreq;
  double endFreq;
  double sineAmpl;
  int32_t freqPerDec;  // 1, 2, 5, 10, 20, 50 or 100
  int32_t cycleCount;
  int32_t skipCycles;
  uint8_t useTheoStim;  // 0 E-mon trace, 1 theoretical stimulus
  bool autoRanging;
  bool calibration;
  bool calibTable;
  bool debug;
  // Run time: the frequency of the running repetition, the points of the
  // frequency grid, the grid index of the running repetition (-1 before
  // the first), the loop's repetition when it started and the range step
  // of an enclosing calibration loop.
  double locFreq;
  int32_t locTotCount;
  int32_t locFreqIndex;
  int32_t repeatIndex;
  int32_t calibrationStep;
};

struct ThalesEISParams {
  uint8_t eventMode;  // 0 set parameters, 1 run the measurement
  double fMin;
  double fMax;
  double fStart;
  double ampl;  // V
  int32_t steps;
  int32_t nwl;
  int32_t nws;
  uint8_t dir;  // 0 start, max, min; 1 start, min, max
};

static_assert(sizeof(SqrVoltammParams) <= 256 && sizeof(CVParams) <= 256 && sizeof(EISParams) <= 256 &&
                  sizeof(ThalesEISParams) <= 256 && sizeof(OCPParams) <= 256,
              "method parameter areas fit");

// The values a new method event starts with; programKind chooses the
// impedance reference (E-mon trace in edition 2, the theoretical stimulus
// otherwise). Other kinds are left alone.
inline void FillMethodDefaults_ProtMethodParams(ProtocolEvent* event, uint8_t programKind) {
  if (!event) return;
  switch (event->kind) {
    case SqrVoltamm_EventKind: {
      SqrVoltammParams& p = Params_ProtBase<SqrVoltammParams>(event);
      p = SqrVoltammParams{};
      p.startPot = -0.1;
      p.endPot = 0.1;
      p.scanRate = 1.0;
      p.pulseAmpl = 0.01;
      p.tau = 0.01;
      p.sampleLeft = 0.8;
      p.sampleRight = 1.0;
      p.cursorLeft1 = -0.1;
      p.cursorRight1 = 0.1;
      p.cursorLeft2 = 0.1;
      p.cursorRight2 = -0.1;
      p.cycles = 1;
      p.analysisKind = 2;
      p.createIforw = p.createIreverse = p.createIdiff = p.createEmean = true;
      break;
    }
    case OCP_EventKind:
      Params_ProtBase<OCPParams>(event) = OCPParams{};
      break;
    case CV_EventKind: {
      CVParams& p = Params_ProtBase<CVParams>(event);
      p = CVParams{};
      p.scanRate = 0.05;
      p.revPot1 = -0.1;
      p.revPot2 = 0.9;
      p.cursorLeft1 = -0.1;
      p.cursorRight1 = 0.9;
      p.cursorLeft2 = 0.9;
      p.cursorRight2 = -0.1;
      p.cycles = 1;
      break;
    }
    case EIS_EventKind: {
      EISParams& p = Params_ProtBase<EISParams>(event);
      p = EISParams{};
      p.startFreq = 25000.0;
      p.endFreq = 10.0;
      p.sineAmpl = 0.01;
      p.freqPerDec = 10;
      p.cycleCount = 10;
      p.skipCycles = 2;
      p.useTheoStim = programKind == 2 ? 0 : 1;
      p.autoRanging = true;
      p.calibTable = true;
      break;
    }
    case ThalesEIS_EventKind: {
      ThalesEISParams& p = Params_ProtBase<ThalesEISParams>(event);
      p = ThalesEISParams{};
      p.fMin = 0.001;
      p.fMax = 10.0;
      p.fStart = 0.1;
      p.ampl = 0.05;
      p.steps = p.nwl = p.nws = 1;
      break;
    }
    default:
      break;
  }
}
