// The head of the program's macro files (recorded macros and the keys
// file): "MACRO-FILE", a blank and the version; the version and the key
// column that the writers use; the column alignment of macro lines.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"

// 900, or 920 while menus and dialogs are addressed by combined names.
int32_t MacrosVersion_MacroFile();
// The column of the second field of a macro line: 19, or 30 with combined
// names.
int32_t DefMinChars_MacroFile();

// Appends two blanks, then blanks up to column (the length of the text).
void AlignText_MacroFile(StrOut text, int32_t column);

// Opens path for reading and checks its first line (given back in line):
// "MACRO-FILE", then a number followed by the end of the line, ";" or a
// blank, equal to version; in combined-names mode a file of version 900
// is taken too, and combined is then TRUE (its lines still name items the
// older way). Another version asks "Load anyway" or "Cancel". TRUE with
// file open; otherwise the file is closed and, with report, the reason was
// shown ("Error reading '...'", "Not a macro file: ...").
bool LoadMacroHeader_MacroFile(StrIn path, int32_t version, bool report, StrOut line, bool& combined,
                               IOHandle& file);
