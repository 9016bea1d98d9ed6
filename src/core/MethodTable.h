#pragma once
// Functions that project data names by text: a calculated column's getter and
// putter, and further hooks of the same kind (editors, custom drawing, delete
// handlers). The main window fills one table per kind before any model is
// read; a name stored in a project binds only to what was registered here, so
// project text can never reach any other code. Names are compared after
// turning the Latin letters a to z into capitals (other letters must match
// exactly), the way identifiers are compared.

#include <QHash>
#include <QString>

#include <utility>

// Name with its Latin letters a..z turned into capitals; every other
// character, Cyrillic included, stays as it is.
inline QString AsciiUpper(const QString &S) {
  QString r = S;
  for (QChar &c : r)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      c = QChar(char16_t(c.unicode() - ('a' - 'A')));
  return r;
}

// F is a callable type (a std::function) that converts to bool when bound.
template <class F> class TMethodTable {
public:
  // Registers Fn under Name, replacing an earlier function of that name.
  void Register(const QString &Name, F Fn) { FItems.insert(AsciiUpper(Name), std::move(Fn)); }
  void Unregister(const QString &Name) { FItems.remove(AsciiUpper(Name)); }
  void Clear() { FItems.clear(); }
  bool Contains(const QString &Name) const { return FItems.contains(AsciiUpper(Name)); }
  // The function registered under Name; an unbound F when there is none.
  F Find(const QString &Name) const {
    if (Name.isEmpty())
      return F();
    return FItems.value(AsciiUpper(Name));
  }

private:
  QHash<QString, F> FItems;
};
