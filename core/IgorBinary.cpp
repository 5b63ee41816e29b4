#include "core/IgorBinary.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/SafeSave.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"
#include "platform/PFileNames.h"

namespace {

bool initialized = false;

constexpr int32_t kChecked2 = Header2Size_IgorBinary + 16;  // v2 checksum range
constexpr int32_t kPadding = 16;
constexpr IOOpenMode kUpdate = IORead | IOWrite;     // mode 3

// Type code and bytes per point of a number kind; FALSE outside the table.
bool KindInfo(int32_t kind, bool isComplex, int16_t& type, int32_t& bytes) {
  switch (kind) {
    case 0: type = 16; bytes = 2; break;
    case 1: type = 2; bytes = 4; break;
    case 2: type = 4; bytes = 8; break;
    default: return false;
  }
  if (isComplex) type = int16_t(type + 1);
  return true;
}

// Copies at most max characters of text into a field of size bytes and
// pads it with NULs.
void PutText(char* field, int32_t size, StrIn text, int32_t max) {
  std::memset(field, 0, size_t(size));
  for (int32_t i = 0; i < max && i <= text.high && text.s[i] != '\0'; ++i) field[i] = text.s[i];
}

// ---- Version 2 header (offsets 0 to 125; fields not listed are 0) ----------

struct Header2 {
  int16_t version = 0;
  int32_t waveSize = 0;
  int32_t noteSize = 0;
  int32_t pictureSize = 0;
  int16_t checksum = 0;
  int16_t type = 0;
  char name[20] = {};
  char dataUnits[4] = {};
  char xUnits[4] = {};
  int32_t points = 0;
  double xStep = 0.0;
  double xOffset = 0.0;
};

void Header2Fields(Header2& h) {
  ProcessInt16_Bytes(0, h.version);
  ProcessInt32_Bytes(2, h.waveSize);
  ProcessInt32_Bytes(6, h.noteSize);
  ProcessInt32_Bytes(10, h.pictureSize);
  ProcessInt16_Bytes(14, h.checksum);
  ProcessInt16_Bytes(16, h.type);
  ProcessPoly8_Bytes(22, h.name, 20);
  ProcessPoly8_Bytes(50, h.dataUnits, 4);
  ProcessPoly8_Bytes(54, h.xUnits, 4);
  ProcessInt32_Bytes(58, h.points);
  ProcessLReal_Bytes(64, h.xStep);
  ProcessLReal_Bytes(72, h.xOffset);
}

// ---- Version 5 header (offsets 0 to 383; fields not listed are 0) ----------

struct Header5 {
  int16_t version = 0;
  int16_t checksum = 0;
  int32_t waveSize = 0;
  int32_t points = 0;
  int16_t type = 0;
  int16_t headerVersion = 0;
  char name[32] = {};
  int32_t dimPoints[4] = {};
  double dimStep[4] = {};
  double dimOffset[4] = {};
  char dataUnits[4] = {};
  char dimUnits[4][4] = {};
};

void Header5Fields(Header5& h) {
  ProcessInt16_Bytes(0, h.version);
  ProcessInt16_Bytes(2, h.checksum);
  ProcessInt32_Bytes(4, h.waveSize);
  ProcessInt32_Bytes(76, h.points);
  ProcessInt16_Bytes(80, h.type);
  ProcessInt16_Bytes(90, h.headerVersion);
  ProcessPoly8_Bytes(92, h.name, 32);
  ProcessPoly32_Bytes(132, h.dimPoints, 4);
  ProcessPoly64_Bytes(148, h.dimStep, 4);
  ProcessPoly64_Bytes(180, h.dimOffset, 4);
  ProcessPoly8_Bytes(212, h.dataUnits, 4);
  ProcessPoly8_Bytes(216, h.dimUnits, 16);
}

// The value that makes the 16-bit words of the image sum to 0.
int16_t Checksum(const uint8_t* image, int32_t size) {
  return int16_t(uint16_t(-uint32_t(Checksum16_VectorInt(image, size))));
}

// The checksum field (at checksumOffset) of a header image made right.
void SetChecksum(uint8_t* image, int32_t size, int32_t checksumOffset) {
  image[checksumOffset] = 0;
  image[checksumOffset + 1] = 0;
  int16_t sum = Checksum(image, size);
  InitProcs_Bytes(image, PackMode_Bytes);
  ProcessInt16_Bytes(checksumOffset, sum);
}

// fileName, or waveName + ".ibw" when fileName is empty.
void FileNameOf(StrIn fileName, StrIn waveName, char (&out)[256]) {
  if (Length_Strings(fileName) > 0) {
    Assign_Strings(out, fileName);
  } else {
    Assign_Strings(out, waveName);
    AppendWaveExtension_IgorBinary(out);
  }
}

bool WriteBytes(IOHandle& file, const void* data, int32_t count) {
  if (count <= 0) return true;
  int32_t n = count;
  return Write_IOBytes(file, n, data) && n == count;
}

bool ReadBytes(IOHandle& file, void* data, int32_t count) {
  int32_t n = count;
  return Read_IOBytes(file, n, data) && n == count;
}

// The code of a failed or short read: a file that ends early gives -39.
int32_t ReadFailure() {
  int32_t code = GetError_IOFiles();
  return code != 0 ? code : -39;
}

// Converts points values of kind from into kind to; FALSE for a kind
// outside the table.
bool Convert(const void* src, int32_t fromKind, void* dst, int32_t toKind, int32_t points) {
  switch (fromKind * 3 + toKind) {
    case 2 * 3 + 1: LongToShort_VectorReal(static_cast<const double*>(src), static_cast<float*>(dst), points); return true;
    case 2 * 3 + 0: LRound_VectorInt(static_cast<const double*>(src), static_cast<int16_t*>(dst), points); return true;
    case 1 * 3 + 2: ShortToLong_VectorReal(static_cast<const float*>(src), static_cast<double*>(dst), points); return true;
    case 1 * 3 + 0: Round_VectorInt(static_cast<const float*>(src), static_cast<int16_t*>(dst), points); return true;
    case 0 * 3 + 1: Float_VectorInt(static_cast<const int16_t*>(src), static_cast<float*>(dst), points); return true;
    case 0 * 3 + 2: LFloat_VectorInt(static_cast<const int16_t*>(src), static_cast<double*>(dst), points); return true;
    default: return false;
  }
}

// A new wave is written whole under a temporary name beside its place and
// then renamed over it (core/SafeSave.h): a kill or a full disk at any
// moment leaves the old file whole or the new one.
bool NewWave2(const uint8_t* samples, int32_t dataBytes, const Header2& header, StrIn name) {
  uint8_t image[kChecked2] = {};
  Header2 h = header;
  InitProcs_Bytes(image, PackMode_Bytes);
  Header2Fields(h);
  std::memcpy(image + Header2Size_IgorBinary, samples, 16);
  SetChecksum(image, kChecked2, 14);

  IOHandle file;
  SafeSave save;
  if (!Begin_SafeSave(name, nullptr, IOWrite, file, save)) return false;
  static const uint8_t zeros[kPadding] = {};
  if (!WriteBytes(file, image, Header2Size_IgorBinary) || !WriteBytes(file, samples, dataBytes) ||
      !WriteBytes(file, zeros, kPadding)) {
    if (Result_IOBase == 0) Result_IOBase = -34;
    Abort_SafeSave(file, save);
    return false;
  }
  return Commit_SafeSave(file, save, false);
}

bool SyncFile(IOHandle& file) {
  int r;
  do {
    r = fsync(file.fileRef);
  } while (r != 0 && errno == EINTR);
  if (r != 0) Result_IOBase = OSErrorCode_IOBase(errno);
  return r == 0;
}

// Adds the points to an existing version 2 file written in this byte order
// with the same type and the plain layout (wave size = header + points).
// The earlier pages are never touched and the header's counts are written
// only after the bytes they point to are on the disk: a kill at any moment
// leaves the wave of the earlier pages whole (bytes past its end may hold a
// part of the unfinished page, which the next append writes over) or the
// wave with the new page. A failed write puts the file back as it was.
bool AppendWave2(const uint8_t* samples, int32_t points, int32_t bytesPerPoint, int16_t type,
                 StrIn name) {
  IOHandle file;
  if (!Open_IOBytes(name, nullptr, kUpdate, file)) return false;
  uint8_t image[kChecked2] = {};
  bool ok = ReadBytes(file, image, kChecked2);
  Header2 h;
  if (ok) {
    InitProcs_Bytes(image, CopyMode_Bytes);
    Header2Fields(h);
    const int64_t oldData = int64_t(h.points) * bytesPerPoint;
    const int64_t newSize = int64_t(h.waveSize) + int64_t(points) * bytesPerPoint;
    ok = h.version == 2 && h.type == type && h.points >= 0 &&
         int64_t(h.waveSize) == Header2Size_IgorBinary + oldData && newSize <= INT32_MAX - kPadding &&
         int64_t(h.points) + points <= INT32_MAX;
    if (!ok) Result_IOBase = -1;
  }
  if (!ok) {
    Close_IOBytes(file);
    return false;
  }
  static const uint8_t zeros[kPadding] = {};
  const int32_t oldSize = h.waveSize;
  const int32_t dataBytes = points * bytesPerPoint;
  // 1. The new page and the closing zeros behind the earlier pages.
  ok = SetPosition_IOBytes(file, 0, oldSize) && WriteBytes(file, samples, dataBytes) &&
       WriteBytes(file, zeros, kPadding) && SetLength_IOBytes(file, oldSize + dataBytes + kPadding) &&
       SyncFile(file);
  if (!ok) {
    // The old end again; the space it takes was the file's before.
    const int16_t code = Result_IOBase != 0 ? Result_IOBase : int16_t(-34);
    if (SetPosition_IOBytes(file, 0, oldSize) && WriteBytes(file, zeros, kPadding))
      SetLength_IOBytes(file, oldSize + kPadding);
    Close_IOBytes(file);
    Result_IOBase = code;
    return false;
  }
  // 2. The counts that take the page in, in one write of the header.
  h.waveSize = oldSize + dataBytes;
  h.points += points;
  InitProcs_Bytes(image, PackMode_Bytes);
  Header2Fields(h);
  SetChecksum(image, kChecked2, 14);
  ok = SetPosition_IOBytes(file, 0, 0) && WriteBytes(file, image, Header2Size_IgorBinary) && SyncFile(file);
  const int16_t code = Result_IOBase;
  const bool closed = Close_IOBytes(file);
  Result_IOBase = ok ? (closed ? 0 : Result_IOBase) : code;
  return ok && closed;
}

}  // namespace

