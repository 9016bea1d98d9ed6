#include "core/Object.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

namespace {

struct TRegistry {
  std::mutex Lock;
  std::unordered_map<quint64, TObject *> Objects;
  quint64 Last = 0;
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
