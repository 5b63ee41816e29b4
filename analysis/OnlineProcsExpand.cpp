// Multi-channel expansion: the functions and the first two graphs of the
// first channel are copied for the further channels in memory; the copies
// are neither listed nor stored.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "analysis/OnlineProcs.h"
#include "core/LogUtil.h"
#include "state/Setup.h"
#include "window/TermIO.h"

namespace {

// Graphs 1 to 2n serve n channels.
constexpr int32_t kMaxChannels = kGraphs_OnlineTree / 2;

// Clamps the channel setting to kMaxChannels, so a larger setting yields kMaxChannels. Values
// below 2 pass through unchanged, and callers treat them as no expansion.
int32_t Channels() {
  const int32_t n = Settings_Setup.MultiChannels;
  return n > kMaxChannels ? kMaxChannels : n;
}

// Adds in 64 bits and saturates instead of wrapping: 32000 + 1000 gives 32767, and -32000 - 1000
// gives -32768.
int16_t Raised(int32_t value, int64_t step) {
  const int64_t v = value + step;
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Only kind-78 functions with an equation that is neither empty nor starting with '@' get their
// bracketed indices rewritten.
bool RewritesEquation(const OnlineFunction& f) {
  return f.Kind == 78 && f.Equation[0] != 0 && f.Equation[0] != '@';
}

// "%.32s" reads at most 32 bytes of Name, so a name that fills its field without a terminator
// still logs safely.
void LogMethod(const char* what, const OnlineMethod* m) {
  char line[80];
  std::snprintf(line, sizeof line, "%s %.32s", what, m->Name);
  WriteToLog_LogUtil(StrIn::C(line));
}

// Copies for channels 2 to n and graphs 3 to 2n; FALSE (Expanded stays
// off) when a function is missing or cannot be made.
bool ExpandMethod(OnlineMethod* m, int32_t n) {
  // Counts only the stored leading functions, which are the first channel's own. Clones left by an
  // earlier expansion are not stored, so they are excluded.
  const int32_t a = GetVisibleFunctions_OnlineProcs(m);
  for (int32_t i = 1; i <= a; ++i) {
    auto* f = static_cast<OnlineFunction*>(Get_Tree(m, i));
    if (!f) {
      WriteAlertLine_TermIO("  ## Error while expanding analysis: source function not be found ## ");
      return false;
    }
    // The originals get trace 1 and "TR[1]", matching their clones, which get channel + 1.
    f->YTrace = 1;
    if (RewritesEquation(*f)) FindAndFixup_OnlineProcs(f->Equation, sizeof f->Equation, "TR[", 1, true);
  }
  for (int32_t j = 1; j < n; ++j) {
    for (int32_t i = 1; i <= a; ++i) {
      // Channel j occupies positions j*a+1 to j*a+a: with a = 3, j = 2 and i = 1, the position is
      // 7.
      const int32_t position = i + j * a;
      // Entries left from an earlier expansion are overwritten; a new entry is created only where
      // none exists.
      void* target = position <= Entries_Tree(m) ? Get_Tree(m, position) : nullptr;
      if (!target) target = Create_Tree(OnlinePool_OnlineBase, m);
      if (!target) {
        WriteAlertLine_TermIO("  ## Error while expanding analysis: function could not be created ## ");
        return false;
      }
      const auto* source = static_cast<const OnlineFunction*>(Get_Tree(m, i));
      CloneFunction_OnlineProcs(*source, *static_cast<OnlineFunction*>(target), j, a);
      // Unstored clones end the stored run that GetVisibleFunctions counts, so the next expansion
      // again finds a = the originals.
      SetStore_Tree(target, false);
    }
  }
  // Removes clones beyond n channels, left over when the channel count dropped since the last
  // expansion.
  while (Entries_Tree(m) > n * a) {
    void* last = Get_Tree(m, Entries_Tree(m));
    Delete_Tree(OnlinePool_OnlineBase, last);
  }
  // Graphs 0 and 1 are the templates. Graph g copies graph g % 2 with its function references
  // raised by a*(g/2): with a = 3, graph 5 copies graph 1 shifted by 6, which is channel 3's
  // block. Graphs from 2n up are switched off.
  for (int32_t g = 2; g < kGraphs_OnlineTree; ++g) {
    OnlineGraph& graph = m->Graphs[g];
    if (g >= 2 * n) {
      graph.Active = false;
      continue;
    }
    graph = m->Graphs[g % 2];
    const int64_t step = int64_t(a) * (g / 2);
    for (OnlineEntry& e : graph.Entries) {
      e.XFunction = Raised(e.XFunction, step);
      e.YFunction = Raised(e.YFunction, step);
    }
  }
  // Set only after every step succeeded, so an early return leaves the method to be tried again by
  // the next Expand_OnlineProcs.
  m->Expanded = true;
  return true;
}

}  // namespace

// Counts entries from the first onward until the first unstored one. Below two channels every
// entry counts, and a null method gives 0.
int32_t GetVisibleFunctions_OnlineProcs(OnlineMethod* method) {
  if (!method) return 0;
  const int32_t n = Entries_Tree(method);
  if (Settings_Setup.MultiChannels < 2) return n;
  int32_t visible = 0;
  while (visible < n && GetStore_Tree(Get_Tree(method, visible + 1))) ++visible;
  return visible;
}

// Rewrites only the first case-insensitive match. For example, "F[2]" with value 6, not absolute,
// becomes "F[8]". Returns FALSE and leaves text untouched when there is no match, no ']', a
// malformed number, or a result without room for its terminator.
bool FindAndFixup_OnlineProcs(char* text, int32_t size, const char* pattern, int32_t value, bool absolute) {
  const int32_t length = static_cast<int32_t>(strnlen(text, size));
  const int32_t p = static_cast<int32_t>(std::strlen(pattern));
  int32_t at = -1;
  for (int32_t i = 0; i + p <= length && at < 0; ++i)
    if (strncasecmp(text + i, pattern, p) == 0) at = i;
  if (at < 0) return false;
  const int32_t from = at + p;
  const char* close = static_cast<const char*>(std::memchr(text + from, ']', length - from));
  if (!close) return false;
  const int32_t to = static_cast<int32_t>(close - text);
  std::string number(text + from, text + to);
  size_t digits = (!number.empty() && (number[0] == '-' || number[0] == '+')) ? 1 : 0;
  // Rejects an empty or sign-only number, and more than 9 characters, which keeps strtol within
  // long.
  if (digits >= number.size() || number.size() > 9) return false;
  for (size_t k = digits; k < number.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(number[k]))) return false;
  const long old = std::strtol(number.c_str(), nullptr, 10);
  const long now = absolute ? value : old + value;
  const std::string replaced =
      std::string(text, text + from) + std::to_string(now) + std::string(text + to, text + length);
  if (static_cast<int32_t>(replaced.size()) >= size) return false;
  // Zeroing the whole buffer clears the tail when the new text is shorter than the old.
  std::memset(text, 0, size);
  std::memcpy(text, replaced.data(), replaced.size());
  return true;
}

