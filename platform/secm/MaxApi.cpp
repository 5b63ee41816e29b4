// The library's operations: without the simulated microscope every one
// succeeds and delivers nothing; with it each reaches the microscope.
#include "platform/secm/MaxApi.h"

#include <cstdlib>
#include <cstring>

#include "platform/secm/SECMSimProtocol.h"

using namespace secm_sim;

namespace {
// Holds -1 until Simulated_MaxApi first reads the environment, then 1 for simulated and 0 for not;
// once set, the environment is never read again.
int gSimulate = -1;  // -1: not yet read from the environment
}  // namespace

// Only the exact text "1" in GALVORA_SIMULATE_SECM turns simulation on, so "true" or "01" leave it
// off. The result is cached, so changing the variable after the first call has no effect.
bool Simulated_MaxApi() {
  if (gSimulate < 0) {
    const char* env = std::getenv("GALVORA_SIMULATE_SECM");
    gSimulate = env != nullptr && std::strcmp(env, "1") == 0 ? 1 : 0;
  }
  return gSimulate == 1;
}

// Because this sets gSimulate to 0 or 1, a later Simulated_MaxApi call never consults the
// environment, even when this switches simulation off.
void Simulate_MaxApi(bool on) { gSimulate = on ? 1 : 0; }

// When simulation is off, the calling operation returns 0 and leaves its outputs as the caller set
// them. When it is on, a nonzero status from Enter is returned in place of the operation's work.
// The macro expands to two unbraced statements, so it can stand only as a full statement at the
// top of a body, never under an unbraced if.
#define SIM(name) \
  if (!Simulated_MaxApi()) return 0; \
  if (MaxStatus forced = Enter(name)) return forced

