// The link to the outside impedance program: protocol events of kind 47
// ("Thales_EIS": send the scan's parameters or run a measurement) and 48
// ("Thales": connect, disconnect, send a command) hand it their parameters
// and commands; a run makes the protocol runner wait until a reply ends
// it. The transport is the platform's stand-in (platform/link/), which
// makes no connection: a run ends only through a stop procedure. Active
// only while the settings flag `UseThales` is on.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtMethodParams.h"

struct Stimulation;

bool IsUsingThales_Thales_Method();
void ThalesConnect_Thales_Method();
void ThalesDisconnect_Thales_Method();
void ThalesSend_Thales_Method(StrIn text);
// Clears text; the count received (-1: nothing).
int32_t ThalesReceive_Thales_Method(StrOut text);
int32_t ThalesOpenDriver_Thales_Method();
void StartThEis_Thales_Method(const ThalesEISParams& p);
void StartThalesEvent_Thales_Method();
void StopThEis_Thales_Method();
void StopThalesEvent_Thales_Method();
void PeriodicTask_Thales_Method();
void InitModule_Thales_Method();
bool Running_Thales_Method();
uint8_t Device_Thales_Method();

// The command that sends the parameters of an event of kind 47.
void ParameterCommand_Thales_Method(const ThalesEISParams& p, StrOut command);
// The sequence "ThEIS", appended to the pool for every run (NIL after its alert).
Stimulation* BuildSequence_Thales_Method(const ThalesEISParams& p);
// The protocol runner's handlers of kinds 47 and 48: FALSE with the link off.
bool ExecuteEvent_Thales_Method(ProtocolEvent* event);
