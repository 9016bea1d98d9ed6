#include "core/Object.h"

#include <chrono>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

namespace {

// Handles of a run start at its start time in milliseconds times 2^20, so a
// key kept in a project file from an earlier run (always smaller: earlier
// clock) or written by another program (small numbers, addresses below 2^48)
// can never name a live object of this run.
quint64 FirstHandleOfRun() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  const quint64 clock = ms > 0 ? quint64(ms) & ((quint64(1) << 42) - 1) : 1;
  return clock << 20;
}

struct TRegistry {
  std::mutex Lock;
  std::unordered_map<quint64, TObject *> Objects;
  quint64 Last = FirstHandleOfRun();
};

TRegistry &Registry() {
  static TRegistry *registry = new TRegistry; // outlives static destructors of objects
  return *registry;
}

} // namespace

TObject::~TObject() {
  if (FHandle != 0) {
    TRegistry &r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Objects.erase(FHandle);
  }
}

QString TObject::ClassName() const {
  const char *mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                               std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : mangled);
}

quint64 TObject::Handle() const {
  TRegistry &r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  if (FHandle == 0) {
    FHandle = ++r.Last;
    r.Objects.emplace(FHandle, const_cast<TObject *>(this));
  }
  return FHandle;
}

TObject *ObjectByHandle(quint64 Handle) {
  if (Handle == 0)
    return nullptr;
  TRegistry &r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  auto it = r.Objects.find(Handle);
  return it == r.Objects.end() ? nullptr : it->second;
}
