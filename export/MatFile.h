// The MAT-file writer (uncompressed level-5 MAT-files in the computer's
// byte order) and the MATLAB exporter: every exported trace becomes one
// matrix of 8-byte reals with a row per sample and the columns time (or
// the X values of a parametric pair), sample value and, optionally, the
// stimulus value. Output is collected in the program's scratch vector and
// written whenever the next item would not fit and at the end of each
// matrix; the tags carry the final sizes, so a matrix is written in one
// pass and traces longer than the display buffer are streamed page by page.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// Opens the export file (emptied) and writes the 128-byte header. FALSE
// when it cannot be opened.
bool Open_MatFile(StrIn name);
void AppendHeader_13();
// The tags of a matrix of real doubles up to its miDOUBLE tag; the caller
// appends rows x columns reals in column order and writes the collection.
void AppendLongrealArrayTags_MatFile(int32_t rows, int32_t columns, StrIn name);
void AppendLongReal_MatFile(double x);
void AppendInt32_12(int32_t x);
void AppendInt16_11(int16_t x);
void AppendString_9(const char* s, int32_t length);
// count 4-byte samples as 8-byte reals.
void AppendTraceDataChunk_17(const float* data, int32_t count);
// Writes the collected bytes; the writer's error flag is set by a failure.
void WriteScratch_MatFile();
// TRUE while no write failed since the file was opened.
bool WritingOK_MatFile();
// Commits the file (keep) or drops it; reports "Closing MATH file" when
// committing fails. Collected bytes are not written: callers write them.
bool Close_MatFile(bool keep = true);
// One trace as a matrix named name, page by page; TRUE when nothing failed.
bool WriteTrace_MatFile(StrIn name, GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                        TraceRecord* trace);
// A legal variable name, unique within the file being written: letters,
// digits and "_", starting with a letter, at most 31 characters.
void LegalName_MatFile(StrIn proposed, StrOut name);
// The exporter of format 2.
void DoExport_ExpMatLab();
