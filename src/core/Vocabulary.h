#pragma once
// Translation of interface texts through a vocabulary file: an ini file whose
// sections are the class names of forms and whose keys are the texts as the
// program writes them (Russian), with "%" written "%%%", LF "%CR", CR "%LF"
// and "=" "%EQ". A text that the vocabulary does not translate is returned as
// it is, remembered in Untranslated and, when appending is on, added to the
// file with an empty translation. Without a vocabulary every text passes
// through unchanged apart from the blank rules of Str.
//
// The walk over a form's controls lives with the widgets; this is its core.

#include "core/StringList.h"

#include <QString>

#include <memory>

class QObject;
class TIniFile;

class VTranslate {
public:
  VTranslate();
  ~VTranslate();
  VTranslate(const VTranslate &) = delete;
  VTranslate &operator=(const VTranslate &) = delete;

  // Uses FName as the vocabulary from now on (read at the first look-up);
  // Append: write every untranslated text into it with an empty translation.
  void SetFile(const QString &FName, bool Append);

  // One text of the form class FormClassName ("no.name" when empty).
  QString Str(const QString &FormClassName, const QString &Msg);
  // The same with the class name of Form.
  QString Str(const QObject *Form, const QString &Msg);
  // Every line of a multi-line text translated; empty lines at the start drop out.
  QString List(const QString &FormName, const QString &Text);
  // Src[0] translated, with each placeholder %01, %02 ... (two or more
  // upper-case hexadecimal digits) replaced by the translation of line 1, 2 ...;
  // Src is emptied.
  QString Script(const QString &FormName, TStringList &Src);
  // The same with the object name of Form.
  QString Script(const QObject *Form, TStringList &Src);

  // "section=key" of every distinct text that found no translation, sorted.
  const TStringList &Untranslated() const { return FUntranslated; }

  // The key form of a text and back.
  static QString EscapeKey(const QString &S);
  static QString UnescapeKey(const QString &S);

private:
  TIniFile *Vocabulary();

  QString FFileName;
  std::unique_ptr<TIniFile> FVocabulary; // opened at the first look-up
  bool FAppend = true;
  TStringList FUntranslated;
};

// The program's single translator.
VTranslate &Translator();
