// Whole files into buffers in one read: a file into the single block of an
// organisation-0 buffer, a text file into a text-line buffer.
//
// Results: 0 success; -1 a buffer that does not fit the operation or
// missing memory; otherwise the code of the failing file step.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/Strings.h"

void InitModule_Load();

// Reads the whole file into the block of an organisation-0 buffer that has
// no block yet (the block is the length rounded up to 2048 bytes).
int32_t Block_Load(StrIn name, CipherKey key, BufferHandle buffer);
// Reads a text file into an empty text-line buffer, one line per text line
// (lines end at CR, LF or CR LF; NUL bytes are dropped), lines cut at
// maxLineLength - 1 characters (maxLineLength / 2 - 1 with breakAtBlanks,
// cut after the last blank or backslash where there is one). A line that
// is exactly as long as the cut length stays one line.
int32_t Text_Load(StrIn name, CipherKey key, BufferHandle buffer, int32_t maxLineLength,
                  bool breakAtBlanks);
// Appends the lines of n bytes of text to a text-line buffer.
bool BlockToText_Load(const void* block, int32_t n, BufferHandle buffer, int32_t maxLineLength,
                      bool breakAtBlanks);
