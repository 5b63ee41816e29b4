// Igor binary wave files (".ibw"): version 2 for one-dimensional waves and
// version 5 for two-dimensional waves, written in the host's byte order and
// read in either order; legal wave names and the Igor command that defines
// a symbolic path to a folder.
//
// Number kinds (in memory and in the file) and the Igor type codes written:
//   0 signed 16-bit integers (2 bytes, type 16)
//   1 32-bit reals           (4 bytes, type 2)
//   2 64-bit reals           (8 bytes, type 4)
// A complex flag adds 1 to the type code (sizes count one value per point).
//
// Version 2 file: 126 header bytes, the points, 16 zero bytes. Version 5
// file: 384 header bytes, then the points column after column. In both the
// header checksum makes the 16-bit words it covers (v2: the first 142
// bytes, including the first 16 data bytes; v5: the 384 header bytes) sum
// to 0 modulo 65536.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"

constexpr int32_t Header2Size_IgorBinary = 126;
constexpr int32_t Header5Size_IgorBinary = 384;

void InitModule_IgorBinary();

// Writes points values of kind memKind at data as a version 2 wave of kind
// fileKind (converted through the temporary buffer "TempIgorBuffer" when the
// kinds differ). The file is fileName, or waveName + ".ibw" when fileName is
// empty. Alerts "Igor.WriteBinaryWave: incorrect data type" for a fileKind
// outside 0..2 and "Igor.WriteBinaryWave: too few points" for fewer than
// 16 DIV bytes-per-point points. With append the points are added to the
// existing version 2 file, whose name, units and step stay; a file of
// another version, byte order, type or layout is refused and left as it
// was. A new file is saved whole through a temporary beside it (a kill or
// a full disk leaves the old file whole); an append writes the new points
// before the header counts that take them in, so the earlier points stay
// whole, and puts the file back as it was when a write fails. TRUE when the
// file was written.
bool WriteWave_IgorBinary(const void* data, int32_t points, int32_t memKind, int32_t fileKind,
                          bool isComplex, bool unused, double xStep, StrIn xUnits,
                          StrIn dataUnits, StrIn waveName, StrIn fileName, bool append);

// Replaces the file whole (through a temporary) by the 384-byte header of a
// version 5 wave of rows x columns points; the columns follow in place with
// Append2DimWave_IgorBinary, so a writer that must never leave a wave of
// missing columns writes all of it under a temporary name and renames that
// at the end. Same alert as above for a bad kind.
bool Write2DimWaveHeader_IgorBinary(int32_t columns, int32_t rows, int32_t fileKind,
                                    int32_t dataKind, bool isComplex, StrIn waveName,
                                    StrIn dimUnits, StrIn dataUnits, double rowStep,
                                    double columnStep, StrIn fileName);
// Writes one column (from 1) of pointsPerColumn x bytesPerPoint bytes at its
// place behind the header. FALSE for NIL data or a failed open or write.
bool Append2DimWave_IgorBinary(const void* data, int32_t column, int32_t pointsPerColumn,
                               int32_t bytesPerPoint, StrIn fileName);

// Reads at most maxPoints points of kind wantedKind from the wave file open
// in handle (positions itself). Result: 0 success; -1 a version other than
// 2 or 5, or a negative point count; -2 wantedKind outside 0..2; -3 the
// file's type differs; -4 NIL destination or maxPoints <= 0; else the file
// error code (-39 for a file shorter than its header or its data, with
// pointsRead 0).
int32_t ReadIgorData_IgorBinary(IOHandle& handle, void* dest, int32_t wantedKind,
                                int32_t maxPoints, int32_t& pointsRead);

// Makes the name a legal Igor wave name in place; returns its length.
int32_t CheckWaveName_IgorBinary(StrOut name);
// Appends ".ibw", cut to the capacity.
void AppendWaveExtension_IgorBinary(StrOut fileName);
// command := X NewPath /O/M="Select Data File Folder:" <pathName> "<folder>"
// with the folder's separators in the chosen style (neither flag: the
// folder's colon path with ":"; POSIX: "/"; Windows: "\\", and ":" after a
// drive letter). Returns the command's length.
int32_t AppendGivenPath_IgorBinary(StrIn pathName, StrIn folder, StrOut command,
                                   bool windowsStyle, bool posixStyle);
// Opens the file without a cipher key; TRUE when open.
bool OpenIgorFile_IgorBinary(StrIn fileName, IOOpenMode mode, bool unused, IOHandle& handle);
