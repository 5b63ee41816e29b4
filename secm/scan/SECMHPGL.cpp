/*
 * Turns HPGL plotter text into a sequence of pen positions, one per call of Scan_SECMHPGL, all
 * kept in State_SECMHPGL. The status passed in and out drives the calls: Start resets the state,
 * Ready reads instructions until one moves the pen, Drawing makes the next step of the current
 * move, End reports the end of the text and Error stops. Lines, arcs, circles, rectangles and
 * wedges are walked in steps of the minimal increment along the targets NextTarget sets one after
 * another, and each position is scaled before it is returned. The file scan feeds a file through a
 * small buffer and collects the pen-down positions in HPGLPosition_SECMGlobal; test mode also
 * writes them to the terminal and the Positions view.
 */
#include "secm/scan/SECMHPGL.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "datafile/FileIO.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "secm/instrument/SECMGlobal.h"
#include "window/TermIO.h"

HPGLState State_SECMHPGL{};

namespace {

// Default view callbacks: axes of ±1e-4, and marker, structure and template-point calls that do
// nothing.
void DefaultAxes(double& xmin, double& xmax, double& ymin, double& ymax) {
  xmin = ymin = -1e-4;
  xmax = ymax = 1e-4;
}
void NoMarker(double, double) {}
void NoStructure() {}
void NoTemplatePoints(int32_t) {}

}  // namespace

// Test mode draws through these callbacks; with the defaults it only takes the ±1e-4 axes for its
// scaling.
PositionsView_SECMHPGL Positions_SECMHPGL{DefaultAxes, NoMarker, NoStructure, NoTemplatePoints};

