#include "loxard/LoxarDService.h"

#include <atomic>
#include <new>

namespace {

std::atomic<LoxarDService*> service{nullptr};

}  // namespace

LoxarDService* LoxarDService::CreateService() {
  LoxarDService* s = service.load();
  if (s != nullptr) return s;
  s = new (std::nothrow) LoxarDService;
  service.store(s);
  return s;
}

LoxarDService* LoxarDService::GetService() { return service.load(); }

void LoxarDService::DestroyService() {
  LoxarDService* s = service.exchange(nullptr);
  if (s == nullptr) return;
  {
    // Wait for a call still inside the service before taking it down.
    std::lock_guard<std::mutex> l(s->lock);
    s->device_manager.Discard();
  }
  delete s;
}
