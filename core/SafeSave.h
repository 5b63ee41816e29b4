// Whole-file saves that survive a crash (the file layer below IOBytes). A save writes a new temporary file
// beside its target, flushes it to the disk and only then renames it over
// the target (and flushes the folder), so a crash or a kill at any moment
// leaves either the old file or the new one whole, never a cut one. A save
// that fails removes its temporary and leaves the old file as it was.
//
//   SafeSave save;
//   IOHandle file;
//   if (!Begin_SafeSave(name, key, IOWrite, file, save)) return false;
//   ... write the whole contents through file (core/IOBytes.h) ...
//   if (failed) { Abort_SafeSave(file, save); return false; }
//   return Commit_SafeSave(file, save, false);
//
// Failures leave their code in Result_IOBase (GetError_IOFiles): the codes
// of Open_IOBytes for the target's name, -49 when another handle writes the
// target exclusively, the code of a failing flush or rename.
#pragma once
#include <climits>
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"

struct SafeSave {
  char target[PATH_MAX] = "";  // the file the save replaces
  char temp[PATH_MAX] = "";    // the temporary beside it; empty when none
};

void InitModule_SafeSave();

// Opens file on a new, empty temporary file in the folder of name (resolved
// against the default directory) for reading and writing. mode adds
// IOShared when other handles may go on reading and writing the file.
// key as for Open_IOBytes. TRUE when open.
bool Begin_SafeSave(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& file, SafeSave& save);
// Flushes the temporary to the disk and renames it over the target. With
// keepOpen the handle stays open on the file, which now is the target;
// otherwise it is closed. On failure the temporary is removed and the
// target keeps its old contents. TRUE when the new file took its place.
bool Commit_SafeSave(IOHandle& file, SafeSave& save, bool keepOpen);
// Closes the handle and removes the temporary; the target stays as it was.
// Result_IOBase keeps the code of the failure that led here.
void Abort_SafeSave(IOHandle& file, SafeSave& save);
