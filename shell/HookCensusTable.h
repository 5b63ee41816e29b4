// The table behind the hook census: one entry per procedure variable, able
// to take the variable's starting value and to tell later whether the
// variable still holds it. Function pointers are compared directly;
// std::function values by the type of their target and, for a plain
// function, by its address.
#pragma once
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "shell/ChainHooks.h"

class CensusTable_HookCensus {
 public:
  struct Entry {
    std::string name;
    // Takes the starting value and returns the test "still holds it".
    std::function<std::function<bool()>()> snapshot;
  };

  template <typename Proc>
  void Add(const std::string& name, Proc& variable) {
    entries.push_back({name, [&variable] {
                         const Proc start = variable;
                         return std::function<bool()>([&variable, start] { return Same(variable, start); });
                       }});
  }
  // A chain step or menu command: it holds its default only while it holds
  // one of the marked least forms.
  template <typename Proc>
  void AddLeast(const std::string& name, Proc& variable) {
    static_assert(std::is_pointer_v<Proc>);
    entries.push_back({name, [&variable] {
                         return std::function<bool()>(
                             [&variable] { return IsLeast_ChainHooks(Address_ChainHooks(variable)); });
                       }});
  }

  std::vector<Entry> entries;

 private:
  template <typename Proc>
  static bool Same(Proc a, Proc b)
    requires std::is_pointer_v<Proc>
  {
    return a == b;
  }
  template <typename R, typename... Args>
  static bool Same(const std::function<R(Args...)>& a, const std::function<R(Args...)>& b) {
    if (!a || !b) return !a && !b;
    if (a.target_type() != b.target_type()) return false;
    using Plain = R (*)(Args...);
    if (const Plain* pa = a.template target<Plain>()) return *pa == *b.template target<Plain>();
    return true;  // the same lambda or function object
  }
};

void Fill_HookCensusTable(CensusTable_HookCensus& table);
void FillRecords_HookCensusTable(CensusTable_HookCensus& table);
