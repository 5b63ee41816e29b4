/*
 * Writes and reads the Stato P self-test protocol held in Results_StPProtocol. Table lists every
 * section with its key, its kind and pointers into the results. WriteSection and ReadSection both
 * walk that one list in order, which keeps file layout and result fields paired. Write_StPProtocol
 * frames the sections with a header, the calibration parameters and an end marker.
 * Read_StPProtocol checks the version text, finds the start marker, reads each section whose key
 * it finds, and requires the end marker.
 */
#include "potentiostat/stato_p/StPProtocol.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/Alert.h"
#include "measure/ADMeasure.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"

StatoPTestResults Results_StPProtocol;
const char kVersionText_StPProtocol[] = "Version 1.0";

namespace {

// The kind decides how a section's entries pointer is cast and how many lines each entry takes.
enum Kind { Value, Transfer, OffsetDac, Pairs, SubtrFactors };

// entries points at TestValue, TransferTest, OffsetDacTest or ExponentialTest depending on kind.
// count is used only by Transfer, OffsetDac and Pairs.
struct Section {
  const char* key;
  Kind kind;
  void* entries;  // the first entry of the section
  void* filters;  // Pairs: the first filter entry
  int32_t count;
};

// The sections in the order of the file.
std::vector<Section> Table() {
  StatoPTestResults& r = Results_StPProtocol;
  const char letter = State_StatoTypes.BoardVersion;
  const int32_t first = MaxCurrentRange_StPPanel(letter);
  const int32_t ranges = MinCurrentRange_StPPanel(letter) - first + 1;
  return {
      {"MuxTransfer", Transfer, r.MuxTransfer, nullptr, 4},
      {"10VRef", Value, &r.Ref10V, nullptr, 1},
      {"InitDacFactor", Transfer, r.InitDacFactor, nullptr, 2},
      {"InitSubtrDacFactor", Transfer, r.InitSubtrDacFactor, nullptr, 2},
      {"StimScale", Transfer, r.StimScale, nullptr, 4},
      {"StimFilter", Transfer, r.StimFilter, nullptr, 8},
      {"StimFilterFreq", Pairs, r.StimFilterFreq, r.StimFilterFo, 8},
      {"InternalGround", Value, &r.InternalGround, nullptr, 1},
      {"WorkingElectrodeOffsetDac", OffsetDac, r.WorkingElectrodeOffsetDac, nullptr, 3},
      {"CurrentOutputAmplifier", Transfer, r.CurrentOutputAmplifier, nullptr, 4},
      {"CurrentOutFactor", Transfer, r.CurrentOutFactor + first, nullptr, ranges},
      {"CurrentOffsetDac", OffsetDac, r.CurrentOffsetDac + first, nullptr, ranges},
      {"VoltageOutputAmplifier", Transfer, r.VoltageOutputAmplifier, nullptr, 4},
      {"OffsetVoltageAmplifierDac", OffsetDac, r.OffsetVoltageAmplifierDac, nullptr, 4},
      {"CurrentFilter", Transfer, r.CurrentFilter, nullptr, 7},
      {"CurrentFilterFreq", Pairs, r.CurrentFilterFreq, r.CurrentFilterFo, 7},
      {"VoltageFilter", Transfer, r.VoltageFilter, nullptr, 7},
      {"VoltageFilterFreq", Pairs, r.VoltageFilterFreq, r.VoltageFilterFo, 7},
      {"InitDacOffset", Value, &r.InitDacOffset, nullptr, 1},
      {"SubtrDacOffset", Value, &r.SubtrDacOffset, nullptr, 1},
      {"CoAmpOffsetPerUnit", Value, &r.CoAmpOffsetPerUnit, nullptr, 1},
      {"ControlAmpOffsetDac_Pot", OffsetDac, r.ControlAmpOffsetDac_Pot, nullptr, 3},
      {"ControlAmpOffsetDac_Gal", OffsetDac, r.ControlAmpOffsetDac_Gal, nullptr, 3},
      {"ControlAmplifierFreq", Pairs, r.ControlAmplifierFreq, r.ControlAmplifierFo, 8},
      {"ClampGain", Transfer, r.ClampGain, nullptr, 9},
      {"IRCompGain", Transfer, r.IRCompGain, nullptr, 8},
      {"IRCompFixOffset", Value, &r.IRCompFixOffset, nullptr, 1},
      {"SubtrDacFactor", SubtrFactors, r.SubtrDacFactor, nullptr, 6},
      {"CMR1", Value, &r.CMR1, nullptr, 1},
      {"CMR2", Value, &r.CMR2, nullptr, 1},
      {"MeasuredVoltOffDac", Value, &r.MeasuredVoltOffDac, nullptr, 1},
      {"OCPOffsetDac", Value, &r.OCPOffsetDac, nullptr, 1},
  };
}

// Labels of the three subtraction factors, repeated for each of the two rows.
const char* const kFeedbackLines[3] = {"   Feedback = 50Ohm ", "   Feedback = 5kOhm ", "   Feedback = 500kOhm "};
// Search keys matching the labels above, used when reading.
const char* const kFeedbackKeys[3] = {"50Ohm ", "5kOhm ", "500kOhm "};

void WriteSection(const Section& s) {
  switch (s.kind) {
    case Value:
      // A value section is one line: the key and the value. The reference
      // follows the multiplexer lines without a blank line.
      if (std::strcmp(s.key, "10VRef") == 0)
        PutText_Protocol(StrIn::C(s.key));
      else
        PutString_Protocol(StrIn::C(s.key));
      WriteRealValue_Protocol(*static_cast<TestValue*>(s.entries));
      return;
    case SubtrFactors: {
      PutString_Protocol(StrIn::C(s.key));
      const TestValue* v = static_cast<TestValue*>(s.entries);
      // The six values run row by row through SubtrDacFactor[2][3], and i % 3 picks the label, so
      // i = 4 is row 1 with 5kOhm.
      for (int32_t i = 0; i < 6; ++i) {
        WriteLine_Protocol(StrIn::C(kFeedbackLines[i % 3]));
        WriteRealValue_Protocol(v[i]);
      }
      return;
    }
    default:
      break;
  }
  // For Transfer, OffsetDac and Pairs: the key, then count entries. A Pairs entry writes the
  // exponential fit and then the filter of the same index.
  PutString_Protocol(StrIn::C(s.key));
  for (int32_t i = 0; i < s.count; ++i) {
    if (s.kind == Transfer) WriteTransfer_Protocol(static_cast<TransferTest*>(s.entries)[i]);
    if (s.kind == OffsetDac) WriteOffsetDac_Protocol(static_cast<OffsetDacTest*>(s.entries)[i]);
    if (s.kind == Pairs) {
      WriteExponential_Protocol(static_cast<ExponentialTest*>(s.entries)[i]);
      WriteFQ_Protocol(static_cast<FilterTest*>(s.filters)[i]);
    }
  }
}

void ReadSection(const Section& s) {
  // A missing key skips the section and leaves its results as they were.
  if (!FindString_Protocol(StrIn::C(s.key))) return;
  switch (s.kind) {
    case Value:
      ReadRealValue_Protocol(*static_cast<TestValue*>(s.entries), 1.0);
      return;
    case SubtrFactors: {
      TestValue* v = static_cast<TestValue*>(s.entries);
      for (int32_t i = 0; i < 6; ++i)
        if (FindString_Protocol(StrIn::C(kFeedbackKeys[i % 3]))) ReadRealValue_Protocol(v[i], 1.0);
      return;
    }
    default:
      break;
  }
  for (int32_t i = 0; i < s.count; ++i) {
    if (s.kind == Transfer) ReadTransfer_Protocol(static_cast<TransferTest*>(s.entries)[i]);
    if (s.kind == OffsetDac) ReadOffsetDac_Protocol(static_cast<OffsetDacTest*>(s.entries)[i]);
    if (s.kind == Pairs) {
      ReadExponential_Protocol(static_cast<ExponentialTest*>(s.entries)[i]);
      ReadFQ_Protocol(static_cast<FilterTest*>(s.filters)[i]);
    }
  }
}

// Prints only when progress goes to the Notebook.
void Failed(bool notebook) {
  if (notebook) WriteLine_TermIO(" failed.");
}

}  // namespace

