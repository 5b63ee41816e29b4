// A picture's pixels as the bytes of a PNG file: 8-bit RGB without filters,
// its rows packed in one deflate block of the fixed codes, which costs one
// look at each pixel (see PNGPack.cpp).
#pragma once
#include <cstdint>
#include <vector>

// Packs w x h pixels of 32 bits (0x00RRGGBB in native order, rows stride
// bytes apart) into bytes, a whole PNG file at 72 dots per inch. FALSE, and
// bytes empty, for no pixels or a stride shorter than a row.
bool Pack_PNGPack(const unsigned char* pixels, int32_t w, int32_t h, int32_t stride, std::vector<uint8_t>& bytes);