void InitModule_IgorBinary() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_IOFiles();
  InitModule_Hooks();
}

bool WriteWave_IgorBinary(const void* data, int32_t points, int32_t memKind, int32_t fileKind,
                          bool isComplex, bool unused, double xStep, StrIn xUnits,
                          StrIn dataUnits, StrIn waveName, StrIn fileName, bool append) {
  (void)unused;
  int16_t type = 0;
  int32_t bytesPerPoint = 0;
  if (!KindInfo(fileKind, isComplex, type, bytesPerPoint)) {
    OKAlert_Hooks("Igor.WriteBinaryWave: incorrect data type");
    return false;
  }
  if (points < 16 / bytesPerPoint) {
    OKAlert_Hooks("Igor.WriteBinaryWave: too few points");
    return false;
  }
  if (data == nullptr || int64_t(points) * bytesPerPoint > INT32_MAX - kChecked2) return false;
  const int32_t dataBytes = points * bytesPerPoint;

  Header2 h;
  h.version = 2;
  h.waveSize = Header2Size_IgorBinary + dataBytes;
  h.type = type;
  PutText(h.name, 20, waveName, 18);
  PutText(h.dataUnits, 4, dataUnits, 4);
  PutText(h.xUnits, 4, xUnits, 4);
  h.points = points;
  h.xStep = xStep;

  BufferHandle temp = nullptr;
  const uint8_t* samples = static_cast<const uint8_t*>(data);
  if (memKind != fileKind) {
    temp = Create_Buffer("TempIgorBuffer", OneBlock_Buffer);
    void* block = nullptr;
    if (temp != nullptr) AllocateBlock_Buffer(temp, dataBytes, block);
    if (block == nullptr || !Convert(data, memKind, block, fileKind, points)) {
      if (temp != nullptr) Delete_Buffer(temp);
      return false;
    }
    samples = static_cast<const uint8_t*>(block);
  }

  char name[256];
  FileNameOf(fileName, waveName, name);
  bool ok = append ? AppendWave2(samples, points, bytesPerPoint, type, name)
                   : NewWave2(samples, dataBytes, h, name);
  if (temp != nullptr) Delete_Buffer(temp);
  return ok;
}

