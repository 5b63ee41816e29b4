#include "core/MacEnv.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstring>

#include "core/Buffer.h"
#include "core/EncodeUt.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "core/LogUtil.h"
#include "core/OSLayer.h"
#include "core/Platform.h"
#include "core/RealTime.h"
#include "core/Shell.h"
#include "core/UserQueue.h"
#include "numerics/LongMath.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"

FourCharCode Creator_MacEnv = 0;
char ShortName_MacEnv[40] = "";
char LongName_MacEnv[40] = "";
char Version_MacEnv[80] = "";
StartupProc StartupProc_MacEnv = nullptr;
QuitProc QuitProc_MacEnv = Terminate_MacEnv;
QuitProc SignalQuitProc_MacEnv = Terminate_MacEnv;
int32_t QuitSignal_MacEnv = 0;
char CommandLine_MacEnv[1024] = "";
bool Terminated_MacEnv = false;
double ScreenFactor_MacEnv = 1.0;
double FontFactor_MacEnv = 1.0;
double WinToMacScaling_MacEnv = 1.0;
bool CombinedNames_MacEnv = false;
void* LogoWindowPtr_MacEnv = nullptr;
bool LogoShown_MacEnv = false;
bool LogoSuppressed_MacEnv = false;
void* theMenuBar_MacEnv = nullptr;
void* theWindowPtr_MacEnv = nullptr;
SystemEvent theEvent_MacEnv = {};
bool gInBackground_MacEnv = false;
void* AdrNegOne_MacEnv = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
DefineProgramProc DefineProgramProc_MacEnv = nullptr;
EnvironmentProcs Environment_MacEnv = {};

namespace {
char LogoMessage_2[80] = "";
bool initialized = false;
volatile std::sig_atomic_t quitRequested = 0;

constexpr int32_t kWorkHigh = 255;

// Scans the command line for the argument whose closing quote lies at
// `end` (the position just behind an occurrence of the key). TRUE with
// the argument in result when there is one.
bool ScanArgument(int32_t end, StrOut result) {
  char work[kWorkHigh + 1];
  bool inQuotes = false;
  int32_t i = 0;
  int32_t j = 0;
  for (;;) {
    char c = CommandLine_MacEnv[i];
    work[j] = c;
    if (c == '"') {
      if (inQuotes && i == end) {
        work[j] = 0;
        Assign_Strings(result, work);
        return true;
      }
      inQuotes = !inQuotes;
      j = -1;
    } else if ((c == ',' || c == ' ') && !inQuotes) {
      if (i == end) {
        work[j] = 0;
        Assign_Strings(result, work);
        return true;
      }
      // Past the key: it ended inside an argument, not at its end.
      if (i > end) return false;
      j = -1;
    } else if (c == 0) {
      if (!inQuotes && i == end) {
        Assign_Strings(result, work);
        return true;
      }
      return false;
    }
    ++i;
    ++j;
    if (i >= kCommandLineHigh_MacEnv || j >= kWorkHigh) return false;
  }
}
}  // namespace

void Terminate_MacEnv() { Terminated_MacEnv = true; }

void AlertAndExit_MacEnv(StrIn message) {
  if (Length_Strings(message) > 0) {
    char text[256];
    Assign_Strings(text, message);
    // Until the alert layer installs its procedures: the system beep and
    // the OK alert hook (which records the message).
    Sys_Beep(1);
    OKAlert_Hooks(text);
  }
  Terminate_MacEnv();
}

bool GetFromCommandLine_MacEnv(StrOut result, StrIn key) {
  int32_t keyLength = Length_Strings(key);
  if (keyLength <= 0) return false;
  // Every occurrence of the key is tried, so that a key that also occurs
  // inside an earlier argument does not hide the argument it ends.
  int32_t pos = SearchCap_Strings(CommandLine_MacEnv, key, 0);
  while (pos >= 0) {
    if (ScanArgument(pos + keyLength, result)) return true;
    pos = SearchCap_Strings(CommandLine_MacEnv, key, pos + 1);
  }
  return false;
}

