// The transport to the outside impedance program, as this system has it: a
// stand-in that makes no connection. It records every connect, command and
// disconnect the link hands it, answers a command with -1 (nothing sent)
// and a receive with the count a test sets (none set: -1, nothing
// received), so that the link's own working can be seen from a test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The link's side.
void Connect_ThalesLink(const char* address, const char* service);
void Disconnect_ThalesLink(int32_t device);
// The command's result: -1, nothing was sent.
int32_t Send_ThalesLink(const char* text);
// Clears text (capacity bytes with its NUL) and gives the count set by a
// test; -1 when none was set.
int32_t Receive_ThalesLink(char* text, int32_t capacity);

// The test's side: what the link did, oldest first ("connect <address>
// <service>", "send <text>", "disconnect <device>"), the count the next
// receives give, and everything back to the start.
std::vector<std::string> Log_ThalesLinkSim();
void SetReceiveCount_ThalesLinkSim(int32_t count);
void Reset_ThalesLinkSim();
