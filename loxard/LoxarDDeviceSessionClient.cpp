/*
 * Client side of a device session. Setup records the identifiers the server returned, and Map
 * takes the server's shared buffer and builds one ring client per unit over the descriptor table
 * at its start. Arm, start and stop drive a polling worker through the atomic polling state, and
 * the worker polls only while Started. Every poll, whether from the worker or the application,
 * reaches the server interface under the polling mutex.
 */
#include "loxard/LoxarDDeviceSessionClient.h"

#include <new>

#include "loxard/LoxarDServerInterface.h"
#include "loxard/LoxarDUnit.h"

LoxarDDeviceSessionClient::LoxarDDeviceSessionClient()
    : open(false),
      session_identifier(0),
      device_index(0),
      unit_count(0),
      buffer(nullptr),
      unit_buffers(nullptr),
      polling_thread(nullptr),
      polling_state(LoxarDPolling_Idle) {}

LoxarDDeviceSessionClient::~LoxarDDeviceSessionClient() {
  // Joins any running worker before the object goes away, because the worker holds a pointer to
  // this client.
  ContinuousStop();
  delete[] unit_buffers;
}

void LoxarDDeviceSessionClient::Setup(bool open_, int32_t device_index_, int32_t session_index, int32_t unit_count_) {
  LOXARD_REQUIRE(device_index_ >= 0);
  LOXARD_REQUIRE(session_index >= 0);
  LOXARD_REQUIRE(unit_count_ > 0);
  open = open_;
  device_index = device_index_;
  session_identifier = session_index;
  unit_count = unit_count_;
  polling_thread = nullptr;
  polling_state.store(LoxarDPolling_Idle);
}

bool LoxarDDeviceSessionClient::Map(int32_t buffer_size, uint8_t* buffer_) {
  LOXARD_REQUIRE(buffer_size > 0);
  LOXARD_REQUIRE(buffer_ != nullptr);
  buffer = buffer_;
  return MapUnitBuffers();
}

bool LoxarDDeviceSessionClient::MapUnitBuffers() {
  delete[] unit_buffers;
  // Descriptor i lies at i times the descriptor size, which is the table the server lays out at
  // the front of the buffer. A second call replaces the earlier ring clients.
  unit_buffers = new (std::nothrow) LoxarDUnitBufferClient[unit_count];
  if (unit_buffers == nullptr) return false;
  for (int32_t i = 0; i < unit_count; ++i)
    unit_buffers[i].Setup(reinterpret_cast<LoxarDUnitDescriptor*>(buffer + i * LoxarD_UNIT_DESCRIPTOR_SIZE), buffer);
  return true;
}

int32_t LoxarDDeviceSessionClient::ContinuousArm() {
  // The state is set before the worker exists, so IsActive is already true when it runs. On
  // failure it goes back to Idle, which leaves ContinuousStop nothing to join.
  polling_state.store(LoxarDPolling_Armed);
  polling_thread = ThreadStartWith(PollingRoutine, this);
  if (polling_thread == nullptr) {
    polling_state.store(LoxarDPolling_Idle);
    return LoxarDStatus_ThreadCreation;
  }
  return LoxarDStatus_NoError;
}

void LoxarDDeviceSessionClient::ContinuousStart() { polling_state.store(LoxarDPolling_Started); }

void LoxarDDeviceSessionClient::ContinuousStop() {
  // Idle means no worker is running, so a second stop, or the destructor's stop on a client never
  // armed, returns here.
  if (polling_state.load() == LoxarDPolling_Idle) return;
  polling_state.store(LoxarDPolling_StopRequested);
  // Wakes the worker's sleep; a poll in flight runs to its end, then the
  // worker sees the request and returns. The join waits for exactly that.
  ThreadRequestStop(polling_thread);
  ThreadEnd(polling_thread);
  polling_thread = nullptr;
  polling_state.store(LoxarDPolling_Idle);
}

int32_t LoxarDDeviceSessionClient::ContinuousPoll() {
  std::lock_guard<std::mutex> l(polling_mutex);
  return LoxarDServerInterfaceDeviceContinuousPoll(session_identifier);
}

int32_t LoxarDDeviceSessionClient::ContinuousPollUnit(int32_t unit_index, int32_t clipping_keep_mask,
                                                      int32_t* clipping) {
  std::lock_guard<std::mutex> l(polling_mutex);
  return LoxarDServerInterfaceContinuousPoll(session_identifier, unit_index, clipping_keep_mask, clipping);
}

// Lets the application hold off the worker's polls across several calls. std::mutex is not
// recursive, so neither poll method may be called while holding it. It always returns 0.
int32_t LoxarDDeviceSessionClient::PollingMutexWait() {
  polling_mutex.lock();
  return 0;
}

void LoxarDDeviceSessionClient::PollingMutexRelease() { polling_mutex.unlock(); }

// Converts to seconds, so the 80 ms period becomes 0.08.
void LoxarDDeviceSessionClient::Delay(int32_t milliseconds) { LoxarD_SystemDelay(milliseconds * 0.001); }

void LoxarDDeviceSessionClient::PollingWorker() {
  // Either the stop state or the thread's stop flag ends the loop. The flag is checked again after
  // the sleep, so a woken worker starts no new poll.
  while (polling_state.load() != LoxarDPolling_StopRequested && !ThreadStopRequested()) {
    Delay(LoxarD_POLLING_PERIOD_MS);
    if (polling_state.load() == LoxarDPolling_Started && !ThreadStopRequested()) ContinuousPoll();
  }
}

void LoxarDDeviceSessionClient::PollingRoutine(void* parameter) {
  LOXARD_REQUIRE(parameter != nullptr);
  static_cast<LoxarDDeviceSessionClient*>(parameter)->PollingWorker();
}

LoxarDUnitBufferClient* LoxarDDeviceSessionClient::GetUnitBuffer(int32_t index) {
  LOXARD_REQUIRE(unit_buffers != nullptr && index >= 0 && index < unit_count);
  return &unit_buffers[index];
}
