// Keyed settings text files: one line per value, the key, at least one blank
// and the value. One procedure of the caller lists the values in a fixed
// order and serves both directions: after InitVariables_TextFile with
// toDisk TRUE every processor appends the line of its key and value; with
// FALSE it finds the key's line and parses the value back into the
// variable. A last line "CRC" carries the 32-bit sum of the checksums of
// all other lines.
//
// Reading searches from the line after the previous key to the end of the
// file and then once through the whole file, so a file read in its own
// order is one sequential pass. A key matches only as a whole word at the
// start of a line (blanks or tabs may stand before it): "Key1" never takes
// the line of "Key10". A missing key leaves its variable as it was, is
// counted in ID_NotFound_TextFile and written to the Notebook; it is not an
// error. The first error (ErrorNumber_TextFile not 0) ends the run: every
// later processor returns at once without touching its variable.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "platform/PTypes.h"

// ---- State of the current run ---------------------------------------------

// The open file: for writing opened for reading and writing (the checksum
// reads back what was written), for reading opened for reading.
extern IOHandle* FileHandlePtr_TextFile;
extern bool ToDisk_TextFile;
// 0 no error; -1 a format error of this module; otherwise a file code.
extern int32_t ErrorNumber_TextFile;
// Text of the last error or of the last missing key.
extern char ErrorDescr_TextFile[128];
// Keys not found since InitVariables_TextFile.
extern int32_t ID_NotFound_TextFile;
// Added to the index of every indexed key (0 after InitVariables_TextFile).
extern int32_t IndexBase_TextFile;
// The line being built or the line just read.
extern char Line_TextFile[10240];

void InitModule_TextFile();

// Opens a new settings file for a writing run: a temporary file beside name,
// for reading and writing, that takes the place of name only when the run
// ends without error (Close_TextFile). A crash or a failed run thus leaves
// the old file whole. TRUE when open; otherwise ErrorNumber_TextFile and
// ErrorDescr_TextFile hold the file code and its message.
bool Create_TextFile(StrIn name, IOHandle& file);
// Ends a run on a file of Create_TextFile: without a pending error the
// file, flushed to the disk, replaces the old one; with an error the
// temporary is removed and the old file stays. The handle is closed. TRUE
// when the new file is in place.
bool Close_TextFile(IOHandle& file);

// Starts a run on the open file: stores the handle and the direction and
// clears the error number, the missing-key count and the index base (the
// description keeps its text).
void InitVariables_TextFile(IOHandle& file, bool toDisk);

// ---- Field processors --------------------------------------------------------
// Each takes the key first and the variable second.

// key, two blanks, TRUE or FALSE; read: T/t or F/f as first character.
void ProcessBool_TextFile(StrIn key, bool& value);
// key, blank, decimal.
void ProcessCard_TextFile(StrIn key, uint32_t& value);
void ProcessCard32_TextFile(StrIn key, uint32_t& value);
void ProcessCard16_TextFile(StrIn key, uint16_t& value);
void ProcessInt_TextFile(StrIn key, int32_t& value);
void ProcessInt32_TextFile(StrIn key, int32_t& value);
void ProcessInt16_TextFile(StrIn key, int16_t& value);
// The 16 bits as a signed 16-bit integer.
void ProcessSet16_TextFile(StrIn key, uint16_t& value);
// The byte taken as signed (-128..127); read: the low byte of the number.
void ProcessByte_TextFile(StrIn key, uint8_t& value);
// The character's code (0..255); read: the low byte of the number.
void ProcessOrdOfChar_TextFile(StrIn key, char& value);
// key, blank, the character; NUL as two double quotes. A blank character
// (key and two blanks) reads back as a blank.
void ProcessChar_TextFile(StrIn key, char& value);
// key, blank, 10 significant digits in exponent form, right-justified in 16.
void ProcessLongReal_TextFile(StrIn key, double& value);
// key, blank, the text between double quotes. Read: at most the string's
// high bound characters after the opening quote; a last character that is
// a double quote is dropped.
void ProcessString_TextFile(StrIn key, StrOut value);
// key, blank, red, ", ", green, ", ", blue.
void ProcessColor_TextFile(StrIn key, RGBColour& value);
// high + 1 bytes, up to 32 per line as decimals separated by commas; with
// more than 32 bytes line k is keyed key + k (k from 1).
void ProcessByteArray_TextFile(StrIn key, uint8_t* bytes, int32_t high);
// n bytes, 32 per line, between double quotes, each byte as the characters
// (byte MOD 16) + 32 and (byte DIV 16) + 32; lines keyed as byte arrays.
void ProcessBinhex_TextFile(StrIn key, void* block, int32_t n);

// The plain processor with the key followed directly by the decimal
// index + IndexBase_TextFile.
void ProcessIndexedBool_TextFile(StrIn key, bool& value, int32_t index);
void ProcessIndexedInt_TextFile(StrIn key, int32_t& value, int32_t index);
void ProcessIndexedInt32_TextFile(StrIn key, int32_t& value, int32_t index);
void ProcessIndexedInt16_TextFile(StrIn key, int16_t& value, int32_t index);
void ProcessIndexedSet16_TextFile(StrIn key, uint16_t& value, int32_t index);
void ProcessIndexedByte_TextFile(StrIn key, uint8_t& value, int32_t index);
void ProcessIndexedLongReal_TextFile(StrIn key, double& value, int32_t index);
void ProcessIndexedString_TextFile(StrIn key, StrOut value, int32_t index);
void ProcessIndexedColor_TextFile(StrIn key, RGBColour& value, int32_t index);

// ---- Checksum -------------------------------------------------------------------

// Last step of a run: computed := the checksum of the file as it is now;
// writing stores it (stored := computed) in the line "CRC"; reading parses
// that line into stored. TRUE when no error is pending and the line was
// written or found; a missing line is not counted among the missing keys.
// Comparing stored and computed is the caller's decision.
bool ProcessCRC_TextFile(uint32_t& stored, uint32_t& computed);
// Sum (with wrap-around) of the line checksums of every line of at least
// one character that does not begin with "CRC"; the file position is kept.
uint32_t ComputeCRC_TextFile(IOHandle& file);

// ---- Building blocks for processors of other modules -----------------------------

// Finds the key's line from the current file position (wrapping once to the
// start). TRUE with Line_TextFile holding the line and position at the
// value; FALSE for a missing key (counted, Notebook line), for a line
// without a value ("number not found.") or a file error.
bool FindLine_TextFile(StrIn key, int32_t& position);
// Writes Line_TextFile as one line with the current line end.
void WriteLine_TextFile();
// Set the error number -1 and the description to the key's error text.
void NumberNotFound_TextFile(StrIn key);
void QuoteNotFound_TextFile(StrIn key);
void OutputOverflow_TextFile(StrIn key);
void InputOverflow_TextFile(StrIn key);
void EncodingError_TextFile(StrIn key);
