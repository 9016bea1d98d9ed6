// The command journal: started for a project with its identity line, replayed
// on the reopened project, and refused for another project or a changed file.

#include "MapEditKit.h"

#include "core/Progress.h"
#include "core/TempFolder.h"
#include "core/UndoTransaction.h"
#include "geo/formats/wmts/TileServerLayer.h"
#include "map/MapJournal.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace MapTest;

namespace {

class Journal : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Project = Dir.filePath(QStringLiteral("net.darOdizo"));
    QFile f(Project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ProjectBytes(TemplateLines("Empty.darOdizo")));
    f.close();
    Private = Dir.filePath(QStringLiteral("private"));
    ASSERT_TRUE(QDir().mkpath(Private));
  }
  void TearDown() override {
    History->SetCmndFile(QString());
    History->Clear();
  }
  static void Open(TAlphaRender &R, TMapContext &C) {
    ASSERT_EQ(Load(R, TemplateLines("Empty.darOdizo")), QString());
    C.FillRefs();
    R.SetScale(1.0);
  }
  QStringList JournalLines() const {
    QStringList l;
    QString error;
    EXPECT_TRUE(ReadJournal(Private, Project, l, &error)) << error.toStdString();
    return l;
  }
  // A session: two junctions, a pipe between them divided in the middle, a name.
  QStringList RecordSession() {
    TAlphaRender m;
    TMapContext c(m);
    Open(m, c);
    QString error;
    EXPECT_TRUE(StartJournal(m, Private, Project, &error)) << error.toStdString();
    const qint64 a = AddPoint(c.JuncLayer, 0, 0);
    const qint64 b = AddPoint(c.JuncLayer, 100, 0);
    const qint64 pipe = AddLine(c.PipeLayer, {{0, 0}, {100, 0}});
    c.PipeLayer->SetMaster(pipe, true, c.JuncLayer, a);
    c.PipeLayer->SetMaster(pipe, false, c.JuncLayer, b);
    m.CurrentLayer = c.PipeLayer;
    c.PipeLayer->CurrentID = pipe;
    TMapNetworkEdits(c).DividePipe(TFPoint{50, 10});
    c.PipeLayer->Sem()->Put(c.PipeLayer->Sem()->ColID(QStringLiteral("Name")), pipe, QStringLiteral("Первая"), 0);
    Expected = State(c);
    return JournalLines();
  }
  // Every pipe and junction: id, points, name, length.
  static QStringList State(TMapContext &C) {
    QStringList s;
    for (VGLayer *l : {C.JuncLayer, C.PipeLayer})
      for (int i = 0; i < l->Sem()->Count(); ++i) {
        const qint64 id = l->Sem()->GetKey(i);
        QString line = l->Name + QLatin1Char(' ') + QString::number(id) + QLatin1Char(':');
        const auto g = l->GetGeom(id, false);
        for (int p = 0; p < g->PointCnt(); ++p)
          line += QStringLiteral(" %1,%2").arg(g->GetPoint(p).X).arg(g->GetPoint(p).Y);
        for (const char *col : {"Name", "Length"})
          if (l->Sem()->ColID(QLatin1String(col)) > 0)
            line += QLatin1Char(' ') + l->Sem()->Get(l->Sem()->ColID(QLatin1String(col)), id, -1);
        s.append(line);
      }
    return s;
  }

  QTemporaryDir Dir;
  QString Project;
  QString Private;
  QStringList Expected;
};

TEST_F(Journal, ARecordedSessionReplaysOnTheReopenedProject) {
  const QStringList script = RecordSession();
  ASSERT_GT(script.size(), 3);
  EXPECT_EQ(script[0], JournalIdentityLine(Project));
  EXPECT_TRUE(script[0].startsWith(QStringLiteral("RiveloJournal\t") + ProjectKey(Project)));
  EXPECT_EQ(QFileInfo(JournalFileName(Private, Project)).permissions() & (QFile::ReadOther | QFile::ReadGroup),
            QFileDevice::Permissions());

  TAlphaRender m;
  TMapContext c(m);
  Open(m, c);
  QString reason;
  EXPECT_TRUE(m.ApplyScript(script, Project, &reason)) << reason.toStdString();
  EXPECT_EQ(State(c), Expected);
  EXPECT_EQ(Expected.size(), 5);
}

