// The steps of the initialisation chain, the periodic tasks of the main
// event filter and the shutdowns that belong to subsystems which are not
// part of the program yet, or which tests replace: each is a procedure
// variable. A subsystem that exists is its default; for one that does not
// exist yet the default answers as that subsystem does when all goes well
// (builders TRUE, periodic tasks return at once) and notes its call in
// Noted_ChainHooks. The owning subsystem installs its own procedure when
// it comes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"

struct ChainServices {
  // ---- the chain's steps -------------------------------------------------------------------
  bool (*initializeHardware)(bool withHardware);  // the amplifier front end and the interface
  void (*amplifierName)(StrOut name);              // the configured amplifier's name
  void (*interfaceName)(StrOut name);              // the configured interface's name
  bool (*initializeOsci)();
  bool (*initializeSECM)();
  bool (*initializeSetupDialog)();
  bool (*initializeTreeProcs)();
  bool (*initializeSolFile)();
  bool (*initializeSolChanger)();
  bool (*initializeShowPulsed)();
  bool (*openSerialPort)();
  bool (*initializeIOControls)();
  bool (*initializeOnline)();
  bool (*initializePgfDialog)();
  bool (*loadDefPool)();
  bool (*initializeAmplifierDialog)();
  bool (*initializePhotometry)(bool dialogsOnly);
  bool (*initializeLockIn)(bool dialogsOnly);
  void (*updateLockInPgf)();
  bool (*initializeChirp)();
  bool (*initializeControl)();
  bool (*initializeProtDialog)();
  bool (*initializeMarkers)();
  bool (*initializeMethods)();
  bool (*initializeCalculator)();
  bool (*initializeFileDialog)();   // builds the data file dialog
  bool (*imagingStart)(bool start);
  bool (*vistrelStart)(bool start);
  bool (*loadProtocols)();          // result ignored
  bool (*installMenus)();
  void (*installAmplifierMenu)();
  void (*appendSECMMenu)();
  void (*initializeHelpMenu)();
  void (*loadKeyFile)();
  void (*activateComm)();
  void (*updateAmplifierWindow)();
  bool (*showFileDialog)();         // the data file dialog to the front
  bool (*openDataFile)();           // opens the configuration's data file, no selection
  // ---- periodic tasks of the main event filter -----------------------------------------------
  void (*nextProtocol)();
  void (*periodicAmplifier)();
  void (*periodicSECM)();
  void (*periodicThales)();
  void (*periodicSerial)();
  void (*periodicPhotometry)();
  void (*periodicCurvora)();
  void (*periodicSound)();
  void (*periodicGapFree)();
  void (*processComm)();            // batch control reads its commands
  bool (*macroPlaybackActive)();
  void (*resetRelativeItem)();
  void (*cursorsOff)();             // the oscilloscope's cursors
  void (*closeComm)();              // batch control closes at exit
};
extern ChainServices Services_ChainHooks;
extern const ChainServices DefaultServices_ChainHooks;

// Calls noted by the defaults of absent subsystems, in order.
extern std::vector<std::string> Noted_ChainHooks;
void Note_ChainHooks(const char* name);

// The least forms among the defaults of these tables and of the menu hooks
// (the notes of absent subsystems and the steps that do nothing), marked as
// they are defined: the hook census tells them from real procedures.
template <typename Proc>
const void* Address_ChainHooks(Proc proc) {
  return reinterpret_cast<const void*>(proc);
}
bool MarkLeast_ChainHooks(const void* proc);
bool IsLeast_ChainHooks(const void* proc);

void InitModule_ChainHooks();
