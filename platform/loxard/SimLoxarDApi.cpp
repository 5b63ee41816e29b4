/*
 * Backs a simulated unit with a real data file whose reads, writes and flushes go through the file
 * seam to handlers bound to the unit's shared State. Create builds the State, and MakeVolume makes
 * the folder and the sized file and attaches handlers that hold only a weak pointer and that
 * file's generation. On a write, the handler writes the file and then lets the model act. On a
 * read, the model first writes its answer into the file at that offset, so a write-then-read pair
 * sees the answer. Unplug removes the folder, and Plug makes a new file of a new generation, so
 * older descriptors fail with EIO. One mutex in State guards the model, the flags, the faults and
 * the trace.
 */
#include "platform/loxard/SimLoxarDApi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/PFileSeam.h"

namespace {

constexpr const char* kDataFile = "DAQM/Velnor/DATA";
// The data file covers every command address, so a read the unit does not
// answer returns the file's bytes rather than ending early.
constexpr off_t kDataFileSize = 0x1400000 + 0x10000;
constexpr size_t kTraceBytes = 65536;

}  // namespace

struct SimLoxarDUnit::State {
  std::mutex mutex;
  std::unique_ptr<SimLoxarDModel> model;
  std::string volume;
  int fd = -1;  // the unit's own descriptor of its data file
  // Every generation's token is kept until Release, so an old descriptor's access still reaches
  // its old handler, which then answers EIO.
  std::vector<uint64_t> tokens;  // one per data file made; old ones fail
  // Atomic because the handlers compare it before the mutex is taken.
  std::atomic<int32_t> generation{0};  // of the current data file
  bool unplugged = false;
  bool answering = true;
  bool fail_next_sync = false;
  bool tracing = false;
  std::vector<SimLoxarDFault> faults;
  std::vector<SimLoxarDAccess> trace;

  // The first fault that matches, used up by one; false when none.
  bool TakeFault(bool write, int64_t address, SimLoxarDFaultKind* kind) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      // A fault with address -1 matches every access in its direction. Faults are tried in the
      // order they were injected.
      if (it->write != write || (it->address >= 0 && it->address != address)) continue;
      *kind = it->kind;
      // A count of 1, zero or less is used up by this access. A higher count lasts that many
      // matching accesses.
      if (--it->count <= 0) faults.erase(it);
      return true;
    }
    return false;
  }

  void Trace(bool write, int64_t address, int64_t size, const void* bytes, ssize_t done) {
    if (!tracing) return;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    // A failed or empty transfer records no bytes, but the size recorded is still the size asked
    // for.
    size_t n = done > 0 ? std::min<size_t>(size_t(done), kTraceBytes) : 0;
    trace.push_back(SimLoxarDAccess{write, address, size, std::vector<uint8_t>(b, b + n)});
  }

  ssize_t Read(int f, void* buffer, size_t size, off_t offset) {
    std::lock_guard<std::mutex> lock(mutex);
    // While unplugged, the access fails before any fault is used up and before the model sees it.
    if (unplugged) return errno = EIO, -1;
    SimLoxarDFaultKind kind = SimLoxarDFaultKind::IOError;
    bool fault = TakeFault(false, offset, &kind);
    if (fault && kind == SimLoxarDFaultKind::IOError) return errno = EIO, -1;
    if (answering) {
      std::vector<uint8_t> answer(size);
      // The answer is written through the unit's own descriptor, so it lands in the shared file
      // whichever descriptor reads it. When Answer returns false, the file keeps its bytes for
      // addresses the model does not decode.
      if (model->Answer(offset, answer.data(), int64_t(size))) {
        ssize_t put = pwrite(fd, answer.data(), size, offset);
        if (put != ssize_t(size)) return errno = EIO, -1;
      }
    }
    // A Short fault on a read still lets the model answer in full, and only the read shrinks. For
    // example, 512 bytes asked becomes a pread of 256.
    size_t want = fault && kind == SimLoxarDFaultKind::Short ? size / 2 : size;
    ssize_t n = pread(f, buffer, want, offset);
    Trace(false, offset, int64_t(size), buffer, n);
    return n;
  }

  ssize_t Write(int f, const void* buffer, size_t size, off_t offset) {
    std::lock_guard<std::mutex> lock(mutex);
    if (unplugged) return errno = EIO, -1;
    SimLoxarDFaultKind kind = SimLoxarDFaultKind::IOError;
    bool fault = TakeFault(true, offset, &kind);
    if (fault && kind == SimLoxarDFaultKind::IOError) return errno = EIO, -1;
    bool partial = fault && kind == SimLoxarDFaultKind::Short;
    // A Short write stores half the block, for example 256 of 512 bytes.
    ssize_t n = pwrite(f, buffer, partial ? size / 2 : size, offset);
    Trace(true, offset, int64_t(size), buffer, n);
    // A SyncError fault lets the write through whole and makes only the next flush fail.
    if (fault && kind == SimLoxarDFaultKind::SyncError) fail_next_sync = true;
    // The unit acts only on a block it received whole.
    if (n == ssize_t(size) && answering) model->Written(offset, static_cast<const uint8_t*>(buffer), int64_t(size));
    return n;
  }

  // The simulated unit keeps nothing in flight, so there is nothing to
  // flush: only unplugging and injected faults make the flush fail.
  int Sync(int) {
    std::lock_guard<std::mutex> lock(mutex);
    if (unplugged || fail_next_sync) {
      fail_next_sync = false;
      return errno = EIO, -1;
    }
    return 0;
  }

  // Makes the volume and data file and attaches the seam (mutex held or
  // not yet shared).
  bool MakeVolume(const std::shared_ptr<State>& self) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(volume) / "DAQM/Velnor", ec);
    if (ec) return false;
    std::string path = volume + "/" + kDataFile;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st;
    // ftruncate sets the size whether the file is new or left from before. fstat gives the device
    // and inode that the seam keys the handler on.
    if (ftruncate(fd, kDataFileSize) != 0 || fstat(fd, &st) != 0) return false;
    auto handler = std::make_shared<FileSeamHandler_PFileSeam>();
    // A descriptor of a data file from before an unplugging keeps failing
    // after the volume is back, as a stale handle of a removed volume does.
    std::weak_ptr<State> weak = self;
    // Each new file bumps the generation, so handlers made for an earlier file see a different
    // number and answer EIO.
    int32_t gen = ++generation;
    // The handlers keep only a weak pointer, so an attachment left in the seam does not keep State
    // alive. Once State is gone they answer EIO.
    handler->read = [weak, gen](int f, void* b, size_t n, off_t o) -> ssize_t {
      auto s = weak.lock();
      return s && s->generation == gen ? s->Read(f, b, n, o) : (errno = EIO, -1);
    };
    handler->write = [weak, gen](int f, const void* b, size_t n, off_t o) -> ssize_t {
      auto s = weak.lock();
      return s && s->generation == gen ? s->Write(f, b, n, o) : (errno = EIO, -1);
    };
    handler->sync = [weak, gen](int f) -> int {
      auto s = weak.lock();
      return s && s->generation == gen ? s->Sync(f) : (errno = EIO, -1);
    };
    uint64_t token = Attach_PFileSeam(st.st_dev, st.st_ino, handler);
    // A zero token means the seam refused the attachment. Create then releases what was already
    // made.
    if (token == 0) return false;
    tokens.push_back(token);
    return true;
  }

  void CloseFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  void Release() {
    // Every generation's handler is detached before the descriptor is closed.
    for (uint64_t token : tokens) Detach_PFileSeam(token);
    tokens.clear();
    CloseFile();
  }
};