// The model's projection and offsets are one undoable edit, journalled under
// the model's own header line, so that Undo and a replay keep them with the
// layers; the tile layers follow the offsets.
TEST_F(Journal, TheModelsProjectionAndOffsetsAreUndoneAndReplayed) {
  const auto offsets = [](TAlphaRender &R, VGLayerWMTS *Tiles) {
    return QStringLiteral("%1 %2 %3 %4 %5").arg(R.Projection).arg(R.GlobalOfsX, R.GlobalOfsY).arg(Tiles->OfsX).arg(Tiles->OfsY);
  };
  TAlphaRender m;
  TMapContext c(m);
  Open(m, c);
  auto *tiles = new VGLayerWMTS();
  ASSERT_TRUE(m.Add(tiles));
  m.SetProjectionAndOffsets(0x207, QStringLiteral("12,5"), QStringLiteral("-3"));
  EXPECT_EQ(offsets(m, tiles), QStringLiteral("519 12,5 -3 12.5 -3"));
  History->Clear();
  ASSERT_TRUE(StartJournal(m, Private, Project));
  {
    TUndoTransaction step(QStringLiteral("Выбор проекции"));
    m.SetProjectionAndOffsets(0x100, QStringLiteral("0"), QStringLiteral("0"));
  }
  EXPECT_EQ(offsets(m, tiles), QStringLiteral("256 0 0 0 0"));
  History->Undo();
  EXPECT_EQ(offsets(m, tiles), QStringLiteral("519 12,5 -3 12.5 -3"));
  EXPECT_FALSE(History->CanUndo());
  History->Redo();
  EXPECT_EQ(offsets(m, tiles), QStringLiteral("256 0 0 0 0"));

  const QStringList script = JournalLines();
  EXPECT_EQ(script.filter(TAlphaRender::JournalModelName()).size(), 1);
  TAlphaRender r;
  TMapContext rc(r);
  Open(r, rc);
  auto *rtiles = new VGLayerWMTS();
  ASSERT_TRUE(r.Add(rtiles));
  r.SetProjectionAndOffsets(0x207, QStringLiteral("12,5"), QStringLiteral("-3"));
  QString reason;
  EXPECT_TRUE(r.ApplyScript(script, Project, &reason)) << reason.toStdString();
  EXPECT_EQ(offsets(r, rtiles), QStringLiteral("256 0 0 0 0"));
}

TEST_F(Journal, ReplayStopsWhereTheScriptGoesWrong) {
  const QStringList script = RecordSession();
  const int header = int(script.indexOf(QString()));
  ASSERT_GT(header, 1);
  struct Case {
    const char *Name;
    QStringList Script;
    bool Result;
    QString Reason;
    int Junctions; // after the replay
  };
  QStringList missingLayer = script;
  missingLayer.insert(1, QStringLiteral("0000000000000001\t0000000000000002\tModel") + Sep + QStringLiteral("NoSuch"));
  QStringList unknownKey = script;
  unknownKey.insert(header + 2, QStringLiteral("00000000000000FF\tAdd"));
  QStringList emptyLine = script;
  emptyLine.insert(header + 2, QStringLiteral("   "));
  QStringList headerOnly = script.mid(0, header);
  QStringList blanks = script;
  for (int i = header + 1; i < blanks.size(); ++i)
    blanks[i] = QStringLiteral("  ") + blanks[i] + QStringLiteral(" \t");
  const std::vector<Case> cases = {
      {"missing layer", missingLayer, false, QStringLiteral("Строка 2: слой не найден: Model") + Sep + QStringLiteral("NoSuch"), 0},
      {"unknown key", unknownKey, false, QStringLiteral("Строка %1: неизвестный ключ 00000000000000FF").arg(header + 3), 1},
      {"empty line", emptyLine, true, QString(), 1},
      {"header only", headerOnly, true, QString(), 0},
      {"blanks around", blanks, true, QString(), 3},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.Name);
    TAlphaRender m;
    TMapContext c(m);
    Open(m, c);
    QString reason;
    EXPECT_EQ(m.ApplyScript(k.Script, Project, &reason), k.Result);
    EXPECT_EQ(reason, k.Reason);
    EXPECT_EQ(c.JuncLayer->Sem()->Count(), k.Junctions);
  }
}