bool Write2DimWaveHeader_IgorBinary(int32_t columns, int32_t rows, int32_t fileKind,
                                    int32_t dataKind, bool isComplex, StrIn waveName,
                                    StrIn dimUnits, StrIn dataUnits, double rowStep,
                                    double columnStep, StrIn fileName) {
  (void)dataKind;
  int16_t type = 0;
  int32_t bytesPerPoint = 0;
  if (!KindInfo(fileKind, isComplex, type, bytesPerPoint)) {
    OKAlert_Hooks("Igor.WriteBinaryWave: incorrect data type");
    return false;
  }
  const int64_t points = int64_t(rows) * columns;
  const int64_t waveSize = 320 + points * bytesPerPoint;
  if (rows < 0 || columns < 0 || waveSize > INT32_MAX) return false;

  Header5 h;
  h.version = 5;
  h.waveSize = int32_t(waveSize);
  h.points = int32_t(points);
  h.type = type;
  h.headerVersion = 1;
  PutText(h.name, 32, waveName, 31);
  h.dimPoints[0] = rows;
  h.dimPoints[1] = columns;
  h.dimStep[0] = rowStep;
  h.dimStep[1] = columnStep;
  PutText(h.dataUnits, 4, dataUnits, 3);
  PutText(h.dimUnits[0], 4, dimUnits, 3);
  PutText(h.dimUnits[1], 4, dimUnits, 3);

  uint8_t image[Header5Size_IgorBinary] = {};
  InitProcs_Bytes(image, PackMode_Bytes);
  Header5Fields(h);
  SetChecksum(image, Header5Size_IgorBinary, 2);

  char name[256];
  FileNameOf(fileName, waveName, name);
  // The header replaces an earlier file whole; the columns follow in place
  // (writers that must not leave a file of missing columns write the whole
  // wave under a temporary name of their own).
  IOHandle file;
  SafeSave save;
  if (!Begin_SafeSave(name, nullptr, IOWrite, file, save)) return false;
  if (!WriteBytes(file, image, Header5Size_IgorBinary)) {
    if (Result_IOBase == 0) Result_IOBase = -34;
    Abort_SafeSave(file, save);
    return false;
  }
  return Commit_SafeSave(file, save, false);
}

