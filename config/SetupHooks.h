// Services of later parts that loading, applying and storing the settings
// call: the stimulus template pool, the amplifier front end, the
// oscilloscope, the acquisition's limits and memory check, batch control,
// the analysis, the calculator and the channel lists. Each is a procedure
// variable whose default does the least (nothing, or TRUE); the owning part
// installs its procedure when it initialises. Tests install recorders.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct DialogRecord;

struct SetupServices {
  // Loads the default stimulus template pool; quiet: no questions.
  bool (*loadDefPool)(bool quiet);
  // The amplifier family from ActiveAmpl.
  void (*activeAmplToAmplKind)();
  // Verifies the potentiostat settings of the record.
  void (*setSettingsAmplifier)();
  // Copies the potentiostat's live settings into the record.
  void (*getSettingsAmplifier)();
  // The oscilloscope spreads its channels.
  void (*handleMultiChannels)();
  // The acquisition's memory check at start: TRUE when the configured
  // points fit (it alerts otherwise).
  bool (*checkMemory)();
  // Largest sample and stimulus points the acquisition accepts (0: the
  // built-in limits).
  int32_t (*maxSamplePoints)();
  int32_t (*maxStimPoints)();
  // Batch control echoes its lines into the Notebook.
  void (*batchEcho)(bool on);
  // Batch control hears that a file was opened for reading.
  void (*fileOpened)(StrIn name);
  // The calculator shows the equations anew.
  void (*refreshCalculator)();
  // The analysis method list: active index and scroll offset.
  void (*getMethodPosition)(int16_t& index, int16_t& scrollOffset);
  // The amplifier channel lists of the Configuration window and of the
  // pulse generator editor.
  void (*updateVxNListsSetupDialog)(bool all);
  void (*updateVxNListsPgfFill)(bool all);
  // The logged-in user may only read.
  bool (*userMayOnlyRead)();
  // The AD/DA interface is open.
  bool (*interfaceOpen)();
  // The analysis edition's amplifier-window positions, the replay window's
  // and the microscope windows' (ScaleAllDialogPos_44, step 3).
  void (*scaleDialogPosTreeProcs)(bool fromWindows);
  void (*scaleAllDialogPosCurvora)(bool fromWindows);
  void (*scaleAllDialogPosSECMProcs)(bool fromWindows);
};

extern SetupServices Services_SetupProcs;
// Puts every service back to its default.
void ResetServices_SetupProcs();

// The dialog records of the windows whose positions the settings keep; NIL
// while a window has not been made. Their owners fill them.
struct SetupWindows {
  DialogRecord* amplifier;
  DialogRecord* photometry;
  DialogRecord* solFile;
  DialogRecord* osci;
  DialogRecord* control;
  DialogRecord* protocolEditor;
  DialogRecord* graph1;
  DialogRecord* graph2;
  DialogRecord* setup;
  DialogRecord* pgf;
  DialogRecord* online;
  DialogRecord* ioControls;
  DialogRecord* showPulsed;
  DialogRecord* lockIn;
  DialogRecord* chirp;
  DialogRecord* markers;
  DialogRecord* iconWindow;
  DialogRecord* calculator;
  DialogRecord* parser;
  DialogRecord* solChanger;
};
extern SetupWindows Windows_SetupProcs;

void InitModule_SetupHooks();