namespace {

HPGLState& S() { return State_SECMHPGL; }

constexpr double kPi = 3.14159265358979323846;
// Moves of one call that reach their target without a step (zero-length
// chords) are followed within the call, but not without end.
constexpr int32_t kReachesPerStep = 1000;
// A text buffer of the file scan: 128 characters and its NUL.
constexpr int32_t kBufferChars = 128;
// The buffer is refilled once fewer than 48 characters are left unread, and filled until fewer
// than 16 of its 127 usable characters are free.
constexpr int32_t kRefillBelow = 48;
constexpr int32_t kLeaveFree = 16;
// At most 11000 positions are produced by a file scan, and Test_SECMHPGL makes at most as many
// calls.
constexpr int32_t kMostCalls = 11000;

// Every control character and the space count as blank; NUL does not, so the end of the text is
// never skipped.
bool Blank(unsigned char c) { return c >= 1 && c <= 32; }
bool Upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char At(const char* t, int32_t p) { return static_cast<unsigned char>(t[p]); }

// The log holds only the latest text: an instruction's name or an error.
void Log(std::string& log, const char* text) {
  log = text;
  if (S().testMode) WriteLine_TermIO(StrIn::C(text));
}

// Marks an error and returns FALSE, so callers can return its result directly.
bool Fail(uint8_t& status, std::string& log, const char* text) {
  status = Error_SECMHPGL;
  Log(log, text);
  return false;
}

// most is the largest count of numbers the instruction takes; continues marks instructions whose
// following bare numbers repeat the instruction.
struct Instruction {
  char letters[3];
  uint8_t code;
  const char* name;
  int32_t most;
  bool continues;
};
// IN and DF both reset the state; only the four pen and plot instructions continue.
constexpr Instruction kInstructions[] = {
    {"IN", IN_HPGL, "reset", 0, false},
    {"DF", DF_HPGL, "reset", 0, false},
    {"SC", SC_HPGL, "scale", 4, false},
    {"PU", PU_HPGL, "pen_up", 2, true},
    {"PD", PD_HPGL, "pen_down", 2, true},
    {"PA", PA_HPGL, "plot_absolute", 2, true},
    {"PR", PR_HPGL, "plot_relative", 2, true},
    {"AA", AA_HPGL, "plot_absolute_arc", 4, false},
    {"AR", AR_HPGL, "plot_relative_arc", 4, false},
    {"CI", CI_HPGL, "circle", 2, false},
    {"EA", EA_HPGL, "plot_absolute_rect", 2, false},
    {"ER", ER_HPGL, "plot_relative_rect", 2, false},
    {"EW", EW_HPGL, "wedge", 4, false},
};

const Instruction* Find(uint8_t code) {
  for (const Instruction& i : kInstructions)
    if (i.code == code) return &i;
  return nullptr;
}

// One number: sign, digits, a point and digits, an exponent. A comma is a
// separator, never a decimal point. A number too large for a real is no
// number.
bool ReadNumber(const char* t, int32_t& p, double& value) {
  // "-1.5e3," reads -1500 and stops at the comma; "2e" reads 2 and leaves p at the e; "." alone
  // and "1e999" (infinite) read nothing and leave p unchanged.
  int32_t q = p;
  if (At(t, q) == '+' || At(t, q) == '-') ++q;
  int32_t digits = 0;
  while (Digit(At(t, q))) ++q, ++digits;
  if (At(t, q) == '.') {
    ++q;
    while (Digit(At(t, q))) ++q, ++digits;
  }
  if (digits == 0) return false;
  if (At(t, q) == 'e' || At(t, q) == 'E') {
    int32_t r = q + 1;
    if (At(t, r) == '+' || At(t, r) == '-') ++r;
    if (Digit(At(t, r))) {
      while (Digit(At(t, r))) ++r;
      q = r;
    }
  }
  const std::string text(t + p, size_t(q - p));
  const double v = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  value = v;
  p = q;
  return true;
}

// The next instruction with its numbers; 0 at the end of the text (status
// 4) or on an error (status 3).
uint8_t Extract(const char* t, int32_t& p, uint8_t& status, std::string& log) {
  HPGLState& s = S();
  s.runPhase = 0;
  // Skips any run of separators, with at most one comma between semicolons: ";, ;PA" reaches the
  // letters.
  for (;;) {
    if (At(t, p) == ';') ++p;
    while (Blank(At(t, p))) ++p;
    if (At(t, p) == ',') ++p;
    while (Blank(At(t, p))) ++p;
    if (At(t, p) != ';') break;
  }
  if (At(t, p) == 0) {
    status = End_SECMHPGL;
    return None_HPGL;
  }
  const Instruction* in = nullptr;
  // Two capital letters name an instruction; an unknown pair is logged, skipped up to and past the
  // following semicolons, and returned as Other_HPGL.
  if (Upper(At(t, p)) && Upper(At(t, p + 1))) {
    for (const Instruction& i : kInstructions)
      if (i.letters[0] == t[p] && i.letters[1] == t[p + 1]) in = &i;
    p += 2;
    if (in == nullptr) {
      Log(log, "not_implemented");
      while (At(t, p) != 0 && At(t, p) != ';') ++p;
      while (At(t, p) == ';') ++p;
      s.arguments = 0;
      return Other_HPGL;
    }
  } else if (Digit(At(t, p)) && s.lastInstruction != 0) {
    in = Find(s.lastInstruction);
  }
  if (in == nullptr) {
    Fail(status, log, "syntax error in instruction");
    return None_HPGL;
  }
  Log(log, in->name);
  // Any instruction other than pen or plot clears the instruction that bare numbers would
  // continue.
  s.lastInstruction = in->continues ? in->code : 0;
  s.arguments = 0;
  for (;;) {
    while (Blank(At(t, p))) ++p;
    if (At(t, p) == ';') {
      ++p;
      break;
    }
    if (At(t, p) == 0) break;
    if (s.arguments == in->most) {
      // A coordinate instruction goes on with the next pair.
      if (in->continues) break;
      Fail(status, log, "too many arguments");
      return None_HPGL;
    }
    // A comma is taken only between numbers; blanks alone also separate them, as in "PD0.3 0.3".
    if (s.arguments > 0 && At(t, p) == ',') {
      ++p;
      while (Blank(At(t, p))) ++p;
    }
    double v = 0.0;
    if (!ReadNumber(t, p, v)) {
      Fail(status, log, "syntax error in argument");
      return None_HPGL;
    }
    s.argument[s.arguments++] = v;
  }
  return in->code;
}

// Clears pen, targets, arc values, arguments, relative mode and the continued instruction;
// scaling, offsets, test mode and the count of points stay.
void ResetState() {
  HPGLState& s = S();
  s.xPen = s.yPen = s.x1 = s.y1 = s.x2 = s.y2 = s.xStart = s.yStart = s.radius = 0.0;
  s.sweep = s.chord = s.startAngle = 0.0;
  for (double& a : s.argument) a = 0.0;
  s.arguments = 0;
  s.runPhase = s.maxRunPhases = 0;
  s.relative = false;
  s.penDown = false;
  s.firstStep = true;
  s.lastInstruction = s.activeInstruction = 0;
}

// In test mode the HPGL range maps onto the view's axes: the scale is the axis span over the range
// span, and the offset puts xmin on axmin; range -1..1 onto axes -1e-4..1e-4 gives scale 1e-4 and
// offset 0. Otherwise both scales come, negative, from the settings' HPGL scale, and the offsets
// stay.
void SetScaling(double xmin, double ymin, double xmax, double ymax) {
  HPGLState& s = S();
  if (s.testMode) {
    double axmin = 0, axmax = 0, aymin = 0, aymax = 0;
    Positions_SECMHPGL.axes(axmin, axmax, aymin, aymax);
    const double xs = (axmax - axmin) / (xmax - xmin), ys = (aymax - aymin) / (ymax - ymin);
    // A range of no extent maps nowhere: the scaling stays.
    if (std::isfinite(xs) && xs != 0.0) {
      s.xScale = xs;
      s.xOffset = axmin / xs - xmin;
    }
    if (std::isfinite(ys) && ys != 0.0) {
      s.yScale = ys;
      s.yOffset = aymin / ys - ymin;
    }
    return;
  }
  s.xScale = s.yScale = -SECMSettings_SECMGlobal.HPGLScale * 0.0254 * 0.000001;
}

// A negative minimal increment counts as 0.
double MinIncrement() { return S().minIncrement > 0.0 ? S().minIncrement : 0.0; }

// Point k of the current arc, circle or wedge: k chords from its start
// angle, at most the sweep.
void ArcPoint(int32_t k, double& x, double& y) {
  const HPGLState& s = S();
  // The angle is clipped at the sweep, in its sign's direction: with chord 5 and sweep -12, k 1
  // gives -5 degrees, and k 3 or more gives -12.
  const double a = std::min(double(k) * s.chord, std::fabs(s.sweep));
  const double sign = s.sweep > 0.0 ? 1.0 : -1.0;
  const double angle = (s.startAngle + sign * a) * kPi / 180.0;
  x = s.xStart + s.radius * std::cos(angle);
  y = s.yStart + s.radius * std::sin(angle);
}

// Status Ready lets the next call read on.
void Finish(uint8_t& status) {
  S().activeInstruction = 0;
  status = Ready_SECMHPGL;
}

// After a target was reached and the phase counted: the next target, or
// the end of the instruction (FALSE).
bool NextTarget(uint8_t& status) {
  HPGLState& s = S();
  s.x1 = s.x2;
  s.y1 = s.y2;
  const int32_t k = s.runPhase;
  // With chord 5, an arc of sweep 12 has 3 phases and targets 5, 10, 12 and 12 again before it
  // ends. A circle or wedge ends at its centre after its last arc point; a rectangle walks (cx,
  // y1), (cx, cy), (xStart, cy) and back to its start.
  switch (s.activeInstruction) {
    case AA_HPGL:
    case AR_HPGL:
      if (k <= s.maxRunPhases) {
        ArcPoint(k + 1, s.x2, s.y2);
        return true;
      }
      break;
    case CI_HPGL:
    case EW_HPGL:
      if (k < s.maxRunPhases) {
        ArcPoint(k, s.x2, s.y2);
        return true;
      }
      if (k == s.maxRunPhases) {
        s.x2 = s.xStart;
        s.y2 = s.yStart;
        return true;
      }
      break;
    case EA_HPGL:
    case ER_HPGL: {
      const double cx = s.argument[0], cy = s.argument[1];
      if (k == 1) {
        s.y2 = cy;
        return true;
      }
      if (k == 2) {
        s.x2 = s.xStart;
        return true;
      }
      if (k == 3) {
        s.y2 = s.yStart;
        return true;
      }
      (void)cx;
      break;
    }
    default: break;
  }
  Finish(status);
  return false;
}

// A circle draws only between its first and last phase, so its moves out from and back to the
// centre are pen up; rectangles and wedges always draw; the rest follow the pen state.
bool PenOfStep() {
  const HPGLState& s = S();
  switch (s.activeInstruction) {
    case CI_HPGL: return s.runPhase > 0 && s.runPhase < s.maxRunPhases;
    case EA_HPGL:
    case ER_HPGL:
    case EW_HPGL: return true;
    default: return s.penDown;
  }
}

// One movement step; the pen state of the step made.
bool Move(uint8_t& status) {
  HPGLState& s = S();
  // A target nearer than 0.8 increments counts as reached: with increment 1, a rest of 0.7 is not
  // walked. A distance that is not a number also counts as reached, and an infinite one puts the
  // pen on the target.
  const double least = 0.8 * MinIncrement();
  for (int32_t reaches = 0; reaches < kReachesPerStep; ++reaches) {
    // Pen-up moves are not stepped: the pen jumps to the target at once; a circle goes on to its
    // next phase, and any other instruction ends.
    if (!PenOfStep()) {
      s.xPen = s.x2;
      s.yPen = s.y2;
      if (s.activeInstruction == CI_HPGL) {
        ++s.runPhase;
        NextTarget(status);
      } else {
        Finish(status);
      }
      return false;
    }
    const double d = std::hypot(s.x2 - s.xPen, s.y2 - s.yPen);
    if (!(d > least) || !std::isfinite(d)) {
      if (!std::isfinite(d)) {
        s.xPen = s.x2;
        s.yPen = s.y2;
      }
      // A reached target advances the phase; if the instruction ends, the call returns without a
      // step, otherwise the next target is tried in the same call.
      if (s.activeInstruction != 0) ++s.runPhase;
      if (!NextTarget(status)) return true;
      continue;
    }
    // One full increment towards the target; an increment of 0 jumps straight to it.
    const double step = MinIncrement();
    if (step <= 0.0) {
      s.xPen = s.x2;
      s.yPen = s.y2;
    } else {
      s.xPen += step * (s.x2 - s.xPen) / d;
      s.yPen += step * (s.y2 - s.yPen) / d;
    }
    return true;
  }
  return true;
}

// The segment of a drawing instruction; FALSE with its error.
bool SetUp(uint8_t code, uint8_t& status, std::string& log) {
  HPGLState& s = S();
  const double* a = s.argument;
  const int32_t n = s.arguments;
  // The segment starts at the last target, not at the pen, so relative moves and arc centres count
  // from that target.
  s.x1 = s.x2;
  s.y1 = s.y2;
  s.startAngle = 0.0;
  switch (code) {
    case PU_HPGL:
    case PD_HPGL:
    case PA_HPGL:
    case PR_HPGL:
      if (n != 2) return Fail(status, log, "wrong number of arguments");
      // PU and PD with numbers move absolutely or relatively, as the last PA or PR chose.
      s.x2 = s.relative ? s.x1 + a[0] : a[0];
      s.y2 = s.relative ? s.y1 + a[1] : a[1];
      break;
    case AA_HPGL:
    case AR_HPGL: {
      if (n != 3 && n != 4) return Fail(status, log, "wrong number of arguments");
      // The chord defaults to 5 degrees and the radius is the distance from the last target to the
      // centre. The phases round sweep over chord up, capped to fit an int32: 12 / 5 = 2.4 gives
      // 3, while 90 / 5 = 18 stays 18.
      s.chord = n == 4 ? a[3] : 5.0;
      if (!(s.chord > 0.0)) return Fail(status, log, "syntax error in argument");
      s.xStart = code == AR_HPGL ? s.x1 + a[0] : a[0];
      s.yStart = code == AR_HPGL ? s.y1 + a[1] : a[1];
      s.radius = std::hypot(s.x1 - s.xStart, s.y1 - s.yStart);
      s.sweep = a[2];
      s.maxRunPhases = int32_t(std::min(std::floor(std::fabs(s.sweep) / s.chord + 0.999), 2e9));
      ArcPoint(1, s.x2, s.y2);
      break;
    }
    case CI_HPGL:
      if (n != 1 && n != 2) return Fail(status, log, "wrong number of arguments");
      s.chord = n == 2 ? a[1] : 5.0;
      if (!(s.chord > 0.0)) return Fail(status, log, "syntax error in argument");
      // The pen starts at the centre and its first target is the rim at angle 0; the two extra
      // phases are the pen-up moves out to the rim and back. Chord 5 gives 72 + 2 = 74 phases.
      s.xStart = s.xPen = s.x1;
      s.yStart = s.yPen = s.y1;
      s.radius = a[0];
      s.sweep = 360.0;
      s.maxRunPhases = int32_t(std::min(std::floor(360.0 / s.chord + 0.999), 2e9)) + 2;
      s.x2 = s.xStart + s.radius;
      s.y2 = s.yStart;
      break;
    case EA_HPGL:
    case ER_HPGL:
      if (n != 2) return Fail(status, log, "wrong number of arguments");
      // The opposite corner is kept in argument[0..1] for NextTarget; the first target lies along
      // X at the start's Y.
      s.xStart = s.x1;
      s.yStart = s.y1;
      s.argument[0] = code == ER_HPGL ? s.x1 + a[0] : a[0];
      s.argument[1] = code == ER_HPGL ? s.y1 + a[1] : a[1];
      s.x2 = s.argument[0];
      s.y2 = s.y1;
      break;
    case EW_HPGL: {
      if (n != 3 && n != 4) return Fail(status, log, "wrong number of arguments");
      s.chord = n == 4 ? a[3] : 5.0;
      if (!(s.chord > 0.0)) return Fail(status, log, "syntax error in argument");
      // A wedge starts at its centre and draws out to the rim at its start angle; the extra phase
      // is the line back to the centre, so sweep 90 and chord 5 give 19 phases.
      s.xStart = s.x1;
      s.yStart = s.y1;
      s.radius = a[0];
      s.startAngle = a[1];
      s.sweep = a[2];
      s.maxRunPhases = int32_t(std::min(std::floor(std::fabs(s.sweep) / s.chord + 0.999), 2e9)) + 1;
      ArcPoint(0, s.x2, s.y2);
      break;
    }
    default: return Fail(status, log, "syntax error in instruction");
  }
  s.activeInstruction = code;
  s.runPhase = 0;
  status = Drawing_SECMHPGL;
  return true;
}

// The position returned to callers is the pen plus the offset, times the scale.
void Scaled(double& x, double& y) {
  const HPGLState& s = S();
  x = (s.xPen + s.xOffset) * s.xScale;
  y = (s.yPen + s.yOffset) * s.yScale;
}

// Test mode: a position that differs from the last one, or the first.
void LogPosition(double x, double y, bool pen) {
  // The last logged position lives across calls; ResetState's firstStep forces one line after each
  // reset.
  static double lastX = 0.0, lastY = 0.0;
  static bool lastPen = false;
  HPGLState& s = S();
  if (!s.testMode) return;
  if (!s.firstStep && x == lastX && y == lastY && pen == lastPen) return;
  s.firstStep = false;
  lastX = x;
  lastY = y;
  lastPen = pen;
  WriteString_TermIO(StrIn::C("   X ="));
  WriteEngineering_TermIO(x, 12, 10);
  WriteString_TermIO(StrIn::C(", Y ="));
  WriteEngineering_TermIO(y, 12, 10);
  WriteString_TermIO(StrIn::C(pen ? ", down" : ", up  "));
  WriteString_TermIO(StrIn::C("   => Xpen ="));
  WriteReal_TermIO(s.xPen, 12, 4);
  WriteString_TermIO(StrIn::C(", Ypen ="));
  WriteReal_TermIO(s.yPen, 12, 4);
  WriteLn_TermIO();
}

// Always TRUE, so callers can return it as a produced position.
bool Produced(double& x, double& y, bool& pen, bool penOfStep) {
  Scaled(x, y);
  pen = penOfStep;
  LogPosition(x, y, pen);
  return true;
}

// The instruction loop of one step: reads until one draws.
bool ReadInstructions(const char* text, int32_t& position, double& x, double& y, bool& pen, uint8_t& status,
                      std::string& log) {
  HPGLState& s = S();
  // Instructions that draw nothing are read one after another in this call: unknown ones, resets,
  // scaling, PA or PR without numbers (these only set relative mode) and PU or PD that leave the
  // pen as it is.
  for (;;) {
    const uint8_t code = Extract(text, position, status, log);
    switch (code) {
      case None_HPGL: return false;  // the end of the text, or an error
      case Other_HPGL: continue;
      case IN_HPGL:
      case DF_HPGL: ResetState(); continue;
      case SC_HPGL:
        // SC without numbers takes the symmetric scaling range (±1 by default); with four numbers
        // it takes xmin, ymin, xmax and ymax in that order.
        if (s.arguments == 0) {
          SetScaling(-s.scalingRange, -s.scalingRange, s.scalingRange, s.scalingRange);
        } else if (s.arguments == 4) {
          SetScaling(s.argument[0], s.argument[1], s.argument[2], s.argument[3]);
        } else {
          return Fail(status, log, "wrong number of arguments");
        }
        continue;
      case PU_HPGL:
      case PD_HPGL:
        // A lone PU or PD that changes the pen produces the present position with the new pen
        // state.
        if (s.arguments == 0) {
          const bool down = code == PD_HPGL;
          if (down == s.penDown) continue;
          s.penDown = down;
          return Produced(x, y, pen, down);
        }
        s.penDown = code == PD_HPGL;
        break;
      case PA_HPGL:
      case PR_HPGL:
        s.relative = code == PR_HPGL;
        if (s.arguments == 0) continue;
        break;
      default: break;
    }
    if (!SetUp(code, status, log)) return false;
    // A circle first produces its centre with the pen up; its steps come in the following calls.
    if (code == CI_HPGL) return Produced(x, y, pen, false);
    // The first step is made at once, so a drawing instruction produces a position in the call
    // that read it.
    const bool down = Move(status);
    if (status == Error_SECMHPGL) return false;
    return Produced(x, y, pen, down);
  }
}

// ---- the file scan ----------------------------------------------------------------------

struct TextBuffer {
  char text[kBufferChars + 2];
  int32_t length = 0;
  bool exhausted = false;
};

// Fewer than 48 unread characters: the rest moves to the front and the
// file's lines are appended (without their line ends) until fewer than 16
// characters are free; a line longer than the room comes in pieces.
bool Refill(IOHandle& file, TextBuffer& b, int32_t& position, std::string& error) {
  if (b.exhausted || b.length - position >= kRefillBelow) return true;
  const int32_t rest = b.length - position;
  std::memmove(b.text, b.text + position, size_t(rest));
  b.length = rest;
  position = 0;
  // Example: 30 unread characters moved to the front leave 97 free, so up to 97 more are read, and
  // reading stops once fewer than 16 are free. Error -39 from the file layer marks the file as
  // exhausted; any other error returns its message.
  while (!b.exhausted && kBufferChars - 1 - b.length >= kLeaveFree) {
    int32_t count = kBufferChars - 1 - b.length;
    if (!ReadLine_IOBytes(file, count, b.text + b.length)) {
      if (GetError_IOFiles() == -39) {
        b.exhausted = true;
      } else {
        char message[128];
        Message_IOFiles(GetError_IOFiles(), message);
        error = message;
        b.text[b.length] = 0;
        return false;
      }
      break;
    }
    // The count read is clipped to the free room, and a negative count counts as nothing.
    if (count < 0) count = 0;
    b.length += std::min(count, kBufferChars - 1 - b.length);
  }
  b.text[b.length] = 0;
  return true;
}

// Test mode prints the call number, the read position over the buffer length, and the buffer text.
void TestLine(int32_t call, int32_t position, const TextBuffer& b) {
  WriteInt_TermIO(call, 5);
  WriteString_TermIO(StrIn::C(": "));
  WriteInt_TermIO(position, 3);
  WriteString_TermIO(StrIn::C("/"));
  WriteInt_TermIO(b.length, 3);
  WriteString_TermIO(StrIn::C(" \""));
  WriteString_TermIO(StrIn::C(b.text));
  WriteString_TermIO(StrIn::C("\""));
  WriteLn_TermIO();
}

// Reads the opened file into the template positions; the failure's text,
// or "" when it succeeded.
std::string ScanOpened(IOHandle& file) {
  HPGLState& s = S();
  TextBuffer b;
  b.text[0] = 0;
  int32_t position = 0;
  uint8_t status = Start_SECMHPGL;
  std::string error, log;
  s.points = 0;
  int32_t calls = 0, produced = 0;
  bool lastPen = false;
  double originX = 0.0, originY = 0.0;
  for (;;) {
    if (!Refill(file, b, position, error)) return error;
    ++calls;
    if (s.testMode) TestLine(calls, position, b);
    double x = 0.0, y = 0.0;
    bool pen = false;
    if (Scan_SECMHPGL(b.text, position, x, y, pen, status, log)) {
      if (++produced >= kMostCalls) return "Too many parsing loops.";
      if (status != Ready_SECMHPGL && status != Drawing_SECMHPGL) return "Unexpected state.";
      // A position counts as drawing while an instruction is active; until the first point is
      // stored, the origin follows such positions, and every point is stored relative to it.
      const bool drawing = status == Drawing_SECMHPGL || s.activeInstruction != 0;
      if (s.points == 0 && drawing) {
        originX = x;
        originY = y;
      }
      // Only pen-down steps are stored, with Y negated and z 0; the pen flag marks a point after a
      // pen-up position, the start of a stroke.
      if (status == Drawing_SECMHPGL && pen) {
        if (s.points >= kHPGLPoints_SECMGlobal) return "Too many scanning steps.";
        HPGLPoint_SECMGlobal& p = HPGLPosition_SECMGlobal[s.points++];
        p.x = x - originX;
        p.y = -(y - originY);
        p.z = 0.0;
        p.pen = !lastPen;
        if (s.testMode) Positions_SECMHPGL.marker(p.x, p.y);
      }
      lastPen = pen;
      continue;
    }
    // At End with lines still in the file, the position goes to the buffer's end and the status
    // back to Ready, so the next Refill keeps nothing and appends the following lines.
    if (status == End_SECMHPGL) {
      if (b.exhausted) return "";
      // The whole buffer is read: the next lines follow.
      position = b.length;
      status = Ready_SECMHPGL;
      continue;
    }
    // On an error the log holds its text.
    return log.empty() ? "unknown status" : log;
  }
}

// On cancel both values stay and FALSE is returned.
bool AskCoordinates() {
  HPGLState& s = S();
  double range = s.scalingRange, increment = s.minIncrement;
  if (!Two_InputDialog(StrIn::C("Coordinate Parameters:"), StrIn::C("   Scaling Range"), &range,
                       LongReal_InputDialog, StrIn::C("   Minimal Increment"), &increment, LongReal_InputDialog))
    return false;
  s.scalingRange = range;
  s.minIncrement = increment;
  return true;
}

}  // namespace

