/*
 * Translates texts by looking up their escaped form in an ini file that is opened on demand. Every
 * variant ends in the string form of Str, which builds the key, reads the section, falls back to
 * the key itself and unescapes the outcome. The open file and the list of misses are shared by all
 * calls on one object, so a look-up can change both, and with appending on it can write to disk.
 */
#include "core/Vocabulary.h"

#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/TextLines.h"
#include "core/TextReplace.h"

#include <QMetaObject>
#include <QObject>

namespace {

const QString NoName = QStringLiteral("no.name");

} // namespace

VTranslate::VTranslate() { FUntranslated.SetSorted(true); }

// Defined here, where TIniFile is a complete type, because the unique_ptr member has to delete it.
VTranslate::~VTranslate() = default;

void VTranslate::SetFile(const QString &FName, bool Append) {
  // Dropping the open file makes the next look-up open the new name; an empty name turns
  // translation off. The misses gathered so far stay.
  FVocabulary.reset();
  FAppend = Append;
  FFileName = FName;
}

TIniFile *VTranslate::Vocabulary() {
  if (!FVocabulary && !FFileName.isEmpty())
    FVocabulary = std::make_unique<TIniFile>(FFileName);
  return FVocabulary.get();
}

// For example "50%=a" becomes "50%%%%EQa": three signs for the percent, then "%EQ".
QString VTranslate::EscapeKey(const QString &S) {
  QString r;
  r.reserve(S.size());
  for (QChar c : S) {
    switch (c.unicode()) {
    case '%': r += QLatin1String("%%%"); break;
    case '\n': r += QLatin1String("%CR"); break; // the two line-break names cross over
    case '\r': r += QLatin1String("%LF"); break;
    case '=': r += QLatin1String("%EQ"); break;
    default: r += c;
    }
  }
  return r;
}

// Decoded left to right in one pass, so that a text holding "%EQ" itself
// (escaped "%%%EQ") comes back as it was.
QString VTranslate::UnescapeKey(const QString &S) {
  QString r;
  r.reserve(S.size());
  for (int i = 0; i < S.size(); ++i) {
    if (S[i] == QLatin1Char('%')) {
      const QStringView rest = QStringView(S).mid(i);
      // Adding 2 here and 1 in the loop header passes the three characters of the escape.
      if (rest.startsWith(QLatin1String("%%%"))) { r += QLatin1Char('%'); i += 2; continue; }
      if (rest.startsWith(QLatin1String("%EQ"))) { r += QLatin1Char('='); i += 2; continue; }
      if (rest.startsWith(QLatin1String("%LF"))) { r += QLatin1Char('\r'); i += 2; continue; }
      if (rest.startsWith(QLatin1String("%CR"))) { r += QLatin1Char('\n'); i += 2; continue; }
    }
    // A percent sign that starts none of the four escapes is copied as it is.
    r += S[i];
  }
  return r;
}

QString VTranslate::Str(const QString &FormClassName, const QString &Msg) {
  const QString section = FormClassName.isEmpty() ? NoName : FormClassName;
  if (Msg.isEmpty())
    return QString();
  int lead = 0;
  while (lead < Msg.size() && Msg[lead] == QLatin1Char(' '))
    ++lead;
  if (lead == Msg.size())
    return QString();
  int trail = 0;
  // Needs no bound, since a text of blanks alone has already returned.
  while (Msg[Msg.size() - 1 - trail] == QLatin1Char(' '))
    ++trail;

  const QString key = EscapeKey(TextLines::TrimControls(Msg));
  QString result = key;
  if (!key.isEmpty()) {
    if (TIniFile *vocabulary = Vocabulary()) {
      result = vocabulary->ReadString(section, key, QString());
      if (result.isEmpty()) {
        FUntranslated.Add(section + QLatin1Char('=') + key);
        result = key;
        // A key that is present with an empty translation also gets here, and is not written
        // again.
        if (FAppend && !vocabulary->ValueExists(section, key)) {
          vocabulary->WriteString(section, key, QString());
          vocabulary->UpdateFile();
        }
      }
    }
  }
  // Applies to translations too, so a vocabulary value can hold a line break as "%CR".
  result = UnescapeKey(result);

  // Blanks at the ends come back; beyond the first on each side only while the
  // text has not become shorter than its key.
  for (int k = 0; k < lead; ++k)
    if (k == 0 || result.size() >= key.size())
      result.prepend(QLatin1Char(' '));
  for (int k = 0; k < trail; ++k)
    if (k == 0 || result.size() >= key.size())
      result.append(QLatin1Char(' '));
  return result;
}

QString VTranslate::Str(const QObject *Form, const QString &Msg) {
  return Str(Form ? QString::fromLatin1(Form->metaObject()->className()) : QString(), Msg);
}

QString VTranslate::List(const QString &FormName, const QString &Text) {
  TStringList lines;
  lines.SetText(Text);
  QString result;
  for (int i = 0; i < lines.Count(); ++i) {
    if (!result.isEmpty())
      result += QLatin1String("\r\n");
    result += Str(FormName, lines[i]);
  }
  return result;
}

QString VTranslate::Script(const QString &FormName, TStringList &Src) {
  if (Src.Count() == 0)
    return QString();
  QString result = Str(FormName, Src[0]);
  for (int i = 1; i < Src.Count(); ++i) {
    const QString placeholder = QLatin1Char('%') + IntToHex(i, 2);
    if (result.contains(placeholder))
      // A translation that holds its own placeholder is inserted once, not forever.
      result = ReplaceAll(result, placeholder, Str(FormName, Src[i]));
  }
  Src.Clear();
  return result;
}

// The section is the object name here, whereas Str with an object uses the class name.
QString VTranslate::Script(const QObject *Form, TStringList &Src) {
  return Script(Form ? Form->objectName() : QString(), Src);
}

VTranslate &Translator() {
  static VTranslate translator;
  return translator;
}
