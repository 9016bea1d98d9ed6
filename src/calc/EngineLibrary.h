#pragma once
// Loading an engine library by its absolute path, optionally from a private
// copy, and resolving its entry points by name. Shared by the water and the
// sewage engine bindings.

#include <QString>

#include <memory>

class QLibrary;
class QTemporaryDir;

namespace EngineLibrary {

// Copies the library LibPath into a fresh folder that only this user may
// enter, under CopyBase (default: the user's runtime folder, else the cache
// folder), and returns the copy's path; Dir keeps the folder. Raises ERvError
// "DLL not found: " + LibPath when the copy fails.
QString PrivateCopy(const QString &LibPath, const QString &CopyBase, std::unique_ptr<QTemporaryDir> &Dir);

// Loads the library at the absolute form of Path, resolving every symbol at
// once so that a broken library fails here and not mid-run. Raises ERvError
// with the loader's text, a blank and the path.
std::unique_ptr<QLibrary> Load(const QString &Path);

// The address of the entry point Name; raises ERvError
// "Не найдена процедура DLL (" + Name + ")" when the library lacks it.
void *Resolve(QLibrary &Lib, const char *Name);

// Resolve into a typed entry-point reference.
template <class F> void Resolve(QLibrary &Lib, F &Entry, const char *Name) {
  Entry = reinterpret_cast<F>(Resolve(Lib, Name));
}

} // namespace EngineLibrary
