#pragma once
// Root class of the program's objects and the registry of live objects.
//
// Text that names an object (journal lines, object references in table cells,
// geometry ties) never carries an address: it carries the object's handle, a
// 64-bit number handed out on the first call of Handle(). A handle is never 0,
// never reused within a run, and resolves through ObjectByHandle() only while
// its object lives; afterwards it answers null.

#include <QString>
#include <QtGlobal>

class TObject {
public:
  TObject() = default;
  // A copy is a different object: it gets its own handle when asked.
  TObject(const TObject &) {}
  TObject &operator=(const TObject &) { return *this; }
  virtual ~TObject();

  // Name of the object's dynamic class, e.g. "TTag".
  QString ClassName() const;

  // The handle of this object; registers it on the first call. Thread-safe.
  quint64 Handle() const;

private:
  mutable quint64 FHandle = 0;
};

// The live object registered under Handle; null for 0, an unknown handle or a
// destroyed object. Thread-safe; the caller must know the object outlives its use.
TObject *ObjectByHandle(quint64 Handle);

// ObjectByHandle narrowed to a class; null when the object is of another class.
template <class T> T *ObjectByHandleAs(quint64 Handle) {
  return dynamic_cast<T *>(ObjectByHandle(Handle));
}
