/*
 * Holds the program's settings as name=value lines and converts them to and from Boolean, integer
 * and real values at each access. Getters fetch the text through RawValue; the strict ones let a
 * failed conversion raise, the others fall back to Default. Setters format the value and leave
 * finding or adding the line to the inherited SetValue. Loading empties the store before filling
 * it, and saving clears the old section or key before writing, so neither merges old and new
 * entries. SettingsIniPath picks the per-user file and may create its folder on the way.
 */
#include "core/SettingsStore.h"

#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/ProgramFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

// The store is built on the first call, so it can be used even while other static objects are
// still being initialised.
TSettings &TSettings::Instance() {
  static TSettings store;
  return store;
}

// Set during static initialisation, whose order across source files is not fixed; a static
// initialiser elsewhere should call Instance() instead.
TSettings *const ProgramSettings = &TSettings::Instance();

// A missing name and a name with an empty value both give "", so the getters treat them alike.
QString TSettings::RawValue(const QString &Name) const {
  const int at = IndexOfName(Name);
  return at < 0 ? QString() : ValueFromIndex(at);
}

bool TryStrToBool(const QString &S, bool &Value) {
  const QString t = S.trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
      t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    // Only the two words get this far, and their length tells them apart: "true" has 4 letters,
    // "false" has 5.
    Value = t.size() == 4;
    return true;
  }
  double v = 0;
  if (!TryStrToFloat(t, v))
    return false;
  // Any non-zero number counts as true, so the "-1" written by SetBool reads back as true, and so
  // does "0.5".
  Value = v != 0;
  return true;
}

bool StrToBool(const QString &S) {
  bool v = false;
  if (!TryStrToBool(S, v))
    throw ERvError(QStringLiteral("'%1' не является логическим значением").arg(S));
  return v;
}

bool TSettings::GetBool(const QString &Name) const { return StrToBool(RawValue(Name)); }

qint32 TSettings::GetInt(const QString &Name) const { return StrToInt(RawValue(Name)); }

double TSettings::GetFloat(const QString &Name) const { return StrToFloat(RawValue(Name)); }

bool TSettings::GetBool(const QString &Name, bool Default) const {
  bool v = false;
  return TryStrToBool(RawValue(Name), v) ? v : Default;
}

qint32 TSettings::GetInt(const QString &Name, qint32 Default) const {
  qint32 v = 0;
  return TryStrToInt(RawValue(Name).trimmed(), v) ? v : Default;
}

double TSettings::GetFloat(const QString &Name, double Default) const {
  double v = 0;
  return TryStrToFloat(RawValue(Name), v) ? v : Default;
}

// False is written as "0" and not as an empty text, because SetValue removes the line when the
// value is empty.
void TSettings::SetBool(const QString &Name, bool Value) {
  SetValue(Name, Value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void TSettings::SetInt(const QString &Name, qint32 Value) { SetValue(Name, QString::number(Value)); }

void TSettings::SetFloat(const QString &Name, double Value) { SetValue(Name, FloatToFixed(Value, 9)); }

void TSettings::LoadFromFile(const QString &FileName, const QString &Section) {
  Clear();
  const TIniFile ini(FileName);
  ini.ReadSectionValues(Section, *this);
}

void TSettings::SaveToFile(const QString &FileName, const QString &Section) const {
  TIniFile ini(FileName);
  // Erasing first makes names that have left the store disappear from the file too; writing alone
  // would leave them there.
  ini.EraseSection(Section);
  for (int i = 0; i < Count(); ++i) {
    const QString line = Get(i);
    const qsizetype eq = line.indexOf(NameValueSeparator());
    // A line without a separator is kept as a key with an empty value. Otherwise the split is at
    // the first separator, so "a=b=c" is written as key "a" with value "b=c".
    if (eq < 0)
      ini.WriteString(Section, line, QString());
    else
      ini.WriteString(Section, line.left(eq), line.mid(eq + 1));
  }
  ini.UpdateFile();
}

#ifdef Q_OS_WIN
namespace {
const QString kSoftware = QStringLiteral("HKEY_CURRENT_USER\\Software");
}

// The store is emptied before the key is opened, so an answer of false also means the former
// settings are gone from memory.
bool TSettings::LoadFromRegistry(const QString &Section) {
  Clear();
  QSettings key(kSoftware + QLatin1Char('\\') + Section, QSettings::NativeFormat);
  if (key.status() != QSettings::NoError)
    return false;
  for (const QString &name : key.childKeys())
    Add(name + NameValueSeparator() + key.value(name).toString());
  return true;
}

bool TSettings::SaveToRegistry(const QString &Section) const {
  QSettings software(kSoftware, QSettings::NativeFormat);
  // Registry key names ignore letter case, so the test for an existing key has to ignore it as
  // well.
  if (!software.childGroups().contains(Section, Qt::CaseInsensitive))
    return false;
  software.remove(Section);
  // The removal is pushed out before status is read, so that a refusal is noticed before any value
  // is written.
  software.sync();
  if (software.status() != QSettings::NoError)
    return false;
  software.beginGroup(Section);
  for (int i = 0; i < Count(); ++i)
    software.setValue(Names(i), ValueFromIndex(i));
  software.endGroup();
  software.sync();
  return software.status() == QSettings::NoError;
}
#endif

QString SettingsIniPath() {
  // Only the last suffix is dropped: "prog.v2.exe" gives the folder "prog.v2" and the file
  // "prog.v2.ini".
  const QString name = QFileInfo(ProgramFilePath()).completeBaseName();
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // The first base whose folder exists or can be made, with every missing
  // level (a fresh account has no configuration folder yet). The program's
  // own folder is no place for one user's settings: when no folder can be
  // made, the path stays in the configuration folder and writing it fails
  // with its own message.
  for (const QString &base : {qEnvironmentVariable("APPDATA"), qEnvironmentVariable("USERPROFILE"), config}) {
    // An unset variable reads as empty, and joining it would give a path starting at the root of
    // the file system.
    if (base.isEmpty())
      continue;
    const QString folder = base + QLatin1Char('/') + name;
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
      return folder + QLatin1Char('/') + name + QStringLiteral(".ini");
  }
  return config + QLatin1Char('/') + name + QLatin1Char('/') + name + QStringLiteral(".ini");
}
