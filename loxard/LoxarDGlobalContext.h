// The driver-wide context: owns the one command log and says whether
// commands are logged.
#pragma once
#include "loxard/LoxarDDataLogger.h"

class LoxarDGlobalContext {
 public:
  LoxarDGlobalContext();
  ~LoxarDGlobalContext();
  LoxarDGlobalContext(const LoxarDGlobalContext&) = delete;
  LoxarDGlobalContext& operator=(const LoxarDGlobalContext&) = delete;

  // Logging goes on only while the log file is open.
  void EnableLogging();
  void DisableLogging();
  bool IsLogging() const;
  LoxarDDataLogger* GetDataLogger() { return &data_logger; }

  bool logging;
  LoxarDDataLogger data_logger;  // owned; closed with the context
};
