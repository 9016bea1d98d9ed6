#pragma once
// Helpers of the map model tests: full layer names, project text in memory,
// small layers, and the comparison of saved files up to their layer keys.

#include "core/Numbers.h"
#include "core/MappedLines.h"
#include "core/IdList.h"
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include "TestData.h"

#include <QFile>

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
// Both test kits may be included together: one definition.
#ifndef RIVELO_TEST_PRINT_QSTRING
#define RIVELO_TEST_PRINT_QSTRING
inline void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }
#endif

namespace MapTest {

inline const QChar Sep(0x08);  // group and name
inline const QChar Item(0x1A); // items of a field

inline QString Full(const char *Group, const char *Name) {
  return QString::fromUtf8(Group) + Sep + QString::fromUtf8(Name);
}

// The usual groups of a model, in drawing order.
inline QStringList StandardGroups() {
  return {QStringLiteral("Background=Подложка"), QStringLiteral("Raster=Растры"),
          QStringLiteral("Satellite=Спутники"),  QStringLiteral("Model=Модель"),
          QStringLiteral("Table=Таблицы"),       QStringLiteral("Settings=Настройки"),
          QStringLiteral("Result=Результаты"),   QStringLiteral("Legend=Легенды"),
          QStringLiteral("Overlay=Служебные"),   QStringLiteral("-Edit=Редакторы")};
}

// Lines as an 8-bit project text, every line ended by CR LF.
inline QByteArray ProjectBytes(const QStringList &Lines) {
  QByteArray b;
  for (const QString &l : Lines)
    b += StringToAnsi(l) + "\r\n";
  return b;
}

inline QString Load(TAlphaRender &M, const QStringList &Lines, const QString &RelPath = QString()) {
  TAnsiList text;
  text.SetText(ProjectBytes(Lines));
  return M.ImportTabBase(text, RelPath);
}

inline QStringList Save(TAlphaRender &M, const TGeometry *District = nullptr, const QString &RelPath = QString()) {
  TStringList text;
  M.ExportTabBase(text, RelPath, District);
  QStringList lines;
  for (int i = 0; i < text.Count(); ++i)
    lines.append(text[i]);
  return lines;
}

// The Version text of the files this program writes.
inline QString ProgramVersionText() { return TAlphaRender::VersionText(TAlphaRender::FileVersion()); }

// The lines of a model template beside the program, as the reader takes them.
inline QStringList TemplateLines(const char *Name) {
  const QString path = TestDataDir() + QStringLiteral("/../../res/templates/") + QLatin1String(Name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  QStringList lines = AnsiToString(f.readAll()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// A header and the standard groups of a water model, ready for blocks.
inline QStringList WaterHeader(const QString &Version = ProgramVersionText()) {
  QStringList l = {QStringLiteral("Version=") + Version, QStringLiteral("Type=Water"), QStringLiteral("Projection=0"),
                   QStringLiteral("OfsX="), QStringLiteral("OfsY="), QStringLiteral("Edit=0.00000000"), QString()};
  l += StandardGroups();
  l.append(QString());
  return l;
}

// Line 1 of a vector block: the name item, then further items.
inline QString Head(const QString &FullName, const QString &Caption, const QStringList &Items = {}) {
  QString s = FullName + QLatin1Char('=') + Caption;
  for (const QString &i : Items)
    s += Item + i;
  return s;
}

// A vector layer registered in M, with the given column definitions.
inline VGLayer *AddLayer(TAlphaRender &M, const QString &FullName, const QString &Caption,
                         const QStringList &Columns = {}) {
  auto *l = new VGLayer(FullName + QLatin1Char('=') + Caption, -1);
  l->Sem()->SetNextIDPtr(M.NextIDPtr());
  for (const QString &c : Columns)
    l->Sem()->AddCol(c);
  l->Visible = true;
  EXPECT_TRUE(M.Add(l)) << FullName.toStdString();
  return l;
}

inline qint64 AddPoint(VGLayer *L, double X, double Y) { return L->NewGeom(TGeometry(TFPoint{X, Y})); }

inline qint64 AddLine(VGLayer *L, const std::vector<TFPoint> &Points) {
  TGeometry g(3, nullptr, 0);
  g.SetPointCnt(0);
  g.SetPartCnt(0);
  g.AddPart(Points.data(), int(Points.size()));
  return L->NewGeom(g);
}

// A saved file with its layer keys replaced by K1, K2, ... in the order of
// their "Addr" items (in Addr items, object references and the tie blocks of
// geometries) and its Version line emptied, so that two saves compare.
inline QStringList NormalizeKeys(const QStringList &Lines) {
  static const QRegularExpression addr(QStringLiteral("Addr=([0-9A-F]{16})"));
  std::map<QString, QString> token; // 16 digits, most significant first -> token
  for (const QString &l : Lines) {
    const auto m = addr.match(l);
    if (m.hasMatch() && !token.count(m.captured(1)))
      token[m.captured(1)] = QStringLiteral("<K%1>").arg(token.size() + 1);
  }
  auto littleEndian = [](const QString &Hex) {
    QString r;
    for (int i = 14; i >= 0; i -= 2)
      r += Hex.mid(i, 2);
    return r;
  };
  auto isHex = [](const QString &S) {
    for (QChar c : S)
      if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
        return false;
    return true;
  };
  // The offset of a geometry text's tie block, -1 when it has none. Any
  // field of hexadecimal digits may come here, so the counts read from it are
  // taken as 64-bit numbers and checked against the text's length.
  auto tieBlock = [](const QString &G) -> int {
    auto int32 = [&](qint64 At) -> qint64 {
      QString le;
      for (int i = 6; i >= 0; i -= 2)
        le += G.mid(At + i, 2);
      return qint64(le.toUInt(nullptr, 16));
    };
    if (G.size() < 24)
      return -1;
    const qint64 parts = int32(8);
    const qint64 countAt = 16 + (parts - 1) * 8; // after the starts of the parts but the first
    if (parts < 1 || countAt + 8 > G.size())
      return -1;
    const qint64 end = countAt + 8 + int32(countAt) * 32;
    return G.size() == end + 64 ? int(end) : -1;
  };
  QStringList out;
  for (QString l : Lines) {
    if (l.startsWith(QLatin1String("Version="))) {
      out.append(QStringLiteral("Version="));
      continue;
    }
    const auto m = addr.match(l);
    if (m.hasMatch()) {
      l.replace(m.capturedStart(1), 16, token[m.captured(1)]);
      out.append(l);
      continue;
    }
    QStringList fields = l.split(QLatin1Char('\t'));
    for (QString &f : fields) {
      if (f.size() >= 24 && isHex(f) && tieBlock(f) >= 0) {
        const int at = tieBlock(f);
        for (int k : {at + 32, at}) {
          const QString key = littleEndian(f.mid(k, 16));
          if (token.count(key))
            f.replace(k, 16, token[key]);
        }
        continue;
      }
      QStringList refs = f.split(Item);
      for (QString &r : refs)
        if (r.size() == 32 && isHex(r) && token.count(r.left(16)))
          r = token[r.left(16)] + r.mid(16);
      f = refs.join(Item);
    }
    out.append(fields.join(QLatin1Char('\t')));
  }
  return out;
}

// Leaves the program's single history empty and enabled around a test.
class TModelFixture : public ::testing::Test {
protected:
  void SetUp() override {
    History->Clear();
    History->SetEnabled(true);
  }
  void TearDown() override {
    History->Clear();
    History->SetEnabled(true);
  }
};

// The warnings of the blocks read: the completion's calibration and label
// layers name value methods of the host, absent from a test.
inline QStringList OwnWarnings(TAlphaRender &M) {
  QStringList lines = M.Warnings().Lines();
  lines.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("Неизвестное имя метода")); });
  return lines;
}

// A template beside the program, loaded into M: it loads without error (only
// the host's drawing and value methods, absent from a test, are reported),
// saves back the same up to its layer keys, is stored in the writer's own
// completed form and carries the program's own version. The saved form is
// written under the test's output folder, from where a changed template is
// taken.
inline void ExpectTemplateRoundTrip(TAlphaRender &M, const char *Name) {
  const QStringList lines = TemplateLines(Name);
  ASSERT_EQ(Load(M, lines), QString());
  for (const QString &w : M.Warnings().Lines())
    EXPECT_TRUE(w.startsWith(QStringLiteral("Неизвестное имя метода"))) << w.toStdString();
  const QStringList first = Save(M);
  WriteTestFile(QLatin1String(Name), ProjectBytes(first));
  TAlphaRender again;
  ASSERT_EQ(Load(again, first), QString());
  EXPECT_EQ(NormalizeKeys(Save(again)), NormalizeKeys(first));
  EXPECT_EQ(NormalizeKeys(first), NormalizeKeys(lines));
  EXPECT_EQ(lines.first(), QStringLiteral("Version=") + ProgramVersionText());
}

// The lines of a Windows-1251 text file with CR LF line ends.
inline QStringList FileLines(const QString &Path) {
  QFile f(Path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList lines = AnsiToString(f.readAll()).split(QStringLiteral("\r\n"));
  lines.removeLast(); // the text ends with CR LF
  return lines;
}

// What the map model's journal replay does with a journal left by a run that
// ended without saving: the header binds each recorded layer and table handle
// to the reloaded layer of the same full name and to its table; every later
// line goes, without its first cell and with the line breaks the journal
// escaped as U+001A given back, to the Perform of the object bound to it.
inline void Replay(TAlphaRender &Model, const QStringList &Journal) {
  TIntList translation;
  qsizetype i = 0;
  for (; i < Journal.size() && !Journal[i].isEmpty(); ++i) {
    const QStringList cells = Journal[i].split(QLatin1Char('\t'));
    ASSERT_EQ(cells.size(), 3) << Journal[i].toStdString();
    VGLayer *layer = Model.GetLayer(cells[2]);
    ASSERT_NE(layer, nullptr) << cells[2].toStdString();
    translation.AddObj(HexToInt64(cells[0]), layer);
    translation.AddObj(HexToInt64(cells[1]), layer->Sem());
  }
  for (++i; i < Journal.size(); ++i) {
    const qsizetype tab = Journal[i].indexOf(QLatin1Char('\t'));
    const int at = translation.IndexOf(HexToInt64(Journal[i].left(tab)));
    ASSERT_GE(at, 0) << Journal[i].toStdString();
    auto *target = dynamic_cast<IPerform *>(translation.GetObj(at));
    ASSERT_NE(target, nullptr);
    try {
      target->Perform(Journal[i].mid(tab + 1).replace(QChar(0x1A), QStringLiteral("\r\n")), &translation);
    } catch (const std::exception &e) {
      FAIL() << "line " << i << ": " << Journal[i].toStdString() << ": " << e.what();
    }
  }
}

} // namespace MapTest
