// Simulated serial devices: each is the master side of a pseudo-terminal
// whose slave node stands for the device's callout node, so the program's
// real terminal code (open, exclusive use, attributes, non-blocking reads
// and writes, flush) runs against it. The peer answers scripted text:
// when the bytes received end with a request, it sends the reply. A test
// may also send any bytes itself and look at what arrived.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct termios;

struct SerialPeerDevice {
  std::string baseName;  // the name shown to the user
  std::string callout;   // the node to open (the pseudo-terminal's slave)
  std::string dialin;    // empty: none
};

// A new peer with its base name; -1 when no pseudo-terminal can be had.
int32_t Create_SerialPeerSim(const char* baseName);
// The device entries of the peers present, in creation order.
std::vector<SerialPeerDevice> Devices_SerialPeerSim();
// Answers reply whenever what was received ends with request.
void Script_SerialPeerSim(int32_t peer, const std::string& request, const std::string& reply);
// A peer that models an instrument instead of answering scripts: receive
// takes what the program sent and returns what to send back at once; due,
// asked on every pump, returns what has become due since (replies held
// back by the instrument's own time). Either may be empty.
struct SerialPeerModel {
  std::function<std::string(const std::string& received)> receive;
  std::function<std::string()> due;
};
void SetModel_SerialPeerSim(int32_t peer, const SerialPeerModel& model);
// Sends bytes to the program.
void Send_SerialPeerSim(int32_t peer, const std::string& bytes);
// Takes what the program sent since the last call, answering scripts.
std::string Received_SerialPeerSim(int32_t peer);
// Reads what the program sent and answers scripts, for every peer. The
// peers may be pumped from a thread of their own while the program opens
// and reads them.
void Pump_SerialPeerSim();
// The line settings the program applied to the device's node (from the
// master side); FALSE for no such peer.
bool Attributes_SerialPeerSim(int32_t peer, struct termios& attributes);
// The device vanishes: its master side is closed.
void Remove_SerialPeerSim(int32_t peer);
void RemoveAll_SerialPeerSim();
