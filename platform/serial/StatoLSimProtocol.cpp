/*
 * Turns received bytes into timed replies. Receive gathers bytes into a command until each CR,
 * logs the command, runs it against the instrument settings through Execute, shapes the reply by
 * the switches and queues it with a due time of now plus latency. Due later hands out the queued
 * replies whose time has come, oldest first.
 */
#include "platform/serial/StatoLSimProtocol.h"

namespace statol_sim {

namespace {

bool Digit(char c, char low, char high) { return c >= low && c <= high; }

// The reply's value after the letter; false: no reply at all.
bool Execute(StatoLInstrument& in, const std::string& command, std::string& value) {
  if (command.empty()) return false;
  const char d = command.size() > 1 ? command[1] : 0;
  switch (command[0]) {
    case '8': case '9': return true;
    case 'J': value = in.bandwidth; return true;
    case 'K': value = in.range; return true;
    case 'L': value = in.filter; return true;
    case 'M': value = in.cell; return true;
    case 'N': value = in.overload; return true;
    case 'T': value = in.amplMode; return true;
    case 'V': value = in.extStim; return true;
    case 'W': value.assign(in.serial, 7); return true;
    case 'Y': value = in.booster; return true;
    // A set command with an out-of-range digit leaves its setting unchanged but is still answered
    // with that digit. For example, "P9" changes nothing and replies "P9" then CR.
    case 'O': if (Digit(d, '0', '8')) in.bandwidth = d; break;
    case 'P': if (Digit(d, '0', '7')) in.range = d; break;
    case 'Q': if (Digit(d, '0', '5')) in.filter = d; break;
    case 'R': if (Digit(d, '0', '2')) in.cell = d == '1' ? '1' : d == '0' ? '0' : '2'; break;
    case 'S': if (Digit(d, '0', '1')) in.amplMode = d; break;
    case 'U': if (Digit(d, '0', '1')) in.extStim = d; break;
    default: return false;
  }
  if (d != 0) value = d;
  return true;
}

}  // namespace

void Receive(Model& model, const std::string& bytes, double now) {
  for (char c : bytes) {
    if (c != '\r') {
      // Bytes past 64 before a CR are dropped, so an overlong command is cut short instead of the
      // buffer growing.
      if (model.pending.size() < 64) model.pending.push_back(c);
      continue;
    }
    const std::string command = model.pending;
    model.pending.clear();
    model.commands += command + '\r';
    std::string value;
    if (!Execute(model.instrument, command, value) || model.switches.silent) continue;
    // Reading command[0] is valid here, because Execute returns true only for a non-empty command.
    const char letter = model.switches.wrongLetter != 0 ? model.switches.wrongLetter : command[0];
    std::string reply(1, letter);
    if (model.switches.splitAfterLetter) reply += '\r';
    reply += value + '\r';
    if (!model.switches.garbage.empty()) {
      reply = model.switches.garbage + reply;
      model.switches.garbage.clear();
    }
    model.outbox.emplace_back(now + model.switches.latency, reply);
  }
}

std::string Due(Model& model, double now) {
  std::string out;
  size_t n = 0;
  while (n < model.outbox.size() && model.outbox[n].first <= now) out += model.outbox[n++].second;
  model.outbox.erase(model.outbox.begin(), model.outbox.begin() + static_cast<long>(n));
  return out;
}

}  // namespace statol_sim
