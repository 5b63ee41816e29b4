// Traces a master records from its slave instances: after each sweep the
// master asks every slave for the description of its current sweep and
// copies the samples of the named slave trace straight out of the slave's
// data file, which it keeps open for the whole series.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "core/Encode.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "display/Display.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"
#include "platform/PFileNames.h"

namespace {

// One read handle per connection. It stays open across sweeps until Close_QZCommIO, and
// SlaveFileOpen_QZCommIO[c] marks it as usable alongside.
IOHandle slaveFiles[kMaxConnections_BatchComm];

void Alert(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }

// " ## <what><the file system's message> ## ".
void FileAlert(const char* what) {
  char message[256] = "";
  // Fetches the message text for the last file result, so this is called right after the failing
  // file operation.
  Message_IOFiles(Result_IOBase, message);
  Alert((std::string(" ## ") + what + message + " ## ").c_str());
}

// Waits for the answer that begins with word: the batch passes run (other
// commands are served meanwhile) until it came or the deadline passed.
bool WaitForAnswer(const char* word, double deadline) {
  // The flag is cleared before waiting so that an earlier answer cannot count. The word in
  // CommandWaiting_QZCommIO is the answer the passes are to report through
  // CommandReceived_QZCommIO.
  CommandReceived_QZCommIO = false;
  Assign_Strings(CommandWaiting_QZCommIO, StrIn::C(word));
  bool received = false;
  for (;;) {
    Process_QZComm();
    if (CommandReceived_QZCommIO) {
      received = true;
      break;
    }
    if (GetTime_RealTime() > deadline) {
      Alert(" ## Communication error: timeout ## ");
      break;
    }
    // The slave needs the processor more than this loop does; and a clock
    // that only moves when asked to moves on here.
    SleepSeconds(0.002);
  }
  // Clearing both afterwards stops later passes from treating another answer as the awaited one.
  std::memset(CommandWaiting_QZCommIO, 0, sizeof CommandWaiting_QZCommIO);
  CommandReceived_QZCommIO = false;
  return received;
}

// The reply word as this transport's answers carry it.
std::string Expected(const char* word) {
  char text[80] = "";
  // Answers are compared including the prefix this transport puts on reply words, so the expected
  // text is built the same way.
  AddPrefix_BatchComm(StrIn::C(word), text);
  return text;
}

bool OpenSlaveFile(int32_t connection) {
  IOHandle& file = slaveFiles[connection];
  // Any handle left open is closed first, so a new file the slave has started is the one opened.
  if (file.isOpen) Close_IOBytes(file);
  const std::string expected = Expected("GetParameters");
  WriteToOutFile_QZCommIO("GetParameters DataFile", true, connection);
  if (!WaitForAnswer(expected.c_str(), GetTime_RealTime() + 2.0)) return false;
  const char* answer = LastInput_QZCommIO;
  const size_t length = strnlen(answer, sizeof LastInput_QZCommIO);
  // The answer looks like the reply word followed by the quoted path, as DoGetParameters gives it.
  // The search for the opening quote starts after the word.
  size_t i = expected.size();
  while (i < length && answer[i] != '"') ++i;
  if (i >= length) {
    Alert(" ## Communication error: imput command too long ## ");
    return false;
  }
  std::string path;
  // The path runs up to the closing quote. A missing closing quote is reported the same way as a
  // missing opening one.
  for (++i; i < length && answer[i] != '"'; ++i) path += answer[i];
  if (i >= length) {
    Alert(" ## Communication error: imput command too long ## ");
    return false;
  }
  // The slave names its file as it stands on disk.
  path = FromUTF8Name_PFileNames(path);
  if (path.size() >= 256) {
    Alert(" ## Communication error: filename too long ## ");
    return false;
  }
  // Only a regular file: opening a FIFO the slave named would wait for a
  // writer that never comes.
  std::string os;
  struct stat st;
  // If the name cannot be converted or stat fails, the open below is still tried and reports its
  // own failure.
  if (OSName_IOBase(StrIn::C(path.c_str()), os) && stat(os.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    Alert((std::string(" ## Error opening external file: ") + path + " is not a file ## ").c_str());
    return false;
  }
  // Read-only and shared, because the slave keeps the file open for writing.
  if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOShared, file)) {
    FileAlert("Error opening external file: ");
    return false;
  }
  // TraceInfoExchange reopens the file when either this flag or the handle says it is closed.
  SlaveFileOpen_QZCommIO[connection] = true;
  return true;
}

