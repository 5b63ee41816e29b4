/*
 * Builds the text listing of the active method's functions. FunctionLine_OnlineFill writes the
 * number and ": " into a Line. Function then appends a formula chosen by the function's Kind, and
 * follows each operand through Operand, which calls Function again for an earlier function. List
 * expands the method first, then walks the functions from 1 until GetFunction_OnlineFill fails. It
 * sends each line to the Notebook, or to a paste buffer that is put on the clipboard at the end.
 */
#include "analysis_window/OnlineFillList.h"

#include <algorithm>
#include <cstring>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "control/CopyToClipboard.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Decode.h"
#include "state/Setup.h"
#include "window/ScrapUtil.h"
#include "window/TermIO.h"

namespace {

constexpr size_t kLine = 256;

// What a line holds; writing stops once it is full, so that operands that
// refer to each other many times over cannot make the work grow without
// end.
struct Line {
  std::string text;
  bool Full() const { return text.size() >= kLine; }
  // Appends only the room that is left. For example, text of 250 characters plus a 10-character
  // string keeps 6 of those characters, so text never exceeds kLine.
  void Add(const char* s, size_t n) {
    if (!Full()) text.append(s, std::min(n, kLine - text.size()));
  }
  void Add(const char* s) { Add(s, std::strlen(s)); }
};

// Fixed-size fields need not end in a terminator, so strnlen stops at the field's size.
std::string Bounded(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::string Name(const OnlineFunction& f) {
  // An empty Name, with a zero first character, falls back to the Label.
  return f.Name[0] ? Bounded(f.Name, sizeof f.Name) : Bounded(f.Label, sizeof f.Label);
}

// k is 1-based, so k = 1 reads ValueName[0]. Every caller checks that k is within 1 to 32 first.
std::string ValueName(int32_t k) { return Bounded(Settings_Setup.ValueName[k - 1], sizeof Settings_Setup.ValueName[0]); }

std::string NumberText(double value) {
  char t[40] = " ";
  Engineering_Decode(value, StrOut(t, 39), 8);
  return t;
}

std::string Percent(double value) {
  char t[40] = "";
  Fixed_Decode(value, StrOut(t, 39), 6, 1);
  return t;
}

// These kinds are 27 Equation, 28 Constant, 29–32 arithmetic, 33–38 the one-operand math kinds, 65
// "in", 73 and 74 arctan and 98 Y(x). Only these are bracketed when they appear as an operand.
bool Bracketed(uint8_t k) { return (k >= 27 && k <= 38) || k == 65 || k == 73 || k == 74 || k == 98; }

void Function(int32_t n, bool nested, Line& line);

// Operand k of function n. An operand can only refer to a function before
// its own; a reference to itself or to a later one is written as an error
// instead of being followed.
void Operand(int32_t n, int32_t k, bool left, bool nested, Line& line) {
  // Only earlier functions are followed, so the recursion always moves to a lower index. For
  // example, function 5 with LeftOp 5 gets the error text instead of recursing.
  if (k >= n) {
    line.Add(left ? " ERROR: left argument > function index! " : " ERROR: right argument > function index! ");
    return;
  }
  Function(k, nested, line);
}

void Function(int32_t n, bool nested, Line& line) {
  OnlineFunction* f = nullptr;
  // Work stops as soon as the line is full or the function is missing. Bounded-length output also
  // bounds the recursion.
  if (line.Full() || !GetFunction_OnlineFill(n, f)) return;
  const uint8_t k = f->Kind;
  // A function at the top of a line is never bracketed; only an operand can be.
  const bool brackets = nested && Bracketed(k);
  const std::string name = Name(*f);
  auto A = [&] { Operand(n, f->LeftOp, true, true, line); };
  auto B = [&] { Operand(n, f->RightOp, false, true, line); };
  if (brackets) line.Add(" [ ");
  // Kind 27 writes just its name here; its equation text is appended after any closing bracket,
  // further down.
  if (k <= 3 || k == 24 || k == 51 || k == 52 || (k >= 60 && k <= 64) || k == 27) {
    line.Add(name.c_str());
  } else if (k == 28) {
    line.Add(name.c_str());
    // A SourceVal from 1 to 32 names a value; any other SourceVal shows the Constant instead.
    if (f->SourceVal >= 1 && f->SourceVal <= 32) {
      line.Add(" = ");
      line.Add(ValueName(f->SourceVal).c_str());
    } else {
      line.Add(" =");
      line.Add(NumberText(f->Constant).c_str());
    }
  } else if ((k >= 29 && k <= 32) || k == 65) {
    static const char* const ops[] = {" + ", " - ", " * ", " / "};
    line.Add(name.c_str());
    line.Add(" = ");
    A();
    // ops is indexed by k − 29, so k = 31 writes " * ". Kind 65 writes " in " instead.
    line.Add(k == 65 ? " in " : ops[k - 29]);
    B();
  } else if (k == 33 || k == 34 || k == 35 || k == 73) {
    line.Add(name.c_str());
    line.Add(" = ");
    line.Add(k == 33 ? "abs( " : k == 34 ? "log( " : k == 35 ? "sqr( " : "atan( ");
    // The one-operand kinds use only the right operand.
    B();
    line.Add(" )");
  } else if (k == 36) {
    line.Add(name.c_str());
    line.Add(" = 1 / ");
    B();
  } else if (k == 37 || k == 38 || k == 74) {
    line.Add(name.c_str());
    line.Add(" = ");
    line.Add(k == 37 ? "1 / log( " : k == 38 ? "1 / sqr( " : "1 / atan( ");
    B();
    line.Add(" )");
  } else if (k >= 89 && k <= 95) {
    line.Add(name.c_str());
    line.Add(" :");
    // The Constant is shown as a percentage and so is its complement. For example, 0.25 is shown
    // as 25.0 % and 75.0 %.
    line.Add(Percent(100.0 * f->Constant).c_str());
    line.Add(" % ->");
    line.Add(Percent(100.0 * (1.0 - f->Constant)).c_str());
    line.Add(" %");
  } else if (k == 98) {
    line.Add("Y(");
    line.Add(f->SourceVal >= 1 && f->SourceVal <= 32 ? ValueName(f->SourceVal).c_str()
                                                      : NumberText(f->Constant).c_str());
    line.Add(")");
  } else if (k == 100 || k == 101) {
    line.Add(name.c_str());
    line.Add("( ");
    // The left operand here is not marked as nested, so it gets no brackets.
    Operand(n, f->LeftOp, true, false, line);
    line.Add(" )");
  } else {
    line.Add(name.c_str());
    char t[24] = "";
    // The suffix is "_" with YTrace for values up to 32. Above 32 it is "_B" with YTrace − 32, so
    // 35 is numbered 3 after "_B".
    if (f->YTrace <= 32) {
      Assign_Strings(t, "_");
      Integer_Decode(f->YTrace, StrOut(t, 23), 0);
    } else {
      Assign_Strings(t, "_B");
      Integer_Decode(f->YTrace - 32, StrOut(t, 23), 0);
    }
    line.Add(t);
  }
  if (brackets) line.Add(" ]");
  if (k == 27) {
    line.Add(" \"");
    line.Add(Bounded(f->Equation, sizeof f->Equation).c_str());
    line.Add("\"");
  }
}

void List(bool clipboard) {
  // The method is expanded before the walk, so the functions are read after expansion.
  Expand_OnlineProcs();
  BufferHandle paste = nullptr;
  if (clipboard) {
    paste = Create_Buffer("Edit.Paste", TextLines_Buffer);
    if (!paste) {
      WriteAlertLine_TermIO("Could not create paste buffer.");
      return;
    }
  } else {
    WriteLn_TermIO();
  }
  OnlineFunction* f = nullptr;
  for (int32_t n = 1; GetFunction_OnlineFill(n, f); ++n) {
    FunctionName_OnlineFill(*f);
    const std::string line = FunctionLine_OnlineFill(n);
    if (clipboard) Append_BufferText(paste, StrIn::C(line.c_str()));
    else WriteLine_TermIO(StrIn::C(line.c_str()));
  }
  if (clipboard) {
    // An empty line closes the listing before the buffer goes onto the system clipboard.
    Append_BufferText(paste, "");
    PutPasteBuffer_ScrapUtil();
  }
}

}  // namespace

std::string FunctionLine_OnlineFill(int32_t n) {
  OnlineFunction* f = nullptr;
  if (!GetFunction_OnlineFill(n, f)) return {};
  Line line;
  char number[16] = "";
  // Numbers beyond the three columns are written whole rather than as
  // an overflow field.
  Integer_Decode(n, StrOut(number, 15), n > 999 ? 0 : 3);
  line.Add(number);
  line.Add(": ");
  // The top-level call passes nested as false, so the function itself is not bracketed.
  Function(n, false, line);
  return line.text;
}

void ListFunction_OnlineFill() { List(false); }

void ToClipboard_OnlineFill() {
  // When the Option copy dialog handles the copy, no listing is made.
  if (OptionCopyDialog_CopyToClipboard()) return;
  List(true);
}
