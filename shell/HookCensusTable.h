// The table behind the hook census: one entry per procedure variable, able
// to take the variable's starting value and to tell later whether the
// variable still holds it. Function pointers are compared directly;
// std::function values by the type of their target and, for a plain
// function, by its address.
#pragma once
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "shell/ChainHooks.h"

// What a variable held when it was taken: the address of a plain function,
// or nothing (NIL, or a lambda or function object, named by its type).
struct Start_HookCensus {
  const void* proc = nullptr;
  std::string object;  // the mangled type of a non-plain target, else ""
};

class CensusTable_HookCensus {
 public:
  struct Taken {
    std::function<bool()> holdsStart;
    Start_HookCensus start;
  };
  struct Entry {
    std::string name;
    // Takes the starting value: the test "still holds it" and what it is.
    std::function<Taken()> snapshot;
  };

  template <typename Proc>
  void Add(const std::string& name, Proc& variable) {
    entries.push_back({name, [&variable] {
                         const Proc start = variable;
                         return Taken{[&variable, start] { return Same(variable, start); }, StartOf(start)};
                       }});
  }
  // A chain step or menu command: it holds its default only while it holds
  // one of the marked least forms.
  template <typename Proc>
  void AddLeast(const std::string& name, Proc& variable) {
    static_assert(std::is_pointer_v<Proc>);
    entries.push_back({name, [&variable] {
                         return Taken{[&variable] { return IsLeast_ChainHooks(Address_ChainHooks(variable)); },
                                      StartOf(variable)};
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

  template <typename Proc>
  static Start_HookCensus StartOf(Proc p)
    requires std::is_pointer_v<Proc>
  {
    return {reinterpret_cast<const void*>(p), ""};
  }
  template <typename R, typename... Args>
  static Start_HookCensus StartOf(const std::function<R(Args...)>& f) {
    if (!f) return {};
    using Plain = R (*)(Args...);
    if (const Plain* p = f.template target<Plain>()) return {reinterpret_cast<const void*>(*p), ""};
    return {nullptr, f.target_type().name()};
  }
};

void Fill_HookCensusTable(CensusTable_HookCensus& table);
void FillRecords_HookCensusTable(CensusTable_HookCensus& table);
