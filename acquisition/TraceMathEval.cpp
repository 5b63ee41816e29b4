// The expression evaluator of build instructions: priority expansion, then
// a left-to-right evaluation on a stack of bracket levels. Level 0 writes
// straight into the target trace; deeper levels take slices of the
// scratch vector and of sample areas kept from one evaluation to the next.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "acquisition/TraceMath.h"
#include "core/EncodeNext.h"
#include "numerics/VectorReal.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Every positive operand code is resolved through this procedure; Compute_TraceMath swaps it for
// one computation and restores it afterwards.
TraceAdrProc_TraceMath OperandToTraceAdr = OnlinePulsed_TraceCountToDataAdr_ParserProcs;

namespace {

// Operand codes: kNoVector means no vector is held, a positive code is a trace count (1..36), and
// -i stands for the Data of stack level i.
constexpr int32_t kNoVector = -111111;
constexpr int32_t kAreas = 100;
// Without a sweep, level 0 pretends to this many points, so bracket levels get a non-zero Size
// even though no memory is handed out.
constexpr int32_t kCheckSize = 16;

// One bracket depth. The left operand is Operand1 (or the scalar Value while Operand1 is
// kNoVector), the incoming vector is Operand2, and results go into Data, which holds Size points.
struct ParserLevel {
  double Value;
  float* Data;
  int32_t Size;
  int32_t Operand1;
  int32_t Operand2;
  int32_t Shift1;
  int32_t Shift2;
  uint8_t Status;  // 0 nothing read, 1 operand present, 2 operator pending
  char Operation;
  bool Empty;
};

// Slices for nested levels are handed out from Used upwards; Used is reset when the evaluation
// moves on to the area.
struct TempArea {
  float* Buffer;
  int32_t Capacity;
  int32_t Used;
};

ParserLevel ParserStack[kLevels_TraceMath];
int32_t ParserIndex = 0;
TempArea TempStack[kAreas];
int32_t TempIndex = 0;
// The memory of areas 2 and beyond, kept between evaluations.
std::unique_ptr<float[]> AreaMemory[kAreas];

// What a chunk-wise trace action carries to the next chunk of the same
// target: its accumulator and the last source sample.
struct Carry {
  // An action is identified by its target and by the position of its letter in the work text, so
  // two integrals into the same target keep separate state.
  int32_t Target;
  int32_t Position;
  double Accumulator;
  float Last;
  bool Valid;
};
// Used as a ring: when no entry matches, the slot at NextCarry is overwritten, whatever it held.
constexpr int32_t kCarries = 64;
Carry Carries[kCarries];
int32_t NextCarry = 0;

// The running evaluation.
struct Context {
  StrIn work;
  int32_t length;
  int32_t pos;
  int32_t target;
  SweepRecord* sweep;
  bool firstBlock;
  StrOut error;
};

void SetError(StrOut errorText, const char* text) { Assign_Strings(errorText, StrIn::C(text)); }

ParserLevel& Level() { return ParserStack[ParserIndex]; }

// Data and Size are left alone; the caller sets them after clearing. '+' is the neutral starting
// operation.
void ClearLevel(ParserLevel& l) {
  l.Value = 0.0;
  l.Operand1 = kNoVector;
  l.Operand2 = kNoVector;
  l.Shift1 = 0;
  l.Shift2 = 0;
  l.Status = 0;
  l.Operation = '+';
  l.Empty = true;
}

char At(const Context& c, int32_t pos) { return pos >= 0 && pos < c.length ? c.work.s[pos] : '\0'; }

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The decimal digits after a letter; none gives 0, too many give a value
// outside every range.
int32_t ExtractIndex(Context& c) {
  int32_t value = 0;
  while (IsDigit(At(c, c.pos))) {
    if (value < 100000) value = value * 10 + (At(c, c.pos) - '0');
    ++c.pos;
  }
  return value;
}

// Operand code to samples and points.
bool OperandToAdr(Context& c, int32_t code, float*& data, int32_t& count) {
  data = nullptr;
  count = 0;
  if (code > 0) {
    TraceRecord* trace = nullptr;
    return OperandToTraceAdr(code, c.sweep, trace, data, count, c.error);
  }
  if (code == kNoVector || -code >= kLevels_TraceMath) return true;
  data = ParserStack[-code].Data;
  count = ParserStack[-code].Size;
  return true;
}

void FillNaN(float* p, int32_t n) {
  if (n > 0) std::fill(p, p + n, std::numeric_limits<float>::quiet_NaN());
}

// Applies a shift of own to the window: a positive shift reads own from k
// on and leaves the last k points NaN; a negative one leaves the first |k|
// points NaN and moves the result and the other operand on.
void ApplyShift(int32_t k, const float*& own, const float*& other, float*& dst, int32_t& count) {
  if (k == 0 || count <= 0) return;
  const int64_t magnitude = k > 0 ? static_cast<int64_t>(k) : -static_cast<int64_t>(k);
  if (magnitude >= count) {
    FillNaN(dst, count);
    count = 0;
    return;
  }
  const auto m = static_cast<int32_t>(magnitude);
  if (k > 0) {
    own += m;
    FillNaN(dst + count - m, m);
  } else {
    FillNaN(dst, m);
    dst += m;
    if (other) other += m;
  }
  count -= m;
}

// valueLeft matters only for - and /: it puts the value on the left, as in 2-T1. An unknown
// operation writes nothing.
void VectorValue(char op, const float* x, double a, bool valueLeft, float* y, int32_t n) {
  const float f = static_cast<float>(a);
  switch (op) {
    case '*':
      for (int32_t i = 0; i < n; ++i) y[i] = x[i] * f;
      break;
    case '+':
      for (int32_t i = 0; i < n; ++i) y[i] = x[i] + f;
      break;
    case '-':
      if (valueLeft)
        for (int32_t i = 0; i < n; ++i) y[i] = f - x[i];
      else
        for (int32_t i = 0; i < n; ++i) y[i] = x[i] - f;
      break;
    case '/':
      if (valueLeft)
        for (int32_t i = 0; i < n; ++i) y[i] = f / x[i];
      else
        for (int32_t i = 0; i < n; ++i) y[i] = x[i] / f;
      break;
    default:
      break;
  }
}

void VectorVector(char op, const float* a, const float* b, float* y, int32_t n) {
  switch (op) {
    case '*':
      for (int32_t i = 0; i < n; ++i) y[i] = a[i] * b[i];
      break;
    case '+':
      for (int32_t i = 0; i < n; ++i) y[i] = a[i] + b[i];
      break;
    case '-':
      for (int32_t i = 0; i < n; ++i) y[i] = a[i] - b[i];
      break;
    case '/':
      for (int32_t i = 0; i < n; ++i) y[i] = a[i] / b[i];
      break;
    default:
      break;
  }
}

// Vector (code1, shift1) with a value: into the current level's Data.
bool OperandwithValue(Context& c, int32_t code, int32_t shift, double value, bool valueLeft) {
  ParserLevel& l = Level();
  // A check-only run stops before any data is touched; only the parser state changes.
  if (!c.sweep) return true;
  float* x = nullptr;
  int32_t n = 0;
  if (!OperandToAdr(c, code, x, n)) return false;
  if (!x || !l.Data) return true;
  // The result is limited to the level's Size, so a longer trace never overruns the slice.
  n = std::min(n, l.Size);
  const float* own = x;
  const float* none = nullptr;
  float* dst = l.Data;
  ApplyShift(shift, own, none, dst, n);
  if (n > 0) VectorValue(l.Operation, own, value, valueLeft, dst, n);
  return true;
}

// Both operands and the level are limited to the shortest of the three lengths. The shifts are
// applied one after the other to the same window; a negative shift also advances the other
// operand, so index i of each stays on the same output point.
bool Operand1withOperand2(Context& c) {
  ParserLevel& l = Level();
  if (!c.sweep) return true;
  float *a = nullptr, *b = nullptr;
  int32_t na = 0, nb = 0;
  if (!OperandToAdr(c, l.Operand1, a, na) || !OperandToAdr(c, l.Operand2, b, nb)) return false;
  if (!a || !b || !l.Data) return true;
  int32_t n = std::min({na, nb, l.Size});
  const float* left = a;
  const float* right = b;
  float* dst = l.Data;
  ApplyShift(l.Shift1, left, right, dst, n);
  ApplyShift(l.Shift2, right, left, dst, n);
  if (n > 0) VectorVector(l.Operation, left, right, dst, n);
  return true;
}

// Value op value folds into the scalar Value. Vector op value writes the vector into Data and
// makes this level's Data the new left operand. Two operands with no operator between them are an
// error.
bool ProcessNewValue(Context& c, double x) {
  ParserLevel& l = Level();
  if (l.Status == 2) {
    if (l.Operand1 == kNoVector) {
      switch (l.Operation) {
        case '*': l.Value *= x; break;
        case '+': l.Value += x; break;
        case '-': l.Value -= x; break;
        case '/': l.Value /= x; break;
        default: break;
      }
    } else {
      l.Value = x;
      if (!OperandwithValue(c, l.Operand1, l.Shift1, x, false)) return false;
      l.Operand1 = -ParserIndex;
      l.Shift1 = 0;
    }
  } else if (l.Status == 1) {
    SetError(c.error, "Math. Error: missing operation symbol.");
    return false;
  } else {
    l.Value = x;
  }
  l.Status = 1;
  l.Empty = false;
  return true;
}

bool ProcessNewTrace(Context& c) {
  ParserLevel& l = Level();
  if (l.Status == 2) {
    if (l.Operand1 == kNoVector) {
      // Value op vector: the value is on the left, as in 5/T1.
      if (!OperandwithValue(c, l.Operand2, l.Shift2, l.Value, true)) return false;
    } else {
      if (!Operand1withOperand2(c)) return false;
    }
    // From here on, the left operand is the level's own Data, and its shifts are already applied.
    l.Operand1 = -ParserIndex;
    l.Shift1 = 0;
    l.Shift2 = 0;
  } else if (l.Status == 1) {
    SetError(c.error, "Math. Error: missing operation symbol.");
    return false;
  } else {
    // A first vector is only noted together with its shift; it is copied or combined later, when
    // an operator and a second operand arrive or when the expression ends.
    l.Operand1 = l.Operand2;
    l.Shift1 = l.Shift2;
  }
  l.Status = 1;
  l.Empty = false;
  return true;
}

bool NewVector(Context& c, int32_t code, int32_t shift) {
  Level().Operand2 = code;
  Level().Shift2 = shift;
  return ProcessNewTrace(c);
}

// Space for a new level: the next Size points of an area, moving on to the
// next area (allocated when first needed) when the current one is full.
bool TakeSpace(Context& c, int32_t size, float*& data) {
  data = nullptr;
  if (!c.sweep) return true;
  for (;;) {
    TempArea& a = TempStack[TempIndex];
    if (a.Buffer && a.Capacity - a.Used >= size) {
      data = a.Buffer + a.Used;
      a.Used += size;
      return true;
    }
    if (TempIndex + 1 >= kAreas) break;
    ++TempIndex;
    TempArea& next = TempStack[TempIndex];
    next.Used = 0;
    // Kept memory is reused unless it is smaller than the slice now needed.
    if (TempIndex >= 2 && next.Capacity < size) {
      // An area holds at least one level of this expression.
      const int32_t capacity = std::max(State_StimBase.MaxSamplePoints, size);
      AreaMemory[TempIndex].reset(new (std::nothrow) float[static_cast<size_t>(capacity)]);
      next.Buffer = AreaMemory[TempIndex].get();
      next.Capacity = next.Buffer ? capacity : 0;
      if (!next.Buffer) break;
    }
  }
  SetError(c.error, "Math. Error: memory allocation failed.");
  return false;
}

bool HandleBracketOpen(Context& c) {
  // The top index stays below kLevels_TraceMath, so the ++ below never leaves the stack.
  if (ParserIndex >= kLevels_TraceMath - 1) {
    SetError(c.error, "Math. Error: too many nested operations.");
    return false;
  }
  ParserLevel& l = Level();
  // An operand directly before "(" means multiplication, so "2(T1+T2)" is computed as 2*(T1+T2).
  if (l.Status == 1) {
    l.Status = 2;
    l.Operation = '*';
  }
  // Every level gets as many points as the target.
  const int32_t size = ParserStack[0].Size;
  float* data = nullptr;
  if (!TakeSpace(c, size, data)) return false;
  ++ParserIndex;
  ParserLevel& n = Level();
  ClearLevel(n);
  n.Size = size;
  n.Data = data;
  return true;
}

bool HandleBracketClose(Context& c) {
  if (ParserIndex == 0) {
    SetError(c.error, "Math. Error: too many closing brackets.");
    return false;
  }
  // The closed level is copied before the index is lowered, because the next "(" at this depth
  // clears that slot.
  const ParserLevel closed = Level();
  if (closed.Empty) {
    SetError(c.error, "Math. Error: there is no text inbetween brackets.");
    return false;
  }
  if (closed.Status == 2) {
    SetError(c.error, "Math. Error: closing bracket not allowed after operation symbol.");
    return false;
  }
  const int32_t closedIndex = ParserIndex;
  --ParserIndex;
  ParserLevel& l = Level();
  if (!l.Empty) {
    // A closed scalar enters the outer level as a value; a closed vector enters as the incoming
    // operand with its shift.
    if (closed.Operand1 == kNoVector) return ProcessNewValue(c, closed.Value);
    l.Operand2 = closed.Operand1;
    l.Shift2 = closed.Shift1;
    return ProcessNewTrace(c);
  }
  // The outer level has nothing yet. A result held in the closed level's Data is copied into the
  // outer Data, because the closed slice is reused by the next bracket at the same depth.
  if (closed.Operand1 == -closedIndex) {
    if (c.sweep && l.Data && closed.Data)
      std::copy(closed.Data, closed.Data + std::min(closed.Size, l.Size), l.Data);
    l.Operand1 = -ParserIndex;
    l.Shift1 = 0;
  } else {
    // Otherwise the closed level's pending state (a value, or an operand not yet computed) is
    // carried over unchanged.
    l.Value = closed.Value;
    l.Operand1 = closed.Operand1;
    l.Operand2 = closed.Operand2;
    l.Shift1 = closed.Shift1;
    l.Shift2 = closed.Shift2;
    l.Operation = closed.Operation;
  }
  l.Status = 1;
  l.Empty = false;
  return true;
}

bool HandleOperator(Context& c, char op) {
  ParserLevel& l = Level();
  // An operator is valid only after an operand, so "T1++T2" and a leading sign as in "-T1" fail.
  if (l.Status != 1) {
    SetError(c.error, "Math. Error: operation symbol misplaced.");
    return false;
  }
  l.Status = 2;
  l.Operation = op;
  return true;
}

bool ExtractValue(Context& c) {
  double x = 0.0;
  const int32_t start = c.pos;
  // A reader that succeeds without advancing would loop forever; it is treated as a syntax error.
  if (!Engineering_EncodeNext(c.work, c.pos, x) || c.pos <= start) {
    SetError(c.error, "Math. Error: syntax error in factor.");
    return false;
  }
  return ProcessNewValue(c, x);
}

bool CheckOperandTrace(Context& c, int32_t n) {
  if (n < 1 || n > 36) {
    SetError(c.error, "Math. Error: illegal trace index.");
    return false;
  }
  // Level 0 writes straight into the target's samples, so the target as an operand would be read
  // while it is being overwritten.
  if (n == c.target) {
    SetError(c.error, "Math. Error: target trace cannot be used as operand.");
    return false;
  }
  return true;
}

bool HandleTrace(Context& c) {
  const int32_t n = ExtractIndex(c);
  return CheckOperandTrace(c, n) && NewVector(c, n, 0);
}

bool HandleTraceBuffer(Context& c) {
  const int32_t n = ExtractIndex(c);
  if (n < 1 || n > 4) {
    SetError(c.error, "Math. Error: illegal buffer index.");
    return false;
  }
  // Buffers 1..4 are trace counts 33..36.
  return NewVector(c, n + 32, 0);
}

bool Expect(Context& c, char ch, const char* message) {
  if (At(c, c.pos) != ch) {
    SetError(c.error, message);
    return false;
  }
  ++c.pos;
  return true;
}

bool ReadInteger(Context& c, int32_t& value, const char* message) {
  if (c.pos >= c.length || !Integer_EncodeNext(c.work, c.pos, value)) {
    SetError(c.error, message);
    return false;
  }
  return true;
}

bool ReadReal(Context& c, double& value, const char* message) {
  if (c.pos >= c.length || !Engineering_EncodeNext(c.work, c.pos, value)) {
    SetError(c.error, message);
    return false;
  }
  return true;
}

// S(n,k): trace n shifted by k points. k may be negative. The index is checked only after the
// whole bracket has been read.
bool HandleShift(Context& c) {
  int32_t n = 0, k = 0;
  if (!Expect(c, '(', "Math. Error: opening \"(\" missing.") ||
      !ReadInteger(c, n, "Math. Error: syntax error in trace index.") ||
      !Expect(c, ',', "Math. Error: 1. comma missing.") ||
      !ReadInteger(c, k, "Math. Error: syntax error in shift points.") ||
      !Expect(c, ')', "Math. Error: closing \")\" missing.") || !CheckOperandTrace(c, n))
    return false;
  return NewVector(c, n, k);
}

bool HandleValue(Context& c) {
  const int32_t n = ExtractIndex(c);
  if (n < 1 || n > kValues_Setup) {
    SetError(c.error, "Math. Error: illegal value index.");
    return false;
  }
  // V1 is the first entry of the setup values.
  return ProcessNewValue(c, Settings_Setup.Value[n - 1]);
}

// The trace of count n through the data-address procedure, which knows the
// traces of the sweep as the running computation sees them.
bool FindTrace(Context& c, int32_t n, TraceRecord*& trace) {
  char ignored[256] = "";
  float* data = nullptr;
  int32_t count = 0;
  trace = nullptr;
  return OperandToTraceAdr(n, c.sweep, trace, data, count, StrOut(ignored)) && trace;
}

bool HandleZero(Context& c) {
  const int32_t n = ExtractIndex(c);
  if (n < 1 || n > 36) {
    SetError(c.error, "Math. Error: illegal zero index.");
    return false;
  }
  double value = 0.0;
  if (c.sweep) {
    TraceRecord* trace = nullptr;
    if (!FindTrace(c, n, trace)) {
      SetError(c.error, "Math. Error: trace index points to no trace.");
      return false;
    }
    value = trace->ZeroData;
  }
  return ProcessNewValue(c, value);
}

// M(n,offset,length): the mean of trace n over an x window. For example, with XInterval 0.0001, an
// offset of 0.002 and a length of 0.001 give points 20..29. The window must end within both the
// trace and the target.
bool HandleMean(Context& c) {
  int32_t n = 0;
  if (!Expect(c, '(', "Math. Error: opening \"(\" missing.") ||
      !ReadInteger(c, n, "Math. Error: syntax error in trace index.") ||
      !Expect(c, ',', "Math. Error: 1. comma missing."))
    return false;
  TraceRecord* trace = nullptr;
  float* data = nullptr;
  int32_t points = 0;
  if (c.sweep) {
    char ignored[256] = "";
    if (!OperandToTraceAdr(n, c.sweep, trace, data, points, StrOut(ignored)) || !trace) {
      SetError(c.error, "Math. Error: trace index points to no trace.");
      return false;
    }
  }
  double offset = 0.0, length = 0.0;
  if (!ReadReal(c, offset, "Math. Error: error converting offset.") ||
      !Expect(c, ',', "Math. Error: 2. comma missing.") ||
      !ReadReal(c, length, "Math. Error: error converting Length.") ||
      !Expect(c, ')', "Math. Error: closing \")\" missing."))
    return false;
  double value = 0.0;
  if (c.sweep) {
    const double dx = trace->XInterval;
    const double first = offset / dx, many = length / dx;
    const int32_t limit = std::min(points, ParserStack[0].Size);
    // The ratios are range-checked before rounding, so the conversion cannot overflow. A NaN fails
    // these comparisons as well.
    if (!data || !(first > -0.5 && first < 2.0e9) || !(many >= 0.5 && many < 2.0e9)) {
      SetError(c.error, "Math. Error: illegal mean parameters.");
      return false;
    }
    const auto start = static_cast<int64_t>(std::llround(first));
    const auto count = static_cast<int64_t>(std::llround(many));
    if (start < 0 || count < 1 || start + count > limit) {
      SetError(c.error, "Math. Error: illegal mean parameters.");
      return false;
    }
    value = Mean_VectorReal(data + start, static_cast<int32_t>(count), true);
  }
  return ProcessNewValue(c, value);
}

// When no valid entry matches, a fresh invalid one is taken, so the first chunk of its action
// starts from zero.
Carry& CarryFor(int32_t target, int32_t position) {
  for (Carry& k : Carries)
    if (k.Valid && k.Target == target && k.Position == position) return k;
  Carry& k = Carries[NextCarry];
  NextCarry = (NextCarry + 1) % kCarries;
  k = Carry{target, position, 0.0, 0.0f, false};
  return k;
}

void IntegrateTrace(char action, const float* s, float* out, int32_t count, double dx,
                    double& accumulator, float& last, bool continued) {
  const double half = dx / 2.0;
  double acc = accumulator;
  double p;
  int32_t k = 0;
  // A continued chunk starts from the previous chunk's last sample and its accumulator, so its
  // first output already includes the step across the boundary. A first chunk sets out[0] to 0.
  if (continued) {
    p = last;
  } else {
    out[0] = 0.0f;
    p = s[0];
    k = 1;
    acc = 0.0;
  }
  for (; k < count; ++k) {
    const double q = s[k];
    const double t = (p + q) * half;
    switch (action) {
      case 'A':
        if (t > 0) acc += t;
        out[k] = static_cast<float>(acc);
        break;
      case 'C':
        if (t < 0) acc -= t;
        out[k] = static_cast<float>(acc);
        break;
      case 'D':
        out[k] = static_cast<float>((q - p) / dx);
        break;
      default:
        acc += t;
        out[k] = static_cast<float>(acc);
        break;
    }
    p = q;
  }
  accumulator = acc;
  last = s[count - 1];
}

bool HandleTraceActions(Context& c, char action) {
  // The position of the action's letter, used as the key of its carry.
  const int32_t position = c.pos - 1;
  const int32_t n = ExtractIndex(c);
  ParserLevel& l = Level();
  l.Operation = action;
  if (!CheckOperandTrace(c, n)) return false;
  // An action must be the first item of its level; it writes straight into the level's Data, which
  // later operations then use.
  if (l.Status != 0) {
    SetError(c.error, action == 'D' ? "Math. Error: differantial only as first operation."
                                    : "Math. Error: integration only as first operation.");
    return false;
  }
  if (c.sweep) {
    TraceRecord* trace = nullptr;
    float* s = nullptr;
    int32_t count = 0;
    if (!OperandToTraceAdr(n, c.sweep, trace, s, count, c.error) || !trace) {
      Clear_Strings(c.error);
      return false;
    }
    count = std::min(count, l.Size);
    if (!s || !l.Data || count <= 0) return true;
    Carry& carry = CarryFor(c.target, position);
    // Carried state is used only for the later chunks of a continuous sweep.
    const bool continued = !c.firstBlock && carry.Valid;
    IntegrateTrace(action, s, l.Data, count, trace->XInterval, carry.Accumulator, carry.Last,
                   continued);
    carry.Valid = true;
  }
  l.Operand1 = -ParserIndex;
  l.Shift1 = 0;
  l.Status = 1;
  l.Empty = false;
  return true;
}

bool HandleEnd(Context& c) {
  if (ParserIndex > 0) {
    SetError(c.error, "Math. Error: closing bracket is missing.");
    return false;
  }
  ParserLevel& l = Level();
  // An empty expression writes nothing and succeeds.
  if (l.Empty) return true;
  if (l.Status != 1) {
    SetError(c.error, "Math. Error: synthax error.");
    return false;
  }
  if (!c.sweep || !l.Data) return true;
  // A pure value fills the whole target, so "2.5" sets every point to 2.5.
  if (l.Operand1 == kNoVector) {
    std::fill(l.Data, l.Data + l.Size, static_cast<float>(l.Value));
  } else if (l.Operand1 > 0) {
    float* x = nullptr;
    int32_t n = 0;
    if (!OperandToAdr(c, l.Operand1, x, n)) return false;
    if (!x) return true;
    n = std::min(n, l.Size);
    const float* own = x;
    const float* none = nullptr;
    float* dst = l.Data;
    ApplyShift(l.Shift1, own, none, dst, n);
    if (n > 0 && own != dst) std::copy(own, own + n, dst);
  }
  return true;
}

}  // namespace

