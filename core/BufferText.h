// Text-line buffers: a named buffer of organisation 3 holding numbered text
// lines (from 1), each line in its own block, with a maximum line count
// beyond which the oldest lines drop out. The Notebook, editor texts, the
// paste and undo texts and help texts live in such buffers.
//
// Every operation does nothing, or gives 0, FALSE or an empty text, for a
// NIL handle or a buffer of another organisation.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"

// The header block of a text-line buffer (the buffer entry's header). A
// slot holds NIL (an empty line, no memory) or a block of the line's length
// + 1 bytes with the characters and a NUL; stored lines never contain a NUL
// byte themselves.
struct TextLineHeader {
  char** lines;      // slot vector, line 1 first; NIL until a line exists
  int32_t capacity;  // slots in the vector
  int32_t used;      // lines
  int32_t maximum;   // maximum line count
  bool modified;
};

constexpr int32_t MaxLines_BufferText = 500000000;

void InitModule_BufferText();

int32_t RecordCount_BufferText(BufferHandle buffer);
// Inserts count empty lines before line (lines + 1 appends them).
bool Insert_BufferText(BufferHandle buffer, int32_t line, int32_t count);
// Removes count lines from line on.
void Remove_BufferText(BufferHandle buffer, int32_t line, int32_t count);
// The line's text, cut to the capacity of text; empty for a missing line.
void Get_BufferText(BufferHandle buffer, int32_t line, StrOut text);
int32_t RecordLength_BufferText(BufferHandle buffer, int32_t line);
bool Replace_BufferText(BufferHandle buffer, int32_t line, StrIn text);
// Appends the first n of the characters (array with its high bound) as a new
// last line. NUL bytes among them are left out.
void AppendChars_BufferText(BufferHandle buffer, const char* chars, int32_t high, int32_t n);
void Append_BufferText(BufferHandle buffer, StrIn text);
void SetMaxRecords_BufferText(BufferHandle buffer, int32_t maximum);
int32_t GetMaxRecords_BufferText(BufferHandle buffer);
void SetModified_BufferText(BufferHandle buffer, bool modified);
bool GetModified_BufferText(BufferHandle buffer);
