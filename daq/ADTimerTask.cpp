#include "daq/ADTimerTask.h"

namespace {
bool initialized = false;
}

void InitModule_ADTimerTask() { initialized = true; }
void Shutdown_ADTimerTask() {}
void SetDebug_ADTimerTask(bool) {}
bool IsRunning_ADTimerTask() { return false; }
int32_t Start_ADTimerTask(int16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, double, bool) { return -2; }
void Stop_ADTimerTask() {}
int32_t GetAvailableData_ADTimerTask(bool& ended) {
  ended = true;
  return 0;
}
bool ReadData_ADTimerTask(int32_t, int32_t, int32_t, int32_t, int32_t, int16_t* const*) { return false; }
bool AppendData_ADTimerTask(int32_t, int32_t, int32_t, int16_t* const*) { return false; }
