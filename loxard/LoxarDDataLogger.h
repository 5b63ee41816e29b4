// The command log: an HTML file with one entry per command exchanged with a
// unit (which unit, whether the access failed, the block decoded field by
// field). Every entry is flushed as soon as it is written.
#pragma once
#include <cstdint>
#include <cstdio>

class LoxarDUnitStatus;

class LoxarDDataLogger {
 public:
  LoxarDDataLogger();
  ~LoxarDDataLogger();
  LoxarDDataLogger(const LoxarDDataLogger&) = delete;
  LoxarDDataLogger& operator=(const LoxarDDataLogger&) = delete;

  // Ends an open log first; creates or truncates the file: 0, or 33.
  int32_t Open(const char* path);
  // Writes the closing markup and closes; nothing without a file.
  void Close();
  bool IsOpen() const { return file != nullptr; }

  // Entries; each needs an open file. Blocks are laid out as the unit
  // command protocol sends or receives them.
  void ControlWrite(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void RecordingControl(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void RecordingSettings(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void RecordingStatus(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void DataTransferSize(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void DataOutput(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* data, int32_t output_bytes,
                  int32_t transfer_bytes);
  void DataInput(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* data, int32_t input_bytes,
                 int32_t transfer_bytes);
  void EEPROMRead(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void EEPROMWrite(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void PortEWrite(int32_t status, const LoxarDUnitStatus* unit, int32_t size, const uint8_t* data);
  void PortERead(int32_t status, const LoxarDUnitStatus* unit, int32_t size, const uint8_t* data);
  void CommandSignatureRead(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* block);
  void SignatureRead(int32_t status, const LoxarDUnitStatus* unit, const uint8_t* image);

 private:
  void Head(int32_t status, const LoxarDUnitStatus* unit);
  void ControlRegister(int32_t value);
  void SequenceEntry(int32_t n, int32_t word);
  void EEPROMTable(const uint8_t* block);
  void PortETable(int32_t size, const uint8_t* data);
  void End();

  std::FILE* file;
};