// Defaults are no test mode, scaling range 1, increment 0 (each move reaches its target in one
// step) and unit scales.
void InitModule_SECMHPGL() {
  HPGLState& s = S();
  s = HPGLState{};
  s.testMode = false;
  s.scalingRange = 1.0;
  s.minIncrement = 0.0;
  s.xScale = s.yScale = 1.0;
  ResetState();
}

// Returns TRUE with a produced position, or when called with status End. Returns FALSE when the
// text runs out in this call (status End) or on an error; x, y then hold the scaled pen.
bool Scan_SECMHPGL(const char* text, int32_t& position, double& x, double& y, bool& pen, uint8_t& status,
                   std::string& log) {
  if (text == nullptr) text = "";
  switch (status) {
    case Start_SECMHPGL:
      position = 0;
      ResetState();
      break;
    case Ready_SECMHPGL: break;
    case Drawing_SECMHPGL: {
      // A move that has ended falls through to read the next instruction in the same call.
      const bool down = Move(status);
      if (status == Drawing_SECMHPGL) return Produced(x, y, pen, down);
      break;
    }
    case Error_SECMHPGL: return false;
    case End_SECMHPGL: return true;
    default: return Fail(status, log, "unknown status");
  }
  // A position outside the text reads as its end.
  const int32_t length = int32_t(std::strlen(text));
  if (position < 0 || position > length) position = length;
  status = Ready_SECMHPGL;
  // x, y and pen start as the present pen, and keep those values when nothing is produced.
  Scaled(x, y);
  pen = S().penDown;
  return ReadInstructions(text, position, x, y, pen, status, log);
}

