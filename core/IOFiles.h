// Whole-file and folder operations and the last file error: look up,
// delete, rename, copy, move, make a folder, default directory, flushing,
// free space, listing; the message text of every file error code.
//
// The last error code is Result_IOBase (core/IOBase.h); every procedure
// leaves its code there.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"

void InitModule_IOFiles();

// The last error code of this thread's file operations.
int16_t GetError_IOFiles();
// The message text of a code ("unknown error (<code>)" for codes outside
// the table), cut to the capacity of text.
void Message_IOFiles(int32_t code, StrOut text);

// Lookup_IOBase, DoDelete_IOBase, DoRename_IOBase, ForAllDo_IOBase.
bool Lookup_IOFiles(StrIn name, int32_t& length);
bool Delete_IOFiles(StrIn name);
bool Rename_IOFiles(StrIn oldName, StrIn newName);
void ForAllDo_IOFiles(ForAllDoProc proc);

// Makes destination a copy of source's data. An existing destination is
// never overwritten (-48). A copy that fails on the way leaves no
// destination behind; the source is never changed.
bool Copy_IOFiles(StrIn source, StrIn destination);
// Copies, then deletes the source; TRUE when both succeeded.
bool Move_IOFiles(StrIn source, StrIn destination);
// Creates the folder; its parent must exist (-120 when it is not a
// folder); an existing item of that name gives -48.
bool CreateDirectory_IOFiles(StrIn folder);

// The default directory (ending with "/"); FALSE (-37, empty text) only
// when it does not fit the text.
bool GetDirectory_IOFiles(StrOut folder);
// SetDirectory_IOBase; TRUE when it returned 0.
bool SetDirectory_IOFiles(StrIn folder);
// The default directory's characters before its first "/" or ":" (empty
// on this system, where every folder path starts with "/"); the length.
int32_t GetDefaultVolume_IOFiles(StrOut text);
// Free bytes of the volume that holds folder. With a folder, FALSE (nothing
// changed) when it cannot be made the default directory. An empty folder
// text gives TRUE and 0 bytes.
bool FreeSpace_IOFiles(double& freeBytes, StrIn folder);

// Writes the cached data of all file systems to disk.
void Flush_IOFiles();
// Writes the cached data of the named file to disk; the code.
int16_t FlushFile_IOFiles(StrIn name);

// ReplaceColonBySlash_IOBase; the new length.
int32_t ReplaceSeparator_IOFiles(StrOut name);
