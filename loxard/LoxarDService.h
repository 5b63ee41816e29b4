// The server side of the LoxarD driver: one service per process, owning the
// device manager (and through it every device, unit and session). The
// server interface functions (LoxarDServerInterface.h) bracket their work
// with Lock and Release, a real mutual exclusion: the polling worker of a
// session client polls through the server interface while the application
// thread may refresh or close, and a session is never freed while a poll of
// it runs.
#pragma once
#include <mutex>

#include "loxard/LoxarDDeviceManager.h"

class LoxarDService {
 public:
  // The service, created (without throwing) when there is none; null when
  // the allocation failed.
  static LoxarDService* CreateService();
  static LoxarDService* GetService();
  static void DestroyService();

  LoxarDDeviceManager* GetDeviceManager() { return &device_manager; }
  void Lock() { lock.lock(); }
  void Release() { lock.unlock(); }

 private:
  LoxarDService() = default;
  ~LoxarDService() = default;

  std::mutex lock;
  LoxarDDeviceManager device_manager;
};
