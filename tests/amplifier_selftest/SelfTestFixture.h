// The calibration plant with every layer the self tests look at (filters,
// current clamp, the self-test layer with its cables), limits taken around
// what a run on the nominal plant measured, and the sections of a written
// protocol that hold a failed line.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../amplifier_calibration/LayerFixture.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "platform/head/VexaNHeadChecks.h"

class SelfTestFixture : public LayerFixture {
 protected:
  void Plant(const VexaNPlant_HeadSim& p = VexaNPlant_HeadSim{},
             const VexaNChecks_HeadSim& c = VexaNChecks_HeadSim{}) {
    Layers(p, VexaNFilters_HeadSim{});
    VexaNChecks_HeadSim wired = c;
    // The clipping bit of the board under test arrives on input 2.
    if (wired.clipInput < 0) wired.clipInput = 2;
    SetChecks_VexaNHeadSim(wired);
  }
  // Limits of 3 % (and 10 mV, or 5 % of a time) around the value.
  static void Near(TestValue& v) {
    const double d = std::fabs(v.Value) * 0.03 + 0.01;
    v.Lower = v.Value - d;
    v.Upper = v.Value + d;
  }
  static void Near(TransferTest& t) {
    Near(t.Gain);
    Near(t.Offset);
    Near(t.Noise);
  }
  static void Near(FilterTest& t) {
    Near(t.Fo);
    Near(t.Q);
  }
  static void Near(SpanTest& t) {
    Near(t.Max);
    Near(t.Min);
    Near(t.Offset);
    Near(t.Noise);
  }
  static void Near(RisetimeTest& t) {
    Near(t.Amp);
    Near(t.y1);
    Near(t.y2);
    Near(t.y3);
  }
  static void Near(ExponentialTest& t) {
    const double d = std::fabs(t.Tau.Value) * 0.05 + 1e-7;
    t.Tau.Lower = t.Tau.Value - d;
    t.Tau.Upper = t.Tau.Value + d;
    Near(t.Amplitude);
    Near(t.Base);
  }
  template <typename T, size_t N>
  static void Near(T (&a)[N]) {
    for (T& t : a) Near(t);
  }
  // The headings under which a line failed.
  static std::set<std::string> Failed(const std::vector<std::string>& lines, const std::vector<std::string>& headings) {
    std::set<std::string> out;
    std::string section;
    for (const std::string& l : lines) {
      size_t longest = 0;
      for (const std::string& h : headings)
        if (h.size() > longest && l.rfind(h, 0) == 0) {
          section = h;
          longest = h.size();
        }
      if (l.find("FAILED") != std::string::npos) out.insert(section);
    }
    return out;
  }
  // The lines written, one a line, for a failure's message.
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  VxNResults r{};
};
