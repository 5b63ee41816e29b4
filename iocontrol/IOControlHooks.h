// Services of other subsystems that the I/O Control window needs: the
// acquisition state (a series or a gap-free run under way), the amplifier
// front end (hardware output enabled, the digital output word, the monitor
// pass, the gain and holding fields, the stimulus DAs), the control and
// window-switch services of the shell, the serial configuration dialog and
// the solution base. Each is a procedure variable whose default does what
// the program does while its owner is absent: no gap-free run, a series is
// acquired while State_StimBase.Acquiring is set, hardware output enabled,
// the digital word written straight to the board, the monitor pass of
// IOMonitor, no window switch list, no solution base. The owners install
// their own procedures when they initialise.
#pragma once
#include <cstdint>

struct DialogRecord;

// One solution of the solution base as its lists show it: its number and
// its name.
struct SolutionListEntry {
  int32_t number;
  char name[81];
};

struct IOControlServices {
  bool (*isAcquiringGapFree)();  // gap-free recording runs (default FALSE)
  bool (*acquiring)();           // a series is acquired (default State_StimBase.Acquiring)
  bool (*enableTanq)();          // hardware output enabled (default TRUE)
  // Writes the digital output word (default: SetDigValue_Tanq while
  // hardware output is enabled).
  void (*outputDigital)(uint16_t word);
  // A monitor pass (default AllParameters_IOMonitor).
  void (*allParameters)(double interval, bool readAd, bool second, bool third);
  void (*updateGain)();           // default UpdateGain_IOControls
  void (*setVHold)();             // default nothing
  void (*updateElectrodeArea)();  // default nothing
  bool (*allowHardwareAccess)();  // default State_StimBase.HardwareAccessAllowed
  bool (*isStimDac)(int32_t daChannel);  // default IsStimDac_StimCheckHooks
  void (*monitorNow)();           // the next monitor pass runs at once (default nothing)
  void (*toOsci)();               // brings the oscilloscope to the front (default nothing)
  void (*listSwitch)(int32_t entry);  // switches to a window of the list (default nothing)
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);  // default an empty list
  void (*configureSerial)();      // the serial port configuration (default nothing)
  void (*disableEditMenu)();      // default nothing
  void (*setColors)(DialogRecord& dialog);  // default nothing
  void (*setFont)(DialogRecord& dialog);    // default nothing
  void (*blockAsyncUpdates)();    // default nothing
  void (*restoreAsyncUpdates)();  // default nothing
  // The solution with this number and its position in the base (from 1);
  // default: no base, FALSE.
  bool (*getBaseEntry)(int32_t number, SolutionListEntry& entry, int32_t& position);
  // The n-th solution of the base (from 1); default FALSE.
  bool (*getEntry)(int32_t n, SolutionListEntry& entry);
};

extern IOControlServices Services_IOControlHooks;
extern const IOControlServices DefaultServices_IOControlHooks;

void InitModule_IOControlHooks();
