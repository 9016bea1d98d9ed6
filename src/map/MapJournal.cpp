/*
 * Builds the line that identifies a project file's state, starts a command journal with it, and
 * later reads a journal back and judges whether it fits the project. JournalIdentityLine serves
 * both sides: StartJournal writes it as the first header line, and JournalRefusal computes it anew
 * and compares it with the stored one. StartJournal sets the file first, then adds the header
 * entries, and ends the header last.
 */
#include "map/MapJournal.h"

#include "core/TempFolder.h"
#include "core/TextLines.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include "core/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


QString JournalIdentityLine(const QString &ProjectFile) {
  const QFileInfo info(ProjectFile);
  const bool exists = !ProjectFile.isEmpty() && info.exists();
  return QStringLiteral("RiveloJournal\t") + ProjectKey(ProjectFile) + QLatin1Char('\t') +
         QString::number(exists ? info.size() : 0) + QLatin1Char('\t') +
         QString::number(exists ? info.lastModified().toMSecsSinceEpoch() : 0);
}

QString JournalRefusal(const QStringList &Script, const QString &ProjectFile) {
  if (Script.isEmpty() || !TextLines::TrimControls(Script[0]).startsWith(QLatin1String("RiveloJournal\t")))
    return QStringLiteral("журнал команд не содержит строки проекта");
  const QStringList own = TextLines::TrimControls(Script[0]).split(QLatin1Char('\t'));
  const QStringList now = JournalIdentityLine(ProjectFile).split(QLatin1Char('\t'));
  // Field 1 is the project key. It is compared first so that another project gets its own message;
  // value(1) yields an empty string when the field is missing.
  if (own.value(1) != now.value(1))
    return QStringLiteral("журнал команд относится к другому проекту");
  if (own != now)
    return QStringLiteral("файл проекта изменен после начала журнала команд");
  return QString();
}

bool JournalHasCommands(const QStringList &Script) {
  int i = 1;
  while (i < Script.size() && !TextLines::TrimControls(Script[i]).isEmpty())
    ++i;
  for (++i; i < Script.size(); ++i)
    if (!TextLines::TrimControls(Script[i]).isEmpty())
      return true;
  return false;
}

QString JournalFileName(const QString &PrivateFolder, const QString &ProjectFile) {
  return ProjectTempFile(PrivateFolder, ProjectFile, QStringLiteral(".Log"));
}

bool StartJournal(TAlphaRender &Render, const QString &PrivateFolder, const QString &ProjectFile, QString *Error) {
  const QString name = JournalFileName(PrivateFolder, ProjectFile);
  if (!History->SetCmndFile(name)) {
    if (Error)
      *Error = QStringLiteral("Не удалось создать журнал команд ") + name;
    return false;
  }
  History->AddCmndHeaderLine(JournalIdentityLine(ProjectFile));
  // The model itself records its projection and offsets.
  History->AddCmndObj(&Render);
  // The separator belongs to the prefix, so a group whose name merely begins with "Model" does not
  // match.
  const QString model = QStringLiteral("Model") + QChar(0x0008);
  const QString table = QStringLiteral("Table") + QChar(0x0008);
  for (int i = 0; i < Render.LayerCount(); ++i) {
    auto *l = dynamic_cast<VGLayer *>(Render.Record(i).Layer);
    if (l && (l->Name.startsWith(model) || l->Name.startsWith(table)))
      History->AddCmndObj(l);
  }
  History->EndOfHeader();
  if (Error)
    Error->clear();
  return true;
}

bool ReadJournal(const QString &PrivateFolder, const QString &ProjectFile, QStringList &Lines, QString *Error) {
  Lines.clear();
  const QString name = JournalFileName(PrivateFolder, ProjectFile);
  QByteArray data;
  QString why;
  if (!ReadPrivateFile(name, data, &why)) {
    if (Error)
      *Error = QStringLiteral("Не удалось открыть журнал команд ") + name + QStringLiteral(" (") + why + QLatin1Char(')');
    return false;
  }
  // Every line is written with its line break in one piece: a last line
  // without one was cut when the program or the machine stopped, and a
  // command cut short (a value losing its end) must not be replayed as whole.
  // A line cut between its CR and LF is whole.
  if (data.endsWith('\r'))
    data.append('\n');
  const bool cut = !data.isEmpty() && !data.endsWith('\n');
  Lines = AnsiToString(data).split(QStringLiteral("\r\n"));
  // Splitting "a\r\nb" gives "a" and the cut "b", which is dropped; "a\r\n" gives "a" and an empty
  // tail, dropped as well. An empty file ends as no lines and still answers true.
  if (!Lines.isEmpty() && (cut || Lines.last().isEmpty()))
    Lines.removeLast();
  if (Error)
    *Error = cut ? QStringLiteral("Последняя строка журнала команд %1 оборвана и не применена").arg(name) : QString();
  return true;
}