MaxStatus max_init_lib(int32_t) { SIM("max_init_lib"); return 0; }
MaxStatus max_exit_lib() { SIM("max_exit_lib"); return 0; }
MaxStatus max_get_lib_version(char version[13], char date[13]) {
  SIM("max_get_lib_version");
  // Each text is 12 characters plus the NUL, which exactly fills the 13-byte arrays.
  std::strcpy(version, "SIM 1.0     ");
  std::strcpy(date, "2026-01-01  ");
  return 0;
}
MaxStatus max_get_version_string(char text[13]) {
  SIM("max_get_version_string");
  std::strcpy(text, "SIM 1.0     ");
  return 0;
}
MaxStatus max_reset_board(int32_t, int32_t) { SIM("max_reset_board"); return 0; }
// Every connection gets the fixed CPU handle 1. The other operations here ignore the handle they
// are given.
MaxStatus max_connect_cpu(int32_t, int32_t, int32_t, int32_t& info, MaxHandle& cpu) {
  SIM("max_connect_cpu");
  info = 1;
  cpu = 1;
  return 0;
}
MaxStatus max_load_osx(MaxHandle, const char*) { SIM("max_load_osx"); return 0; }
MaxStatus max_get_os_version(MaxHandle, int32_t& version) {
  SIM("max_get_os_version");
  version = 100;
  return 0;
}
MaxStatus max_get_slot(MaxHandle, int32_t& slot, int32_t& layer) {
  SIM("max_get_slot");
  slot = 0;
  layer = 0;
  return 0;
}
MaxStatus max_transfer_and_install(MaxHandle, const char*, uint16_t) { SIM("max_transfer_and_install"); return 0; }
MaxStatus max_get_prog_version(MaxHandle, uint16_t task, int32_t& version) {
  SIM("max_get_prog_version");
  version = Version(task);
  return 0;
}
// The module handle is 100 plus the slot, and info echoes the requested module type.
MaxStatus max_load_mdd(MaxHandle, int32_t slot, int32_t, int32_t, uint16_t type, int32_t& info, MaxHandle& module) {
  SIM("max_load_mdd");
  info = type;
  module = 100 + slot;
  return 0;
}
MaxStatus max_get_mdd_version(MaxHandle, int32_t& version) {
  SIM("max_get_mdd_version");
  version = 100;
  return 0;
}
// The channel handle is the module handle itself. Reads that follow ignore it, so all channels
// share one simulated source.
MaxStatus max_open_channel(MaxHandle module, int32_t, const uint16_t[5], int32_t, int32_t, MaxHandle& channel) {
  SIM("max_open_channel");
  channel = module;
  return 0;
}
MaxStatus max_read_channel_block(MaxHandle, int32_t& count, uint16_t* words) {
  SIM("max_read_channel_block");
  return ReadChannel(count, words);
}
MaxStatus max_led_on(MaxHandle) { SIM("max_led_on"); Led(true); return 0; }
MaxStatus max_led_off(MaxHandle) { SIM("max_led_off"); Led(false); return 0; }
// The value's own bytes go to WritePar, taken from this local copy.
MaxStatus max_write_par_uchar(MaxHandle, uint16_t task, uint16_t par, uint8_t value) {
  SIM("max_write_par_uchar");
  return WritePar(task, par, &value, 1);
}
MaxStatus max_write_par_ushort(MaxHandle, uint16_t task, uint16_t par, uint16_t value) {
  SIM("max_write_par_ushort");
  return WritePar(task, par, &value, 2);
}
MaxStatus max_write_par_ulong(MaxHandle, uint16_t task, uint16_t par, uint32_t value) {
  SIM("max_write_par_ulong");
  return WritePar(task, par, &value, 4);
}
MaxStatus max_write_par_block(MaxHandle, uint16_t task, uint16_t par, uint16_t bytes, const void* data) {
  SIM("max_write_par_block");
  return WritePar(task, par, data, bytes);
}
MaxStatus max_read_par_uchar(MaxHandle, uint16_t task, uint16_t par, uint8_t& value) {
  SIM("max_read_par_uchar");
  return ReadPar(task, par, &value, 1);
}
MaxStatus max_read_par_ushort(MaxHandle, uint16_t task, uint16_t par, uint16_t& value) {
  SIM("max_read_par_ushort");
  return ReadPar(task, par, &value, 2);
}
MaxStatus max_set_data(MaxHandle, uint16_t task, int32_t offset, int32_t bytes, const void* data) {
  SIM("max_set_data");
  return SetData(task, offset, bytes, data);
}
MaxStatus max_get_data(MaxHandle, uint16_t task, int32_t offset, int32_t bytes, void* data) {
  SIM("max_get_data");
  return GetData(task, offset, bytes, data);
}
MaxStatus max_call_proc(MaxHandle, uint16_t task, uint16_t procedure) {
  SIM("max_call_proc");
  return CallProc(task, procedure);
}
// Only functions of the serial task reach the simulator; any other task gets status 1. That check
// comes after SIM, so with simulation off every task still gets 0.
MaxStatus max_call_func(MaxHandle, uint16_t task, uint16_t function, int32_t a, int32_t& r1, int32_t& r2, void* p) {
  SIM("max_call_func");
  if (task != kSerialTask_MaxApi) return 1;
  return CallFunc(function, a, r1, r2, p);
}
// Every buffer gets handle 7 whatever the layout and size. The buffer operations below ignore the
// handle and all act on the one simulated buffer.
MaxStatus max_create_buffer(MaxHandle, const uint16_t[4], int32_t, MaxHandle& buffer) {
  SIM("max_create_buffer");
  buffer = 7;
  return 0;
}
MaxStatus max_get_buffer_id(MaxHandle, uint32_t& id) {
  SIM("max_get_buffer_id");
  id = 0x5EC0;
  return 0;
}
MaxStatus max_clear_buffer(MaxHandle) { SIM("max_clear_buffer"); return BufferClear(); }
MaxStatus max_get_buffer_status(MaxHandle, int32_t& waiting, int32_t& second) {
  SIM("max_get_buffer_status");
  return BufferStatus(waiting, second);
}
// The index is ignored; BufferGet takes from the single simulated buffer.
MaxStatus max_get_buffer(MaxHandle, int32_t, int32_t& bytes, void* data) {
  SIM("max_get_buffer");
  return BufferGet(bytes, data);
}
// The data is discarded and bytes is left as the caller passed it.
MaxStatus max_set_buffer(MaxHandle, int32_t, int32_t&, const void*) { SIM("max_set_buffer"); return 0; }
