/*
 * Turns the names of nested controls into the path of a help page. TopicParts shortens the chain
 * when an action is involved, FindPage tries ever shorter topics, and MissLine words the log line
 * for the first failure.
 */
#include "app/ContextHelp.h"

#include <QDir>
#include <QFileInfo>

QString TContextHelp::FindPage(QStringList Parts, const QString &ProgramDir, bool Debug,
                               const QStringList &Content, QString &FirstMiss) {
  FirstMiss.clear();
  while (!Parts.isEmpty()) {
    QString topic = Parts.first();
    // For the parts A, B, C the names tried are "A C.html", "A B.html" and "A.html".
    if (Parts.size() >= 2)
      topic += QLatin1Char(' ') + Parts.last();
    const QString file = topic + QStringLiteral(".html");
    const QString candidate = QDir(ProgramDir).filePath(QStringLiteral("Help/") + file);
    const bool found = Debug ? QFileInfo::exists(candidate) : Content.contains(file);
    if (found)
      return candidate;
    if (FirstMiss.isEmpty())
      FirstMiss = candidate;
    Parts.removeLast();
  }
  return QString();
}

QStringList TContextHelp::TopicParts(const QStringList &Chain, const QString &Action) {
  if (Action.isEmpty() || Chain.isEmpty())
    return Chain;
  return {Chain.first(), Action};
}

QString TContextHelp::MissLine(const QString &Candidate) {
  return QStringLiteral("Не найден файл помощи: ") + Candidate;
}