bool Append2DimWave_IgorBinary(const void* data, int32_t column, int32_t pointsPerColumn,
                               int32_t bytesPerPoint, StrIn fileName) {
  if (data == nullptr) return false;
  const int64_t bytes = int64_t(pointsPerColumn) * bytesPerPoint;
  const int64_t offset = Header5Size_IgorBinary + bytes * (int64_t(column) - 1);
  if (bytes < 0 || offset < 0 || offset + bytes > INT32_MAX) {
    Result_IOBase = -1;
    return false;
  }
  IOHandle file;
  if (!Open_IOBytes(fileName, nullptr, kUpdate, file)) return false;
  bool ok = SetPosition_IOBytes(file, 0, int32_t(offset)) && WriteBytes(file, data, int32_t(bytes));
  Close_IOBytes(file);
  return ok;
}

int32_t ReadIgorData_IgorBinary(IOHandle& handle, void* dest, int32_t wantedKind,
                                int32_t maxPoints, int32_t& pointsRead) {
  pointsRead = 0;
  if (dest == nullptr || maxPoints <= 0) return -4;

  uint8_t image[Header5Size_IgorBinary] = {};
  if (!SetPosition_IOBytes(handle, 0, 0)) return GetError_IOFiles();
  if (!ReadBytes(handle, image, 2)) return ReadFailure();
  int16_t version = 0;
  InitProcs_Bytes(image, CopyMode_Bytes);
  ProcessInt16_Bytes(0, version);
  const bool swap = version > 255;
  InitProcs_Bytes(image, swap ? SwapMode_Bytes : CopyMode_Bytes);
  ProcessInt16_Bytes(0, version);

  int32_t headerSize, typeOffset, pointsOffset;
  if (version == 2) {
    headerSize = Header2Size_IgorBinary;
    typeOffset = 16;
    pointsOffset = 58;
  } else if (version == 5) {
    headerSize = Header5Size_IgorBinary;
    typeOffset = 80;
    pointsOffset = 76;
  } else {
    return -1;
  }
  if (!ReadBytes(handle, image + 2, headerSize - 2)) return ReadFailure();
  int16_t type = 0;
  int32_t points = 0;
  ProcessInt16_Bytes(typeOffset, type);
  ProcessInt32_Bytes(pointsOffset, points);

  int16_t expected = 0;
  int32_t bytesPerPoint = 0;
  if (!KindInfo(wantedKind, false, expected, bytesPerPoint)) return -2;
  if (type != expected) return -3;
  if (points < 0) return -1;  // a damaged header: no wave has fewer than 0 points

  const int32_t wanted = points < maxPoints ? points : maxPoints;
  if (wanted == 0) return 0;
  if (int64_t(wanted) * bytesPerPoint > INT32_MAX) return -4;
  const int32_t bytes = wanted * bytesPerPoint;
  // The file is positioned at the data: right behind the header.
  if (!ReadBytes(handle, dest, bytes)) return ReadFailure();
  pointsRead = wanted;
  if (swap) SwapArray_Bytes(bytesPerPoint, dest, dest, wanted);
  return 0;
}