// The next number of an answer: blanks skipped, then up to the next ","
// or ";". FALSE when there is none or it is no number.
struct Reader {
  const char* text;
  size_t length;
  size_t at;
  // Stops at a "," or ";" without consuming it. Trailing blanks are trimmed, so an empty field
  // counts as no number.
  bool Token(std::string& word) {
    while (at < length && text[at] == ' ') ++at;
    const size_t start = at;
    while (at < length && text[at] != ',' && text[at] != ';') ++at;
    word.assign(text + start, at - start);
    while (!word.empty() && word.back() == ' ') word.pop_back();
    return !word.empty();
  }
  bool Integer(int32_t& value) {
    std::string word;
    // Integer_Encode and Real_Encode returning -1 is taken as a complete decode.
    return Token(word) && Integer_Encode(StrIn::C(word.c_str()), value) == -1;
  }
  bool Real(double& value) {
    std::string word;
    return Token(word) && Real_Encode(StrIn::C(word.c_str()), value) == -1;
  }
  void Skip() {
    // Steps over exactly one separator; the caller calls it between fields.
    if (at < length) ++at;
  }
};

bool TraceInfoExchange(int32_t connection, SlaveTraceInfo (&table)[kSlaveTraces_QZCommIO]) {
  // Counts are cleared first, so a trace the answer does not list is seen as missing by CopyTrace.
  for (SlaveTraceInfo& e : table) e.DataPoints = 0;
  if (!slaveFiles[connection].isOpen || !SlaveFileOpen_QZCommIO[connection])
    if (!OpenSlaveFile(connection)) return false;
  const std::string expected = Expected("SweepInfoExt");
  // One deadline covers every retry, so a slave that stays busy fails after 2 s in all.
  const double deadline = GetTime_RealTime() + 2.0;
  for (;;) {
    WriteToOutFile_QZCommIO("SweepInfoExt", true, connection);
    if (!WaitForAnswer(expected.c_str(), deadline)) return false;
    // While the slave reports "Query_Acquiring", its sweep is not finished and the question is
    // asked again.
    if (std::strstr(LastInput_QZCommIO, "Query_Acquiring") == nullptr) break;
  }
  return ParseSweepInfoExt_QZCommIO(StrIn(LastInput_QZCommIO, int32_t(sizeof LastInput_QZCommIO) - 1), table);
}

bool CopyTrace(int32_t connection, int32_t kind, const SlaveTraceInfo (&table)[kSlaveTraces_QZCommIO],
               SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, bool store) {
  // Same range that ParseSweepInfoExt_QZCommIO accepts for trace numbers.
  if (kind < 1 || kind > 32) {
    Alert(" ## Index of source trace out of bounds ## ");
    return false;
  }
  const SlaveTraceInfo& e = table[kind];
  // An entry without samples names no trace of the slave's sweep: copying
  // it would take a count nothing has set.
  if (e.DataPoints <= 0) {
    Alert(" ## Communication error: source trace missing ## ");
    return false;
  }
  // The target trace was already sized for this sweep. The slave's trace must fit, and the target
  // then takes its length.
  if (e.DataPoints > trace->DataPoints) {
    Alert(" ## Communication error: source trace is longer than target trace ## ");
    return false;
  }
  if (e.DataPoints > State_StimBase.MaxSamplePoints) {
    Alert(" ## Communication error: too many samples to read ## ");
    return false;
  }
  // Format 2 is required on both sides because the samples go straight into a float buffer with no
  // conversion.
  if (trace->DataFormat != 2 || e.DataFormat != 2) {
    Alert(" ## Communication error: target trace must be of type 4-byte real ## ");
    return false;
  }
  if (e.InterleaveSize > 0) {
    Alert(" ## Communication error: target trace cannot be interleaved ## ");
    return false;
  }
  if (e.InTempFile) {
    Alert(" ## Communication error: target trace is in temp. file ## ");
    return false;
  }
  // A stored trace's own buffer may hold only a chunk of it: its samples
  // are written back from a buffer of their own.
  std::vector<float> temporary;
  float* samples = trace->TraceData;
  if (store) {
    temporary.resize(size_t(e.DataPoints));
    samples = temporary.data();
  }
  if (samples == nullptr) {
    Alert(" ## Communication error: loading trace failed ## ");
    return false;
  }
  // Sample bytes go straight from the slave's file into `samples`. The header values are copied
  // only after the read succeeded.
  if (!ReadSlaveSamples_QZCommIO(slaveFiles[connection], e, samples)) return false;
  trace->DataPoints = e.DataPoints;
  trace->XInterval = e.XInterval;
  trace->DataFactor = e.DataFactor;
  trace->IntegerDataOffset = e.IntegerDataOffset;
  trace->YRange = e.YRange;
  trace->ZeroData = e.ZeroData;
  trace->DataFormat = e.DataFormat;
  trace->LoadedPoints = e.DataPoints;
  if (!store) return true;
  float* own = trace->TraceData;
  // The trace points at the temporary buffer only during StoreTrace_DataFile. Its own buffer is
  // restored before the result is checked, so it is back on every path.
  trace->TraceData = samples;
  const bool stored = StoreTrace_DataFile(trace, 1, false, true);
  trace->TraceData = own;
  // No samples of the trace are held in memory any more. FlushTrace_Display and LoadTrace_Display
  // then bring the display up to date from the stored data.
  trace->LoadedPoints = 0;
  if (!stored) return false;
  FlushTrace_Display(trace->TraceID);
  if (!LoadTrace_Display(series, sweep, trace, true)) {
    Alert(" ## Communication error: loading trace failed ## ");
    return false;
  }
  return true;
}

