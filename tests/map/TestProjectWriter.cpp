// The project file writer: header, groups, block order, the vector block's
// form, values the format cannot hold, and the per-district export.

#include "MapTestKit.h"

#include "FailureText.h"
#include "TestData.h"
#include "core/Numbers.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <limits>

using namespace MapTest;

namespace {

// The expected "Addr=" text has to be built from the live layer, because a handle belongs to one
// run and can't be written out as a constant.
QString Key(const TObject *L) { return IntToHex16(qint64(L->Handle())); }

// The first line of every block, in file order.
QStringList BlockHeads(const QStringList &Lines) {
  QStringList heads;
  // Starts at 1 because each candidate is judged by the line before it. The group list also
  // follows an empty line, so the "Addr=" test is what keeps it out.
  for (int i = 1; i < Lines.size(); ++i)
    if (Lines[i - 1].isEmpty() && !Lines[i].isEmpty() && Lines[i].contains(QStringLiteral("Addr=")))
      heads.append(Lines[i].section(QLatin1Char('='), 0, 0));
  return heads;
}

// The bytes of V in little-endian order as upper-case hex, two digits a byte: LE(qint64(1)) gives
// 0100000000000000. The named copy is needed because its address is taken.
template <class T> QString LE(T V) {
  const T le = qToLittleEndian(V);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(&le), sizeof(T)).toHex().toUpper());
}

// X then Y, 32 hex digits for doubles: the 100 of PointText(100, 0) is 0000000000005940, followed
// by sixteen zeros.
QString PointText(double X, double Y) { return LE(X) + LE(Y); }

// A model whose writing breaks off inside the block of one layer, after
// some of its lines were written.
class TFailingWriter : public TAlphaRender {
public:
  // Compared with Layer->Name, so it must hold the group, the separator and the name. While it is
  // empty no named layer matches, and the same object saves normally.
  QString Failing; // full name of the layer whose block fails
protected:
  void WriteLayerObjects(TStringList &Text, VGLayer *Layer, const QString &RelPath,
                         const TGeometry *District) override {
    // The base class writes first, so Text already holds lines of this block when the exception
    // leaves; throwing before this call would not test a half-written block.
    TAlphaRender::WriteLayerObjects(Text, Layer, RelPath, District);
    if (Layer->Name == Failing)
      throw ERvError(QStringLiteral("сбой записи"));
  }
};


class ProjectWriter : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    M.LoadGroups(StandardGroups());
    M.ModelType = QStringLiteral("Water");
  }
  // The test framework builds a new fixture for each test, so layers added to M by one test don't
  // reach the next.
  TAlphaRender M;
};

} // namespace

TEST_F(ProjectWriter, HeaderAndGroups) {
  // A separate model without layers, so the whole saved text can be compared rather than searched.
  // GlobalOfsY is left unset to show that its line is still written, with nothing after the sign.
  TAlphaRender m;
  m.LoadGroups({QStringLiteral("A=a"), QStringLiteral("B=b"), QStringLiteral("C=c"), QStringLiteral("-D=d"),
                QStringLiteral("-Edit=Редакторы")});
  m.ModelType = QStringLiteral("Heat");
  m.Projection = 512 + 7;
  m.GlobalOfsX = QStringLiteral("1.5");
  m.LastEditMoment = 45000.5;
  EXPECT_EQ(Save(m), (QStringList{"Version=" + ProgramVersionText(), "Type=Heat", "Projection=519", "OfsX=1.5", "OfsY=",
                                  "Edit=45000.50000000", "", "A=a", "B=b", "C=c", "-D=d", "-Edit=Редакторы", ""}));
}

TEST(ProjectVersion, TheVersionLineHoldsTheFourFieldsInHexadecimal) {
  // Each field takes four hex digits: 0003, 0017 (23), 0003, 000E (14). Only the zeros at the very
  // front of the number are dropped; those inside stay, or the fields could not be told apart.
  EXPECT_EQ(TAlphaRender::VersionText(0x000300170003000E), QStringLiteral("300170003000E")); // 3.23.3.14
  EXPECT_EQ(TAlphaRender::VersionText(0x000200150003000A), QStringLiteral("200150003000A")); // 2.21.3.10
  EXPECT_EQ(TAlphaRender::VersionText(0), QStringLiteral("0"));
}

