#pragma once
// A map model read from a template (with blocks of the test's own added) and
// the lines of project texts, for the project-file tests.

#include "TestData.h"

#include "core/MappedLines.h"
#include "core/TextCodec.h"
#include "map/MapModel.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace ProjectTest {

inline const QChar Sep(0x08);
inline const QChar Sub(0x1A);

inline QString TemplatesDir() { return TestDataDir() + QStringLiteral("/../../res/templates"); }

inline QStringList TemplateLines(const QString &Name) {
  QFile f(TemplatesDir() + QLatin1Char('/') + Name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
  QStringList lines = AnsiToString(f.readAll()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

inline QByteArray ProjectBytes(const QStringList &Lines) {
  QByteArray b;
  for (const QString &l : Lines)
    b += StringToAnsi(l) + "\r\n";
  return b;
}

// A table layer block of text columns: Group:Name, its columns and its rows
// (id TAB values), with a layer key of its own; an empty line goes ahead of
// it, so that it can follow a file's last block.
inline QStringList TableBlock(const QString &Group, const QString &Name, const QString &Addr,
                              const QStringList &Columns, const QStringList &Rows) {
  QString head = Group + Sep + Name + QStringLiteral("=") + Name + Sub + QStringLiteral("Addr=") + Addr + Sub +
                 QStringLiteral("Type=VGLayer") + Sub + QStringLiteral("Projection=0") + Sub + QStringLiteral("Edit=") +
                 Sub + QStringLiteral("OnErase=") + Sub + QStringLiteral("NoGeom");
  for (const QString &c : Columns)
    head += QLatin1Char('\t') + c + QLatin1Char('=') + c + Sub + QStringLiteral("Type=C") + Sub + QStringLiteral("Width=0");
  return QStringList{QString(), head} + Rows;
}

inline QString Load(TAlphaRender &M, const QStringList &Lines) {
  TAnsiList text;
  text.SetText(ProjectBytes(Lines));
  return M.ImportTabBase(text, QString());
}

} // namespace ProjectTest
