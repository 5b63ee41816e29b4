// The commands of the main menus that belong to subsystems not part of the
// program yet (replay's tree operations, export and print, protocol
// methods, the analysis, the solution base, the protocol editor, macros and
// the key listing), as procedure variables. Each default answers as the
// subsystem does when all goes well and notes its call in
// Noted_ChainHooks; the owning subsystem installs its procedure when it
// comes.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct MenuServices {
  // ---- replay: the data tree's selected target ---------------------------------------------
  void (*showTarget)();
  bool (*targetHasMarks)();  // the selected target or a child is marked (default FALSE)
  void (*deleteIt)();
  void (*zeroOffset)();
  void (*averageSweep)();
  void (*averageSeries)();
  void (*duplicate)();
  void (*compress)();
  void (*collapse)();
  void (*importTrace)(int32_t kind);  // 1 ASCII, 2 binary, 3 Igor wave
  void (*exportTrace)(int32_t kind);  // 1 ASCII, 2 binary, 3 Igor wave, 4 stimulus template
  void (*updateTreeWindow)();
  void (*showMethod)();
  // ---- export and print ----------------------------------------------------------------------
  void (*doPrint)();
  void (*doExport)();
  void (*pagePropertiesTraces)();
  // ---- the pools saved when quitting (default TRUE) -----------------------------------------
  bool (*saveProtocols)();
  bool (*saveOnline)();
  bool (*saveSolFile)();
  // ---- protocols and macros ------------------------------------------------------------------
  // Starts protocol number index (1..) of the pool; FALSE with a message.
  bool (*execProtocol)(int32_t index, StrOut message);
  void (*appendMacros)();
  bool* executeWhileRecord;  // the recorder's execute-while-recording flag
  void (*setExecuteMode)();
  void (*listItems)();
  void (*listMacroItems)();
  // ---- the keys -----------------------------------------------------------------------------
  void (*showKeys)();
  void (*hideKeys)();
  void (*listKeys)();
  void (*saveKeys)();
};
extern MenuServices Services_MenuHooks;
extern const MenuServices DefaultServices_MenuHooks;

void InitModule_MenuHooks();
