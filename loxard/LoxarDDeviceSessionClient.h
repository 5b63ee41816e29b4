// The device handle the application holds: the client side of one device
// session. It maps the session's shared buffer, gives each unit a ring
// client, and while continuous acquisition is armed runs a polling worker
// that asks the server to poll the whole device every 80 ms.
//
// The worker sleeps on the program's clock and wakes at once when stopped;
// a stop lets a poll in flight finish and then joins the worker (it is
// never cancelled). Its polls and the application's own unit polls are
// serialised by the polling mutex.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/OSLayer.h"
#include "loxard/LoxarDUnitBufferClient.h"

enum : int32_t {
  LoxarDPolling_Idle = 0,
  LoxarDPolling_Armed = 1,
  LoxarDPolling_Started = 2,
  LoxarDPolling_StopRequested = 3,
};

class LoxarDDeviceSessionClient {
 public:
  LoxarDDeviceSessionClient();
  ~LoxarDDeviceSessionClient();
  LoxarDDeviceSessionClient(const LoxarDDeviceSessionClient&) = delete;
  LoxarDDeviceSessionClient& operator=(const LoxarDDeviceSessionClient&) = delete;

  void Setup(bool open, int32_t device_index, int32_t session_index, int32_t unit_count);
  // False when the unit ring clients cannot be allocated.
  bool Map(int32_t buffer_size, uint8_t* buffer);
  bool MapUnitBuffers();
  // 0, or 48 when the worker cannot be created.
  int32_t ContinuousArm();
  void ContinuousStart();
  void ContinuousStop();
  int32_t ContinuousPoll();
  int32_t ContinuousPollUnit(int32_t unit_index, int32_t clipping_keep_mask, int32_t* clipping);
  int32_t PollingMutexWait();
  void PollingMutexRelease();
  void Delay(int32_t milliseconds);
  void PollingWorker();
  static void PollingRoutine(void* parameter);

  bool IsOpen() const { return open; }
  int32_t GetSessionIdentifier() const { return session_identifier; }
  int32_t GetDeviceIndex() const { return device_index; }
  int32_t GetUnitCount() const { return unit_count; }
  bool IsActive() const { return polling_state.load() != LoxarDPolling_Idle; }
  int32_t GetPollingState() const { return polling_state.load(); }
  LoxarDUnitBufferClient* GetUnitBuffer(int32_t index);

  bool open;
  int32_t session_identifier;
  int32_t device_index;
  int32_t unit_count;
  uint8_t* buffer;
  LoxarDUnitBufferClient* unit_buffers;
  ThreadHandle polling_thread;
  std::mutex polling_mutex;
  std::atomic<int32_t> polling_state;
};

// The period of the polling worker.
constexpr int32_t LoxarD_POLLING_PERIOD_MS = 80;
