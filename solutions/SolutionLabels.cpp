// Labels of the solution shown and listings of the solutions of the tree
// shown: to ASCII and Igor text files, the printer and the Notebook.
#include <cstring>
#include <string>
#include <vector>

#include "core/BufferText.h"
#include "core/Shell.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/RealTime.h"
#include "core/SafeSave.h"
#include "core/Store.h"
#include "dialogs/Alert.h"
#include "dialogs/FileSelect.h"
#include "solutions/SolutionDialog.h"
#include "state/Setup.h"
#include "text/Printer.h"
#include "window/Graphics.h"
#include "window/TermIO.h"

namespace {

// Reads at most n bytes and stops at the first NUL, so a fixed-size field filled to its last byte
// yields all n characters.
std::string Text(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }
template <size_t N>
std::string Text(const char (&s)[N]) {
  return Text(s, N);
}

// Each formatter writes into a 40-byte buffer that starts empty, so a decoder that writes nothing
// gives an empty string.
std::string Int(int32_t v, int32_t width) {
  char t[40] = "";
  Integer_Decode(v, StrOut(t), width);
  return t;
}
std::string Fixed(double v) {
  char t[40] = "";
  Fixed_Decode(v, StrOut(t), 5, 2);
  return t;
}
std::string Eng(double v) {
  char t[40] = "";
  Engineering_Decode(v, StrOut(t), 7);
  return t;
}

// Truncates to n bytes and leaves shorter text as it is; label lines are cut at 160 bytes and
// listing lines at 256.
std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

std::string DateTime() {
  char t[80] = "";
  ToDate_RealTime(GetTime_RealTime(), StrOut(t), true, false);
  return t;
}

// The name of the export file: the last one (or the base file), with the
// export's extension, chosen by the user; FALSE when cancelled.
// A label file's own question ("File exists - Append") is asked when it is
// opened (ownQuestion); the chooser asks about replacing any other.
bool ExportFileName(const char* extension, const char* filter, const char* prompt, bool ownQuestion,
                    std::string& path) {
  // The start name is the last export's name, or else the base file's, with its extension swapped:
  // "/data/base.sol" becomes "/data/base.asc", while in "/data.v2/base" the dot lies before the
  // last slash, so nothing is cut and it becomes "/data.v2/base.asc".
  std::string name = Text(ASCIIFileName_3);
  if (name.empty()) name = Text(Settings_Setup.SolBaseFile);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  name += extension;
  char chosen[256];
  Assign_Strings(StrOut(chosen), StrIn::C(name.c_str()));
  // The OwnQuestion flag is added only for label files, because OpenLabelFile asks the append
  // question itself.
  const uint16_t kind = ownQuestion ? 2 | OwnQuestion_FileSelect : 2;
  if (!Select_FileSelect(StrOut(chosen), StrIn::C(filter), kind, StrIn::C(prompt))) return false;
  // The chosen name is remembered for the next export only after the chooser succeeds.
  Assign_Strings(StrOut(ASCIIFileName_3), StrIn::C(chosen));
  path = chosen;
  return true;
}

// A label file: appended to, or written whole (new, or replacing the old
// one) through a temporary beside it, so that a kill or a full disk leaves
// the old file as it was.
struct LabelFile {
  // The handle comes from Open_IOBytes when appending and from Begin_SafeSave otherwise.
  IOHandle file;
  // Used only when whole is set.
  SafeSave save;
  bool whole = false;
};

// Opens a label file: appended to, replaced or created as the user says.
bool OpenLabelFile(const std::string& path, LabelFile& label) {
  int32_t length = 0;
  bool append = false;
  if (Lookup_IOFiles(StrIn::C(path.c_str()), length)) {
    // Answer 2 cancels and answer 1 appends; any other answer replaces the file, writing it whole.
    const int16_t answer = YesNoCancel_Alert("File exists - Append", 1);
    if (answer == 2) return false;
    append = answer == 1;
  }
  label.whole = !append;
  const bool open = append ? Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOAppend, label.file)
                           : Begin_SafeSave(StrIn::C(path.c_str()), nullptr, IOWrite, label.file, label.save);
  if (!open) {
    OK_Alert("Problems opening label file ");
    return false;
  }
  return true;
}

// Closes the file; a whole file takes its place only when every line was
// written. FALSE when it could not be closed or put in place.
bool CloseLabelFile(LabelFile& label, bool failed) {
  // An appended file is simply closed, so the lines written before a failure stay in it.
  if (!label.whole) return Close_IOBytes(label.file);
  if (failed) {
    // Aborting leaves the old file untouched; this counts as a successful close, so no closing
    // alert follows.
    Abort_SafeSave(label.file, label.save);
    return true;
  }
  return Commit_SafeSave(label.file, label.save, false);
}

bool WriteFileLine(IOHandle& file, const std::string& line) {
  // The count is passed as a named variable because WriteLine_IOBytes takes it by reference.
  int32_t count = static_cast<int32_t>(line.size());
  return WriteLine_IOBytes(file, count, line.c_str());
}

