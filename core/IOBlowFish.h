// The enciphered mode of byte-stream files. A handle opened with a cipher
// key (core/IOBytes.h) reads and writes through this layer; its callers see
// plain bytes at plain positions.
//
// Layout of an enciphered file: the same length and the same offsets as the
// plain data, no header, no padding. Every whole 8-byte block at a multiple
// of 8 that lies entirely inside the file is stored enciphered on its own
// (core/BlowFish.h: no chaining); the last (length mod 8) bytes are stored
// plain. A write that touches part of a block reads that block back,
// deciphers it, merges the new bytes and enciphers it again, which is why a
// keyed handle is always opened with read access.
//
// The program itself hands in no key, so every file it writes is plain;
// the layer is there so that a file written through it reads back through
// it. Key records live in the named buffer "BlowFishBuffer"; a key must
// outlive every handle opened with it. Main thread only: the layer works in
// one module-wide buffer.
#pragma once
#include <cstdint>

#include "core/IOBase.h"

// Size of the work buffer and the largest piece of a request done at once
// (a piece plus a partial block at each of its ends fits the buffer).
constexpr int32_t BufferSize_IOBlowFish = 20480;
constexpr int32_t ChunkSize_IOBlowFish = 20464;

void InitModule_IOBlowFish();

// Reads up to count bytes at the handle's position (count becomes the bytes
// delivered) and returns the code: 0, -39 when the end of the file came
// first (the bytes that were there are delivered), -1 for a failed cipher
// step, or the code of a failed positioning or read.
int16_t Read_IOBlowFish(IOHandle& handle, int32_t& count, void* dst);
// Writes count bytes at the handle's position (count becomes the bytes
// written) and returns the code: 0, -1 for a failed cipher step, or the
// code of a failed positioning, read-back or write. A failed positioning or
// read-back ends the piece before anything of it is written.
int16_t Write_IOBlowFish(IOHandle& handle, int32_t& count, const void* src);

// Makes a key record from length key bytes (keyHigh: high bound of the byte
// array; mode as for CreateKey_BlowFish). key is NIL unless the result is
// TRUE.
bool CreateKey_IOBlowFish(const uint8_t* keyBytes, int32_t keyHigh, int32_t length, int32_t mode,
                          CipherKey& key);
// Releases a key record made by CreateKey_IOBlowFish; key becomes NIL.
void DeleteKey_IOBlowFish(CipherKey& key);
