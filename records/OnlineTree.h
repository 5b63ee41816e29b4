// The records of the analysis tree: one root, the analysis methods below it
// (each with 16 result graphs of two axis scalings and four plot entries)
// and the analysis functions below each method.
#pragma once
#include <cstdint>

constexpr int32_t kGraphs_OnlineTree = 16;
constexpr int32_t kStoredGraphs_OnlineTree = 12;  // graphs with a place on file
constexpr int32_t kEntries_OnlineTree = 4;

struct OnlineRoot {
  int32_t Mark;
  int32_t Version;            // 11
  char VersionName[32];       // program version text of the writer
  uint8_t GraphWinNr[kGraphs_OnlineTree];  // 0 not shown, 1 or 2 the window
  bool WindowsAssigned;
};

struct OnlineScaling {
  double Min, Max;
  double LastMin, LastMax;    // last fixed range
  double GridFactor;
  int16_t AxisWord;
  int16_t Tics;
  uint8_t AxisByte;           // tick style
  uint8_t AxisPosition;       // 0 at min, 1 at zero, 2 at max
  uint8_t ScaleType;          // 0 linear, 1 log, 2 inverse, 3 sqrt, 4 square
  uint8_t ScaleMode;          // 0 fixed, 1 auto after a series, 2 auto after each sweep
  bool ZeroLine;
  bool Grid;
  bool HideUnit;
  bool NiceValues;
  bool Labels;
  bool Centered;
  bool IncludeZero;
  int32_t NiceTics;           // never stored
};

struct OnlineEntry {
  int16_t XFunction;
  int16_t YFunction;
  int16_t MarkerSize;
  uint16_t Color[3];          // red, green, blue
  uint8_t MarkerKind;         // 0 point ... 5 square
  bool Used;
  bool Connect;
  bool SameColor;
};

struct OnlineGraph {
  char Title[32];
  bool Active;
  bool Overlay;
  bool OverlaySweeps;
  bool Sort;
  uint8_t Wrap;               // 0 no wrap, 1 wrap + wipe, 2 wrap, no wipe
  uint8_t Normalize;
  OnlineScaling XScaling;
  OnlineScaling YScaling;
  OnlineEntry Entries[kEntries_OnlineTree];
};

struct OnlineMethod {
  int32_t Mark;
  char Name[32];
  OnlineGraph Graphs[kGraphs_OnlineTree];
  bool SharedX1;
  bool SharedX2;
  bool Expanded;              // never stored
};

struct OnlineFunction {
  int32_t Mark;
  char Name[32];
  char Unit[8];
  int16_t LeftOp;
  int16_t RightOp;
  double LBound;
  double RBound;
  double Constant;
  int32_t XOffs;
  int32_t YOffs;
  int16_t YTrace;             // display slot, 1-based
  int16_t TargetVal;
  int16_t SourceVal;
  uint8_t Kind;               // OnlineFunctionKind
  bool Notebook;
  bool DoFit;
  uint8_t CursorSource;       // 0 segment, 1 whole trace
  uint8_t CursorCopyFrom;
  int16_t CursorAnker;
  uint8_t Baseline;
  uint8_t SearchDir;
  char Equation[64];
  char Label[32];             // never stored, rebuilt
  double ResultTime;          // run time
  int32_t FirstPoint;         // run time
  int32_t PointCount;         // run time
};

constexpr int32_t kLevels_OnlineTree = 3;
extern int32_t RamSizes_OnlineTree[kLevels_OnlineTree];

void InitModule_OnlineTree();