void DoASCII_31(const std::vector<std::string>& lines) {
  std::string path;
  if (!ExportFileName(".asc", "*.asc", "Select ASCII Label File:", true, path)) return;
  LabelFile file;
  if (!OpenLabelFile(path, file)) return;
  bool failed = false;
  // Writing stops at the first failed line, and CloseLabelFile then drops a whole file rather than
  // putting a partial one in place.
  for (const std::string& line : lines) {
    if (!WriteFileLine(file.file, line)) {
      WriteAlertLine_Hooks("Problems writing label file ");
      failed = true;
      break;
    }
  }
  if (!CloseLabelFile(file, failed)) WriteAlertLine_Hooks("Problems while closing label file ");
}

void DoIgor_32(const SolutionEntry& s) {
  std::string path;
  if (!ExportFileName(".itx", "*.itx", "Select Igor Label File:", true, path)) return;
  LabelFile file;
  if (!OpenLabelFile(path, file)) return;
  std::vector<std::string> lines = {"IGOR", "WAVES xline", "BEGIN", "0", "1", "END", "WAVES yline", "BEGIN", "0", "0",
                                    "END", "X Display yline vs xline",
                                    "X Modify rgb=(0,0,0),lsize=0.4,noLabel=2,axThick=0"};
  // Tags are stacked by their Y offset: index and name at 10, the pH line at 5, and chemical k at
  // -5k, so the third chemical sits at -15.
  lines.push_back(Cut("X Tag/A=LC/F=0/L=0/X=0/Y=10 yline,0,\"\\Z08\\f01" + Int(s.SolutionIndex, 0) + "\\t " +
                          Text(s.Name) + "\"",
                      160));
  lines.push_back(Cut("X Tag/A=LC/F=0/L=0/X=0/Y=5 yline,0,\"\\Z06\\f00 pH " + Fixed(s.PH) + " (" +
                          Text(s.PHCompound) + "), " + Eng(s.Osmolarity) + " Osmol, " + Text(s.NumericName) + ":" +
                          Eng(s.NumericValue) + "\"",
                      160));
  // The chemical accessors take a non-const pointer; they are only read through here.
  auto* sol = const_cast<SolutionEntry*>(&s);
  const int32_t n = Chemicals_SolutionDialog(sol);
  for (int32_t k = 1; k <= n; ++k) {
    const ChemicalEntry& c = *Chemical_SolutionDialog(sol, k);
    lines.push_back(Cut("X Tag/A=LC/F=0/L=0/X=0/Y=" + Int(-5 * k, 0) + " yline,0,\"\\Z06\\f00" + Eng(c.Concentration) +
                            "M\\t" + Text(c.ChemicalName) + "\"",
                        160));
  }
  lines.push_back("X Layout Graph0");
  lines.push_back("X Modify trans=1, frame=0");
  bool failed = false;
  // The write is the left operand, so every line is still attempted after a failure, and one alert
  // covers all of them.
  for (const std::string& line : lines) failed = !WriteFileLine(file.file, line) || failed;
  if (failed) WriteAlertLine_Hooks("Problems writing label file ");
  if (!CloseLabelFile(file, failed)) OK_Alert("Problems while closing label file ");
}

// Two copies of the label side by side at the top of a printed page: a
// large one at the left with headings, a smaller one at the right.
void DoPrinter_34(const SolutionEntry& s) {
  // Each failure path closes what is already open in reverse order: the page, then the job.
  if (!NewJob_Printer()) return;
  if (!StartPage_Printer(RootWindow_Shell)) {
    CloseJob_Printer();
    return;
  }
  GraphicsWindow* w = CreateWindow_Graphics(PageWindow_Printer(), 0.1, 0.1, 0.9, 0.95);
  if (!w) {
    OK_Alert("Creation of window failed.");
    ClosePage_Printer();
    CloseJob_Printer();
    return;
  }
  // Unit scaling makes every coordinate below a fraction of the window.
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  auto* sol = const_cast<SolutionEntry*>(&s);
  const int32_t size = PrintTextSize_17;
  struct Copy {
    double x, h, width;
    int32_t title, body;
  } const copies[2] = {{0.0, 0.013, 0.38, size, size * 8 / 11}, {0.5, 0.01, 0.3, size * 8 / 11, size * 6 / 11}};
  for (int32_t k = 0; k < 2; ++k) {
    const Copy& c = copies[k];
    double y = 0.98;
    // y is captured by reference, so each call draws at the current height, which the steps below
    // lower.
    auto text = [&](double x, const std::string& t) { Text_Graphics(w, x, y, StrIn::C(Cut(t, 160).c_str())); };
    auto rule = [&] { Line_Graphics(w, c.x, y, c.x + c.width, y); };
    SetFont_Graphics(w, PrintFont_16, c.title, 0);
    text(c.x, Int(s.SolutionIndex, 9) + "  " + Text(s.Name));
    y -= 1.3 * c.h;
    SetFont_Graphics(w, PrintFont_16, c.body, 0);
    std::string ph = "pH " + Fixed(s.PH) + " (" + Text(s.PHCompound);
    // A zero osmolarity is left out of the printed label, unlike in the ASCII and Igor labels.
    ph += s.Osmolarity != 0.0 ? "), " + Eng(s.Osmolarity) + " Osmol" : ")";
    text(c.x, ph);
    y -= c.h;
    text(c.x, Text(s.NumericName) + ":" + Eng(s.NumericValue));
    y -= 0.5 * c.h;
    rule();
    y -= 1.4 * c.h;
    // Column headings appear only on the large left copy.
    if (k == 0) {
      text(c.x, "Ingredient");
      text(c.x + 0.78 * c.width, "Conc");
      y -= 0.5 * c.h;
      rule();
      y -= 1.4 * c.h;
    }
    for (int32_t n = 1; n <= Chemicals_SolutionDialog(sol); ++n) {
      const ChemicalEntry& chem = *Chemical_SolutionDialog(sol, n);
      text(c.x, Text(chem.ChemicalName));
      std::string conc = Eng(chem.Concentration);
      // Puts a space before the last character of the decoded value; a string "12k" prints as "12
      // kM".
      if (!conc.empty()) conc.insert(conc.size() - 1, " ");
      text(c.x + 0.78 * c.width, conc + "M");
      y -= c.h;
    }
    // The last row already stepped down a full line, so this raises y half a line and the closing
    // rule sits half a line under that row.
    y += 0.5 * c.h;
    rule();
    y -= 1.4 * c.h;
    text(c.x, DateTime());
  }
  RemoveWindow_Graphics(w);
  ClosePage_Printer();
  CloseJob_Printer();
}

