#include "batch/QZCommIO.h"

char LastInput_QZCommIO[1024];
double LastValue_QZCommIO = 0.0;
char CommandWaiting_QZCommIO[80];
bool CommandReceived_QZCommIO = false;
bool UpdateFilePending_QZCommIO = false;
bool CloseFilePending_QZCommIO = false;
bool SuppressWrite_QZCommIO = false;

void InitModule_QZCommIO() {
  LastInput_QZCommIO[0] = 0;
  LastValue_QZCommIO = 0.0;
  CommandWaiting_QZCommIO[0] = 0;
  CommandReceived_QZCommIO = false;
  UpdateFilePending_QZCommIO = false;
  CloseFilePending_QZCommIO = false;
  SuppressWrite_QZCommIO = false;
}
