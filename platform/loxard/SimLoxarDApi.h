// A simulated LoxarD unit: a folder standing for the unit's volume, holding
// the unit data file "DAQM/Velnor/DATA" (a real file, so opening, locking
// and positioned I/O are real), and the unit's firmware model behind it.
//
// The model answers inside the file I/O seam (platform/PFileSeam.h), in the
// thread of the access: right after each write it acts on the block, right
// before each read it writes its answer into the file, so the driver's
// write-then-read always sees the answer to its write. A firmware thread
// watching the file would race each such pair.
//
// Faults for tests: failing or short accesses, a unit that does not answer
// (reads give whatever the file holds), and unplugging (the volume folder
// disappears and every access to a descriptor still open fails with EIO).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/loxard/SimLoxarDProtocol.h"

enum class SimLoxarDFaultKind {
  IOError,    // the access fails with EIO
  Short,      // only half of the bytes are transferred
  SyncError,  // (writes) the write goes through, the flush after it fails
};

struct SimLoxarDFault {
  bool write = false;     // a write, else a read
  int64_t address = -1;   // the access's address, -1 any
  SimLoxarDFaultKind kind = SimLoxarDFaultKind::IOError;
  int32_t count = 1;      // how many matching accesses fail
};

struct SimLoxarDAccess {
  bool write;
  int64_t address;
  int64_t size;
  std::vector<uint8_t> bytes;  // the bytes written or read (at most 64 KiB)
};

class SimLoxarDUnit {
 public:
  // Creates <volume>/DAQM/Velnor/DATA (folders included) and attaches the
  // unit to it; nullptr when the file cannot be made.
  static std::unique_ptr<SimLoxarDUnit> Create(const std::string& volume, const SimLoxarDConfig& config = {});
  ~SimLoxarDUnit();
  SimLoxarDUnit(const SimLoxarDUnit&) = delete;
  SimLoxarDUnit& operator=(const SimLoxarDUnit&) = delete;

  const std::string& Volume() const;
  std::string DataFile() const;

  // Removes the volume; open descriptors of the data file fail from now on.
  void Unplug();
  // Brings the volume back with a fresh data file; the unit restarts with
  // its EEPROM kept. False when the file cannot be made.
  bool Plug();
  // Power off and on: the volume goes and comes back, the unit restarts
  // from its EEPROM. Its USB controller boots the image at EEPROM address 0
  // (format tag 0xC2) and then reports the firmware number of the device
  // information record; without a boot image the unit stays away (false).
  bool PowerCycle();
  void ExternalTrigger();
  void InjectFault(const SimLoxarDFault& fault);
  // A unit that does not answer leaves the file's bytes as they are.
  void SetAnswering(bool answering);
  // Records every access (off until switched on).
  void SetTracing(bool tracing);
  std::vector<SimLoxarDAccess> TakeTrace();

  // Runs f on the firmware model under the unit's lock.
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(Mutex());
    return f(Model());
  }

  struct State;

 private:
  SimLoxarDUnit() = default;
  std::mutex& Mutex();
  SimLoxarDModel& Model();
  std::shared_ptr<State> state;
};
