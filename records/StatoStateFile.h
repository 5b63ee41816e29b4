// The file forms of the potentiostat state: the Stato K form "SKSTATE"
// (168 bytes per channel) and the Stato P form "SPSTATE" (200 bytes per
// channel), one or two channel records one after the other, in the
// writer's byte order. The data file carries the state of every series in
// one of them (the 400-byte amplifier-state block); the state files of the
// device layers hold them too.
//
// Each converter lists the fields once, through the byte-order field
// processors, for both directions. Nothing is checked here: the caller
// chooses the family by the magic (or runs the device layer's header check)
// and hands a buffer that holds the whole form.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "records/StatoTypes.h"

constexpr int32_t kStateFileSizeK_StatoStateFile = 168;
constexpr int32_t kStateFileSizeP_StatoStateFile = 200;
// The amplifier-state block of the data file: two channel records of
// either form, the rest zero.
constexpr int32_t kAmplStateBlockSize_StatoStateFile = 400;

// Values a reader derives from the board version letter and filter
// indices; the device layers install them (NIL: left as read or empty).
using VersionToNameProc = void (*)(char boardVersion, StrOut name);
using KVoltageBandwidthProc = double (*)(uint8_t voltageFilter, bool preAmplifierOn);
using PFilterToBandwidthProc = double (*)(uint8_t voltageFilter);
using VersionToStateFieldsProc = void (*)(StatoState& state);
extern VersionToNameProc KVersionToName_StatoStateFile;
extern KVoltageBandwidthProc KVoltageBandwidth_StatoStateFile;
// Rebuilds the fields of an old (version 812) Stato K record from its letter.
extern VersionToStateFieldsProc KVersionToStateFields_StatoStateFile;
extern VersionToNameProc PVersionToName_StatoStateFile;
extern PFilterToBandwidthProc PFilterToBandwidth_StatoStateFile;

// Model code in the file numbering and back (any other value: 0).
uint8_t ModelCodeToFile_StatoStateFile(StatoModelCode code);
StatoModelCode FileToModelCode_StatoStateFile(uint8_t fileCode);

// TRUE when the first 8 bytes are "SPSTATE".
bool IsStatoPStateFile_StatoStateFile(const uint8_t* image);

// Stato K form. Writing clears 168 bytes (336 with `both`) and writes
// states[0] (and states[1] at 168); the second-record offset is 168 in both
// records with `both`, else 0. Reading clears and reads states[0]; with
// `both` and an offset above 0 in the record, states[1] from that offset,
// else states[1] stays as it was.
void StateToFileK_StatoStateFile(const StatoState* states, uint8_t* image, bool both);
void FileToStateK_StatoStateFile(const uint8_t* image, StatoState* states, bool swap, bool both);
// Stato P form, the same with 200-byte records.
void StateToFileP_StatoStateFile(const StatoState* states, uint8_t* image, bool both);
void FileToStateP_StatoStateFile(const uint8_t* image, StatoState* states, bool swap, bool both);

// The stored states of the amplifier front end (one definition, here,
// because the data file's trees below the front end read and write them).
//
// FileToState_Amplifier reads the amplifier-state block (exactly 400
// bytes) into states[0..1]: the Stato P form when it begins with "SPSTATE",
// the Stato K form when it begins with "SKSTATE", each asked for the second
// channel's record too. FALSE, states untouched, for a block of any other
// length or tag. swap: the block's byte order differs from the host's.
bool FileToState_Amplifier(const uint8_t* bytes, int32_t length, StatoState states[2], bool swap);
// Writes both channel records into the 400-byte block, zero-filled: the
// Stato P form when the configured amplifier kind ("ActiveAmpl") is the
// Stato P (1), else the Stato K form. FALSE (nothing written) when the
// block holds fewer than 400 bytes.
bool StateToFile_Amplifier(const StatoState states[2], uint8_t* bytes, int32_t length);

// The single-channel Stato K record (168 bytes) of the version-8 data
// format. The writer fills all 168 bytes (FALSE when fewer are given); the
// reader takes what is given of them, at least the 104 bytes that a series
// of the older data tree holds, and reads the rest as zero (FALSE, state
// untouched, below 104 bytes).
constexpr int32_t kV8BlockSize_StatoStateFile = 104;
bool FileV8ToStateV9_Amplifier(const uint8_t* bytes, int32_t length, StatoState& state, bool swap);
bool StateV9ToFileV8_Amplifier(const StatoState& state, uint8_t* bytes, int32_t length);

// The amplifier-state block of a series of the older (version 5 to 8) data
// tree: the first 104 bytes of one Stato K channel record; the fields
// beyond them read as zero, and writing leaves the bytes after them (the
// series' further fields) alone. Both set the byte-order field processors
// again on fileRecord in the mode that (swap, toFile) name afterwards.
void FileV8ToStateV9_StatoStateFile(const uint8_t* fileRecord, int32_t offset, StatoState& state, bool swap);
void StateV9ToFileV8_StatoStateFile(const StatoState& state, uint8_t* fileRecord, int32_t offset);

// Block converter for record converters: the 400-byte amplifier-state
// block at fileRecord + offset, between it and states[0..1]. Writing
// (toFile) clears the 400 bytes first; reading a block of a foreign tag
// clears both states. Afterwards the byte-order field
// processors are set again on fileRecord in the mode that (swap, toFile)
// name, so the caller's field list goes on.
void ProcessAmplState_StatoStateFile(StatoState states[2], uint8_t* fileRecord, int32_t offset, bool swap, bool toFile);