// Two header lines (the base file name and the current date and time) are followed by one line per
// entry of the shown root, in tree order. With no root, only the header remains.
std::vector<std::string> ListingLines() {
  std::vector<std::string> lines;
  lines.push_back(Cut(Text(Settings_Setup.SolBaseFile), 256));
  lines.push_back(DateTime());
  const int32_t n = SRoot_8 ? Entries_Tree(SRoot_8) : 0;
  for (int32_t p = 1; p <= n; ++p) {
    const auto* s = static_cast<const SolutionEntry*>(Get_Tree(SRoot_8, p));
    lines.push_back(Cut(Int(s->SolutionIndex, 9) + "  " + Text(s->Name), 256));
  }
  return lines;
}

}  // namespace

std::vector<std::string> ASCIILabel_SolutionDialog(const SolutionEntry& s) {
  std::vector<std::string> lines;
  // The index is decoded with width 0 here, while the listing and the printer use width 9.
  lines.push_back(Cut("   " + Int(s.SolutionIndex, 0) + ": " + Text(s.Name), 160));
  lines.push_back(Cut(Text(s.NumericName) + ":" + Eng(s.NumericValue), 160));
  lines.push_back(Cut("pH " + Fixed(s.PH) + "   " + Text(s.PHCompound) + "    " + Eng(s.Osmolarity) + " Osmol", 160));
  auto* sol = const_cast<SolutionEntry*>(&s);
  for (int32_t k = 1; k <= Chemicals_SolutionDialog(sol); ++k) {
    const ChemicalEntry& c = *Chemical_SolutionDialog(sol, k);
    lines.push_back(Cut(Eng(c.Concentration) + "M  " + Text(c.ChemicalName), 160));
  }
  return lines;
}

std::vector<std::string> Listing_SolutionDialog() { return ListingLines(); }

void ExportLabel_SolutionDialog(int32_t choice) {
  // Without a shown solution nothing is exported, and an unknown choice does nothing.
  if (!SSol_9) return;
  switch (choice) {
    case 1: DoASCII_31(ASCIILabel_SolutionDialog(*SSol_9)); break;
    case 2: DoPrinter_34(*SSol_9); break;
    case 3: DoIgor_32(*SSol_9); break;
    case 4:
      for (const std::string& l : ASCIILabel_SolutionDialog(*SSol_9)) WriteLine_TermIO(StrIn::C(l.c_str()));
      break;
    default: break;
  }
}

void ExportListing_SolutionDialog(int32_t choice) {
  // The Notebook gets a blank line and then the listing written directly, without a buffer.
  if (choice == 3) {
    WriteLn_TermIO();
    for (const std::string& l : ListingLines()) WriteLine_TermIO(StrIn::C(l.c_str()));
    return;
  }
  // File and printer output go through a text buffer, which is deleted on every path once it has
  // been created.
  BufferHandle b = Create_Buffer("SolutionTextBuffer", TextLines_Buffer);
  if (!b) return;
  for (const std::string& l : ListingLines()) Append_BufferText(b, StrIn::C(l.c_str()));
  if (choice == 1) {
    std::string path;
    // A non-zero result from Text_Store is an error. A cancelled chooser stores nothing, and since
    // ownQuestion is false, the chooser itself asks about replacing an existing file.
    if (ExportFileName(".list", "*.list", "Select ASCII Listing File:", false, path) &&
        Text_Store(b, StrIn::C(path.c_str()), nullptr) != 0)
      IOError_Alert("Error storing Listing file");
  } else if (choice == 2 && NewJob_Printer()) {
    PrintBuffer_Printer(b, PrintFont_16, PrintTextSize_17);
    CloseJob_Printer();
  }
  Delete_Buffer(b);
}