void InitModule_StPProtocol() { std::memset(&Results_StPProtocol, 0, sizeof Results_StPProtocol); }

void FillInfo_StPProtocol() {
  StatoPTestResults& r = Results_StPProtocol;
  // Both fields are cleared and the copies stop one byte short, so each keeps a NUL terminator
  // even when the live name fills its field.
  std::memset(r.ModelName, 0, sizeof r.ModelName);
  std::memset(r.SerialNumber, 0, sizeof r.SerialNumber);
  std::memcpy(r.ModelName, State_StatoTypes.ModelName, sizeof r.ModelName - 1);
  std::memcpy(r.SerialNumber, State_StatoTypes.SerialNumber,
              std::min(sizeof r.SerialNumber - 1, sizeof State_StatoTypes.SerialNumber));
  r.BoardVersion[0] = State_StatoTypes.BoardVersion;
  r.BoardVersion[1] = 0;
}

bool Write_StPProtocol(StrIn fileName, bool toPrinter, bool createdBy) {
  const StatoPTestResults& r = Results_StPProtocol;
  TestErrors_Protocol = 0;
  Buffering_Protocol = true;
  WriteToPrinter_Protocol = toPrinter;
  // A file is written only for a non-empty name; high < 0 or a first byte of 0 means no file.
  const bool toFile = fileName.high >= 0 && fileName.s[0] != 0;
  // A file that cannot be opened leaves the protocol to the Notebook.
  if (toFile)
    OpenOutFile_Protocol(fileName);
  else
    FileError_Protocol = false;
  // For a board without a serial number, the title reads, for example, 'StatoP1_USB Serial #
  // ............ - A'.
  std::string title(r.ModelName, strnlen(r.ModelName, sizeof r.ModelName));
  title += " Serial # ";
  const size_t serial = strnlen(r.SerialNumber, sizeof r.SerialNumber);
  title += serial == 0 ? std::string("............") : std::string(r.SerialNumber, serial);
  title += " - ";
  if (r.BoardVersion[0] != 0) title += r.BoardVersion[0];
  WriteHeader_Protocol(createdBy, StrIn::C(title.c_str()), StrIn::C(""), StrIn::C(kVersionText_StPProtocol));
  PutString_Protocol("Test Results:");
  // Sections come in Table order, the same order Read_StPProtocol reads them.
  for (const Section& s : Table()) WriteSection(s);
  Flush_Protocol();
  WriteLn_Protocol();
  WriteCalibrationParameters_StPMeasure();
  PutString_Protocol("END of SELFTEST");
  WriteErrorNumber_Protocol();
  WriteLn_Protocol();
  Flush_Protocol();
  if (toFile) CloseOutFile_Protocol();
  Buffering_Protocol = WriteToPrinter_Protocol = false;
  // Only a file error counts as failure; test errors are counted in TestErrors_Protocol, not
  // returned.
  return !FileError_Protocol;
}

