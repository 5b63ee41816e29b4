// The amplifier command port: 16-bit command words clocked out as short
// frames of digital-output samples with a strobe bit (bit 14, active low;
// bit 15 marks Vexa N commands and, on Tanq-A, all Stato K commands). By
// default consecutive frames are collected in a cache of up to 2047
// samples and leave the interface as one stimulus before anything else is
// done with the board. Also: the trigger interface box and the digital
// extension board of the Loxar interfaces.
#pragma once
#include <cstdint>

// The cache (module variables; all zero or off at module set-up, the
// output code -1).
extern int16_t TheCache[2048];
extern int32_t CachedSamples;
extern int32_t CachedCommands;  // since the last flush, also with the cache off
extern int32_t MaxSamples;      // largest CachedSamples since tracking started
extern int32_t CachedDigOut;    // DA output code of the cached samples, -1 none
extern double CacheInterval;
extern bool DoCache;
extern bool DoProtocol;

void InitModule_VelnorBoards();
// word with bit 15 set through the port of DA output code code;
// maskChipSelect clears bit 10 of the output word on Tanq-A.
void SendToVexaNPort_VelnorBoards(int32_t code, int32_t word, bool maskChipSelect);
// word through the port of code; bit 15 added on Tanq-A only.
void SendToStatoKPort_VelnorBoards(int32_t code, int32_t word);
// The Vexa E frame, never cached: output at once when the interface is
// open; DigitalOutState is updated even when it is closed.
void SendToVexaEPort_VelnorBoards(int32_t code, int32_t word);
void FlushCache_VelnorBoards();
// Forgets the cached frames without output.
void ClearCache_VelnorBoards();
// Flushes, then waits: the commands take effect before the wait starts.
void Wait_VelnorBoards(double seconds);
// The cached samples, their address and the word to pad them with.
void GetCache_VelnorBoards(int32_t& samples, int16_t*& address, int16_t& idle);
// Turning the cache off flushes it first; turning the protocol on starts
// tracking.
void SetProperties_VelnorBoards(bool cache, bool protocol);
void StartTracking_VelnorBoards();
bool TrivoPresent_VelnorBoards();
bool TrivoInitialize_VelnorBoards();
// Register 0x2D of the extension board, one data bit (4..7) per command.
void InitLoxarExtBoard_VelnorBoards(int32_t code);
