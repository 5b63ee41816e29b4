// Without the maker's library every operation succeeds and delivers nothing.
#include "platform/secm/MaxApi.h"

MaxStatus max_init_lib(int32_t) { return 0; }
MaxStatus max_exit_lib() { return 0; }
MaxStatus max_get_lib_version(char[13], char[13]) { return 0; }
MaxStatus max_get_version_string(char[13]) { return 0; }
MaxStatus max_reset_board(int32_t, int32_t) { return 0; }
MaxStatus max_connect_cpu(int32_t, int32_t, int32_t, int32_t&, MaxHandle&) { return 0; }
MaxStatus max_load_osx(MaxHandle, const char*) { return 0; }
MaxStatus max_get_os_version(MaxHandle, int32_t&) { return 0; }
MaxStatus max_get_slot(MaxHandle, int32_t&, int32_t&) { return 0; }
MaxStatus max_transfer_and_install(MaxHandle, const char*, uint16_t) { return 0; }
MaxStatus max_get_prog_version(MaxHandle, uint16_t, int32_t&) { return 0; }
MaxStatus max_load_mdd(MaxHandle, int32_t, int32_t, int32_t, uint16_t, int32_t&, MaxHandle&) { return 0; }
MaxStatus max_get_mdd_version(MaxHandle, int32_t&) { return 0; }
MaxStatus max_open_channel(MaxHandle, int32_t, const uint16_t[5], int32_t, int32_t, MaxHandle&) { return 0; }
MaxStatus max_read_channel_block(MaxHandle, int32_t&, uint16_t*) { return 0; }
MaxStatus max_led_on(MaxHandle) { return 0; }
MaxStatus max_led_off(MaxHandle) { return 0; }
MaxStatus max_write_par_uchar(MaxHandle, uint16_t, uint16_t, uint8_t) { return 0; }
MaxStatus max_write_par_ushort(MaxHandle, uint16_t, uint16_t, uint16_t) { return 0; }
MaxStatus max_write_par_ulong(MaxHandle, uint16_t, uint16_t, uint32_t) { return 0; }
MaxStatus max_write_par_block(MaxHandle, uint16_t, uint16_t, uint16_t, const void*) { return 0; }
MaxStatus max_read_par_uchar(MaxHandle, uint16_t, uint16_t, uint8_t&) { return 0; }
MaxStatus max_read_par_ushort(MaxHandle, uint16_t, uint16_t, uint16_t&) { return 0; }
MaxStatus max_set_data(MaxHandle, uint16_t, int32_t, int32_t, const void*) { return 0; }
MaxStatus max_get_data(MaxHandle, uint16_t, int32_t, int32_t, void*) { return 0; }
MaxStatus max_call_proc(MaxHandle, uint16_t, uint16_t) { return 0; }
MaxStatus max_call_func(MaxHandle, uint16_t, uint16_t, int32_t, int32_t&, int32_t&, void*) { return 0; }
MaxStatus max_create_buffer(MaxHandle, const uint16_t[4], int32_t, MaxHandle&) { return 0; }
MaxStatus max_get_buffer_id(MaxHandle, uint32_t&) { return 0; }
MaxStatus max_clear_buffer(MaxHandle) { return 0; }
MaxStatus max_get_buffer_status(MaxHandle, int32_t&, int32_t&) { return 0; }
MaxStatus max_get_buffer(MaxHandle, int32_t, int32_t&, void*) { return 0; }
MaxStatus max_set_buffer(MaxHandle, int32_t, int32_t&, const void*) { return 0; }