namespace {

// ---- the logo window --------------------------------------------------------------------

constexpr int16_t kGeneva = 3;  // the Geneva font of the graphics layer
constexpr RGBColour kBlue{0x0000, 0x0000, 0xFFFF};
constexpr RGBColour kRed{0xFFFF, 0x0000, 0x0000};
constexpr RGBColour kBlack{0x0000, 0x0000, 0x0000};
constexpr RGBColour kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// The build's version number and date, shown in the version text.
constexpr char kVersionNumber[] = "v0.1";

// Logo units to pixels, and point sizes to the scaled font size.
int32_t Px(double units) { return static_cast<int32_t>(std::lround(units * ScreenFactor_MacEnv)); }
int16_t Pt(double points) { return static_cast<int16_t>(std::lround(points * FontFactor_MacEnv)); }
PRect LogoRect(double left, double top, double right, double bottom) {
  return MakeRect_PTypes(Px(left), Px(top), Px(right), Px(bottom));
}

PWindow* LogoWindow() {
  auto* w = static_cast<PWindow*>(LogoWindowPtr_MacEnv);
  return (w != nullptr && IsWindow_PScreen(w)) ? w : nullptr;
}

void SetLogoFont(double points, const RGBColour& colour) {
  TextFont_PDraw(kGeneva);
  TextSize_PDraw(Pt(points));
  TextFace_PDraw(0);
  TextMode_PDraw(0);
  RGBForeColor_PDraw(colour);
  RGBBackColor_PDraw(kWhite);
}

// Text at a baseline in pixels. The text mode fills the text's box (its
// ascent above and its descent below the baseline) with white first.
void DrawTextPx(int32_t h, int32_t v, double points, const RGBColour& colour, const char* text) {
  SetLogoFont(points, colour);
  MoveTo_PDraw(h, v);
  DrawString_PDraw(text);
}

void DrawTextAt(double h, double v, double points, const RGBColour& colour, const char* text) {
  DrawTextPx(Px(h), Px(v), points, colour, text);
}

// The distance from one baseline to the next for the size: ascent, descent
// and leading, so that no line's box reaches into the line above.
int32_t LinePitch(double points) {
  SetLogoFont(points, kBlack);
  PFontInfo info;
  GetFontInfo_PDraw(info);
  return info.ascent + info.descent + info.leading;
}

// The message line's top (logo units): the maker's block ends above it.
constexpr double kMessageTop = 201;

// Lines of one size set one below the other: a baseline one pitch below
// the one before, with a paragraph gap where asked.
struct LineLayout {
  double points;
  int32_t pitch;
  int32_t baseline;
  int32_t gap;
  bool first = true;
  LineLayout(double size, double firstBaseline, int32_t gapPixels)
      : points(size), pitch(LinePitch(size)), baseline(Px(firstBaseline)), gap(gapPixels) {}
  int32_t Next(bool paragraph) {
    if (!first) baseline += pitch + (paragraph ? gap : 0);
    first = false;
    return baseline;
  }
  void Line(double h, const RGBColour& colour, const char* text, bool paragraph = false) {
    DrawTextPx(Px(h), Next(paragraph), points, colour, text);
  }
  // A label and its value on one line.
  void Pair(double h1, const char* label, double h2, const char* value, bool paragraph = false) {
    const int32_t v = Next(paragraph);
    DrawTextPx(Px(h1), v, points, kBlack, label);
    DrawTextPx(Px(h2), v, points, kBlack, value);
  }
};

// The maker's block: seven lines in three paragraphs from the baseline at
// 103; the paragraph gap (5 units at most) is what room above the message
// line leaves once every line has its full pitch.
void DrawContactBlock() {
  constexpr int32_t kLines = 7, kGaps = 2;
  const int32_t pitch = LinePitch(12);
  PFontInfo info;
  GetFontInfo_PDraw(info);
  const int32_t room = Px(kMessageTop) - Px(103) - info.descent - (kLines - 1) * pitch;
  const int32_t gap = std::clamp(room / kGaps, 0, Px(5));
  LineLayout contact(12, 103, gap);
  contact.Line(148, kBlack, "Galvora Instruments");
  contact.Line(148, kBlack, "Laboratory Systems");
  contact.Pair(148, "web", 192, "galvora.example", true);
  contact.Pair(148, "e-mail", 192, "lab@galvora.example");
  contact.Line(148, kBlack, "Service hotline");
  contact.Pair(148, "Tel", 178, "+00 000 0000 000", true);
  contact.Pair(148, "Fax", 178, "+00 000 0000 001");
}

// Shows the window (in front) when it exists; otherwise creates it unless
// the logo is suppressed. TRUE when a window exists.
bool CreateLogo() {
  if (PWindow* w = LogoWindow()) {
    ShowWindow_PScreen(w);
    BringToFront_PScreen(w);
  } else if (!LogoSuppressed_MacEnv) {
    // The dialog-box frame, no close box, in front of all windows.
    LogoWindowPtr_MacEnv = NewWindow_PScreen(LogoRect(140, 102, 468, 344), "About", true, DialogFrame_PScreen,
                                             true, false, nullptr);
  }
  LogoShown_MacEnv = LogoWindow() != nullptr;
  return LogoShown_MacEnv;
}

// The mark: a current trace rising out of a baseline into three peaks of
// growing height over an electrode bar, all filled.
void DrawLogoMark() {
  RGBForeColor_PDraw(kBlue);
  PaintRect_PDraw(LogoRect(11, 126, 142, 131));
  PaintOval_PDraw(LogoRect(16, 112, 40, 126));
  PaintOval_PDraw(LogoRect(44, 104, 76, 126));
  PaintOval_PDraw(LogoRect(80, 94, 122, 126));
  PaintRect_PDraw(LogoRect(126, 98, 142, 126));
}

void DrawLogo() {
  PWindow* w = LogoWindow();
  if (w == nullptr) return;
  PPort* port = GetWindowPort_PScreen(w);
  SetPort_PDraw(port);
  PenNormal_PDraw();
  RGBBackColor_PDraw(kWhite);
  EraseRect_PDraw(GetPortBounds_PDraw(port));
  DrawLogoMark();
  DrawTextAt(10, 24, 18, kBlue, LongName_MacEnv);
  DrawTextAt(10, 62, 12, kRed, Version_MacEnv);
  // The about line one pitch below the version at least.
  DrawTextPx(Px(10), std::max(Px(80), Px(62) + LinePitch(12)), 12, kRed, "Electrochemistry workstation");
  DrawContactBlock();
}

// The about box's OK button.
void DrawAbout() {
  PRect ok = LogoRect(124, 211, 204, 230);
  RGBForeColor_PDraw(kBlack);
  PenNormal_PDraw();
  FrameRoundRect_PDraw(ok, Px(10), Px(10));
  PenSize_PDraw(3, 3);
  PRect outline = LogoRect(124 - 4, 211 - 4, 204 + 4, 230 + 4);
  FrameRoundRect_PDraw(outline, Px(16), Px(16));
  PenNormal_PDraw();
  TextFont_PDraw(kGeneva);
  TextSize_PDraw(Pt(12));
  TextFace_PDraw(0);
  TextMode_PDraw(0);
  PFontInfo info;
  GetFontInfo_PDraw(info);
  int32_t width = TextWidth_PDraw("OK", 2);
  MoveTo_PDraw((ok.left + ok.right - width) / 2, (ok.top + ok.bottom + info.ascent - info.descent) / 2);
  DrawString_PDraw("OK");
}

void Flush() { Present_PBackend(); }

// ---- high-level events ------------------------------------------------------------------

constexpr int16_t kNoPath = -43;        // the document cannot be found
constexpr int16_t kBadPath = -37;       // its path is longer than a path may be
constexpr int16_t kNotHandled = -1708;  // an event without a handler

// Only notes the signal: the event loop takes it up. The modal dialogs,
// whose loops run without the event loop's filter, stop waiting at once.
void OnTerminateSignal(int signal) {
  quitRequested = signal;
  Ending_PModal = 1;
}

// The quit handler and the signals that ask for a quit (SIGTERM, and
// SIGINT for Ctrl+C in the terminal). FALSE when a signal's handler cannot
// be installed.
bool InstallEventHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

int16_t QuitHandler() {
  if (QuitProc_MacEnv != nullptr) QuitProc_MacEnv();
  return 0;
}

// Hands every high-level event that is pending to its handler, so that the
// documents given at launch join the command line. The platform layer has
// queued them by now (and takes what its back end holds without waiting),
// so start-up does not wait for more.
void ProcessHighLevelEvents() {
  PEvent e;
  while (WaitNextEvent_PEvents(Mask_PEvents(HighLevelEvent_PEvents), e, 0)) {
    HighLevelEvent_MacEnv(e.message);
  }
  PollQuitRequest_MacEnv();
}

// LongName, the version number and the build date as dd-Mon-yyyy.
void LoadVersionString() {
  // __DATE__ is "Mmm dd yyyy" with a blank in front of a one-digit day.
  const char* date = __DATE__;
  char built[12];
  built[0] = date[4] == ' ' ? '0' : date[4];
  built[1] = date[5];
  built[2] = '-';
  std::memcpy(built + 3, date, 3);
  built[6] = '-';
  std::memcpy(built + 7, date + 7, 4);
  built[11] = 0;
  Assign_Strings(Version_MacEnv, LongName_MacEnv);
  Concat_Strings(Version_MacEnv, " ");
  Concat_Strings(Version_MacEnv, kVersionNumber);
  Concat_Strings(Version_MacEnv, ", ");
  Concat_Strings(Version_MacEnv, built);
}

// Division by zero and overflow give infinities and invalid operations NaN:
// the exceptions stay masked. Both must complete without a trap.
void CheckFloatingPoint() {
  volatile double zero = 0.0;
  volatile double largest = DBL_MAX;
  volatile double infinite = 1.0 / zero;
  volatile double square = largest * largest;
  (void)infinite;
  (void)square;
}

void Call(void (*proc)()) {
  if (proc != nullptr) proc();
}

}  // namespace

