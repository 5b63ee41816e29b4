// The polling task that streams Tanq-A/B runs longer than the board FIFO.
// Not built yet: the board layer sees a task that never runs and that
// refuses to start, so such runs fail cleanly with "Timer thread failed to
// start.".
#pragma once
#include <cstdint>

void InitModule_ADTimerTask();
void Shutdown_ADTimerTask();
void SetDebug_ADTimerTask(bool on);
bool IsRunning_ADTimerTask();
// 0 started; -1 mutex error, -2 thread not started, -3 allocation error.
int32_t Start_ADTimerTask(int16_t* cache, int32_t adTotal, int32_t daTotal, int32_t prefill, int32_t cacheSamples,
                          int32_t group, double step, bool continuous);
void Stop_ADTimerTask();
int32_t GetAvailableData_ADTimerTask(bool& ended);
bool ReadData_ADTimerTask(int32_t points, int32_t compression, int32_t average, int32_t channels,
                          int32_t readChannels, int16_t* const* buffers);
bool AppendData_ADTimerTask(int32_t points, int32_t compression, int32_t channels, int16_t* const* buffers);