TEST_F(ProjectWriter, TheTenNetworkLayersComeFirst) {
  // The layers are added in an order unlike the expected one, so insertion order can't pass the
  // test. Label shares the "Model" group with Junction and Pipe but still has to come after
  // roads.shp.
  AddLayer(M, Full("Table", "DPattern"), QStringLiteral("Графики"));
  AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  AddLayer(M, Full("Model", "Label"), QStringLiteral("Метки"));
  AddLayer(M, QStringLiteral("roads.shp"), QStringLiteral("roads"));
  AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  EXPECT_EQ(BlockHeads(Save(M)), (QStringList{Full("Model", "Junction"), Full("Model", "Pipe"),
                                              QStringLiteral("roads.shp"), Full("Model", "Label"),
                                              Full("Table", "DPattern")}));
}

TEST_F(ProjectWriter, AVectorBlock) {
  // The getters are shared by all tables, not owned by this model, which is why the test clears
  // them once the block has been checked.
  TMemTable::Getters().Register(QStringLiteral("GetHead"), [](TMemTable *, const QString &, qint64, int) {
    return QStringLiteral("42");
  });
  // The columns are numbered from 1: Name, Demand, ResHead, Pattern. Demand gives IfEmpty before
  // Group, and Pattern has no caption, so the header check below also covers the fixed order of
  // the attributes and the name standing in for a caption.
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"),
                        {QStringLiteral("Name=Название"), QStringLiteral("Demand=Потребление\r\nType=F\r\nIfEmpty=0\r\nGroup=Demand"),
                         QStringLiteral("ResHead=Напор\r\nType=F\r\nMethod=GetHead"),
                         QStringLiteral("Pattern\r\nType=N\r\nPKTable=") + Full("Table", "DPattern") +
                             QStringLiteral("\r\nPKField=Name\r\nWidth=7\r\nPut=SetCoord")});
  j->Editor = Full("Edit", "Junction");
  j->OnErase = QStringLiteral("ReinitDevs");
  j->CustomDrawMethod = QStringLiteral("CustomDrawGrid");
  TMemTable *s = j->Sem();
  const qint64 a = AddPoint(j, 1, 2);
  // Inside a cell a line break is written as Item, and the one at the end of the value is dropped;
  // otherwise the row would split into several lines of the file.
  s->Put(1, a, QStringLiteral("первая\r\nвторая\r\n"), 0);
  s->Add(77); // an object without a shape in a layer with shapes
  s->Put(2, 77, QStringLiteral("1.5"), 0);
  s->Put(1, 77, QStringLiteral("a\tb"), 0); // the format has no TAB in a value

  const QStringList lines = Save(M);
  const qsizetype at = lines.indexOf(QRegularExpression(QStringLiteral("^Model\\x08Junction=.*")));
  ASSERT_GE(at, 0);
  EXPECT_EQ(lines[at], Full("Model", "Junction") + "=Узлы" + Item + "Addr=" + Key(j) + Item + "Type=VGLayer" + Item +
                           "Projection=0" + Item + "Edit=" + Full("Edit", "Junction") + Item + "OnErase=ReinitDevs" +
                           Item + "Draw=CustomDrawGrid" + "\tName=Название" + Item + "Type=C" + Item + "Width=0" +
                           "\tDemand=Потребление" + Item + "Type=F" + Item + "Group=Demand" + Item + "IfEmpty=0" +
                           Item + "Width=0" + "\tResHead=Напор" + Item + "Type=F" + Item + "Method=GetHead" + Item +
                           "Width=0" + "\tPattern=Pattern" + Item + "Type=N" + Item + "PKTable=" +
                           Full("Table", "DPattern") + Item + "PKField=Name" + Item + "Put=SetCoord" + Item + "Width=7");
  // No field for the calculated column; an empty cell stays empty whatever IfEmpty shows.
  EXPECT_EQ(lines[at + 1], QString::number(a) + "\tпервая" + Item + "вторая\t\t\t" +
                               QString::fromLatin1(TGeometry(TFPoint{1, 2}).ExportToStr()));
  // The last TAB opens the shape field, which is empty for object 77.
  EXPECT_EQ(lines[at + 2], QStringLiteral("77\ta b\t1.5\t\t"));
  // Read after the save: the writer needs the bare empty cell, but the table must show its IfEmpty
  // text again afterwards.
  EXPECT_EQ(s->Get(2, a, -1), QStringLiteral("0")); // IfEmpty given back
  EXPECT_EQ(M.Warnings().Lines(),
            QStringList{QStringLiteral("Символ табуляции в значении заменен пробелом. Слой \"Узлы\": ") +
                        TAlphaRender::EncodeObj(j, 77)});
  TMemTable::Getters().Clear();

  VGLayer *table = AddLayer(M, Full("Table", "DPattern"), QStringLiteral("Графики"), {QStringLiteral("Name")});
  table->NoGeom = true;
  table->Sem()->Add(5);
  const QStringList again = Save(M);
  const qsizetype t = again.indexOf(QRegularExpression(QStringLiteral("^Table\\x08DPattern=.*")));
  ASSERT_GE(t, 0);
  EXPECT_TRUE(again[t].contains(Item + QStringLiteral("NoGeom\t")));
  EXPECT_EQ(again[t + 1], QStringLiteral("5\t")); // no shape field in a layer without shapes
}

