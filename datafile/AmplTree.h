// The amplifier tree of the open data file ("AmplBuf.VR", 3 levels): for
// every recorded series (keyed by the series' AmplStateSeries) the state of
// each potentiostat channel with its lock-in parameters.
#pragma once
#include <cstdint>

#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "records/LockIn.h"
#include "records/StatoTypes.h"

struct AmplRootRecord {
  int32_t Mark;
  int32_t Version;  // 1000
  char VersionText[32];
  char AmplifierName[32];
  uint8_t AmplKind;
  uint8_t ADBoardKind;
  uint8_t Edition;  // edition code + 1
};

struct AmplSeriesRecord {
  int32_t Mark;
  int32_t SeriesNumber;
};

struct AmplStateRecord {
  int32_t Mark;
  int32_t StateNumber;  // amplifier channel, 1-based
  uint8_t Layout;       // 1; 2 while the solution numbers are still filled
  LockInParams LockIn;
  StatoState State;
  int32_t InternalSolution;
  int32_t ExternalSolution;
};

extern int32_t RamSizes_AmplTree[3];

void InitModule_AmplTree();

bool DefineTree_AmplTree(TreeHandle& tree);
void FillDefaultRoot_AmplTree(void* root);
// In the amplifier tree of CurrTree_TreeTools.
AmplSeriesRecord* GetSeries_AmplTree(int32_t seriesNumber);
AmplStateRecord* GetState_AmplTree(int32_t seriesNumber, int32_t stateNumber);
void DeleteSeries_AmplTree(const SeriesRecord* series);
void TreeLoadResult_AmplTree();