TEST_F(Journal, CancelStopsTheReplayAndHidesTheProgress) {
  const QStringList script = RecordSession();
  struct CancelAtSecond : TNullProgress {
    bool Show(const QString &, const QString &Oper, bool) override {
      Opers.append(Oper);
      return Opers.count(QStringLiteral(":")) == 2;
    }
    void Hide() override { ++Hidden; }
    QStringList Opers;
    int Hidden = 0;
  } progress;
  SetProgress(&progress);
  TAlphaRender m;
  TMapContext c(m);
  Open(m, c);
  QString reason;
  const bool done = m.ApplyScript(script, Project, &reason);
  SetProgress(nullptr);
  EXPECT_FALSE(done);
  const int header = int(script.indexOf(QString()));
  EXPECT_EQ(reason, QStringLiteral("Строка %1: прервано пользователем").arg(header + 3));
  EXPECT_EQ(progress.Opers.first(), QStringLiteral("Применение"));
  EXPECT_EQ(progress.Hidden, 1);
  EXPECT_EQ(c.JuncLayer->Sem()->Count(), 1); // the first command stays applied
}

TEST_F(Journal, AJournalOfAnotherProjectOrAChangedFileIsRefused) {
  const QStringList script = RecordSession();
  TAlphaRender m;
  TMapContext c(m);
  Open(m, c);
  QString reason;

  QStringList other = script;
  other[0] = JournalIdentityLine(Dir.filePath(QStringLiteral("other.darOdizo")));
  EXPECT_FALSE(m.ApplyScript(other, Project, &reason));
  EXPECT_EQ(reason, QStringLiteral("Строка 1: журнал команд относится к другому проекту"));

  EXPECT_FALSE(m.ApplyScript(script.mid(1), Project, &reason));
  EXPECT_EQ(reason, QStringLiteral("Строка 1: журнал команд не содержит строки проекта"));

  QFile f(Project);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("\r\n");
  f.close();
  EXPECT_FALSE(m.ApplyScript(script, Project, &reason));
  EXPECT_EQ(reason, QStringLiteral("Строка 1: файл проекта изменен после начала журнала команд"));
  EXPECT_EQ(c.JuncLayer->Sem()->Count(), 0);
}

// Power lost while a line was being written leaves it cut: what was cut off
// is unknown, so the line is not replayed (a value cut short would be
// written as if it were whole), and the replay ends with the command before.
TEST_F(Journal, ALastLineCutShortIsNotReplayed) {
  const QStringList whole = RecordSession();
  const QString last = whole.last();
  ASSERT_TRUE(last.endsWith(QStringLiteral("\tПервая\t00000000"))) << last.toStdString();
  QStringList before;
  {
    TAlphaRender m;
    TMapContext c(m);
    Open(m, c);
    ASSERT_TRUE(m.ApplyScript(whole.mid(0, whole.size() - 1), Project));
    before = State(c);
  }
  ASSERT_NE(before, Expected);
  QFile f(JournalFileName(Private, Project));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  ASSERT_TRUE(bytes.endsWith("\r\n"));
  // Cut inside the value ("Перв"), inside the command word, inside the key;
  // the line break counts two bytes.
  for (const qsizetype keep : {last.size() - 11, qsizetype(19), qsizetype(10)}) {
    const qsizetype cut = last.size() + 2 - keep;
    SCOPED_TRACE(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.left(bytes.size() - cut));
    f.close();
    QStringList script;
    QString note;
    EXPECT_TRUE(ReadJournal(Private, Project, script, &note));
    EXPECT_EQ(note, QStringLiteral("Последняя строка журнала команд %1 оборвана и не применена")
                        .arg(JournalFileName(Private, Project)));
    ASSERT_EQ(script.size(), whole.size() - 1);
    EXPECT_EQ(script.last(), whole[whole.size() - 2]);
    TAlphaRender m;
    TMapContext c(m);
    Open(m, c);
    QString reason;
    EXPECT_TRUE(m.ApplyScript(script, Project, &reason)) << reason.toStdString();
    EXPECT_EQ(State(c), before);
  }
  // Cut between the CR and the LF: the line itself is whole.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.left(bytes.size() - 1));
  f.close();
  QStringList script;
  QString note;
  EXPECT_TRUE(ReadJournal(Private, Project, script, &note));
  EXPECT_TRUE(note.isEmpty()) << note.toStdString();
  EXPECT_EQ(script, whole);
}

