#pragma once
// TSettings: the program's settings store, name=value lines with typed access,
// loaded from one section of the per-user ini file (SettingsIniPath) at start
// and saved back at exit. The keys and their defaults belong to the settings
// dialog (they are the names of its controls).
//
// Value forms: booleans "-1" and "0", integers in decimal, reals in fixed
// notation with 9 decimals and "." as separator (1.5 -> "1.500000000").
// Names compare without regard to letter case; reading takes the first line of
// a name; writing replaces the first line's value or appends a line; writing
// an empty value removes the first line of that name.
//
// There is one store: ProgramSettings, alive for the whole run.
// User-interface thread only.

#include "core/StringList.h"

class TSettings : public TStringList {
public:
  // The one store of the program.
  static TSettings &Instance();
  TSettings(const TSettings &) = delete;
  TSettings &operator=(const TSettings &) = delete;

  // Strict getters: a missing, empty or unconvertible value raises ERvError
  // quoting the text.
  bool GetBool(const QString &Name) const;
  qint32 GetInt(const QString &Name) const;
  double GetFloat(const QString &Name) const;
  // Getters with a default: the value is trimmed; an empty or unconvertible
  // value gives Default. A comma is no decimal separator here.
  bool GetBool(const QString &Name, bool Default) const;
  qint32 GetInt(const QString &Name, qint32 Default) const;
  double GetFloat(const QString &Name, double Default) const;

  void SetBool(const QString &Name, bool Value);
  void SetInt(const QString &Name, qint32 Value);
  void SetFloat(const QString &Name, double Value);

  // Empties the store, then takes every key of the section in file order; a
  // missing file or section leaves the store empty.
  void LoadFromFile(const QString &FileName, const QString &Section);
  // Replaces the whole section with the store's lines, in order; the other
  // sections of the file stay as they were. The file is replaced whole through
  // a temporary file, so a failed write (ERvError) leaves the old file intact.
  void SaveToFile(const QString &FileName, const QString &Section) const;

#ifdef Q_OS_WIN
  // The current user's key "\Software\<Section>", one string value per line.
  // Load empties the store and answers whether the key could be opened (it is
  // created when missing). Save deletes the key first and writes only when
  // that succeeded; a key that does not exist is therefore not created.
  bool LoadFromRegistry(const QString &Section);
  bool SaveToRegistry(const QString &Section) const;
#endif

private:
  TSettings() = default;
  QString RawValue(const QString &Name) const;
};

// A Boolean as settings texts write it: true or false in any letter case, or a
// number ("." decimal separator; 0 is false, any other number true). Blanks
// around it are allowed. StrToBool raises ERvError quoting the text.
bool TryStrToBool(const QString &S, bool &Value);
bool StrToBool(const QString &S);

// Path of the per-user settings file: <base>/<program name>/<program name>.ini,
// where base is APPDATA, else USERPROFILE, else the XDG config home, the
// first whose folder exists or is made (with its missing parents); never the
// program's own folder.
QString SettingsIniPath();

// The program's single settings store (TSettings::Instance()).
extern TSettings *const ProgramSettings;
