// The link to the outside imaging application (and to the documentation
// camera application): launching it, its keep-alive and version check, the
// lines this program sends it, the documentation-camera protocol event and
// the imaging target the user looks at. Lines go out through batch
// control, where this program is the polling sender; what the application
// sends comes back as batch commands (batch/QZImaging.cpp).
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct ProtocolEvent;
struct TraceRecord;

// 0 no link, 1 application started, 2 link running, 3 link broken.
extern uint8_t ImagingCommMode_Photometry;
// Program time at which the periodic task next acts.
extern double ImagingReadTime_Photometry;
// The program's quit request (the shell's verified shutdown).
extern void (*QuitRequest_Photometry)();

// Imaging on: "ImagingKind" not 0; the camera modes: imaging or "Vistrel".
bool ImagingOn_Photometry();
bool CameraModeOn_Photometry();
// The number in "ImagingDebug.On" as the debug level (0 without the file).
void ReadDebugMode_Photometry();

bool ImagingStart_Photometry(bool startup);
bool VistrelStart_Photometry(bool startup);
void ImagingTerminated_Photometry();
void ImagingGetVersion_Photometry(int32_t& major, int32_t& minor);
void ImarelCheckVersion_Photometry(int32_t major, int32_t minor);
void PeriodicTask_Photometry();
bool ExecuteDocuEvent_Photometry(ProtocolEvent* event);
void ImagingTargetSelected_Photometry(TraceRecord* trace, double time);

// One line to the imaging application (replace: an older line of the same
// command still waiting is dropped).
void SendLine_Photometry(const char* text, bool replace);
// The open data file's name without its extension, as it stands on disk
// (UTF-8), for the imaging application; empty without one.
void DataFileBaseName_Photometry(StrOut name);