TEST_F(Journal, TheJournalIsNeverWrittenOrReadThroughALink) {
  const QString target = Dir.filePath(QStringLiteral("victim.txt"));
  QFile v(target);
  ASSERT_TRUE(v.open(QIODevice::WriteOnly));
  v.write("keep");
  v.close();
  ASSERT_TRUE(QFile::link(target, JournalFileName(Private, Project)));
  TAlphaRender m;
  TMapContext c(m);
  Open(m, c);
  QString error;
  EXPECT_FALSE(StartJournal(m, Private, Project, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось создать журнал команд ")));
  ASSERT_TRUE(v.open(QIODevice::ReadOnly));
  EXPECT_EQ(v.readAll(), QByteArray("keep"));
  QStringList lines;
  EXPECT_FALSE(ReadJournal(Private, Project, lines, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось открыть журнал команд ")));
  EXPECT_TRUE(lines.isEmpty());
}

} // namespace

// An erasure replays in the row-removal mode it was made in, whatever mode the
// reopened project's tables hold: with FastRemove the last row takes the freed
// position, without it the rows after it move up one. A replay in the other
// mode would leave the rows, and whatever is kept by row position, in another
// order than the user had.
TEST_F(Journal, AnErasureReplaysInTheModeItWasMadeIn) {
  // Every row of the junctions and of a pattern table in row order: id,
  // name, and the junction's point.
  const auto order = [](TAlphaRender &R, TMapContext &C) {
    QStringList s;
    for (VGLayer *l : {C.JuncLayer, R.GetLayer(Full("Table", "DPattern"))}) {
      TMemTable *t = l->Sem();
      for (int i = 0; i < t->Count(); ++i) {
        const qint64 id = t->GetKey(i);
        s.append(QStringLiteral("%1 %2 %3 %4").arg(l->Name).arg(id).arg(t->Get(t->ColID(QStringLiteral("Name")), id, -1),
                                                                         l->ExportGeom(id)));
      }
    }
    return s;
  };
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "FastRemove on" : "FastRemove off");
    QStringList made;
    {
      TAlphaRender m;
      TMapContext c(m);
      Open(m, c);
      ASSERT_TRUE(StartJournal(m, Private, Project));
      VGLayer *patterns = m.GetLayer(Full("Table", "DPattern"));
      ASSERT_NE(patterns, nullptr);
      TMemTable *js = c.JuncLayer->Sem(), *ps = patterns->Sem();
      std::vector<qint64> junctions, rows;
      for (int i = 0; i < 5; ++i) {
        junctions.push_back(AddPoint(c.JuncLayer, 10 * i, 0));
        js->Put(js->ColID(QStringLiteral("Name")), junctions.back(), QStringLiteral("У%1").arg(i), 0);
        rows.push_back(ps->NextID());
        ps->Add(rows.back());
        ps->Put(ps->ColID(QStringLiteral("Name")), rows.back(), QStringLiteral("П%1").arg(i), 0);
      }
      js->SetFastRemove(fast);
      ps->SetFastRemove(fast);
      EXPECT_EQ(TMapEdits(c).EraseLayerObject(c.JuncLayer, junctions[1]), QString());
      ps->DelRow(rows[1], -1, -1, true);
      made = order(m, c);
      ASSERT_EQ(made.size(), 8);
      // The second row is the last one or the third one as the mode says.
      EXPECT_TRUE(made[1].startsWith(QStringLiteral("%1 %2 ").arg(c.JuncLayer->Name).arg(junctions[fast ? 4 : 2])));
    }
    const QStringList script = JournalLines();
    History->SetCmndFile(QString());
    History->Clear();

    TAlphaRender r;
    TMapContext rc(r);
    Open(r, rc);
    rc.JuncLayer->Sem()->SetFastRemove(!fast);
    r.GetLayer(Full("Table", "DPattern"))->Sem()->SetFastRemove(!fast);
    QString reason;
    EXPECT_TRUE(r.ApplyScript(script, Project, &reason)) << reason.toStdString();
    EXPECT_EQ(order(r, rc), made);
  }
}

// An object made without points (a pasted row of a table layer) is journalled
// with an empty geometry field, the last of its line; the replay must still
// make it, or every later line about it stops the replay.
TEST_F(Journal, AnObjectWithoutPointsReplaysWithItsValues) {
  TAlphaRender m;
  TMapContext c(m);
  Open(m, c);
  ASSERT_TRUE(StartJournal(m, Private, Project));
  TMemTable *sem = c.JuncLayer->Sem();
  const int name = sem->ColID(QStringLiteral("Name"));
  const qint64 id = sem->NextID();
  TGeometry none(0, nullptr, 0);
  c.JuncLayer->NewGeom(none, &id);
  sem->Put(name, id, QStringLiteral("Узел 1"), 0);

  TAlphaRender r;
  TMapContext rc(r);
  Open(r, rc);
  QString reason;
  EXPECT_TRUE(r.ApplyScript(JournalLines(), Project, &reason)) << reason.toStdString();
  ASSERT_GE(rc.JuncLayer->Sem()->IndexOf(id), 0);
  EXPECT_EQ(rc.JuncLayer->Sem()->Get(name, id, -1), QStringLiteral("Узел 1"));
  EXPECT_EQ(rc.JuncLayer->ExportGeom(id), QString());
}

namespace {

// The whole model as saved, with the run's layer keys and the moment of the
// last edit left out, so that two runs compare line by line.
QStringList WholeModel(TAlphaRender &R) {
  QStringList s = NormalizeKeys(Save(R));
  s.removeIf([](const QString &l) { return l.startsWith(QLatin1String("Edit=")); });
  return s;
}

} // namespace

// A long session of mixed edits, with undo and redo between them: its journal
// replayed on the saved project gives the same model in every layer, row, cell,
// geometry and tie; undoing everything gives the saved project back, and
// redoing everything the edited one.
TEST_F(Journal, AMixedSessionReplaysUndoesAndRedoesToTheSameModel) {
  // The saved project: two junctions and a pipe between them.
  {
    TAlphaRender m;
    TMapContext c(m);
    Open(m, c);
    const qint64 a = AddPoint(c.JuncLayer, 0, 0), b = AddPoint(c.JuncLayer, 100, 0);
    const qint64 p = AddLine(c.PipeLayer, {{0, 0}, {100, 0}});
    c.PipeLayer->SetMaster(p, true, c.JuncLayer, a);
    c.PipeLayer->SetMaster(p, false, c.JuncLayer, b);
    c.PipeLayer->Sem()->Put(c.PipeLayer->Sem()->ColID(QStringLiteral("Name")), p, QStringLiteral("Магистраль"), 0);
    QFile f(Project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ProjectBytes(Save(m)));
  }
  const auto openSaved = [this](TAlphaRender &R, TMapContext &C) {
    ASSERT_EQ(Load(R, FileLines(Project)), QString());
    C.FillRefs();
    R.SetScale(1.0);
  };
  TAlphaRender m;
  TMapContext c(m);
  openSaved(m, c);
  TNullPrompt answers;
  SetPrompt(&answers);
  const auto unset = qScopeGuard([] { SetPrompt(nullptr); });
  History->Clear();
  const QStringList saved = WholeModel(m);
  ASSERT_TRUE(StartJournal(m, Private, Project));

  VGLayer *junc = c.JuncLayer, *pipes = c.PipeLayer;
  TMemTable *js = junc->Sem(), *ps = pipes->Sem();
  const int jName = js->ColID(QStringLiteral("Name")), pName = ps->ColID(QStringLiteral("Name"));
  const qint64 a = js->GetKey(0), b = js->GetKey(1), p = ps->GetKey(0);
  const auto step = [](const char *Caption, const std::function<void()> &Edit) {
    TUndoTransaction t(QString::fromUtf8(Caption));
    Edit();
  };
  qint64 d = -1, e = -1, q = -1;
  step("Узел", [&] { d = AddPoint(junc, 50, 80); });
  step("Труба", [&] {
    q = AddLine(pipes, {{100, 0}, {50, 80}});
    pipes->SetMaster(q, true, junc, b);
    pipes->SetMaster(q, false, junc, d);
  });
  step("Значения", [&] {
    js->Put(jName, a, QStringLiteral("Узел «Ёж»"), 0);
    js->Put(jName, b, QStringLiteral("первая строка\r\nвторая\tс табуляцией"), 0);
    js->Put(jName, d, QStringLiteral("третья"), 3);
    ps->Put(pName, q, QStringLiteral("a\tb\tc"), 0);
  });
  History->Undo();
  History->Redo();
  m.CurrentLayer = pipes;
  pipes->CurrentID = p;
  const qint64 piece = TMapNetworkEdits(c).DividePipe(TFPoint{40, 3});
  ASSERT_GE(piece, 0);
  step("Перенос узла", [&] {
    TGeometry g(TFPoint{55, 85});
    junc->SetGeom(d, g);
  });
  step("Развязка", [&] { pipes->RemoveMaster(q, false); });
  History->Undo();
  step("Новый узел и связь", [&] {
    e = AddPoint(junc, 0, 80);
    pipes->RemoveMaster(q, false);
    TGeometry g(3, nullptr, 0);
    g.SetPointCnt(0);
    g.SetPartCnt(0);
    const TFPoint line[] = {{100, 0}, {20, 40}, {0, 80}};
    g.AddPart(line, 3);
    pipes->SetGeom(q, g);
    pipes->SetMaster(q, false, junc, e);
  });
  step("Столбец", [&] {
    const int col = js->AddColRecorded(QStringLiteral("Note=Примечание"));
    js->Put(col, a, QStringLiteral("кириллица"), 0);
    js->Put(col, e, QStringLiteral("две\r\nстроки"), 0);
  });
  step("Удаление столбца", [&] { js->DelCol(js->ColID(QStringLiteral("Note"))); });
  History->Undo();
  History->Redo();
  History->Undo();
  {
    TIntList layers, ids;
    QStringList skipped;
    const auto key = [](const TObject *L) { return IntToHex16(qint64(L->Handle())); };
    const QStringList group = {junc->Name + Item + QStringLiteral("Addr=") + key(junc) + QStringLiteral("\tName"),
                               IntToHex16(a) + QLatin1Char('\t') + QStringLiteral("вставка") + Item + QStringLiteral("2") +
                                   QLatin1Char('\t') + junc->ExportGeom(a)};
    TUndoTransaction t(QStringLiteral("Вставка"));
    EXPECT_EQ(m.AddObjects(group, layers, ids, &skipped), QString());
  }
  for (int i = 0; i < js->Count(); ++i)
    junc->RemMask(js->GetKey(i), TTag::kMaskSelected);
  m.CurrentLayer = junc;
  junc->CurrentID = e;
  EXPECT_NE(TMapEdits(c).ChangeType(TMapConversion::ToTank), nullptr);
  EXPECT_EQ(TMapEdits(c).EraseLayerObject(junc, d), QString());
  History->Undo();
  History->Redo();
  step("Края значений", [&] {
    const int comment = js->ColID(QStringLiteral("Comment"));
    js->Put(comment, a, QStringLiteral("x\ny"), 0);
    js->Put(jName, a, QStringLiteral("  с пробелами  "), 0);
    js->Put(comment, b, QStringLiteral("\r\nпосле пустой"), 0);
    js->Put(comment, b, QStringLiteral("вторая заменена"), 2);
    js->Put(js->ColID(QStringLiteral("Addr")), b, QStringLiteral("abc\r\n"), 0);
    ps->Put(ps->ColID(QStringLiteral("Comment")), p, QStringLiteral("esc\x1B T и"), 0);
    ps->Put(ps->ColID(QStringLiteral("Comment")), q, QStringLiteral("\t"), 0);
  });
  m.CurrentLayer = pipes;
  pipes->CurrentID = q;
  TMapEdits(c).ReverseCurrent();
  EXPECT_TRUE(TMapEdits(c).InsertVertex(TFPoint{10, 60}));
  pipes->CurrentID = piece;
  EXPECT_NE(TMapEdits(c).ChangeType(TMapConversion::ToValv), nullptr);
  History->Undo();
  History->Redo();
  const QStringList edited = WholeModel(m);
  ASSERT_NE(edited, saved);
  const QStringList session = JournalLines();

  while (History->CanUndo())
    History->Undo();
  EXPECT_EQ(WholeModel(m), saved);
  while (History->CanRedo())
    History->Redo();
  EXPECT_EQ(WholeModel(m), edited);

  // Loading a project clears the history: the replays come last.
  for (const QStringList &script : {session, JournalLines()}) {
    TAlphaRender r;
    TMapContext rc(r);
    openSaved(r, rc);
    QString reason;
    EXPECT_TRUE(r.ApplyScript(script, Project, &reason)) << reason.toStdString();
    EXPECT_EQ(WholeModel(r), edited);
  }
}