// One connection's pass over the sweep's traces.
bool ConnectionPass(int32_t connection, SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool store) {
  // Static, so the table is not rebuilt on the stack on each call. It is filled at most once per
  // pass, and only if some trace names this connection.
  static SlaveTraceInfo table[kSlaveTraces_QZCommIO];
  bool exchanged = false;
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) {
    StimChannel* channel = GetTraceADSource_StimDecode(trace, sequence);
    if (channel == nullptr || channel->BuildInstruction[0] == 0) continue;
    int32_t target = 0, kind = 0;
    // Only a well-formed reference to this connection counts. A malformed one has already raised
    // its alert and is skipped here.
    if (ParseSlaveReference_QZCommIO(channel->BuildInstruction, target, kind) != 1 || target != connection) continue;
    if (!exchanged) {
      if (!TraceInfoExchange(connection, table)) return false;
      exchanged = true;
    }
    if (!CopyTrace(connection, kind, table, series, sweep, trace, store)) return false;
  }
  return true;
}

}  // namespace

int32_t ParseSlaveReference_QZCommIO(StrIn text, int32_t& connection, int32_t& kind) {
  connection = 0;
  kind = 0;
  // 0 means no reference: empty text, no batch communication configured, or communication not
  // running.
  if (Length_Strings(text) == 0 || Settings_Setup.BatchCommKind == 0 || !Running_QZComm()) return 0;
  const int32_t at = SearchCap_Strings(text, "SLAVE", 0);
  if (at < 0) return 0;
  const int32_t length = Length_Strings(text);
  int32_t i = at + 5;
  connection = targetConnection_QZComm;
  // One digit 1..4 after "SLAVE" selects connection 0..3; otherwise targetConnection_QZComm is
  // used. For example, "Slave2=5" gives connection 1 and kind 5.
  if (i < length && text.s[i] >= '1' && text.s[i] <= '4') connection = text.s[i++] - '1';
  if (i >= length || text.s[i] != '=') {
    Alert(" ## Equal sign after \"Slave\" is missing ## ");
    return -1;
  }
  ++i;
  int32_t end = i;
  // An optional sign followed by digits; anything after the digits is ignored.
  if (end < length && (text.s[end] == '-' || text.s[end] == '+')) ++end;
  while (end < length && text.s[end] >= '0' && text.s[end] <= '9') ++end;
  const std::string number(text.s + i, size_t(end - i));
  if (number.empty() || Integer_Encode(StrIn::C(number.c_str()), kind) != -1) {
    Alert(" ## Error decoding number after \"Slave=\" ## ");
    return -1;
  }
  return 1;
}