// ---- priority expansion ---------------------------------------------------------------

namespace {

struct Expansion {
  StrIn text;
  int32_t length;
  int32_t in;
  char* work;
  int32_t out;
};

// Checked before each input character, so there is room for that character and for the ")" it may
// close or insert.
bool Room(const Expansion& e) { return e.out + 2 < kWorkText_TraceMath - 1; }

// Writes nothing past the last index, but always leaves the work text NUL-terminated.
void Put(Expansion& e, char ch) {
  if (e.out < kWorkText_TraceMath - 1) e.work[e.out++] = ch;
  e.work[e.out] = '\0';
}

// One bracket depth: ends at its ")" (copied) or at the end of the
// expression (not consumed, so that every enclosing pass ends there too).
bool HandlePriorityInSubstring(Expansion& e) {
  int32_t placeholder = -1;
  bool productOpen = false;
  for (;;) {
    if (!Room(e)) return false;
    const char ch = e.in < e.length ? e.text.s[e.in] : '\0';
    if (ch == '\0' || ch == ';' || ch == ')') {
      if (productOpen) Put(e, ')');
      if (ch == ')') {
        Put(e, ')');
        ++e.in;
      }
      return true;
    }
    ++e.in;
    if (ch == '+' || ch == '-') {
      if (productOpen) {
        Put(e, ')');
        productOpen = false;
      }
      Put(e, ch);
      placeholder = e.out;
      Put(e, ' ');
      // One space after the sign is dropped, since the placeholder takes its place.
      if (e.in < e.length && e.text.s[e.in] == ' ') ++e.in;
    } else if (ch == '*' || ch == '/') {
      // A sign at the very start of the text leaves the placeholder at 1, so no bracket is set for
      // it.
      if (!productOpen && placeholder >= 2) {
        e.work[placeholder] = '(';
        productOpen = true;
      }
      Put(e, ch);
    } else if (ch == '(') {
      Put(e, ch);
      // Each bracket depth keeps its own placeholder and product state.
      if (!HandlePriorityInSubstring(e)) return false;
    } else {
      Put(e, ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
    }
  }
}

}  // namespace

bool HandleOperationPriority(StrIn text, char (&work)[kWorkText_TraceMath]) {
  work[0] = '\0';
  Expansion e{text, Length_Strings(text), 0, work, 0};
  // A top-level ")" ends the expansion; the evaluation reports it.
  if (!HandlePriorityInSubstring(e)) return false;
  // Terminates the work text even when it is completely full.
  work[std::min(e.out, kWorkText_TraceMath - 1)] = '\0';
  return true;
}

// ---- evaluation ------------------------------------------------------------------------

bool DoCompute(StrIn work, int32_t target, SweepRecord* sweep, bool firstBlock,
               StrOut errorText) {
  Clear_Strings(errorText);
  Context c{work, Length_Strings(work), 0, target, sweep, firstBlock, errorText};
  TempArea& area0 = TempStack[0];
  if (sweep) {
    TraceRecord* trace = nullptr;
    float* data = nullptr;
    int32_t count = 0;
    if (!OperandToTraceAdr(target, sweep, trace, data, count, errorText)) return false;
    // The target's own samples are area 0. A failed lookup ends the computation with the
    // procedure's message.
    area0 = TempArea{data, data ? std::max(0, count) : 0, 0};
  } else {
    area0 = TempArea{nullptr, kCheckSize, 0};
  }
  // The scratch size is in bytes; dividing by 4 gives the number of 4-byte reals.
  TempStack[1] = TempArea{static_cast<float*>(State_StimBase.ScratchVector),
                          State_StimBase.ScratchVector ? std::max(0, State_StimBase.ScratchSize / 4) : 0,
                          0};
  ParserIndex = 0;
  ParserLevel& l0 = ParserStack[0];
  ClearLevel(l0);
  l0.Data = area0.Buffer;
  l0.Size = area0.Capacity;
  // Level 0 takes all of area 0, so the first bracket starts in area 1.
  area0.Used = area0.Capacity;
  TempIndex = 0;

  for (;;) {
    const char ch = At(c, c.pos);
    // The expression ends at the first ";"; the keywords after it are not evaluated here.
    if (ch == '\0' || ch == ';') return HandleEnd(c);
    ++c.pos;
    bool ok = true;
    switch (ch) {
      case ' ': break;
      case '(': ok = HandleBracketOpen(c); break;
      case ')': ok = HandleBracketClose(c); break;
      case '*': case '+': case '-': case '/': ok = HandleOperator(c, ch); break;
      case 'T': ok = HandleTrace(c); break;
      case 'B': ok = HandleTraceBuffer(c); break;
      case 'S': ok = HandleShift(c); break;
      case 'V': ok = HandleValue(c); break;
      case 'Z': ok = HandleZero(c); break;
      case 'M': ok = HandleMean(c); break;
      case 'A': case 'C': case 'D': case 'I': ok = HandleTraceActions(c, ch); break;
      default:
        // The position is stepped back so the number reader sees the first digit. A number must
        // begin with a digit.
        if (IsDigit(ch)) {
          --c.pos;
          ok = ExtractValue(c);
        } else {
          SetError(c.error, "Math. Error: illegal character.");
          ok = false;
        }
        break;
    }
    if (!ok) return false;
  }
}

// Releases the kept area memory and invalidates every carry, so the next integral or derivative
// starts from zero.
void InitModule_TraceMath() {
  OperandToTraceAdr = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  for (ParserLevel& l : ParserStack) {
    ClearLevel(l);
    l.Data = nullptr;
    l.Size = 0;
  }
  ParserIndex = 0;
  for (int32_t i = 0; i < kAreas; ++i) {
    AreaMemory[i].reset();
    TempStack[i] = TempArea{nullptr, 0, 0};
  }
  TempIndex = 0;
  for (Carry& k : Carries) k.Valid = false;
  NextCarry = 0;
}
