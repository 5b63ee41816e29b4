// Byte-stream files: one handle type (IOHandle, core/IOBase.h) for every
// file of the program; open by name with a set of options, bytes and text
// lines, position and length, whole-file load and save.
//
// Every procedure reports failure by its result and leaves the code of the
// failing step (for a keyed handle: the code of the enciphered layer) in
// Result_IOBase (GetError_IOFiles); a successful read,
// write, positioning or length operation leaves 0 there. Codes set here:
// -37 empty or too long a name, -38 handle not open, -39 nothing (more) to
// read, -40 bad positioning, -1 NIL address or impossible mode, -49 the
// file is already open for writing elsewhere.
//
// Without IOShared a handle that may write is the file's only writer: a
// second such open, from this process or any other, is refused with -49
// (read-only opens stay possible). Handles opened with IOShared may write
// side by side, but not beside an exclusive writer.
//
// A handle may be used from one thread at a time; the AD/DA polling thread
// writes its debug-log lines on a handle of its own. Each line goes to the
// file in one system write, text and line end together.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"

// Module initialiser (once).
void InitModule_IOBytes();

// Opens name (resolved against the default directory) with mode. key NIL
// for a plain file. TRUE when open. Fails for an empty name (-37), a mode
// without read and write or create without write (-1), a folder (-43), a
// missing file without IOCreate (-43) and a missing folder (-120); with
// IOCreate a missing file is made. IOCreate and IOTruncate empty the file.
// With a key (a record of CreateKey_IOBlowFish) the handle reads and writes
// through the enciphered layer (core/IOBlowFish.h) and gets read access
// added to its mode.
bool Open_IOBytes(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& handle);
// TRUE when closed; the handle counts as closed afterwards in any case.
bool Close_IOBytes(IOHandle& handle);

// Reads up to count bytes at the current position; count becomes the bytes
// read. At the end of the file the bytes that were there come with -39 and
// FALSE; so does a request for 0 bytes.
bool Read_IOBytes(IOHandle& handle, int32_t& count, void* dst);
// Writes count bytes at the current position; count becomes the bytes
// written.
bool Write_IOBytes(IOHandle& handle, int32_t& count, const void* src);

// Reads the next line into buffer (count in: buffer size, out: line
// length). CR, LF, CR LF and NUL end a line (LF CR gives an extra empty
// line); a line longer than the buffer comes in pieces. A NUL follows the
// line when there is room. TRUE when a line, possibly empty, was read;
// FALSE with an empty buffer at the end of the file (-39).
bool ReadLine_IOBytes(IOHandle& handle, int32_t& count, char* buffer);
// Writes count bytes of text and the line end of LineEndMode_IOBase
// (count <= 0: the line end alone); count becomes the bytes written.
bool WriteLine_IOBytes(IOHandle& handle, int32_t& count, const char* text);

// origin 0 from the start, 1 from the end, 2 from the current position.
bool SetPosition_IOBytes(IOHandle& handle, int32_t origin, int32_t offset);
bool GetPosition_IOBytes(IOHandle& handle, int32_t& position);
bool GetLength_IOBytes(IOHandle& handle, int32_t& length);
// Cuts or extends the file. An enciphered file keeps its layout: a block
// cut short is stored plain again, a longer file is filled with zeros
// through the layer. The position stays.
bool SetLength_IOBytes(IOHandle& handle, int32_t length);

// Reads a whole file into buffer (count in: buffer size, out: bytes read).
// TRUE when the whole file was read; a file longer than the buffer fills
// the buffer and gives FALSE (-41).
bool LoadFile_IOBytes(StrIn name, CipherKey key, int32_t& count, void* buffer);
// Writes count bytes as the whole new contents of the file (created or
// replaced) through a temporary beside it (core/SafeSave.h): a failed or
// interrupted save leaves the old file whole. TRUE when written and in place.
bool SaveFile_IOBytes(StrIn name, CipherKey key, int32_t& count, const void* data);
