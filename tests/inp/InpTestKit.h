#pragma once
// Helpers of the engine-text tests: a water model made from the template,
// texts read into section sets, and cells by column name.

#include "../map/MapTestKit.h"

#include "TestData.h"
#include "core/Errors.h"
#include "inp/SectionTables.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"
#include "map/LoadWarnings.h"

#include <QFile>

namespace InpTest {

using MapTest::Full;

inline QStringList TemplateLines(const char *Name = "Empty.darOdizo") { return MapTest::TemplateLines(Name); }

// A new water model, as the program makes one from its template.
inline void NewWaterModel(TAlphaRender &M) {
  static const QStringList lines = TemplateLines();
  ASSERT_EQ(MapTest::Load(M, lines), QString());
}

// A new sewage model, as the program makes one from its template.
inline void NewSewageModel(TAlphaRender &M) {
  static const QStringList lines = TemplateLines("Empty.vavIruzoz");
  ASSERT_EQ(MapTest::Load(M, lines), QString());
}

// The saved text of a model as one string, without the moment of its last
// edit, which undo does not take back.
inline QString Saved(TAlphaRender &M) {
  QStringList lines = MapTest::NormalizeKeys(MapTest::Save(M));
  lines.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("Edit=")); });
  return lines.join('\n');
}

// The sewage model as sewer engine text (the ExportSewageModel flags).
QStringList ExportSewageText(TAlphaRender &M, int Flags);

inline QString OracleNet(const QString &Folder, const QString &Name) {
  return TestDataDir() + QStringLiteral("/oracle/epanet/") + Folder + QLatin1Char('/') + Name + QStringLiteral(".inp");
}

inline void ReadText(TMultyTable &Set, const QByteArray &Bytes) { Set.ImportFromINP(TMultyTable::AnsiToLines(Bytes)); }

// A new water model holding an oracle network of Folder, its options taken.
inline void ImportOracleNet(TAlphaRender &M, const char *Folder, const char *Name) {
  NewWaterModel(M);
  TMultyTable set;
  ReadText(set, FileBytes(OracleNet(QString::fromLatin1(Folder), QString::fromLatin1(Name))));
  TLoadWarnings w;
  ImportWaterModel(M, set, true, w);
}

// The water model as engine text (ExportWaterModel's arguments).
inline QStringList ExportWaterText(TAlphaRender &M, bool UseNames = false, qint32 StartSec = -1) {
  TMultyTable set;
  ExportWaterModel(M, set, UseNames, true, StartSec);
  QStringList lines;
  set.ExportToINP(lines);
  return lines;
}

// The rows of one section of a text, without its header and closing empty line.
inline QStringList SectionLines(const QStringList &Text, const QString &Name) {
  const qsizetype at = Text.indexOf(QLatin1Char('[') + Name + QLatin1Char(']'));
  QStringList rows;
  for (qsizetype i = at + 1; at >= 0 && i < Text.size() && !Text[i].isEmpty(); ++i)
    rows.append(Text[i]);
  return rows;
}

inline TMemTable *SemOf(TAlphaRender &M, const char *Group, const char *Name) {
  VGLayer *l = M.GetLayer(Full(Group, Name));
  EXPECT_NE(l, nullptr) << Group << "/" << Name;
  return l ? l->Sem() : nullptr;
}

inline QString Cell(TMemTable *S, const char *Col, qint64 ID) {
  const int c = S->ColID(QString::fromLatin1(Col));
  return c > 0 ? S->Get(c, ID, -1) : QStringLiteral("<no column %1>").arg(QLatin1String(Col));
}

// The id of the row whose column Col is Value; -1 when none.
inline qint64 RowOf(TMemTable *S, const char *Col, const QString &Value) {
  qint64 id = -1;
  return S->Find(S->ColID(QString::fromLatin1(Col)), Value, id) ? id : -1;
}

template <class F> QString FailureOf(F &&Body) {
  try {
    Body();
  } catch (const std::exception &e) {
    return FailureText(e);
  }
  return QString();
}

class TWaterModelFixture : public MapTest::TModelFixture {};

} // namespace InpTest
