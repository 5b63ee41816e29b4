// Work on series already in the open data file: the ROI values of every
// marked series asked for again (reload), and the images' histograms asked
// for and stored as a histogram series. Both go series by series through a
// small state machine that the periodic task advances while no acquisition
// runs.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct Stimulation;

// The Replay window's services for the walks over marked targets (the
// program's start installs them; until then the selection stays and a
// sweep counts as replayed).
struct ReplayServices_Photometry {
  void (*moveTreeLevel)();                                 // the selection one level down
  void (*moveLeft)(int32_t levels);                        // back up by levels
  void (*moveSelection)(void* parent, void* target, int32_t level);
  bool (*displaySweep)(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep);  // FALSE: refused
  void (*updateTreeWindow)();
  bool (*showTarget)();
};
extern ReplayServices_Photometry Replay_Photometry;

// 0 done, 1 start, 2 wait, 3 next.
extern uint8_t Reload_Status;
// 0 ROI reload, 1 histogram transfer.
extern uint8_t Reload_Operation;
extern SeriesRecord* Reload_SeriesPtr;
extern int32_t Reload_StartLevel;  // 0 root, 1 group, 2 series
extern int32_t Reload_SeriesImages;
extern SeriesRecord* Histo_SeriesPtr;
extern Stimulation* Histo_SeqPtr;

void InitModule_ImagingReload();
bool ReloadActive_Photometry();

// The photometry and imaging traces of the marked sweeps below the Replay
// target recomputed in place with the current photometry parameters.
void RecomputeMarked_63();
void ReloadROI_64();
void GetHistograms_65();
void ProcessReloadOperation_133();
void TerminateReloading_132();
// values: count x bins 32-bit integers.
bool ImagingSetHisto_Photometry(int32_t group, int32_t series, int32_t total, int32_t first, int32_t perSweep,
                                int32_t count, int32_t binWidth, int32_t bins, double yRange, const int32_t* values,
                                StrOut error);