int16_t OpenDocuments_MacEnv(const char* const* paths, int32_t count) {
  if (paths == nullptr || count <= 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* path = paths[i];
    if (path == nullptr || path[0] == 0) return kNoPath;
    if (std::strlen(path) > 255) return kBadPath;
    if (CommandLine_MacEnv[0] != 0) {
      Concat_Strings(CommandLine_MacEnv, ",\"");
    } else {
      Assign_Strings(CommandLine_MacEnv, "\"");
    }
    Concat_Strings(CommandLine_MacEnv, StrIn::C(path));
    Concat_Strings(CommandLine_MacEnv, "\"");
  }
  return 0;
}

int16_t HighLevelEvent_MacEnv(uint32_t message) {
  if (message == QuitMessage_PEvents) return QuitHandler();
  if (message == OpenMessage_PEvents) return OpenDocuments_MacEnv(nullptr, 0);
  return kNotHandled;
}

bool PollQuitRequest_MacEnv() {
  const int signal = quitRequested;
  if (signal == 0) return false;
  quitRequested = 0;
  QuitSignal_MacEnv = signal;
  Call(SignalQuitProc_MacEnv);
  return true;
}

void ShowLogo_MacEnv(StrIn message) {
  PPort* saved = GetPort_PDraw();
  if (!CreateLogo()) return;
  DrawLogo();
  RGBBackColor_PDraw(kWhite);
  EraseRect_PDraw(LogoRect(0, kMessageTop, 324, 230));
  char text[80];
  Assign_Strings(text, message);
  DrawTextAt(10, 224, 12, kBlue, text);
  Assign_Strings(LogoMessage_2, message);
  Flush();
  SetPort_PDraw(saved);
}

