// The current line: command words, the word rules of the argument readers,
// numbers, blocks, replies and binhex.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchComm.h"

namespace {

std::vector<std::string> Words(const std::string& line, int32_t high = 79) {
  SetLine_BatchComm(StrIn::C(line.c_str()));
  std::vector<std::string> words;
  char buffer[kLineSize_BatchComm];
  for (int i = 0; i < 10; ++i) {
    int32_t count = 0;
    const int32_t before = InIndex_BatchComm;
    const bool ok = GetNextString_BatchComm(StrOut(buffer, high), count);
    if (!ok && InIndex_BatchComm == before) break;
    words.push_back(std::string(ok ? "" : "!") + buffer);
  }
  return words;
}

TEST(BatchLineTest, CommandWordKeepsItsBlank) {
  EXPECT_TRUE(SetLine_BatchComm("GetTime"));
  EXPECT_TRUE(IsCommand_BatchComm("GetTime"));
  EXPECT_TRUE(SetLine_BatchComm("GetTime "));
  EXPECT_FALSE(IsCommand_BatchComm("GetTime"));
  EXPECT_TRUE(IsCommand_BatchComm("GetTime "));
  EXPECT_TRUE(SetLine_BatchComm("  SetValue 3 1.5"));
  EXPECT_EQ(std::string(Command_BatchComm), "SetValue ");
  EXPECT_FALSE(SetLine_BatchComm(""));
  EXPECT_FALSE(SetLine_BatchComm("   "));
  // The rest of an indexed word is its first argument.
  ASSERT_TRUE(SetLine_BatchComm("GetVexaParams-3 x"));
  ASSERT_TRUE(IsIndexedCommand_BatchComm("GetVexaParams-"));
  int32_t n = 0;
  EXPECT_TRUE(GetNextNumber_BatchComm(0, 9, n));
  EXPECT_EQ(n, 3);
}

// The command word ends at a blank (taken along), a comma (skipped) or
// behind an "=", also in lines longer than the quick copy's 64 characters.
TEST(BatchLineTest, CommandWordEnds) {
  const std::string pad(70, 'x');
  struct Case {
    std::string line, command, firstWord;
  };
  const Case cases[] = {
      {"Cmd,5", "Cmd", "5"},
      {"TARGET=5", "TARGET=", "5"},
      {"   Cmd=, 5", "Cmd=", "-"},
      {"Cmd", "Cmd", "-"},
      {"\"a b\" c", "a b", "c"},
      {pad + " 7", pad + " ", "7"},
      {"Cmd " + pad, "Cmd ", pad},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(SetLine_BatchComm(StrIn::C(c.line.c_str()))) << c.line;
    EXPECT_EQ(std::string(Command_BatchComm), c.command) << c.line;
    EXPECT_EQ(CommandLength_BatchComm, int32_t(c.command.size())) << c.line;
    char word[128] = "";
    int32_t count = 0;
    const bool ok = GetNextString_BatchComm(word, count);
    EXPECT_EQ(ok ? std::string(word) : "-", c.firstWord) << c.line;
  }
}

// A line that holds "error_" anywhere is the other side's error and is
// swallowed, unless its word is one the link answers before that check.
TEST(BatchLineTest, ErrorLinesAreSwallowed) {
  // A receiver that is not polling: "Echo" answers in the reply.
  const BatchConnection saved = Connection_BatchComm;
  Connection_BatchComm = BatchConnection{};
  const std::string pad(60, 'x');
  struct Case {
    std::string line;
    uint8_t error;  // after the line
    bool replied;
  };
  const Case cases[] = {
      {"Nonsense error_x", 0, false},
      {"Nonsense error", 3, false},
      {"error_syntax", 0, false},
      {"Nonsense " + pad + "error_", 0, false},  // across the 64th character
      {"Nonsense " + pad + pad + " error_", 0, false},
      {"Nonsense " + pad + pad + " error", 3, false},
      {"Terminate error_", 0, false},
      {"acknowledged error_", 0, false},
      {"Echo error_", 0, true},
  };
  for (const Case& c : cases) {
    SetLine_BatchComm(StrIn::C(c.line.c_str()));
    const CommandResult_BatchComm r = ProcessNextCommand_56(nullptr);
    EXPECT_EQ(Error_BatchComm, c.error) << c.line;
    EXPECT_EQ(OutputString_BatchComm[0] != 0, c.replied) << c.line;
    EXPECT_FALSE(r.end) << c.line;
  }
  Connection_BatchComm = saved;
}

// The line is taken in whole steps of eight characters: every length, a
// word end and an "error_" on each side of a step's edge, a text that ends
// at its bound without a zero (held in a block of exactly its size, so that
// a read past it is caught by the checked builds) and one with characters
// behind its zero give the line, its command word and its error mark that
// the plain character rules give.
TEST(BatchLineTest, LineAtEveryLengthAndStepEdge) {
  struct Expect {
    std::string line, command;
    int32_t index;
    bool error;
  };
  const auto expect = [](const char* s, int32_t capacity) {
    Expect e;
    for (int32_t i = 0; i < capacity && i < kLineSize_BatchComm - 1 && s[i] != 0; ++i) e.line += s[i];
    size_t start = e.line.find_first_not_of(' ');
    if (start == std::string::npos) start = e.line.size();
    size_t end = e.line.find_first_of(" ,=", start);
    if (end == std::string::npos) end = e.line.size();
    e.index = int32_t(end);
    size_t stop = end;
    if (end < e.line.size()) {
      if (e.line[end] != ',') ++stop;
      ++e.index;
    }
    e.command = e.line.substr(start, stop - start);
    e.error = e.line.find("error_") != std::string::npos;
    return e;
  };
  const auto check = [&](const char* s, int32_t capacity, const std::string& what) {
    const Expect e = expect(s, capacity);
    EXPECT_EQ(SetLine_BatchComm(StrIn(s, capacity - 1)), !e.command.empty()) << what;
    EXPECT_EQ(std::string(InputString_BatchComm), e.line) << what;
    EXPECT_EQ(LineLength_BatchComm(), int32_t(e.line.size())) << what;
    EXPECT_EQ(std::string(Command_BatchComm), e.command) << what;
    EXPECT_EQ(CommandLength_BatchComm, int32_t(e.command.size())) << what;
    EXPECT_EQ(InIndex_BatchComm, e.index) << what;
    EXPECT_EQ(LineHoldsErrorWord_BatchComm(), e.error) << what;
  };
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  for (int32_t n = 0; n <= 40; ++n) {
    std::vector<std::string> lines = {letters.substr(0, size_t(n))};
    for (int32_t at = 0; at < n; ++at)
      for (const char mark : {' ', ',', '=', '_'}) {
        std::string line = letters.substr(0, size_t(n));
        line[size_t(at)] = mark;
        lines.push_back(line);
      }
    if (n >= 6)
      for (int32_t at = 0; at + 6 <= n; ++at) {
        std::string line = letters.substr(0, size_t(n));
        line.replace(size_t(at), 6, "error_");
        lines.push_back(line);
      }
    if (n >= 2) lines.push_back(std::string(size_t(n / 2), ' ') + letters.substr(0, size_t(n - n / 2)));
    for (const std::string& line : lines) {
      // Terminated, with room behind the zero.
      check(line.c_str(), int32_t(line.size()) + 1, "\"" + line + "\"");
      // Filled to the bound without a zero.
      std::unique_ptr<char[]> exact(new char[line.size() + 1]);
      std::memcpy(exact.get(), line.data(), line.size());
      if (!line.empty()) check(exact.get(), int32_t(line.size()), "unterminated \"" + line + "\"");
      // Characters (and an "error_") behind the zero.
      std::string tail = line + '\0' + "x error_ y";
      check(tail.data(), int32_t(tail.size()), "behind the zero \"" + line + "\"");
    }
  }
  // A line longer than the buffer is cut to its length.
  const std::string huge(kLineSize_BatchComm + 20, 'q');
  check(huge.c_str(), int32_t(huge.size()) + 1, "longer than the buffer");
}

TEST(BatchLineTest, WordRules) {
  struct Case {
    std::string line;
    std::vector<std::string> words;  // "!" marks a FALSE read
  };
  const Case cases[] = {
      {"Cmd TARGET= \"a b\", SOURCE=x", {"TARGET=", "a b", "SOURCE=", "x"}},
      {"Cmd 5, 7", {"5", "7"}},
      {"Cmd 5 ,7", {"5", "!", "7"}},
      {"Cmd TARGET=1", {"TARGET=", "1"}},
      {"Cmd \"\"", {""}},
      {"Cmd \"open", {"!open"}},
      {"Cmd \"a,=b\" c", {"a,=b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.line), c.words) << c.line;
}

TEST(BatchLineTest, LongWordsAndQuotesAtTheBound) {
  // A plain word of high characters fits; a longer one leaves its rest.
  EXPECT_EQ(Words("Cmd abcd", 4), (std::vector<std::string>{"abcd"}));
  EXPECT_EQ(Words("Cmd abcdef", 4), (std::vector<std::string>{"abcd", "ef"}));
  // A quoted one holds at most high - 1 characters.
  EXPECT_EQ(Words("Cmd \"abc\"", 4), (std::vector<std::string>{"abc"}));
  std::vector<std::string> w = Words("Cmd \"abcd\"", 4);
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w[0], "!abc");
}

TEST(BatchLineTest, Numbers) {
  struct Case {
    std::string arg;
    bool ok;
    int32_t value;
    uint8_t error;
  };
  const Case cases[] = {
      {"31", true, 31, 0}, {"32", false, 32, 2}, {"x", false, 0, 1},  {"-x", false, 0, 1},
      {"7ab", true, 7, 0}, {"7k", false, 7000, 2}, {"", false, 0, 1}, {"99999999999", false, 2147483647, 1},
      {"-1", false, -1, 2},
      // An exponent behind the digits is part of the number; characters
      // other than an exponent still end it.
      {"1e308", false, 0, 1}, {"1e1", true, 10, 0}, {"3e+1", true, 30, 0}, {"1e2", false, 100, 2},
      {"20e-1", true, 2, 0}, {"15e-1", false, 0, 1}, {"1e", true, 1, 0}, {"1ex", true, 1, 0},
      {"0e999", true, 0, 0}, {"-0", true, 0, 0}, {"0x10", true, 0, 0}, {"1x", true, 1, 0},
      {std::string(10000, '9'), false, 0, 1},
  };
  for (const Case& c : cases) {
    SetLine_BatchComm(StrIn::C(("Cmd " + c.arg).c_str()));
    int32_t v = -5;
    EXPECT_EQ(GetNextNumber_BatchComm(0, 31, v), c.ok) << c.arg;
    EXPECT_EQ(Error_BatchComm, c.error) << c.arg;
    if (c.error != 1) {
      EXPECT_EQ(v, c.value) << c.arg;
    }
  }
  // Readers stop at the first error and keep its code.
  SetLine_BatchComm("Cmd 40 1.5");
  int32_t n = 0;
  double x = 9.0;
  EXPECT_FALSE(GetNextNumber_BatchComm(0, 31, n));
  EXPECT_FALSE(GetNextReal_BatchComm(x));
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(Error_BatchComm, 2);
  for (const char* bad : {"nan", "inf", "1.5x", "-"}) {
    SetLine_BatchComm(StrIn::C((std::string("Cmd ") + bad).c_str()));
    EXPECT_FALSE(GetNextReal_BatchComm(x)) << bad;
    EXPECT_EQ(Error_BatchComm, 1) << bad;
  }
  SetLine_BatchComm("Cmd 2.5m");
  EXPECT_TRUE(GetNextReal_BatchComm(x));
  EXPECT_DOUBLE_EQ(x, 2.5e-3);
}

TEST(BatchLineTest, BlocksAndRestOfLine) {
  SetLine_BatchComm("Block  ab, \"c");
  char buffer[16];
  int32_t count = 0;
  EXPECT_TRUE(GetNextBlock_BatchComm(buffer, count));
  EXPECT_EQ(std::string(buffer), " ab, \"c");
  EXPECT_FALSE(GetNextBlock_BatchComm(buffer, count)) << "nothing left";
  SetLine_BatchComm("Block 0123456789abcdefXYZ");
  EXPECT_FALSE(GetNextBlock_BatchComm(buffer, count)) << "longer than the buffer";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffer[0], 0);
  SetLine_BatchComm("Echo   \"quoted text\" rest");
  char rest[64];
  EXPECT_TRUE(GetRestOfLine_BatchComm(rest));
  EXPECT_EQ(std::string(rest), "quoted text");
  SetLine_BatchComm("Echo   plain, text");
  EXPECT_TRUE(GetRestOfLine_BatchComm(rest));
  EXPECT_EQ(std::string(rest), "plain, text");
  SetLine_BatchComm("Echo  ");
  EXPECT_FALSE(GetRestOfLine_BatchComm(rest));
  SetLine_BatchComm("Cmd abc");
  EXPECT_FALSE(IsNext_BatchComm("abd"));
  EXPECT_TRUE(IsNext_BatchComm("ab"));
  EXPECT_TRUE(IsNext_BatchComm("c"));
}

TEST(BatchLineTest, BinhexBothWays) {
  const uint8_t bytes[3] = {0x00, 0xFF, 0x41};
  char text[16] = "";
  ASSERT_TRUE(CharToBinhex_BatchComm(bytes, 3, text));
  EXPECT_EQ(std::string(text), "  //!$");
  BinhexToChar_BatchComm(text, 6);
  EXPECT_EQ(std::memcmp(text, bytes, 3), 0);
  EXPECT_EQ(std::string(text + 3, 3), std::string(3, '\0'));
  // A block that would reach the bound is refused whole.
  char small[7] = "ab";
  EXPECT_FALSE(CharToBinhex_BatchComm(bytes, 2, small));
  EXPECT_EQ(std::string(small), "ab");
  // Odd lengths and characters outside the binhex range decode within the text.
  char odd[8] = "~~~";
  BinhexToChar_BatchComm(odd, 3);
  EXPECT_EQ(odd[2], '~');
  // Every byte comes back.
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
  static char big[600];
  big[0] = 0;
  ASSERT_TRUE(CharToBinhex_BatchComm(all, 256, StrOut(big, 599)));
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(big[i] >= 32 && big[i] <= 47);
  BinhexToChar_BatchComm(big, 512);
  EXPECT_EQ(std::memcmp(big, all, 256), 0);
}

TEST(BatchLineTest, ErrorWords) {
  EXPECT_STREQ(ErrorWord_BatchComm(1), "error_syntax");
  EXPECT_STREQ(ErrorWord_BatchComm(2), "error_range");
  EXPECT_STREQ(ErrorWord_BatchComm(3), "error_not_found");
  EXPECT_STREQ(ErrorWord_BatchComm(4), "error_ioerror");
  EXPECT_STREQ(ErrorWord_BatchComm(9), "error_unknown");
}

}  // namespace