// Returns the count of stored points, 0 when the file cannot be opened, and -1 after a failed
// parse, which is also shown in an alert.
int32_t ScanPath_SECMHPGL(const std::string& path) {
  HPGLState& s = S();
  IOHandle file;
  if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOShared, file)) {
    IOError_Alert(StrIn::C("Error opening file"));
    return 0;
  }
  if (s.testMode) {
    WriteString_TermIO(StrIn::C("Parsing file \""));
    WriteString_TermIO(StrIn::C(path.c_str()));
    WriteString_TermIO(StrIn::C("\""));
    WriteLn_TermIO();
  }
  const std::string error = ScanOpened(file);
  Close_IOBytes(file);
  if (!error.empty()) {
    OK_Alert(StrIn::C(("Parsing HPGL file failed: " + error).c_str()));
    return -1;
  }
  if (s.testMode) WriteLine_TermIO(StrIn::C("End of parsing."));
  return s.points;
}

// Takes the increment from the settings and the scaling from the scaling range, then offers the
// file choice starting at fileName. A cancel returns 0; otherwise fileName takes the chosen path.
int32_t ScanFile_SECMHPGL(std::string& fileName) {
  HPGLState& s = S();
  s.testMode = false;
  s.minIncrement = SECMSettings_SECMGlobal.MinIncrement / 0.0254;
  SetScaling(-s.scalingRange, -s.scalingRange, s.scalingRange, s.scalingRange);
  char path[256] = "";
  std::strncpy(path, fileName.c_str(), sizeof path - 1);
  if (!SelectFile_FileIO(StrOut(path), StrIn::C("HPGL file"), StrIn::C(""), 1, false)) return 0;
  fileName = path;
  return ScanPath_SECMHPGL(fileName);
}

