// What the program's commands share about the controller's lines: the last
// line received and its first number, the answer an exchange waits for,
// and the receiver's pending data-file work.
#pragma once
#include <cstdint>

extern char LastInput_QZCommIO[1024];     // the last line received (first 1023 characters)
extern double LastValue_QZCommIO;         // the first number of that line
extern char CommandWaiting_QZCommIO[80];  // the answer an exchange waits for; empty: none
extern bool CommandReceived_QZCommIO;     // that answer has come
extern bool UpdateFilePending_QZCommIO;
extern bool CloseFilePending_QZCommIO;
// Set while a command's own file operation must send no notice.
extern bool SuppressWrite_QZCommIO;

void InitModule_QZCommIO();
