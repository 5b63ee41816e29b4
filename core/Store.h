// Buffers into whole files in one write: the lines of a text-line buffer
// with the line end of LineEndMode_IOBase, or the single block of an
// organisation-0 buffer.
//
// Results: 0 success; -1 a buffer that does not fit the operation or
// missing memory; otherwise the code of the failing file step.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/Strings.h"

void InitModule_Store();

// Writes the lines as a text file (created or emptied) and clears the
// buffer's modified flag. An empty buffer gives -1 and writes nothing.
int32_t Text_Store(BufferHandle buffer, StrIn name, CipherKey key);
// Builds the text of the lines from firstLine on in the block of a new
// one-block buffer "Store.tmp" in the default directory; the caller deletes
// tempBuffer. FALSE (all results NIL and 0) for an empty text or no memory.
bool TextToBlock_Store(BufferHandle buffer, int32_t firstLine, BufferHandle& tempBuffer,
                       void*& block, int32_t& size);
// Writes the block of an organisation-0 buffer (its header size) as a file.
int32_t Block_Store(BufferHandle buffer, StrIn name, CipherKey key);
