// The reply forms of docs/BATCH.md, as the page gives them in code in its
// tables' reply column (a word in angle brackets stands for a value), and
// the pattern a reply line must match to be one of them.
#pragma once
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace reply_forms {

// The code spans of the reply cells (the third) of the command tables.
inline std::set<std::string> Documented(const std::string& docs) {
  std::set<std::string> forms;
  std::stringstream lines(docs);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') cell += line[++i];
      else if (line[i] == '|') cells.push_back(cell), cell.clear();
      else cell += line[i];
    }
    if (cells.size() < 3) continue;
    const std::string& reply = cells[2];
    for (size_t at = reply.find('`'); at != std::string::npos;) {
      const size_t end = reply.find('`', at + 1);
      if (end == std::string::npos) break;
      forms.insert(reply.substr(at + 1, end - at - 1));
      at = reply.find('`', end + 1);
    }
  }
  return forms;
}

// The form as a pattern: the text as it stands, a placeholder any text.
inline std::regex Pattern(const std::string& form) {
  std::string pattern;
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '<') {
      const size_t close = form.find('>', i);
      if (close != std::string::npos) {
        pattern += ".*";
        i = close;
        continue;
      }
    }
    if (std::string("\\^$.|?*+()[]{}").find(form[i]) != std::string::npos) pattern += '\\';
    pattern += form[i];
  }
  return std::regex(pattern);
}

// The forms that need the whole program (its windows and menus, an export
// of recorded sweeps), each with the command that gives it there.
inline const std::vector<std::pair<std::string, std::string>>& InTheProgram() {
  static const std::vector<std::pair<std::string, std::string>> forms = {
      {"Get @ File \"File Status\"", "Reply_Get  <Checked|NotChecked>, <Enabled|Disabled>"},
      {"GetItemStatus @ File \"File Status\"", "Reply_GetItemStatus  <Checked|NotChecked>, <Enabled|Disabled>"},
      {"Get N Store", "Reply_Get <item> <value>"},
      {"GetItemStatus N Store",
       "Reply_GetItemStatus <item>  = <Enabled|Disabled>, <Visible|Hidden>, <Executable|Nonexecutable>"},
      {"Export OVERWRITE \"forms.asc\"", "Reply_Export Done"},
      {"Export NOOVERWRITE \"forms.asc\"", "Reply_Export error: <reason>"},
  };
  return forms;
}

}  // namespace reply_forms
