// A measurement path of the simulated interfaces: in place of the model
// cell, DA output k drives AD inputs k and k + 4 through a path of known
// gain, pure delay and first- or second-order low-pass, and through the
// interface's own timing: the DA output filter, the AD input filter (two
// stages on a Loxar D) and the shift of each AD sample against the DA
// update of the same index. The board kinds' timing is what the
// measurement library corrects; a test that measures a path therefore sees
// uncorrected phases and delays come out wrong and corrected ones right.
//
// The DA outputs are held between updates; the filters are integrated
// exactly for an input that changes linearly over a sub-step of at most a
// tenth of a microsecond, so the response is that of the continuous path.
#pragma once
#include <cstdint>
#include <deque>

// A path of known transfer function: gain x e^(-s delay) x H(s), H a
// first-order low-pass 1 / (1 + s tau) (order 1), a second-order low-pass
// w0^2 / (s^2 + s w0 / Q + w0^2), w0 = 2 pi fo (order 2), or 1 (order 0
// with a gain set).
struct TanqSimPath {
  bool on = false;
  int32_t order = 0;
  double gain = 1.0;
  double delay = 0.0;  // seconds, at least 0
  double tau = 0.0;    // seconds (order 1)
  double fo = 0.0;     // Hz (order 2)
  double q = 0.7071;   // (order 2)
};

// The interface's timing: the AD sample of index j is taken at the DA
// update of index j plus daToAdDelay (negative: before it); the DA output
// passes a first-order filter of outputTau, the AD input inputStages of
// inputTau.
struct TanqSimTiming {
  double daToAdDelay = 0.0;
  double inputTau = 0.0;
  double outputTau = 0.0;
  int32_t inputStages = 1;
};

// The timing of a simulated board kind: 0 Tanq-A, 1 Tanq-B, 2 Tanq-H /
// Loxar H, 3 Loxar D; zeros for any other.
TanqSimTiming BoardTiming_TanqPath(int32_t kind);

class TanqPath {
 public:
  void Reset(const TanqSimPath& path, const TanqSimTiming& timing);
  // The DA output takes the volts at time t (times never go back).
  void Output(double t, double volts);
  // The volts at the AD input for the sample of a DA update at time t.
  double Input(double t);

 private:
  double Continue(double t);
  void AdvanceTo(double t);
  void Substep(double h, double u0, double u1);

  TanqSimPath path_;
  TanqSimTiming timing_;
  struct Change {
    double t, volts;
  };
  std::deque<Change> pending_;
  double u_ = 0.0;      // DA output held now
  double t_ = 0.0;      // time of the state
  double out_ = 0.0;    // output filter
  double p1_ = 0.0;     // first-order path, or second-order position
  double p2_ = 0.0;     // second-order velocity
  double in_[2] = {};   // input filter stages
  double last_ = 0.0;   // latest time asked for, on the path's own time
  double offset_ = 0.0; // path time - board time
  double changed_ = 0.0; // time of the last change of the DA output
  bool started_ = false;
};
