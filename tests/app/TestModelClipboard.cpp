// The model clipboard text of a real network: its form line by line, which
// objects an area and a selection copy, the values as the property tree
// shows them, the current objects given back, and a paste of the text into
// the same project that makes the same objects again, tied as before. A
// pasted text, however damaged, never crashes the paste.

#include "../inp/InpTestKit.h"

#include "app/Clipboard.h"
#include "app/MainContext.h"
#include "app/ModelClipboard.h"
#include "app/ObjectCallbacks.h"
#include "core/Errors.h"
#include "core/Prompt.h"
#include "core/IdList.h"
#include "inp/WaterImport.h"
#include "map/MapContext.h"

#include <random>

using namespace InpTest;

namespace {

const QChar kItem(0x001A);

class ModelClipboard : public TWaterModelFixture {
protected:
  void SetUp() override {
    TWaterModelFixture::SetUp();
    SetPrompt(&Said);
    ImportOracleNet(M, "small", "Net1");
    History->Clear();
  }
  void TearDown() override {
    SetPrompt(nullptr);
    TWaterModelFixture::TearDown();
  }
  QString Copy() {
    return ModelClipboardText(M, [this](const QString &Col, VGLayer *L) { return O.GetPropertyText(Col, L); });
  }
  VGLayer *L(const char *Name) { return M.GetLayer(Full("Model", Name)); }

  TNullPrompt Said;
  TAlphaRender M;
  TMapContext Map{M};
  TMainContext C;
  TObjectCallbacks O{Map, C};
};

// Blocks of the text: header line and object lines, by layer name.
struct TBlock {
  QString Header;
  QStringList Rows;
};
std::vector<TBlock> Blocks(const QString &Text) {
  EXPECT_TRUE(Text.startsWith(QStringLiteral("Rivelo layers\r\n")));
  EXPECT_TRUE(Text.endsWith(QStringLiteral("\r\n")));
  QStringList lines = Text.split(QStringLiteral("\r\n"));
  lines.removeLast();
  std::vector<TBlock> blocks;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    if (blocks.empty() || lines[i - 1].isEmpty() || i == 1) {
      blocks.push_back({lines[i], {}});
      continue;
    }
    if (!lines[i].isEmpty())
      blocks.back().Rows << lines[i];
  }
  return blocks;
}

// A polygon area in Overlay:Selection.
void DrawArea(TAlphaRender &M, std::vector<TFPoint> Ring) {
  VGLayer *sel = M.GetLayer(Full("Overlay", "Selection"));
  ASSERT_NE(sel, nullptr);
  Ring.push_back(Ring.front());
  TGeometry g(5, nullptr, 0);
  g.SetPointCnt(0);
  g.SetPartCnt(0);
  g.AddPart(Ring.data(), int(Ring.size()));
  sel->NewGeom(g);
}

} // namespace

TEST_F(ModelClipboard, WithoutAreaOrSelectionTheWholeWaterModelIsCopied) {
  const QString text = Copy();
  const std::vector<TBlock> blocks = Blocks(text);
  const char *order[] = {"Junction", "Tank", "Reservoir", "Pipe", "Pump", "Valve"};
  ASSERT_EQ(blocks.size(), 6u);
  for (size_t b = 0; b < 6; ++b) {
    VGLayer *l = L(order[b]);
    const QStringList head = blocks[b].Header.split(QLatin1Char('\t'));
    EXPECT_EQ(head[0], l->Name + kItem + QStringLiteral("Addr=") + QString::number(l->Handle(), 16).toUpper());
    // Stored columns only, hidden ones too; calculated ones are left out.
    TMemTable *sem = l->Sem();
    QStringList stored;
    for (int c = 1; c <= sem->ColCnt(false); ++c)
      if (!sem->IsVirtGet(c))
        stored << sem->ColName(c);
    EXPECT_EQ(head.mid(1), stored) << order[b];
    ASSERT_EQ(blocks[b].Rows.size(), sem->Count()) << order[b];
    if (sem->Count() == 0)
      continue; // Net1 has no valves
    // Id, each value, the geometry with its ties.
    const QStringList row = blocks[b].Rows.first().split(QLatin1Char('\t'));
    EXPECT_EQ(row.size(), stored.size() + 2);
    EXPECT_EQ(row[0], QString::number(sem->GetKey(0), 16).toUpper());
    EXPECT_EQ(row.last(), l->ExportGeom(sem->GetKey(0)));
  }
  const QStringList head = blocks[0].Header.split(QLatin1Char('\t'));
  EXPECT_EQ(blocks[0].Rows.first().split(QLatin1Char('\t'))[head.indexOf(QStringLiteral("Name"))], QStringLiteral("10"));
  // The clipboard gets that text.
  CopyModelToBuffer(M, [this](const QString &Col, VGLayer *Ly) { return O.GetPropertyText(Col, Ly); });
  EXPECT_EQ(Clipboard().Text(), text);
}

