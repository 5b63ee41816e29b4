// Helpers that the sources of SECMGlobal share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using HWAxis = int;  // 0 X, 1 Y, 2 Z, 3 F

// The longest controller reply read at once.
constexpr int32_t kReplyBytes_SECMGlobal = 1024;

namespace secm_local {
// Fixed_Decode of the value in a field.
std::string Fixed(double value, int32_t width, int32_t decimals);
// "max: " and the operation, with the library debug switch on.
void Debug(const char* operation);
// A finite number at the start of the token (blanks skipped).
bool Number(const std::string& token, double& value);
std::vector<std::string> Tokens(const std::string& text);
uint8_t Receive(std::string& reply);
// Sends the command without reading in the sender, then reads the reply.
uint8_t Query(const char* command, std::string& reply);
// Polls the status (interval seconds apart, with the wait cursor) until the
// motors stop; after 60 s the Notebook says so and FALSE.
bool PollUntilIdle(double interval);

// Parameters as the programs take them: two's-complement words, values
// beyond the width held at its ends (NaN 0). The status.
uint16_t ParU8(uint16_t task, uint16_t par, double value);
uint16_t ParU16(uint16_t task, uint16_t par, double value);
uint16_t ParU32(uint16_t task, uint16_t par, double value);
uint16_t ParBlock(uint16_t task, uint16_t par, const void* bytes, uint16_t count);
uint16_t ParFloat(uint16_t task, uint16_t par, double value);
// Whole part towards the nearest, held within int32.
int32_t Rnd(double value);
int32_t Trunc(double value);
uint16_t Proc(uint16_t task, uint16_t procedure);
}  // namespace secm_local
