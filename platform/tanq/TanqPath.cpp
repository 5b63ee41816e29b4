#include "platform/tanq/TanqPath.h"

#include <cmath>

namespace {

constexpr double kMaxStep = 1.0e-7;

// One first-order stage over h for an input going linearly from u0 to u1.
double Stage(double y, double tau, double h, double u0, double u1) {
  if (!(tau > 0.0)) return u1;
  const double e = std::exp(-h / tau);
  const double slope = h > 0.0 ? (u1 - u0) / h : 0.0;
  return u1 - slope * tau + (y - u0 + slope * tau) * e;
}

}  // namespace

TanqSimTiming BoardTiming_TanqPath(int32_t kind) {
  switch (kind) {
    case 0: return {-1.1e-6, 0.0, 0.45e-6, 1};
    case 1: return {-1.5e-6, 1.1e-6, 0.45e-6, 1};
    case 2: return {3.2e-6, 1.1e-6, 0.45e-6, 1};
    case 3: return {-4.65e-6, 0.15e-6, 0.40e-6, 2};
    default: return {};
  }
}

void TanqPath::Reset(const TanqSimPath& path, const TanqSimTiming& timing) {
  path_ = path;
  if (!(path_.delay > 0.0)) path_.delay = 0.0;
  timing_ = timing;
  if (timing_.inputStages < 1) timing_.inputStages = 1;
  if (timing_.inputStages > 2) timing_.inputStages = 2;
  pending_.clear();
  u_ = t_ = out_ = p1_ = p2_ = 0.0;
  last_ = offset_ = changed_ = 0.0;
  started_ = false;
  in_[0] = in_[1] = 0.0;
}

double TanqPath::Continue(double t) {
  if (!started_) {
    // The path starts at rest at the first time it is asked for.
    started_ = true;
    offset_ = 0.0;
    last_ = t_ = changed_ = t - 1.0e-3;
  }
  // A board whose clock restarts a run earlier than the last step it made
  // leaves the path's state where it was: time goes on from there.
  if (t + offset_ < last_) offset_ = last_ - t;
  last_ = t + offset_;
  return last_;
}

void TanqPath::Output(double t, double volts) {
  t = Continue(t);
  // Keep the changes until the state has been asked for a later time; the
  // state may still be asked for a sample taken before this update.
  if (!pending_.empty() && t < pending_.back().t) t = pending_.back().t;
  pending_.push_back({t, volts});
  while (pending_.size() > 4096) {
    AdvanceTo(pending_.front().t);
    if (pending_.front().volts != u_) changed_ = t_;
    u_ = pending_.front().volts;
    pending_.pop_front();
  }
}

void TanqPath::Substep(double h, double u0, double u1) {
  const double o0 = out_;
  out_ = Stage(out_, timing_.outputTau, h, u0, u1);
  double x0 = o0, x1 = out_;
  if (path_.order == 1) {
    const double p0 = p1_;
    p1_ = Stage(p1_, path_.tau, h, x0, x1);
    x0 = p0;
    x1 = p1_;
  } else if (path_.order == 2 && path_.fo > 0.0 && path_.q > 0.0) {
    // x'' + (w0 / Q) x' + w0^2 x = w0^2 u, by RK4 with u linear over h.
    const double w0 = 2.0 * M_PI * path_.fo, damping = w0 / path_.q, w2 = w0 * w0;
    auto f = [&](double u, double x, double v, double& dx, double& dv) {
      dx = v;
      dv = w2 * (u - x) - damping * v;
    };
    const double p0 = p1_;
    double k1x, k1v, k2x, k2v, k3x, k3v, k4x, k4v;
    const double um = 0.5 * (x0 + x1);
    f(x0, p1_, p2_, k1x, k1v);
    f(um, p1_ + 0.5 * h * k1x, p2_ + 0.5 * h * k1v, k2x, k2v);
    f(um, p1_ + 0.5 * h * k2x, p2_ + 0.5 * h * k2v, k3x, k3v);
    f(x1, p1_ + h * k3x, p2_ + h * k3v, k4x, k4v);
    p1_ += h / 6.0 * (k1x + 2.0 * k2x + 2.0 * k3x + k4x);
    p2_ += h / 6.0 * (k1v + 2.0 * k2v + 2.0 * k3v + k4v);
    x0 = p0;
    x1 = p1_;
  }
  for (int32_t s = 0; s < timing_.inputStages; ++s) {
    const double i0 = in_[s];
    in_[s] = Stage(in_[s], timing_.inputTau, h, x0, x1);
    x0 = i0;
    x1 = in_[s];
  }
}

void TanqPath::AdvanceTo(double t) {
  double limit = 1.0;
  if (path_.order == 2 && path_.fo > 0.0) limit = 0.02 / path_.fo;
  // A long idle stretch settles: nothing is integrated beyond a second.
  if (t - t_ > 1.0) t_ = t - 1.0;
  while (t_ < t) {
    // Short steps after a change of the DA output, longer ones as the
    // transients die away.
    double h = std::fmax(kMaxStep, 0.02 * (t_ - changed_));
    h = std::fmin(std::fmin(h, limit), t - t_);
    // The held DA value is constant over a sub-step.
    Substep(h, u_, u_);
    t_ += h;
  }
}

double TanqPath::Input(double t) {
  t = Continue(t);
  // The pure delay of the path and the interface's sample shift are the
  // same thing to the response: the state is evaluated that much earlier.
  const double at = t + timing_.daToAdDelay - path_.delay;
  while (!pending_.empty() && pending_.front().t <= at) {
    AdvanceTo(pending_.front().t);
    if (pending_.front().volts != u_) changed_ = t_;
    u_ = pending_.front().volts;
    pending_.pop_front();
  }
  if (at > t_) AdvanceTo(at);
  const double y = timing_.inputStages > 0 ? in_[timing_.inputStages - 1] : p1_;
  return path_.gain * y;
}
