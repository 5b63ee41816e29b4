// The light source's side of the simulated interface's lines.
#include <mutex>

#include "platform/light/LightSourceProtocol.h"
#include "platform/light/LightSourceSim.h"
#include "platform/tanq/TanqSim.h"

namespace {

// One lock guards State, attached and the two saved hooks. Each hook and query takes it, and each
// releases it before calling an earlier hook, so the chain runs unlocked.
std::mutex Lock;
LightState_LightSourceProtocol State;
bool attached = false;
// These are the observer and the analog source found installed at Attach. The plant forwards to
// them, so it joins whatever already listens instead of replacing it.
DigitalObserver_TanqSim earlierObserver = nullptr;
AnalogSource_TanqSim earlierSource = nullptr;

// Called under the simulation's lock.
void Observe(int32_t port, uint16_t value) {
  DigitalObserver_TanqSim earlier = nullptr;
  {
    std::lock_guard<std::mutex> l(Lock);
    // Only the configured port's word is kept, but every port's word still goes on to the earlier
    // observer.
    if (port == State.config.digitalPort) State.word = value;
    earlier = earlierObserver;
  }
  // Called after Lock is released, so an earlier hook that calls into this plant again cannot
  // block on it.
  if (earlier != nullptr) earlier(port, value);
}

bool AnalogInput(int32_t input, const double* daVolts, double& volts) {
  AnalogSource_TanqSim earlier = nullptr;
  {
    std::lock_guard<std::mutex> l(Lock);
    const double t = AnalogTime_TanqSim();
    // Every sample follows the control value, so that a change is timed
    // by the first sample after it whichever input is read.
    double light[2] = {0, 0};
    for (int32_t m = 0; m < 2; ++m) light[m] = Monitor_LightSourceProtocol(State, m, daVolts, t);
    for (int32_t m = 0; m < 2; ++m) {
      // The input >= 0 test keeps an unused monitor (emission -1) from claiming input -1. With the
      // default {2, -1}, only input 2 is answered here.
      if (input >= 0 && State.config.emission[m] == input) {
        volts = light[m];
        return true;
      }
    }
    earlier = earlierSource;
  }
  // Inputs that are not the plant's fall through to the earlier source. With none installed, the
  // read reports false.
  return earlier != nullptr && earlier(input, daVolts, volts);
}

}  // namespace

void Attach_LightSourceSim(const LightSourceConfig_LightSourceSim& config) {
  // Detaching first gives back the hooks this plant still holds, so the hooks saved below are the
  // ones that were there before it.
  Detach_LightSourceSim();
  DigitalObserver_TanqSim observer = GetDigitalObserver_TanqSim();
  AnalogSource_TanqSim source = GetAnalogSource_TanqSim();
  {
    std::lock_guard<std::mutex> l(Lock);
    // A fresh state clears the word, the control value, the change count and the history of any
    // earlier attachment.
    State = LightState_LightSourceProtocol();
    State.config = config;
    earlierObserver = observer;
    earlierSource = source;
    attached = true;
  }
  // The hooks go in only after the state is set, so their first call already sees the new config.
  SetDigitalObserver_TanqSim(Observe);
  SetAnalogSource_TanqSim(AnalogInput);
}

void Detach_LightSourceSim() {
  DigitalObserver_TanqSim observer = nullptr;
  AnalogSource_TanqSim source = nullptr;
  {
    std::lock_guard<std::mutex> l(Lock);
    // A second Detach, or one without an Attach, does nothing.
    if (!attached) return;
    attached = false;
    observer = earlierObserver;
    source = earlierSource;
    earlierObserver = nullptr;
    earlierSource = nullptr;
  }
  // Only what is still ours is given back.
  if (GetDigitalObserver_TanqSim() == Observe) SetDigitalObserver_TanqSim(observer);
  if (GetAnalogSource_TanqSim() == AnalogInput) SetAnalogSource_TanqSim(source);
}

bool Attached_LightSourceSim() {
  std::lock_guard<std::mutex> l(Lock);
  return attached;
}

double Control_LightSourceSim() {
  std::lock_guard<std::mutex> l(Lock);
  return State.control;
}

int32_t Changes_LightSourceSim() {
  std::lock_guard<std::mutex> l(Lock);
  return State.changes;
}

std::vector<LightChange_LightSourceSim> History_LightSourceSim() {
  std::lock_guard<std::mutex> l(Lock);
  return State.history;
}
