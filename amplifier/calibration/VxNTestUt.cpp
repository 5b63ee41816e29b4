#include "amplifier/calibration/VxNTestUt.h"

#include <cstdio>
#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "core/Buffer.h"
#include "core/Load.h"
#include "core/TellTaleFile.h"
#include "daq/GLP.h"
#include "dialogs/Alert.h"
#include "text/Printer.h"
#include "window/TermIO.h"

namespace {

VxNTestResults* AllResults_5[kBoards_VxNTestUt][kSelectors_VxNTestUt];
VxNTestResults Results0_4;
constexpr char kBufferName[] = "VexaResults";

bool IsAllocated_20(int32_t board, int32_t index) {
  if (board < 0 || board >= kBoards_VxNTestUt || index < 0 || index >= kSelectors_VxNTestUt) return false;
  if (AllResults_5[board][index] != nullptr) return true;
  BufferHandle buffer = Lookup_Buffer(kBufferName);
  if (buffer == nullptr) buffer = Create_Buffer(kBufferName, RecordHeap_Buffer);
  void* block = nullptr;
  if (buffer != nullptr) Allocate_Buffer(buffer, static_cast<int32_t>(sizeof(VxNTestResults)), block);
  if (block == nullptr) {
    WriteAlertLine_TermIO("allocation error in VexaTest. ");
    return false;
  }
  VxNTestResults* r = static_cast<VxNTestResults*>(block);
  std::memset(r, 0, sizeof *r);
  r->Copied = false;
  for (int32_t range = 1; range <= 2; ++range)
    r->HF.Range[range].MaxPeakDeviation = Results0_4.HF.Range[range].MaxPeakDeviation;
  AllResults_5[board][index] = r;
  return true;
}

void CopyOneProtocol_21(int32_t board, int32_t position, const VxNMuxResults& mux, const VxNResults& results,
                        const VxNHFResults& hf) {
  const int32_t index = GetSelectorIndex_VxNSelect(position);
  if (!IsAllocated_20(board, index)) return;
  VxNTestResults* r = AllResults_5[board][index];
  if (r->Copied) return;
  // The parts may be this block's own: copy through a temporary.
  const VxNMuxResults m = mux;
  const VxNResults res = results;
  const VxNHFResults h = hf;
  r->Mux = m;
  r->Results = res;
  r->HF = h;
  r->Copied = true;
}

}  // namespace

bool ExecuteTests_VxNTestUt() {
  if (Check_GLP) return true;
  return !Exists_TellTaleFile("VexaTest.Off");
}

bool TestDacSH_Alert_VxNTestUt() {
  if (AmplKind_VxNBase != 3 && AmplKind_VxNBase != 4) return true;
  const int32_t board = State_VxNTypes.Board;
  const bool second = GetBoardToSet_VxNPanel(board) < board;
  char text[80];
  std::snprintf(text, sizeof text, "Connect: Dac-%d to Adc-%d", second ? 4 : 0, second ? 8 : 0);
  Beep_Alert();
  return Choice_Alert(StrIn::C(text), "Cancel", "Done", "", 2) == 2;
}

bool PrintProtocolFile_VxNTestUt(StrIn fileName) {
  BufferHandle buffer = Create_Buffer("Protocol.tmp", TextLines_Buffer);
  if (buffer == nullptr) {
    OK_Alert("Unable to create protocol buffer.");
    return false;
  }
  bool printed = false;
  if (Text_Load(fileName, nullptr, buffer, 256, false) != 0) {
    IOError_Alert("Error while loading protocol");
  } else if (NewJob_Printer()) {
    PrintBuffer_Printer(buffer, Defaults_Printer.textFont, Defaults_Printer.textSize);
    CloseJob_Printer();
    printed = true;
  }
  Delete_Buffer(buffer);
  return printed;
}

bool SetResultsPointers_VxNTestUt(uint8_t board, uint8_t position, VxNMuxResults*& mux, VxNResults*& results,
                                  VxNHFResults*& hf) {
  const int32_t index = GetSelectorIndex_VxNSelect(position);
  VxNTestResults* r = &Results0_4;
  const bool ok = IsAllocated_20(board, index);
  if (ok) r = AllResults_5[board][index];
  mux = &r->Mux;
  results = &r->Results;
  hf = &r->HF;
  return ok;
}

void CopyProtocols_VxNTestUt(const VxNMuxResults& mux, const VxNResults& results, const VxNHFResults& hf) {
  for (int32_t board = 0; board < VxNBoards_VxNBase && board < kBoards_VxNTestUt; ++board) {
    if (MaxSelectors_VxNBase <= 0) {
      CopyOneProtocol_21(board, 0, mux, results, hf);
      continue;
    }
    for (int32_t position = 1; position <= MaxSelectors_VxNBase; ++position)
      CopyOneProtocol_21(board, position, mux, results, hf);
  }
}

bool InitAllResults_VxNTestUt(double peakMedium, double peakHigh, VxNMuxResults*& mux, VxNResults*& results,
                              VxNHFResults*& hf) {
  Results0_4.HF.Range[1].MaxPeakDeviation = peakMedium;
  Results0_4.HF.Range[2].MaxPeakDeviation = peakHigh;
  Results0_4.Copied = false;
  return SetResultsPointers_VxNTestUt(0, 0, mux, results, hf);
}

void InitModule_VxNTestUt() {
  std::memset(AllResults_5, 0, sizeof AllResults_5);
  std::memset(&Results0_4, 0, sizeof Results0_4);
  AllResults_5[0][0] = &Results0_4;
}

void Shutdown_VxNTestUt() {
  BufferHandle buffer = Lookup_Buffer(kBufferName);
  if (buffer != nullptr) Delete_Buffer(buffer);
  InitModule_VxNTestUt();
}
