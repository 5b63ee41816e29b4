/*
 * Sets up simulated units for a program run from the GALVORA_SIMULATE variable. A new temporary
 * folder becomes the volumes root, and one or two units are created under it and entered in the
 * mount table. A head named by the environment may then be put on the first unit's lines. The
 * units live in a heap vector that both the exit-time removal and Shutdown empty. Shutdown undoes
 * the head, the mount entries and the root before removing the folder, after which set-up can run
 * again.
 */
#include "platform/loxard/SimLoxarDEnv.h"

#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/PMountTable.h"
#include "platform/head/HeadApi.h"
#include "platform/loxard/SimLoxarDApi.h"

namespace {

bool exitRegistered = false;
bool headAttached = false;
std::string folder;
std::vector<std::unique_ptr<SimLoxarDUnit>>* units = nullptr;

void RemoveFolder() {
  // Clearing the vector destroys the units first, which detaches their seam handlers and closes
  // their files before the folder goes.
  if (units != nullptr) units->clear();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

SimLoxarDConfig UnitConfig(const std::string& serial, const std::string& deviceSerial, int32_t index,
                           int32_t count) {
  SimLoxarDConfig c;
  c.firmware = 8;
  c.logic = 16;
  c.unit_serial_number = serial;
  c.device_serial_number = deviceSerial;
  c.description = "Velnor LoxarD";
  c.unit_count = count;
  c.unit_index = index;
  // Both FIFOs get the same size.
  c.input_fifo_size = c.output_fifo_size = 0x3FFF8;
  c.sequence_counter_delay = 2;
  c.gain = CellGain_SimLoxarDEnv;
  c.offset = CellOffset_SimLoxarDEnv;
  for (int i = 0; i < 9; ++i) {
    // The cell reads a DA code v back as 0.98 v + 40. This scale and offset turn that reading into
    // 0.0003125 v, the same volts per code as the outputs use. Example: v = 3200 reads 3176, and
    // 3176 x 0.000318878 - 0.0127551 gives about 1.0 V.
    c.input_calibration_scale[i] = 0.0003125 / CellGain_SimLoxarDEnv;
    c.input_calibration_offset[i] = -CellOffset_SimLoxarDEnv * c.input_calibration_scale[i];
  }
  for (int i = 0; i < 5; ++i) {
    c.output_calibration_scale[i] = 0.0003125;
    c.output_calibration_offset[i] = 0.0;
  }
  c.firmware_number = 8;
  c.eeprom_version = "v03";
  return c;
}

}  // namespace

void SetUpFromEnvironment_SimLoxarDEnv() {
  // A call made while units exist returns at once.
  if (units != nullptr) return;
  const char* name = std::getenv("GALVORA_SIMULATE");
  if (name == nullptr) return;
  // In either case, as the interface's name is taken.
  std::string value = name;
  // Each char goes through unsigned char because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (value != "loxar-d" && value != "loxar-d2") return;
  std::string pattern = (std::filesystem::temp_directory_path() / "galvora-loxard-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. If it fails, units stays null, so a later call tries
  // again.
  if (mkdtemp(pattern.data()) == nullptr) return;
  folder = pattern;
  units = new std::vector<std::unique_ptr<SimLoxarDUnit>>;
  SetVolumesRoot_PMountTable(folder);
  std::vector<SimLoxarDConfig> configs;
  if (value == "loxar-d") {
    configs.push_back(UnitConfig("100001000800000", "100001000800000", 0, 1));
  } else {
    configs.push_back(UnitConfig("100001000800001", "100001000800001", 0, 2));
    // The second unit of the pair carries the first unit's device serial number, as index 1 of 2.
    configs.push_back(UnitConfig("100002000800002", "100001000800001", 1, 2));
  }
  for (size_t i = 0; i < configs.size(); ++i) {
    auto unit = SimLoxarDUnit::Create(folder + "/Velnor LoxarD " + std::to_string(i + 1), configs[i]);
    // A unit whose file cannot be made is skipped, and the other units still go in.
    if (unit == nullptr) continue;
    AddMountPoint_PMountTable(unit->Volume());
    units->push_back(std::move(unit));
  }
  // The head that GALVORA_HEAD names sits on the first unit's lines, as on
  // a Tanq board's.
  HeadLines_TanqSim head;
  if (FromEnvironment_HeadApi(LoxarD_TanqSim, head)) {
    SetHeadLines_TanqSim(head);
    headAttached = true;
  }
  // Registered after the units exist, so the units go before the file
  // layer's own statics that they use.
  if (!exitRegistered) std::atexit(RemoveFolder);
  exitRegistered = true;
}

void Shutdown_SimLoxarDEnv() {
  if (units == nullptr) return;
  if (headAttached) SetHeadLines_TanqSim(HeadLines_TanqSim());
  headAttached = false;
  for (const auto& unit : *units)
    if (unit != nullptr) RemoveMountPoint_PMountTable(unit->Volume());
  // The root is cleared only if it is still this folder.
  if (VolumesRoot_PMountTable() == folder) SetVolumesRoot_PMountTable("");
  RemoveFolder();
  delete units;
  units = nullptr;
  folder.clear();
}