TEST_F(ModelClipboard, AnAreaAndASelectionChooseTheObjects) {
  VGLayer *junc = L("Junction"), *pipe = L("Pipe");
  // Net1's junctions stand at x 20..70, y 40..70: the area takes x 25..65, y 35..75.
  DrawArea(M, {{25, 35}, {65, 35}, {65, 75}, {25, 75}});
  TMemTable *j = junc->Sem();
  QSet<qint64> inside, selected;
  for (int i = 0; i < j->Count(); ++i) {
    const TFPoint p = junc->FirstPoint(j->GetKey(i));
    if (p.X > 25 && p.X < 65 && p.Y > 35 && p.Y < 75)
      inside << j->GetKey(i);
  }
  ASSERT_GT(inside.size(), 2);
  // Two selected junctions inside, one outside.
  auto it = inside.begin();
  selected << *it++ << *it;
  for (qint64 id : selected)
    junc->AddMask(id, TTag::kMaskSelected);
  for (int i = 0; i < j->Count(); ++i)
    if (!inside.contains(j->GetKey(i))) {
      junc->AddMask(j->GetKey(i), TTag::kMaskSelected);
      break;
    }
  const std::vector<TBlock> blocks = Blocks(Copy());
  QSet<qint64> copied;
  for (const QString &r : blocks[0].Rows)
    copied << r.section(QLatin1Char('\t'), 0, 0).toLongLong(nullptr, 16);
  EXPECT_EQ(copied, selected);
  // Pipes: those with every vertex inside; one that leaves by a vertex is not.
  int pipesInside = 0;
  for (int i = 0; i < pipe->Sem()->Count(); ++i) {
    const qint64 id = pipe->Sem()->GetKey(i);
    const auto g = pipe->GetGeom(id, false);
    bool all = true;
    for (int k = 0; k < g->PointCnt(); ++k)
      all = all && g->GetPoint(k).X > 25 && g->GetPoint(k).X < 65 && g->GetPoint(k).Y > 35 && g->GetPoint(k).Y < 75;
    pipesInside += all;
  }
  EXPECT_GT(pipesInside, 0);
  EXPECT_LT(pipesInside, pipe->Sem()->Count());
  EXPECT_EQ(blocks[3].Rows.size(), pipesInside);
}

TEST_F(ModelClipboard, ValuesAsTheTreeShowsThemAndCurrentObjectsGivenBack) {
  VGLayer *junc = L("Junction");
  TMemTable *j = junc->Sem();
  const qint64 first = j->GetKey(0);
  j->Put(j->ColID("Comment"), first, QStringLiteral("строка 1\r\nстрока 2\r\n"), 0);
  // A pattern is named by its name, not by its id.
  const qint64 pattern = RowOf(SemOf(M, "Table", "DPattern"), "Name", QStringLiteral("1"));
  ASSERT_GT(pattern, 1);
  j->Put(j->ColID("Pattern"), first, QString::number(pattern), 0);
  junc->CurrentID = j->GetKey(3);
  const std::vector<TBlock> blocks = Blocks(Copy());
  const QStringList head = blocks[0].Header.split(QLatin1Char('\t'));
  const QStringList row = blocks[0].Rows.first().split(QLatin1Char('\t'));
  EXPECT_EQ(row[head.indexOf(QStringLiteral("Comment"))], QStringLiteral("строка 1") + kItem + QStringLiteral("строка 2"));
  EXPECT_EQ(row[head.indexOf(QStringLiteral("Pattern"))], QStringLiteral("1"));
  EXPECT_EQ(junc->CurrentID, j->GetKey(3));
  // Also when a value cannot be read.
  EXPECT_FALSE(FailureOf([&] {
                 ModelClipboardText(M, [](const QString &, VGLayer *) -> QString { throw ERvError(QStringLiteral("x")); });
               }).isEmpty());
  EXPECT_EQ(junc->CurrentID, j->GetKey(3));
}

TEST_F(ModelClipboard, OtherModelKindsCopyTheFirstLineOnly) {
  TAlphaRender heat;
  ASSERT_EQ(MapTest::Load(heat, TemplateLines("Empty.zidIrez")), QString());
  const QString text = ModelClipboardText(heat, [](const QString &, VGLayer *) { return QString(); });
  EXPECT_EQ(text, QStringLiteral("Rivelo layers\r\n"));
}