TEST_F(ProjectWriter, PerDistrictExportKeepsWhatReachesIntoTheDistrict) {
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"));
  VGLayer *p = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"));
  VGLayer *v = AddLayer(M, Full("Model", "Valve"), QStringLiteral("Задвижки"));
  const qint64 inside = AddPoint(j, 0, 0), near = AddPoint(j, 100, 0), far = AddPoint(j, 200, 0),
               alone = AddPoint(j, 300, 300);
  // Start chooses the end of the line that is tied to the node: true for its first point, false
  // for its last.
  auto tie = [&](qint64 Pipe, bool Start, qint64 Node) { p->SetMaster(Pipe, Start, j, Node); };
  const qint64 reaching = AddLine(p, {{0, 0}, {50, 20}, {100, 0}});
  tie(reaching, true, inside);
  tie(reaching, false, near);
  const qint64 outside = AddLine(p, {{100, 0}, {150, 30}, {200, 0}});
  tie(outside, true, near);
  tie(outside, false, far);
  const qint64 halfTied = AddLine(p, {{200, 0}, {250, 50}});
  tie(halfTied, true, far);
  const qint64 valve = AddLine(v, {{500, 500}, {510, 500}});

  TGeometry district(5, nullptr, 0);
  // A square from -10 to 10 whose first point is repeated to close it. Of the four junctions only
  // the one at the origin lies in it.
  const TFPoint ring[] = {{-10, -10}, {-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
  district.SetPointCnt(0);
  district.SetPartCnt(0);
  district.AddPart(ring, 5);
  district.FillExtent();

  const QStringList lines = Save(M, &district);
  // Finds the layer's block by name and caption, then the row by id, and returns its last field.
  // The search ends at the empty line closing the block, since other layers may use the same id.
  // "(missing)" keeps a lost row apart from an empty shape.
  auto geometryOf = [&](VGLayer *L, qint64 ID) {
    const QString caption = L->Name + QLatin1Char('=') + L->Caption;
    const qsizetype head = lines.indexOf(QRegularExpression(QRegularExpression::escape(caption) + QStringLiteral(".*")));
    for (qsizetype i = head + 1; i < lines.size() && !lines[i].isEmpty(); ++i)
      if (lines[i].section(QLatin1Char('\t'), 0, 0) == QString::number(ID))
        return lines[i].section(QLatin1Char('\t'), -1);
    return QStringLiteral("(missing)");
  };
  const QString nowhere = PointText(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(geometryOf(j, inside), j->ExportGeom(inside));
  EXPECT_EQ(geometryOf(j, near), j->ExportGeom(near)); // its pipe reaches into the district
  EXPECT_EQ(geometryOf(j, far), QStringLiteral("010000000100000001000000") + nowhere);
  // Infinity is spelled out here byte by byte, so the helpers above are checked against a fixed
  // text too.
  EXPECT_EQ(geometryOf(j, alone), QStringLiteral("010000000100000001000000000000000000F07F000000000000F07F"));
  EXPECT_EQ(geometryOf(p, reaching), p->ExportGeom(reaching));
  // The bend at (150, 30) is dropped and only the two ends remain, followed by a pair of layer
  // handle and node id for the start and another for the end.
  EXPECT_EQ(geometryOf(p, outside), QStringLiteral("030000000100000002000000") + PointText(100, 0) +
                                        PointText(200, 0) + LE(qint64(j->Handle())) + LE(near) +
                                        LE(qint64(j->Handle())) + LE(far));
  // The free end has no node, so its place becomes infinity and its pair is two zeros.
  EXPECT_EQ(geometryOf(p, halfTied), QStringLiteral("030000000100000002000000") + PointText(200, 0) + nowhere +
                                         LE(qint64(j->Handle())) + LE(far) + LE(qint64(0)) + LE(qint64(0)));
  // A line tied to no node keeps its full shape, even far from the district.
  EXPECT_EQ(geometryOf(v, valve), v->ExportGeom(valve));
}

TEST_F(ProjectWriter, SavingToAFileReadsBack) {
  M.ModelType = QStringLiteral("Sewage");
  VGLayer *j = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name=Название")});
  j->Sem()->Put(1, AddPoint(j, 3, 4), QStringLiteral("Узел"), 0);
  const QString path = TestOutDir() + QStringLiteral("/saved.darOdizo");
  M.SaveTabBase(path, nullptr);
  TAnsiList text;
  text.LoadFromFile(path);
  TAlphaRender back(TAlphaRender::TRole::Temporary);
  EXPECT_EQ(back.ImportTabBase(text, QString()), QString());
  VGLayer *read = back.GetLayer(Full("Model", "Junction"));
  ASSERT_NE(read, nullptr);
  // The id is taken from the table that was read, so the check doesn't rest on ids surviving the
  // trip.
  EXPECT_EQ(read->Sem()->Get(1, read->Sem()->GetKey(0), -1), QStringLiteral("Узел"));
  EXPECT_EQ(read->FirstPoint(read->Sem()->GetKey(0)).Y, 4);

  EXPECT_FALSE(FailureOf([&] { M.SaveTabBase(TestOutDir() + QStringLiteral("/no/such/folder/x.darOdizo"), nullptr); })
                   .isEmpty());
}

TEST_F(ProjectWriter, AFailedBlockFailsTheSaveAndTheOldFileStays) {
  TFailingWriter w;
  w.LoadGroups(StandardGroups());
  w.ModelType = QStringLiteral("Water");
  AddPoint(AddLayer(w, Full("Model", "Junction"), QStringLiteral("Узлы"), {QStringLiteral("Name")}), 0, 0);
  VGLayer *p = AddLayer(w, Full("Model", "Pipe"), QStringLiteral("Трубы"),
                        {QStringLiteral("Length=Длина\r\nType=F\r\nIfEmpty=0")});
  const qint64 pipe = AddLine(p, {{0, 0}, {10, 0}});
  AddLayer(w, Full("Table", "DPattern"), QStringLiteral("Графики")); // a block after the failing one
  w.Failing = p->Name;

  const QString folder = TestOutDir() + QStringLiteral("/failed_save");
  // Files left by an earlier run would upset the folder listing checked below.
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = folder + QStringLiteral("/model.darOdizo");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("Version=1\r\n");
  }
  const QString failure = QStringLiteral("Ошибка экспорта слоя \"Трубы\" (сбой записи)");
  EXPECT_EQ(FailureOf([&] { w.SaveTabBase(path, nullptr); }), failure);
  EXPECT_EQ(FileBytes(path), QByteArray("Version=1\r\n"));
  // Hidden files are listed too, so a temporary file left behind by the failed save would show up.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("model.darOdizo")});
  // The cell was never filled, so "0" can only come from IfEmpty: the exception must not skip
  // giving it back.
  EXPECT_EQ(p->Sem()->Get(1, pipe, -1), QStringLiteral("0")); // the empty-cell text is given back
  // Nor does the text alone come back as if it were a whole file.
  TStringList text;
  EXPECT_EQ(FailureOf([&] { w.ExportTabBase(text, QString(), nullptr); }), failure);

  // The same model is saved again, which shows that the failure left it usable and that the old
  // file can still be replaced.
  w.Failing.clear();
  w.SaveTabBase(path, nullptr);
  EXPECT_TRUE(FileBytes(path).startsWith("Version=" + ProgramVersionText().toLatin1() + "\r\n"));
  // The literal is split because D is a hex digit and would otherwise be read as part of the \x08
  // escape.
  EXPECT_TRUE(FileBytes(path).contains("\r\nTable\x08" "DPattern="));
}