void MarkLogo_MacEnv(char mark) {
  PWindow* w = LogoWindow();
  if (!LogoShown_MacEnv || w == nullptr) return;
  PPort* saved = GetPort_PDraw();
  BringToFront_PScreen(w);
  SetPort_PDraw(GetWindowPort_PScreen(w));
  DrawTextAt(270, 224, 12, kBlue, "  ");
  const char text[2] = {mark, 0};
  DrawTextAt(274, 224, 12, kBlue, text);
  Flush();
  SetPort_PDraw(saved);
}

void UpdateLogo_MacEnv() {
  if (!LogoShown_MacEnv) return;
  char message[80];
  Assign_Strings(message, LogoMessage_2);
  ShowLogo_MacEnv(message);
}

void HideLogo_MacEnv() {
  if (PWindow* w = LogoWindow()) HideWindow_PScreen(w);
  LogoShown_MacEnv = false;
}

void DisposeLogo_MacEnv() {
  if (PWindow* w = LogoWindow()) DisposeWindow_PScreen(w);
  LogoWindowPtr_MacEnv = nullptr;
  LogoShown_MacEnv = false;
}

void AboutLogo_MacEnv() {
  HideLogo_MacEnv();
  if (!CreateLogo()) return;
  PPort* saved = GetPort_PDraw();
  int32_t shape = Environment_MacEnv.getCursorShape ? Environment_MacEnv.getCursorShape() : 0;
  DrawLogo();
  DrawAbout();
  Flush();
  Call(Environment_MacEnv.soundOff);
  Call(Environment_MacEnv.arrowCursor);
  Call(Environment_MacEnv.waitButtonUp);
  bool ended = Environment_MacEnv.input == nullptr;
  while (!ended) {
    uint8_t kind = 0;
    void* window = nullptr;
    if (!Environment_MacEnv.input(kind, window)) break;
    bool logo = window != nullptr && window == LogoWindowPtr_MacEnv;
    if ((kind >= 2 && kind <= 48) || kind == 61 || kind == 62) {
      ended = true;  // a key, a click, the menu bar, the system
    } else if (kind == 54) {
      if (logo) {
        DrawLogo();
        DrawAbout();
        Flush();
      }
    } else if (kind == 55) {
      ended = !logo;  // another window comes forward
    }
  }
  if (Environment_MacEnv.setCursorShape) Environment_MacEnv.setCursorShape(shape);
  Call(Environment_MacEnv.flushEvents);
  HideLogo_MacEnv();
  SetPort_PDraw(saved);
}