namespace {

// Junctions of both models take the pattern "1" by its row id, which the
// paste finds again by the name the copy wrote.
void SetPatterns(TAlphaRender &Model) {
  TMemTable *j = SemOf(Model, "Model", "Junction");
  const QString pattern = QString::number(RowOf(SemOf(Model, "Table", "DPattern"), "Name", QStringLiteral("1")));
  for (int i = 0; i < j->Count(); i += 2)
    j->Put(j->ColID("Pattern"), j->GetKey(i), pattern, 0);
}

} // namespace

TEST_F(ModelClipboard, CopyEraseAndPasteBackGivesTheSameObjects) {
  SetPatterns(M);
  const QString before = Saved(M);
  const QString text = Copy();
  // Erase every copied object, then paste the blocks back in their order.
  for (const char *l : {"Pipe", "Pump", "Valve", "Junction", "Tank", "Reservoir"}) {
    VGLayer *layer = L(l);
    while (layer->Sem()->Count() > 0)
      layer->DelGeom(layer->Sem()->GetKey(0));
  }
  TIntList layers, ids;
  for (const TBlock &b : Blocks(text)) {
    QStringList block{b.Header};
    block << b.Rows;
    EXPECT_EQ(M.AddObjects(block, layers, ids), QString()) << b.Header.toStdString();
  }
  // The same objects under new ids: the saved text, ids aside.
  const auto values = [](TAlphaRender &Model) {
    QStringList all;
    for (const char *l : {"Junction", "Tank", "Reservoir", "Pipe", "Pump", "Valve"}) {
      VGLayer *layer = Model.GetLayer(Full("Model", l));
      TMemTable *s = layer->Sem();
      for (int i = 0; i < s->Count(); ++i) {
        const qint64 id = s->GetKey(i);
        QStringList row{QLatin1String(l)};
        for (int c = 1; c <= s->ColCnt(false); ++c)
          if (!s->IsVirtGet(c) && s->ColName(c) != QLatin1String("Selected"))
            row << s->Get(c, id, -1);
        const TFPoint p = layer->FirstPoint(id), q = layer->LastPoint(id);
        row << QString::number(p.X) << QString::number(p.Y) << QString::number(q.X) << QString::number(q.Y);
        // Links: the names of the nodes their ends are tied to.
        if (VGLayer *f = layer->MasterFLayer(id))
          row << Cell(f->Sem(), "Name", layer->MasterFID(id)) << Cell(layer->MasterLLayer(id)->Sem(), "Name", layer->MasterLID(id));
        all << row.join(QLatin1Char('|'));
      }
    }
    return all;
  };
  TAlphaRender original;
  ImportOracleNet(original, "small", "Net1");
  SetPatterns(original);
  EXPECT_EQ(values(M), values(original));
  EXPECT_NE(Saved(M), before); // new ids
}

TEST_F(ModelClipboard, ADamagedTextNeverCrashesThePaste) {
  const QString text = Copy();
  std::mt19937 random(20261214);
  const QStringList junk = {"", "x", "\t", QString(kItem), "Addr=", "Addr=ZZ", "FFFFFFFFFFFFFFFFFFFF", "-1", "0",
                            "Model" + QString(QChar(0x08)) + "Pipe", "Settings" + QString(QChar(0x08)) + "Bool",
                            "0300000001000000", "NAN", "1e999", "\r"};
  int pasted = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int k = 0; k < 4; ++k) {
      const int at = int(random() % quint32(lines.size()));
      QStringList fields = lines[at].split(QLatin1Char('\t'));
      const int f = int(random() % quint32(fields.size()));
      switch (random() % 4) {
      case 0:
        fields[f] = junk[int(random() % quint32(junk.size()))];
        break;
      case 1:
        fields[f].truncate(int(random() % quint32(fields[f].size() + 1)));
        break;
      case 2:
        fields.removeAt(f);
        break;
      default:
        fields.insert(f, junk[int(random() % quint32(junk.size()))]);
      }
      lines[at] = fields.join(QLatin1Char('\t'));
    }
    TIntList layers, ids;
    QStringList block;
    for (const QString &l : lines.mid(1)) {
      if (l.isEmpty()) {
        (M.AddObjects(block, layers, ids).isEmpty() ? pasted : refused)++;
        block.clear();
      } else {
        block << l;
      }
    }
  }
  EXPECT_GT(pasted, 0);
  EXPECT_GT(refused, 0);
}
