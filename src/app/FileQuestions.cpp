/*
 * Runs the file questions of export and import and handles text that must fit Windows-1251. A save
 * name comes from the dialog and, once an extension has been appended, passes through the replace
 * question as well. Reading goes from raw bytes through decoding to separate lines.
 * FindUnencodable collects the characters that do not fit, and UnencodableWarning turns its result
 * into a message.
 */
#include "app/FileQuestions.h"

#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/TextCodec.h"
#include "core/TextLines.h"

#include <QFile>
#include <QFileInfo>

QString ChooseNewFile(const QString &Filter, const QString &Extension, const QString &Start) {
  QString file = Prompt().ChooseSaveFile(QString(), Filter, Start);
  if (file.isEmpty())
    return file;
  // Only a name with no suffix at all is extended: "net" becomes "net.epanet", while "net.v2"
  // already has the suffix "v2" and stays as typed.
  if (QFileInfo(file).suffix().isEmpty()) {
    file += Extension;
    if (!AskReplaceFiles({file}))
      return QString();
  }
  return file;
}

bool AskReplaceFiles(const QStringList &Files) {
  QStringList existing;
  for (const QString &f : Files)
    if (QFileInfo::exists(f))
      existing << QFileInfo(f).absoluteFilePath();
  if (existing.isEmpty())
    return true;
  const QString text = existing.size() == 1
                           ? QStringLiteral("Файл %1 уже существует. Заменить его?").arg(existing.first())
                           : QStringLiteral("Эти файлы уже существуют и будут заменены:\n%1\nПродолжить?")
                                 .arg(existing.join(QLatin1Char('\n')));
  return Prompt().Ask(text, TButtons::YesNo) == TAnswer::Yes;
}

QStringList ReadTextLines(const QString &FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    throw ERvError(QStringLiteral("Не удается открыть файл %1: %2").arg(FileName, f.errorString()));
  const QByteArray bytes = f.readAll();
  // readAll returns whatever it got even when it fails, so only the error state tells a partial
  // read from a complete one.
  if (f.error() != QFileDevice::NoError)
    throw ERvError(QStringLiteral("Ошибка чтения файла %1: %2").arg(FileName, f.errorString()));
  QStringList lines;
  const QString text = DecodeText(bytes);
  for (QStringView l : TextLines::Split(text))
    lines.append(l.toString());
  return lines;
}

TUnencodable FindUnencodable(const QStringList &Lines) {
  TUnencodable found;
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    if (FitsAnsi(Lines[i]))
      continue;
    for (const QChar c : Lines[i])
      if (!FitsAnsi(QStringView(&c, 1)) && !found.Chars.contains(c)) {
        // Both lists grow together, so index i of one belongs to index i of the other. A repeated
        // character is skipped, which keeps its first line number.
        found.Chars += c;
        found.FirstLines << int(i + 1);
      }
  }
  return found;
}

QString UnencodableWarning(const TUnencodable &Found, const QString &FileName) {
  if (Found.Chars.isEmpty())
    return QString();
  QStringList items;
  // The code is written in hexadecimal, padded to four digits: 0xE9 appears as U+00e9.
  for (qsizetype i = 0; i < Found.Chars.size(); ++i)
    items << QStringLiteral("«%1» (U+%2, строка %3)")
                 .arg(Found.Chars[i])
                 .arg(Found.Chars[i].unicode(), 4, 16, QLatin1Char('0'))
                 .arg(Found.FirstLines[i]);
  return QStringLiteral("Символы вне кодировки Windows-1251 записаны в файл %1 знаком \"?\": %2")
      .arg(QFileInfo(FileName).fileName(), items.join(QStringLiteral(", ")));
}