void InitModule_MacEnv() {
  if (initialized) return;
  initialized = true;
  InitModule_Platform();
  InitModule_Hooks();
  InitModule_VelnorTypes();
  InitModule_Buffer();
  InitModule_EncodeUt();
  InitModule_LongMath();
  InitModule_LogUtil();
  InitModule_RealTime();
  InitModule_Strings();
  InitModule_UserQueue();
  InitModule_IOFiles();
}

void Initialize_MacEnv() {
  // Environment defaults.
  CombinedNames_MacEnv = false;
  WinToMacScaling_MacEnv = 1.0;
  theWindowPtr_MacEnv = nullptr;
  LogoWindowPtr_MacEnv = nullptr;
  QuitProc_MacEnv = Terminate_MacEnv;
  SignalQuitProc_MacEnv = Terminate_MacEnv;
  QuitSignal_MacEnv = 0;
  Ending_PModal = 0;
  Terminated_MacEnv = false;
  gInBackground_MacEnv = false;
  LogoSuppressed_MacEnv = false;
  LogoShown_MacEnv = false;
  ScreenFactor_MacEnv = WinToMacScaling_MacEnv;
  FontFactor_MacEnv = 1.0;
  AdrNegOne_MacEnv = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
  LogoMessage_2[0] = 0;
  // Library set-up. The log comes last: the tell-tale files it finds are
  // reported in the Notebook, whose writer the layers' set-up routes.
  InitModule_VelnorTypes();
  InitModule_UserQueue();
  InitModule_Buffer();
  Initialize_IOBase();
  InitModule_EncodeUt();
  InitModule_RealTime();
  Call(Environment_MacEnv.initLayers);  // graphics, menus, Notebook writer
  InitModule_LogUtil();
  // The edition: creator code, names, start procedure, heap defaults.
  Call(DefineProgramProc_MacEnv);
  Call(Environment_MacEnv.waitOrWatchCursor);
  if (!InstallEventHandlers()) AlertAndExit_MacEnv("Cannot install high level events!");
  if (NewMenuBar_PMenu(129, LongName_MacEnv)) {
    theMenuBar_MacEnv = GetMenu_PMenu(AppMenuID_PMenu);
    DrawMenuBar_PMenu();
  } else {
    theMenuBar_MacEnv = nullptr;
    AlertAndExit_MacEnv("Menu resource could not be loaded!");
  }
  // There is no system library whose version could be too old.
  ProcessHighLevelEvents();
  LogoSuppressed_MacEnv = SearchCap_Strings(CommandLine_MacEnv, "-NOLOGO", 0) >= 0;
  LoadVersionString();
  char message[80];
  Assign_Strings(message, "Initializing ");
  Concat_Strings(message, LongName_MacEnv);
  Concat_Strings(message, "...");
  ShowLogo_MacEnv(message);
  MarkLogo_MacEnv('1');
  InitModule_LongMath();
  Call(Environment_MacEnv.initDialogs);  // sound, dialog utilities, scroll bars, printing
  MarkLogo_MacEnv('2');
  Call(Environment_MacEnv.initFileSelect);
  MarkLogo_MacEnv('3');
  MarkLogo_MacEnv('4');
  Initialize_Shell();
  MarkLogo_MacEnv('5');
  MarkLogo_MacEnv('6');
  CheckFloatingPoint();
}

void Shutdown_MacEnv() {
  ExecuteAfterStack_UserQueue();
  Call(Environment_MacEnv.soundOff);
  // The console's buffer, window and terminal live in the heap: nothing
  // may write to them once it is released.
  if (Console_Shell.clearConsole) Console_Shell.clearConsole();
  List_Shell = nullptr;
  RootWindow_Shell = nullptr;
  RootTerminal_Shell = nullptr;
  Shutdown_Buffer();
  DisposeLogo_MacEnv();
  Call(Environment_MacEnv.shutdownFileSelect);
}