std::unique_ptr<SimLoxarDUnit> SimLoxarDUnit::Create(const std::string& volume, const SimLoxarDConfig& config) {
  std::unique_ptr<SimLoxarDUnit> unit(new SimLoxarDUnit);
  unit->state = std::make_shared<State>();
  unit->state->volume = volume;
  unit->state->model = std::make_unique<SimLoxarDModel>(config);
  if (!unit->state->MakeVolume(unit->state)) {
    // If making the volume fails partway, Release closes any descriptor and detaches any token
    // already obtained.
    unit->state->Release();
    return nullptr;
  }
  return unit;
}

SimLoxarDUnit::~SimLoxarDUnit() {
  // Taken under the lock, so the release waits for any Read, Write or Sync already running.
  std::lock_guard<std::mutex> lock(state->mutex);
  state->Release();
}

const std::string& SimLoxarDUnit::Volume() const { return state->volume; }

std::string SimLoxarDUnit::DataFile() const { return state->volume + "/" + kDataFile; }

void SimLoxarDUnit::Unplug() {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->unplugged = true;
  std::error_code ec;
  // Removing the folder takes away the data file's name. The unit's own descriptor stays open
  // until Plug closes it.
  std::filesystem::remove_all(state->volume, ec);
}

bool SimLoxarDUnit::Plug() {
  std::lock_guard<std::mutex> lock(state->mutex);
  // Plug on a unit that is already plugged does nothing and succeeds.
  if (!state->unplugged) return true;
  state->CloseFile();
  // The fresh model starts from the config with all acquisition state cleared, and only the EEPROM
  // bytes are carried over.
  auto fresh = std::make_unique<SimLoxarDModel>(state->model->config);
  std::copy(std::begin(state->model->eeprom), std::end(state->model->eeprom), fresh->eeprom);
  state->model = std::move(fresh);
  state->unplugged = false;
  // MakeVolume makes a new file under the same path, bumps the generation and adds a token.
  return state->MakeVolume(state);
}

bool SimLoxarDUnit::PowerCycle() {
  Unplug();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    SimLoxarDModel& m = *state->model;
    // Without the expected first EEPROM byte, PowerCycle returns false before Plug, so the unit
    // stays unplugged.
    if (m.eeprom[0] != 0xC2) return false;
    // Offset 388 in the device information record is where EncodeDeviceInformation_SimLoxarD puts
    // firmware_number. Its little-endian value becomes the firmware that the signature address
    // reports after the restart.
    const uint8_t* f = m.eeprom + m.config.device_information_location + 388;
    m.config.firmware = int32_t(uint32_t(f[0]) | uint32_t(f[1]) << 8 | uint32_t(f[2]) << 16 | uint32_t(f[3]) << 24);
  }
  // The lock is released before this call because Plug takes it itself.
  return Plug();
}

void SimLoxarDUnit::ExternalTrigger() {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->model->ExternalTrigger();
}

void SimLoxarDUnit::InjectFault(const SimLoxarDFault& fault) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->faults.push_back(fault);
}

void SimLoxarDUnit::SetAnswering(bool answering) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->answering = answering;
}

void SimLoxarDUnit::SetTracing(bool tracing) {
  std::lock_guard<std::mutex> lock(state->mutex);
  state->tracing = tracing;
}

std::vector<SimLoxarDAccess> SimLoxarDUnit::TakeTrace() {
  std::lock_guard<std::mutex> lock(state->mutex);
  // Moving the trace out leaves the vector empty for the next accesses.
  return std::move(state->trace);
}

// Mutex and Model exist for With, which holds one while using the other.
std::mutex& SimLoxarDUnit::Mutex() { return state->mutex; }

SimLoxarDModel& SimLoxarDUnit::Model() { return *state->model; }
