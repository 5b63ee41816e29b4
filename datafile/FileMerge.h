// Merging another data file into the data file open for modification.
#pragma once
#include "core/Strings.h"

// Merges the data file at path (".dat" is used) into the open data file:
// its groups after the open file's, its samples copied behind the open
// file's (which is first compacted through a copy), its stimulus
// sequences, amplifier series and markers appended with every reference
// renumbered. The other file is read and checked before the open file is
// touched; a later failure gives the file as it was back its name and
// opens it again. The open file itself is refused. FALSE after a message.
bool Merge_FileMerge(StrOut path);
