// The microscope's real-time controller library: a CPU board with counter,
// AD and DA modules, its serial link to the motor controller, its programs
// (task 16 the utility program, 18 the scan program, 784 the serial-link
// driver) and its data buffer. The maker's library is not on this system.
//
// Every call returns a 16-bit status, 0 for success. Without the simulated
// microscope every call answers 0 and delivers nothing: outputs keep what
// the caller put there. With GALVORA_SIMULATE_SECM=1 (read at the first
// call, or set by Simulate_MaxApi) the calls reach the simulated microscope
// of SECMSim.h in the caller's thread.
#pragma once
#include <cstdint>

using MaxStatus = uint16_t;
using MaxHandle = int32_t;

// Library statuses the caller tells apart.
constexpr MaxStatus kLibraryMissing_MaxApi = 65533;
constexpr MaxStatus kFunctionsMissing_MaxApi = 65534;

// Module types of max_load_mdd.
constexpr uint16_t kCounterModule_MaxApi = 32822;
constexpr uint16_t kDAModule_MaxApi = 32818;
constexpr uint16_t kADModule_MaxApi = 32800;

// TRUE when the calls reach the simulated microscope.
bool Simulated_MaxApi();
// Switches the simulated microscope on or off for the calls that follow,
// whatever the environment says (tests).
void Simulate_MaxApi(bool on);

// Tasks.
constexpr uint16_t kUtilityTask_MaxApi = 16;
constexpr uint16_t kScanTask_MaxApi = 18;
constexpr uint16_t kSerialTask_MaxApi = 784;

MaxStatus max_init_lib(int32_t flags);
MaxStatus max_exit_lib();
// Two 12-character texts (13 bytes with the NUL).
MaxStatus max_get_lib_version(char version[13], char date[13]);
MaxStatus max_get_version_string(char text[13]);
MaxStatus max_reset_board(int32_t board, int32_t timeout);
MaxStatus max_connect_cpu(int32_t board, int32_t mask, int32_t flags, int32_t& info, MaxHandle& cpu);
MaxStatus max_load_osx(MaxHandle cpu, const char* name);
MaxStatus max_get_os_version(MaxHandle cpu, int32_t& version);
MaxStatus max_get_slot(MaxHandle cpu, int32_t& slot, int32_t& layer);
MaxStatus max_transfer_and_install(MaxHandle cpu, const char* program, uint16_t task);
MaxStatus max_get_prog_version(MaxHandle cpu, uint16_t task, int32_t& version);
MaxStatus max_load_mdd(MaxHandle cpu, int32_t slot, int32_t a, int32_t b, uint16_t type, int32_t& info,
                       MaxHandle& module);
MaxStatus max_get_mdd_version(MaxHandle module, int32_t& version);
MaxStatus max_open_channel(MaxHandle module, int32_t kind, const uint16_t description[5], int32_t a, int32_t b,
                           MaxHandle& channel);
// Reads up to count words; count becomes the words delivered.
MaxStatus max_read_channel_block(MaxHandle channel, int32_t& count, uint16_t* words);
MaxStatus max_led_on(MaxHandle cpu);
MaxStatus max_led_off(MaxHandle cpu);
MaxStatus max_write_par_uchar(MaxHandle cpu, uint16_t task, uint16_t par, uint8_t value);
MaxStatus max_write_par_ushort(MaxHandle cpu, uint16_t task, uint16_t par, uint16_t value);
MaxStatus max_write_par_ulong(MaxHandle cpu, uint16_t task, uint16_t par, uint32_t value);
MaxStatus max_write_par_block(MaxHandle cpu, uint16_t task, uint16_t par, uint16_t bytes, const void* data);
MaxStatus max_read_par_uchar(MaxHandle cpu, uint16_t task, uint16_t par, uint8_t& value);
MaxStatus max_read_par_ushort(MaxHandle cpu, uint16_t task, uint16_t par, uint16_t& value);
MaxStatus max_set_data(MaxHandle cpu, uint16_t task, int32_t offset, int32_t bytes, const void* data);
MaxStatus max_get_data(MaxHandle cpu, uint16_t task, int32_t offset, int32_t bytes, void* data);
MaxStatus max_call_proc(MaxHandle cpu, uint16_t task, uint16_t procedure);
// Serial functions of task 784: 7 sends a text (a: length, p: the text),
// 16 counts received bytes (p: two status words, the second the count), 17
// reads them (a: count in, r1: count delivered, p: the bytes).
MaxStatus max_call_func(MaxHandle cpu, uint16_t task, uint16_t function, int32_t a, int32_t& r1, int32_t& r2,
                        void* p);
MaxStatus max_create_buffer(MaxHandle cpu, const uint16_t layout[4], int32_t size, MaxHandle& buffer);
MaxStatus max_get_buffer_id(MaxHandle buffer, uint32_t& id);
MaxStatus max_clear_buffer(MaxHandle buffer);
MaxStatus max_get_buffer_status(MaxHandle buffer, int32_t& waiting, int32_t& second);
// Takes up to bytes bytes; bytes becomes the count the buffer reports.
MaxStatus max_get_buffer(MaxHandle buffer, int32_t index, int32_t& bytes, void* data);
MaxStatus max_set_buffer(MaxHandle buffer, int32_t index, int32_t& bytes, const void* data);
