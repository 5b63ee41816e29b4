// The simulated Stato L: an instrument model behind the master side of a
// pseudo-terminal (a serial peer of SerialPeerSim.h), so the program's
// serial-port code opens the slave node and its real terminal code runs
// at 19200 8N1. It answers every command with its letter and CR: set
// commands with their digit ("P5", CR), queries with their value, "W" with
// the seven characters of the serial number, "8" and "9" with the letter.
// Its switches make it slow, silent, split a reply after its letter
// (letter, CR, value, CR), send garbage or answer with a wrong letter.
//
// Time is the program clock (Now_PClock): a test pumps it
// (Pump_StatoLSim) after stepping a fake clock, so time-outs are exact; a
// running program lets it answer from its own thread (Start_StatoLSim).
//
// Chosen by a test, or by the environment: GALVORA_HEAD="statol-C" (head
// kind "statol" and the model letter "A".."D", the 7th character of its
// serial number "123456C").
#pragma once
#include <cstdint>
#include <string>

// The instrument's settings as the digits its replies carry.
struct StatoLInstrument {
  char serial[8] = "123456C";
  char bandwidth = '1';   // "J": '0' 30 Hz, '1'..'7' 100 Hz .. 100 kHz, '8' maximum
  char range = '5';       // "K": 7 - range code
  char filter = '3';      // "L": 10^(d+1) Hz
  char cell = '0';        // "M": '1' on, '0' standby, '2' OCP
  char overload = '0';    // "N"
  char amplMode = '0';    // "T": '1' galvanostatic
  char extStim = '0';     // "V": '1' 0.1x, '0' 1.0x
  char booster = '0';     // "Y": '0' none, '1' 20 A, '2' 50 A
};

struct StatoLSwitches {
  double latency = 0.0;         // seconds from a command's CR to its reply
  bool silent = false;          // takes commands, answers nothing
  bool splitAfterLetter = false;
  char wrongLetter = 0;         // non-zero: every reply starts with it
  std::string garbage;          // sent once, before the next reply
};

// The configuration a selector text names ("statol-A".."statol-D");
// FALSE for any other text.
bool FromName_StatoLSim(const char* name, StatoLInstrument& instrument);
// Makes the instrument on a new pseudo-terminal listed as baseName; the
// peer number (SerialPeerSim.h), -1 when no pseudo-terminal can be had.
// One instrument at a time: a second replaces the first.
int32_t Create_StatoLSim(const StatoLInstrument& instrument, const char* baseName = "StatoL");
// The instrument GALVORA_HEAD names, answering from its own thread;
// FALSE (nothing made) when it names no Stato L.
bool AttachFromEnvironment_StatoLSim();
// Reads what arrived and sends what is due on the program clock.
void Pump_StatoLSim();
// Answers from a thread of its own (every 5 ms of the program clock) until
// Stop_StatoLSim or Remove_StatoLSim.
void Start_StatoLSim();
void Stop_StatoLSim();
// Front-panel changes (the local kind) and what a test sets up.
void SetInstrument_StatoLSim(const StatoLInstrument& instrument);
StatoLInstrument Instrument_StatoLSim();
void SetSwitches_StatoLSim(const StatoLSwitches& switches);
// The commands received since the last call, each with its CR.
std::string Commands_StatoLSim();
// The instrument's peer number; -1 without one.
int32_t Peer_StatoLSim();
// The device vanishes (its master side closed).
void Remove_StatoLSim();