bool ParseSweepInfoExt_QZCommIO(StrIn answer, SlaveTraceInfo (&table)[kSlaveTraces_QZCommIO]) {
  const std::string text(answer.s, size_t(Length_Strings(answer)));
  const size_t nil = text.find("error_nil");
  // "error_nil" anywhere but at the very start means the slave has no such trace.
  if (nil != std::string::npos && nil > 0) {
    Alert(" ## Communication error: source trace missing ## ");
    return false;
  }
  const size_t query = text.find("Query_");
  if (query == std::string::npos) {
    Alert(" ## Communication error: Query parameter missing ## ");
    return false;
  }
  const size_t semicolon = text.find(';', query);
  if (semicolon == std::string::npos) {
    Alert(" ## Communication error: semicolon missing ## ");
    return false;
  }
  // The trace entries follow the ";" after the "Query_" status. Each entry holds 13 fields:
  // number, points, five reals (interval, factor, offset, range, zero), then file offset,
  // interleave size and skip, format, byte order and temp-file flag.
  Reader r{text.c_str(), text.size(), semicolon + 1};
  while (r.at < r.length) {
    SlaveTraceInfo e{};
    int32_t n = 0, format = 0, order = 0, temporary = 0;
    bool ok = r.Integer(n) && n >= 1 && n <= 32;
    if (ok) r.Skip(), ok = r.Integer(e.DataPoints);
    double* reals[] = {&e.XInterval, &e.DataFactor, &e.IntegerDataOffset, &e.YRange, &e.ZeroData};
    for (double* x : reals)
      if (ok) r.Skip(), ok = r.Real(*x);
    int32_t* integers[] = {&e.FileOffset, &e.InterleaveSize, &e.InterleaveSkip, &format, &order, &temporary};
    for (int32_t* x : integers)
      if (ok) r.Skip(), ok = r.Integer(*x);
    if (!ok) {
      Alert(" ## Communication error: decoding error ## ");
      return false;
    }
    e.DataFormat = uint8_t(format);
    e.LittleEndian = order > 0;
    e.InTempFile = temporary > 0;
    // A later entry with the same number overwrites the earlier one.
    table[n] = e;
    r.Skip();
  }
  return true;
}

bool ReadSlaveSamples_QZCommIO(IOHandle& file, const SlaveTraceInfo& entry, void* samples) {
  const int32_t width = BytesPerPoint_DataFile(entry.DataFormat);
  const int64_t bytes = int64_t(entry.DataPoints) * width;
  // The narrowed count is only used once the check below has confirmed the byte total fits in 32
  // bits.
  int32_t count = int32_t(bytes);
  if (entry.FileOffset < 0 || entry.DataPoints < 0 || bytes > INT32_MAX ||
      !SetPosition_IOBytes(file, 0, entry.FileOffset) || !Read_IOBytes(file, count, samples) || count != bytes) {
    FileAlert("Error reading data: ");
    return false;
  }
  // When the file's byte order differs from this machine's, each sample's bytes are reversed.
  // One-byte formats need nothing.
  if (entry.LittleEndian != IsLittleEndian() && width > 1) {
    auto* b = static_cast<uint8_t*>(samples);
    for (int32_t i = 0; i < entry.DataPoints; ++i, b += width) std::reverse(b, b + width);
  }
  return true;
}

bool HasExternalTraces_QZCommIO(Stimulation* sequence) {
  // A channel whose build instruction mentions "SLAVE" anywhere counts, even if
  // ParseSlaveReference_QZCommIO would reject it.
  for (int32_t i = 1; sequence != nullptr && i <= Entries_Tree(sequence); ++i) {
    const auto* channel = static_cast<const StimChannel*>(Get_Tree(sequence, i));
    if (channel != nullptr && SearchCap_Strings(channel->BuildInstruction, "SLAVE", 0) >= 0) return true;
  }
  return false;
}

bool ReadExternalTraces_QZCommIO(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool store) {
  // A sequence without slave references succeeds without talking to any slave.
  if (!HasExternalTraces_QZCommIO(sequence)) return true;
  if (sweep == nullptr) return false;
  // Connections 0 through BatchCommAddresses are visited, capped at the last handle index. The
  // first failing connection ends the sweep's reading.
  const int32_t last = std::min<int32_t>(Settings_Setup.BatchCommAddresses, kMaxConnections_BatchComm - 1);
  for (int32_t connection = 0; connection <= last; ++connection)
    if (!ConnectionPass(connection, series, sweep, sequence, store)) return false;
  return true;
}

void Close_QZCommIO() {
  // Every connection's handle is closed and marked closed, so the next series reopens whatever
  // file each slave names then.
  for (int32_t c = 0; c < kMaxConnections_BatchComm; ++c) {
    if (slaveFiles[c].isOpen) Close_IOBytes(slaveFiles[c]);
    SlaveFileOpen_QZCommIO[c] = false;
  }
}