void CloneFunction_OnlineProcs(const OnlineFunction& source, OnlineFunction& target, int32_t channel,
                               int32_t visible) {
  target = source;
  // Channel 2, for example, gets trace 3.
  target.YTrace = static_cast<int16_t>(channel + 1);
  // With channel 2 and 3 visible functions, the step is 6, so LeftOp 1 becomes 7.
  const int64_t step = int64_t(channel) * visible;
  const uint8_t k = target.Kind;
  // These kinds shift both operands, the next group only RightOp, and equation functions their
  // bracket indices: F[ by step, V[ by channel, and TR[ set to channel + 1.
  if ((k >= 29 && k <= 38) || k == 65 || k == 73 || k == 74 || k == 100 || k == 101) {
    target.LeftOp = Raised(target.LeftOp, step);
    target.RightOp = Raised(target.RightOp, step);
  } else if (k == 53 || k == 66 || k == 79 || k == 103 || k == 104) {
    target.RightOp = Raised(target.RightOp, step);
  } else if (RewritesEquation(target)) {
    const int32_t size = sizeof target.Equation;
    FindAndFixup_OnlineProcs(target.Equation, size, "F[", static_cast<int32_t>(step), false);
    FindAndFixup_OnlineProcs(target.Equation, size, "V[", channel, false);
    FindAndFixup_OnlineProcs(target.Equation, size, "TR[", channel + 1, true);
  }
  if (FunctionName_OnlineProcs) FunctionName_OnlineProcs(target);
}

void Expand_OnlineProcs() {
  OnlineRoot* root = OnlineRoot_OnlineBase;
  const int32_t n = Channels();
  if (!root || n < 2) return;
  // Graphs belonging to the n channels get window 1; the rest get 0.
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) root->GraphWinNr[g] = g < 2 * n ? 1 : 0;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    auto* m = static_cast<OnlineMethod*>(Get_Tree(root, i));
    LogMethod("OnlineProcs.ExpandMethod", m);
    // A failed expansion is not reported here; Expanded stays false for that method.
    if (!m->Expanded) ExpandMethod(m, n);
  }
}

// Expanded is cleared as well, so that the next expansion brings the
// channel graphs back (after a save or a merge).
void Collapse_OnlineProcs() {
  OnlineRoot* root = OnlineRoot_OnlineBase;
  if (!root || Settings_Setup.MultiChannels < 2) return;
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    auto* m = static_cast<OnlineMethod*>(Get_Tree(root, i));
    // The clones stay in the tree; the next expansion reuses their positions.
    for (int32_t g = 2; g < kGraphs_OnlineTree; ++g) m->Graphs[g].Active = false;
    m->Expanded = false;
  }
}

void TruncateMethod_OnlineProcs(OnlineMethod* method) {
  if (!method) return;
  LogMethod("OnlineProcs.TruncateMethod", method);
  const int32_t a = GetVisibleFunctions_OnlineProcs(method);
  // A method with no stored function, or one with nothing beyond its stored run, is left whole.
  if (a < 1 || Entries_Tree(method) <= a) return;
  while (Entries_Tree(method) > a) {
    void* last = Get_Tree(method, Entries_Tree(method));
    Delete_Tree(OnlinePool_OnlineBase, last);
  }
  method->Expanded = false;
}