// The offsets are multiplied by 1e-6 and added to the pen before scaling; a test-mode SetScaling
// replaces them.
void SetOffset_SECMHPGL(double xOffset, double yOffset) {
  S().xOffset = xOffset * 0.000001;
  S().yOffset = yOffset * 0.000001;
}

// Scans a chosen file in test mode with the entered range and increment, showing markers in the
// view.
void TestScan_SECMHPGL() {
  HPGLState& s = S();
  if (!AskCoordinates()) return;
  s.testMode = true;
  SetScaling(-s.scalingRange, -s.scalingRange, s.scalingRange, s.scalingRange);
  Positions_SECMHPGL.structure();
  char path[256] = "";
  if (SelectFile_FileIO(StrOut(path), StrIn::C("HPGL file"), StrIn::C(""), 1, false)) ScanPath_SECMHPGL(path);
  s.testMode = false;
}

// Runs an edited command string of at most 128 characters step by step in test mode, marking each
// pen-down position in the view. It repeats until the string or the coordinates dialog is
// cancelled.
void Test_SECMHPGL() {
  HPGLState& s = S();
  char command[129] = "PU 0.0,0.0; EA 0.2,0.2; PD0.3, 0.3;";
  for (;;) {
    if (!EditString_Alert(StrIn::C("command string"), StrOut(command))) return;
    if (!AskCoordinates()) return;
    s.testMode = true;
    SetScaling(-s.scalingRange, -s.scalingRange, s.scalingRange, s.scalingRange);
    Positions_SECMHPGL.structure();
    int32_t position = 0;
    uint8_t status = Start_SECMHPGL;
    std::string log;
    // As many steps as a file scan takes at most.
    for (int32_t calls = 0; calls < kMostCalls; ++calls) {
      double x = 0.0, y = 0.0;
      bool pen = false;
      if (!Scan_SECMHPGL(command, position, x, y, pen, status, log)) break;
      if (status != Ready_SECMHPGL && status != Drawing_SECMHPGL) break;
      if (pen) Positions_SECMHPGL.marker(x, y);
    }
    s.testMode = false;
  }
}
