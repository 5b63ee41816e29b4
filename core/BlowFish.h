// Block cipher of the enciphered file mode: 64-bit blocks, 16 rounds, an
// 18-word P-array and four 256-word S-boxes (the 1993 Blowfish design).
// Two departures from the published form: the four key bytes of each
// P-array word are packed with the first byte least significant, and the
// two halves of a block are little-endian words (bytes 0..3 the left half,
// 4..7 the right half).
#pragma once
#include <cstdint>

// Size in bytes of a key record: P-array (18 words) then S-boxes 0..3
// (256 words each), 1042 unsigned 32-bit words in host order.
constexpr int32_t KeyWords_BlowFish = 18 + 4 * 256;

void InitModule_BlowFish();

// 4168.
int32_t GetKeySize_BlowFish();

// Fills the key record at `key` (GetKeySize_BlowFish bytes, 4-byte aligned,
// provided by the caller) from `length` key bytes. `keyHigh` is the high
// bound of the key byte array (not checked against `length`). Mode 2 uses
// all `length` bytes, mode 1 the first length - 1 (at least one), mode 0
// lowers the length by one and acts as mode 1. FALSE for a NIL record or key
// array, an unknown mode, or fewer than one byte after the adjustment.
bool CreateKey_BlowFish(void* key, const uint8_t* keyBytes, int32_t keyHigh,
                        int32_t length, int32_t mode);

// Enciphers / deciphers the count DIV 8 whole blocks at `data` in place,
// each block on its own; the count MOD 8 trailing bytes stay as they are.
// FALSE only for a NIL key record.
bool Encipher_BlowFish(const void* key, void* data, int32_t count);
bool Decipher_BlowFish(const void* key, void* data, int32_t count);