// ---- Names and commands ---------------------------------------------------------

namespace {
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }
}  // namespace

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Each escape in which the program keeps a character of a name that the
// 8-bit set lacks (platform/PFileNames.h) becomes one character that is no
// letter, as any other such character of the name: the escape's digits
// never become part of an Igor name.
void CollapseEscapes(StrOut name) {
  const int32_t length = Length_Strings(name);
  int32_t to = 0;
  for (int32_t from = 0; from < length;) {
    int32_t n = 1;
    if (name.s[from] == kEscape_PFileNames) {
      uint32_t u = 0;
      n = EscapedCharacter_PFileNames(name.s + from, u);
      if (n == 0) {
        n = 1;
        while (n < 5 && from + n < length && IsHex(name.s[from + n])) ++n;
        if (n < 5) n = 1;
      }
    }
    name.s[to++] = n > 1 ? kEscape_PFileNames : name.s[from];
    from += n;
  }
  if (to <= name.high) name.s[to] = '\0';
}

}  // namespace

int32_t CheckWaveName_IgorBinary(StrOut name) {
  if (name.high < 0) return 0;
  CollapseEscapes(name);
  char first = name.s[0];
  if (first == '\0') {
    Assign_Strings(name, "Undefined");
  } else if (first == '$' || IsDigit(first)) {
    Insert_Strings(name, "W", 0);
  } else if (!IsLetter(first)) {
    name.s[0] = 'W';
  }
  int32_t length = Length_Strings(name);
  int32_t limit = name.high < 31 ? name.high : 31;
  if (length > limit) length = limit;
  for (int32_t i = 1; i < length; ++i) {
    char c = name.s[i];
    if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '$') name.s[i] = '_';
  }
  while (length < 4 && length < name.high) name.s[length++] = 'x';
  if (length <= name.high) name.s[length] = '\0';
  return length;
}

void AppendWaveExtension_IgorBinary(StrOut fileName) { Concat_Strings(fileName, ".ibw"); }

int32_t AppendGivenPath_IgorBinary(StrIn pathName, StrIn folder, StrOut command,
                                   bool windowsStyle, bool posixStyle) {
  Assign_Strings(command, "X NewPath /O/M=\"Select Data File Folder:\" ");
  Concat_Strings(command, pathName);
  Concat_Strings(command, " \"");

  char folderText[256];
  Assign_Strings(folderText, folder);
  if (!windowsStyle && !posixStyle) {
    char colonPath[256];
    if (GetMacOS9DirectoryName_IOBase(folderText, colonPath)) Assign_Strings(folderText, colonPath);
  }
  // Igor finds the folder by its name on disk, in UTF-8.
  const std::string source = ToUTF8Name_PFileNames(folderText);

  int32_t length = Length_Strings(command);
  // Room for the closing double quote and the NUL stays free.
  const int32_t last = command.high - 1;
  const int32_t n = int32_t(source.size());
  for (int32_t i = 0; i < n; ++i) {
    char c = source[i];
    // A folder too long for the line is cut between characters, never
    // inside one.
    if ((uint8_t(c) & 0xC0) == 0xC0) {
      int32_t whole = 1;
      while (i + whole < n && (uint8_t(source[i + whole]) & 0xC0) == 0x80) ++whole;
      if (length + whole > last) break;
    }
    char piece[3] = {c, '\0', '\0'};
    if (IsSeparator(c)) {
      if (posixStyle) {
        piece[0] = '/';
      } else if (!windowsStyle) {
        piece[0] = ':';
      } else if (i == 1 && !IsSeparator(source[0])) {
        piece[0] = ':';
      } else {
        piece[0] = '\\';
        piece[1] = '\\';
      }
    }
    int32_t size = piece[1] != '\0' ? 2 : 1;
    if (length + size > last) break;
    command.s[length++] = piece[0];
    if (size == 2) command.s[length++] = piece[1];
  }
  if (length <= command.high - 1) {
    command.s[length++] = '"';
    command.s[length] = '\0';
  } else if (length <= command.high) {
    command.s[length] = '\0';
  }
  return length;
}

bool OpenIgorFile_IgorBinary(StrIn fileName, IOOpenMode mode, bool unused, IOHandle& handle) {
  (void)unused;
  return Open_IOBytes(fileName, nullptr, mode, handle);
}