bool Read_StPProtocol(StrIn fileName) {
  // A positive TestWriteMode_ADMeasure sends progress messages to the Notebook.
  const bool notebook = TestWriteMode_ADMeasure > 0;
  if (notebook) {
    WriteString_TermIO("Reading '");
    WriteString_TermIO(fileName);
    WriteString_TermIO("'...");
  }
  if (!OpenInFile_Protocol(fileName)) {
    Failed(notebook);
    return false;
  }
  if (!FindString_Protocol(StrIn::C(kVersionText_StPProtocol))) {
    // The version error is shown on the terminal whatever the Notebook setting.
    WriteLine_TermIO(" failed.");
    WriteLine_TermIO("ERROR (5): invalid range file version!");
    WriteString_TermIO("       Tester ");
    WriteLine_TermIO(StrIn::C(kVersionText_StPProtocol));
    Beep_Alert();
    // The dialog defaults to no, and answering no closes the file.
    if (!YesNo_Alert("ERROR (5): Invalid Range File Version!  Load anyway?", false)) {
      CloseInFile_Protocol();
      return false;
    }
    // The version search ran to the end of the file: read it from its start.
    Rewind_Protocol();
  }
  // Without the start marker the range file is rejected; FindBeginning_Protocol is given the error
  // text to report.
  if (!FindBeginning_Protocol("Test Results:", "ERROR (1) reading range file.")) {
    WriteLine_TermIO(" failed.");
    return false;
  }
  // Sections follow the same Table as the writer, so each key is searched in file order.
  for (const Section& s : Table()) ReadSection(s);
  if (!FindBeginning_Protocol("END of SELFTEST", "ERROR (2) reading range file: end string not found!")) {
    WriteLine_TermIO(" failed.");
    return false;
  }
  CloseInFile_Protocol();
  // The end marker was found, so the searches before it stayed in the file.
  const bool ok = !FileError_Protocol;
  // The outcome is reported to the Notebook only in Notebook mode; the returned value is the same
  // either way.
  if (notebook) WriteLine_TermIO(StrIn::C(ok ? " successful." : " failed."));
  return ok;
}
