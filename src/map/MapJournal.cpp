#include "map/MapJournal.h"

#include "core/TempFolder.h"
#include "core/VMisc.h"
#include "core/VORNUndo.h"
#include "geo/VornGisLayer.h"
#include "map/AlphaRenderer.h"

#include "core/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

QString JournalIdentityLine(const QString &ProjectFile) {
  const QFileInfo info(ProjectFile);
  const bool exists = !ProjectFile.isEmpty() && info.exists();
  return QStringLiteral("RiveloJournal\t") + ProjectKey(ProjectFile) + QLatin1Char('\t') +
         QString::number(exists ? info.size() : 0) + QLatin1Char('\t') +
         QString::number(exists ? info.lastModified().toMSecsSinceEpoch() : 0);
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
  const auto fail = [&](const QString &Why) {
    if (Error)
      *Error = Why + name;
    return false;
  };
  QFile f;
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return fail(QStringLiteral("Не удалось открыть журнал команд "));
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(QStringLiteral("Не удалось открыть журнал команд "));
  }
#else
  if (QFileInfo(name).isSymLink())
    return fail(QStringLiteral("Не удалось открыть журнал команд "));
  f.setFileName(name);
  if (!f.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("Не удалось открыть журнал команд "));
#endif
  Lines = AnsiToString(f.readAll()).split(QStringLiteral("\r\n"));
  if (!Lines.isEmpty() && Lines.last().isEmpty())
    Lines.removeLast();
  if (Error)
    Error->clear();
  return true;
}
