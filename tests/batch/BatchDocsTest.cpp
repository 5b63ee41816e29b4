// docs/BATCH.md, the page a client writer works from, gives every command
// word that the link and the program know with its syntax and an example:
// the words are taken from the command tables of the sources, so a word
// added there without its line here fails.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/SourceTree.h"

namespace {

using source_tree::Slurp;
using source_tree::SourceRoot;

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The cell names the word in code: a backquote, the word, then its end.
bool Names(const std::string& cell, const std::string& word) {
  for (size_t at = cell.find("`" + word); at != std::string::npos; at = cell.find("`" + word, at + 1)) {
    const size_t end = at + 1 + word.size();
    if (word.back() == '-' || end >= cell.size() || std::string(" `<[,").find(cell[end]) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

TEST(BatchDocsTest, EveryCommandWordHasItsSyntaxAndAnExample) {
  const std::string docs = Slurp(SourceRoot() / "docs/BATCH.md");
  ASSERT_FALSE(docs.empty());
  std::set<std::string> words = {"Query", "Heartbeat", "GetLoginKey", "Login"};
  const std::string program = Slurp(SourceRoot() / "batch/QZComm.cpp");
  const std::regex programWord("\\{\"([A-Za-z_-]+) ?\"sv,");
  for (std::sregex_iterator it(program.begin(), program.end(), programWord), end; it != end; ++it)
    words.insert((*it)[1]);
  // The link's words, less those that only answer the other side.
  const std::string link = Slurp(SourceRoot() / "batch/BatchCommands.cpp");
  const std::regex linkWord("\\{\"([A-Za-z_]+) ?\", LinkWord::(\\w+)\\}");
  const std::set<std::string> answers = {"Acknowledged", "ConnectionProperties", "Time", "Terminated"};
  for (std::sregex_iterator it(link.begin(), link.end(), linkWord), end; it != end; ++it)
    if (!answers.count((*it)[2])) words.insert((*it)[1]);
  ASSERT_GT(words.size(), 75u);

  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(docs);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("| `", 0) == 0) rows.push_back(Cells(line));
  for (const std::string& word : words) {
    bool found = false;
    for (const std::vector<std::string>& row : rows)
      found = found || (row.size() >= 3 && Names(row[0], word) && Names(row[1], word));
    EXPECT_TRUE(found) << "no syntax with an example for \"" << word << "\"";
  }
}
