// File names: resolving names against the default directory, splitting
// them, checking user-typed names; looking files up, deleting, renaming,
// listing; the line end of text files; the open and close of byte-stream
// handles (IOBytes). docs/PATHS.md tells how the old path notations (":"
// and "\" separators, "::" for the parent, leading dots) map onto POSIX
// paths.
//
// Every path this module builds or resolves fits 255 characters. A name
// whose resolved path would be longer, or would not fit the caller's text,
// is refused with -37 ("bad name"); it is never cut and used.
#pragma once
#include <cstdint>
#include <string>

#include "core/Strings.h"

// ---- Byte-stream handle (operations in core/IOBytes.h) -------------------

// IOOpenMode: a set of 16 bits.
using IOOpenMode = uint16_t;
constexpr IOOpenMode IORead = 1u << 0;      // the file may be read
constexpr IOOpenMode IOWrite = 1u << 1;     // the file may be written
constexpr IOOpenMode IOAppend = 1u << 2;    // position at the end after opening
constexpr IOOpenMode IOCreate = 1u << 3;    // create when missing; implies Truncate, cancels Append
constexpr IOOpenMode IOTruncate = 1u << 4;  // length 0 after opening
constexpr IOOpenMode IOShared = 1u << 5;    // others may read and write at the same time

// Address of a cipher key record of the enciphered file layer; NIL (nullptr)
// for a plain file. The program hands in NIL everywhere.
using CipherKey = void*;

// The handle of one open file, owned by the caller. Two handles with the
// same fileRef refer to the same open file.
struct IOHandle {
  int16_t fileRef = -1;  // -1 when closed
  CipherKey key = nullptr;
  IOOpenMode mode = 0;   // as adjusted by the open
  bool isOpen = false;
};

// ---- Module variables ------------------------------------------------------

extern char DirCharacter_IOBase;   // "/"
extern char Separator_IOBase[2];   // "/" as a text
// The default directory: an absolute folder path ending with "/" (the home
// folder until SetDirectory_IOBase changes it). Written only by this module.
extern char DefaultDir_IOBase[256];
// Line end of text writers: 0 CR, 1 CR LF, 2 LF (start value); any other
// value counts as 0.
extern int16_t LineEndMode_IOBase;
// Code of the last file operation: 0 no error, negative: a code of the
// message table (Message_IOFiles); -1 a failure found by the file modules
// themselves. Each thread has its own, so a file write of the AD/DA polling
// thread never replaces the code that the main thread is about to read.
extern thread_local int16_t Result_IOBase;

// ---- Procedures -------------------------------------------------------------

// Module initialiser (once): the modules this one builds on.
void InitModule_IOBase();

// Sets the separator, the line-end mode (2) and the home folder (the folder
// of the running executable) as default directory. Returns 0, or -1 when
// the executable's location cannot be found (-37 when it is longer than a
// path may be).
int16_t Initialize_IOBase();

// TRUE with an empty message when name is acceptable as a file name;
// otherwise FALSE with the message (lines separated by a CR).
bool CheckName_IOBase(StrIn name, StrOut message);

// The name (what follows the last "/"); returns its index in the path, -1
// when the path has no "/" (the name is then the whole text).
int32_t ExtractNameFromPath_IOBase(StrIn path, StrOut name);
// Folder part (up to and including the last "/") and name; returns the
// length of the folder text (0 when there is none or it does not fit).
int32_t ExtractPathAndName_IOBase(StrIn path, StrOut folder, StrOut name);
// Folder part including its final "/"; returns its length, 0 when there is
// none, -1 (folder emptied) when it does not fit.
int32_t ExtractPath_IOBase(StrIn path, StrOut folder);
// Removes the extension with its "." when the "." is not the first
// character; returns the position of the removed ".", or 0 or -1.
int32_t StripExtension_IOBase(StrOut name);
// The characters after the last "." of the last component; returns their
// index, or 0 or -1 (empty extension) when there is none.
int32_t ExtractExtensionFromName_IOBase(StrIn name, StrOut extension);
// The extension's index when the extension matches pattern ("?" matches
// any character; case-blind unless exact), else -1.
int32_t ExtensionType_IOBase(StrIn name, StrIn pattern, bool exact);
// ":", "\" and "/" become "/"; a leading "::" becomes "../". changed tells
// whether any separator was found. Returns the new length.
int32_t ReplaceColonBySlash_IOBase(StrOut name, bool& changed);

// The path a name stands for (see docs/PATHS.md). Empty with Result_IOBase
// -37 when the path is too long for 255 characters or for full.
void ExtendFileName_IOBase(StrIn name, StrOut full);
// The same as a length-prefixed text (length 0 when refused).
void ExtendToOS_FileName_IOBase(StrIn name, PascalString& full);

// Colon form "a:b:c:" of an existing folder (the first component of the
// real absolute path stands for the volume). TRUE on success.
bool GetMacOS9DirectoryName_IOBase(StrIn folder, StrOut colonPath);

// Makes the folder the default directory (also the process's current
// directory); an empty path goes back to the home folder without changing
// the current directory. 0 on success, else the code (-120 for a path that
// is not a folder); on failure the default directory stays.
int16_t SetDirectory_IOBase(StrIn folder);

// TRUE when name is an existing file (not a folder); length is its data
// length in bytes (0 otherwise; capped at 2^31 - 1).
bool Lookup_IOBase(StrIn name, int32_t& length);
// Deletes a file or an empty folder. TRUE on success.
bool DoDelete_IOBase(StrIn name);
// Gives the item the last component of newName inside its own folder; a
// folder part of newName is ignored. An existing item of the new name is
// never replaced (-48). TRUE on success.
bool DoRename_IOBase(StrIn oldName, StrIn newName);

// Calls proc for every visible entry (names not beginning with ".") of the
// process's current directory, in name order.
using ForAllDoProc = void (*)(StrIn name, bool isFolder);
void ForAllDo_IOBase(ForAllDoProc proc);
// The same for the entries of folder (resolved as any name); FALSE with the
// code when the folder cannot be read.
bool ForAllIn_IOBase(StrIn folder, ForAllDoProc proc);
// TRUE when name is an existing folder (-120 when it is something else).
bool IsFolder_IOBase(StrIn name);

// ---- Names on the file system ---------------------------------------------
// The program's names are 8-bit text; the file system's are UTF-8. Every
// procedure of the file layer converts on its way to the system and back
// (platform/PFileNames.h tells how, and how a name on disk that the 8-bit
// set cannot spell stays reachable). The three below are for the few
// places that make a system call of their own (a device node, a hard link,
// a document written by a library): they must hand the system no other
// bytes.

// The file system's bytes of the path that name stands for. FALSE (empty,
// Result_IOBase -37) when it is refused as ExtendFileName_IOBase refuses it,
// or holds a broken escape.
bool OSName_IOBase(StrIn name, std::string& os);
// The file system's bytes of a path as it is (not resolved); FALSE (empty,
// -37) for a broken escape.
bool OSPath_IOBase(const std::string& path, std::string& os);
// A name or path the system handed back, in the program's characters.
std::string FromOS_IOBase(const char* os);

// The characters of the current line end, NUL-terminated, and their count.
void LineEndMode_To_LineEndChars_IOBase(StrOut chars, int32_t& count);

// Open and close of a byte-stream handle; see Open_IOBytes and
// Close_IOBytes in core/IOBytes.h.
bool DoOpen_IOBase(StrIn name, CipherKey key, IOOpenMode mode, IOHandle& handle);
bool DoClose_IOBase(IOHandle& handle);

// The code of the message table for an operating-system error number.
int16_t OSErrorCode_IOBase(int err);
