/*
 * Exercises how one TMemTable refers to rows of another, either through number keys or through
 * object references that name a layer and a row. Each test links a column from the referencing
 * side and then looks at the link from both ends: writes to the referencing table must name an
 * existing row, and the referenced table can tell whether a row is still in use. Some refusals
 * come back as a returned text, where an empty string means success, and others are thrown and
 * turned into a text by FailureOf. The fixtures supply the tables and their starting rows, so
 * later assertions depend on the cell values left by earlier steps of the same test.
 */
#include "TableTestKit.h"

#include "core/Numbers.h"

#include <memory>

namespace {

// A referenced table with ids 1, 2, 3 and a referencing number column.
class NumberKeys : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    Master.Name = QStringLiteral("Узлы");
    Detail.Name = QStringLiteral("Трубы");
    for (qint64 id : {1, 2, 3})
      Master.Add(id);
    AddColumns(Detail, {"Node\r\nType=N", "Other"});
    // The third cell holds two ids on separate lines, so the tests also cover one cell that refers
    // to several rows.
    for (const char *v : {"1", "2", "1\r\n3"})
      Detail.AddStr(1, QString::fromUtf8(v));
  }
  TMemTable Master, Detail;
};

TEST_F(NumberKeys, LinkingChecksEveryValueOnce) {
  // Column 2 was added without a Type, so it cannot hold keys; the refusal is returned as a text
  // and the table name stays empty.
  EXPECT_EQ(Detail.SetPK(2, QStringLiteral("M"), QStringLiteral("ID")),
            QStringLiteral("Тип FK-поля должен быть целочисленным"));
  EXPECT_EQ(Detail.PKTableName(2), QString());
  // No table of this name exists in the fixture, yet the call succeeds: SetPK records names, while
  // AddPK below makes the link to an actual table.
  EXPECT_EQ(Detail.SetPK(1, QStringLiteral("Model\bJunction"), QStringLiteral("ID")), QString());
  EXPECT_EQ(Detail.PKTableName(1), QStringLiteral("Model\bJunction"));

  TMemTable small;
  small.Add(1);
  small.Add(2);
  // Id 3 occurs only on the second line of the third cell. AddPK has to look at every line to see
  // that this table lacks it, and a refused link leaves PKTable null.
  EXPECT_FALSE(Detail.AddPK(1, &small));
  EXPECT_EQ(Detail.PKTable(1), nullptr);
  EXPECT_TRUE(Detail.AddPK(1, &Master));
  EXPECT_EQ(Detail.PKTable(1), &Master);
  // Repeating an existing link also gives false, so false alone does not mean that a value failed
  // to match.
  EXPECT_FALSE(Detail.AddPK(1, &Master));

  TMemTable lower;
  // The type letter is case sensitive here: a column declared with a small n is not accepted as a
  // number key.
  AddColumns(lower, {"Ref\r\nType=n", "Obj\r\nType=OBJ"});
  EXPECT_EQ(lower.SetPK(1, QStringLiteral("M"), QStringLiteral("ID")), QStringLiteral("Тип FK-поля должен быть целочисленным"));
  // The two kinds of link are not interchangeable. Using the wrong call for the column type
  // throws, unlike SetPK, which returns its refusal.
  EXPECT_EQ(FailureOf([&] { lower.AddPK(2, &Master); }), QStringLiteral("Для типа OBJ должен использоваться AddRef"));
  EXPECT_EQ(FailureOf([&] { lower.AddRef(1, &Master); }), QStringLiteral("AddRef используется только для типа OBJ"));
}

TEST_F(NumberKeys, LinkedColumnsGuardWritesAndDeletions) {
  ASSERT_TRUE(Detail.AddPK(1, &Master));
  const qint64 row = Detail.GetKey(0);
  // Master holds 1, 2 and 3, so 4 names no row.
  EXPECT_EQ(FailureOf([&] { Detail.Put(1, row, QStringLiteral("4"), 0); }),
            QStringLiteral("Нарушение связи между таблицами (Put)"));
  // An empty cell refers to nothing and passes the check. From here on the first row no longer
  // names id 1.
  EXPECT_TRUE(Detail.Put(1, row, QString(), 0));

  EXPECT_EQ(Master.CheckFK(3, nullptr), QStringLiteral("Нарушение связи с таблицей Трубы")); // one line of a cell
  // Once no cell holds two lines, the line is no longer found; a new
  // multi-line cell is found again.
  const qint64 third = Detail.GetKey(2);
  Detail.Put(1, third, QStringLiteral("1"), 0);
  EXPECT_EQ(Master.CheckFK(3, nullptr), QString());
  // A bare line feed separates ids just as a carriage return with line feed does.
  Detail.Put(1, third, QStringLiteral("2\n3"), 0);
  EXPECT_EQ(Master.CheckFK(3, nullptr), QStringLiteral("Нарушение связи с таблицей Трубы"));
  Detail.Put(1, third, QStringLiteral("1\r\n3"), 0);
  // The first row was emptied above, so id 1 is now named only by the first line of this cell.
  EXPECT_EQ(Master.CheckFK(1, nullptr), QStringLiteral("Нарушение связи с таблицей Трубы"));
  Master.Add(12);
  Detail.Put(1, row, QStringLiteral("12"), 0);
  // The text 12 is the beginning of 120. A cell holding 12 must not count as a use of 120, so
  // whole values have to be compared.
  Master.Add(120);
  EXPECT_EQ(Master.CheckFK(120, nullptr), QString());
  EXPECT_EQ(Master.CheckFK(12, nullptr), QStringLiteral("Нарушение связи с таблицей Трубы"));

  EXPECT_EQ(FailureOf([&] { Master.DelRow(12, -1, -1, true); }), QStringLiteral("Нарушение связи с таблицей Трубы"));
  // Ids 1, 2, 3, 12 and 120 are all still there: the refused deletion removed nothing.
  EXPECT_EQ(Master.Count(), 5);
  EXPECT_EQ(FailureOf([&] { Master.ClearData(true); }), QStringLiteral("Нарушение связи между таблицами"));
  // The cell in Detail keeps its 12 after this, although the row it names is gone.
  Master.DelRow(12, -1, -1, false); // without the check it goes

  // A renamed column keeps its registration; a deleted one drops it.
  ASSERT_TRUE(Detail.SetColName(1, QStringLiteral("Junction")));
  // Id 2 stands in the second row, unchanged since SetUp, so this answer depends only on the
  // registration.
  EXPECT_EQ(Master.CheckFK(2, nullptr), QStringLiteral("Нарушение связи с таблицей Трубы"));
  Detail.DelCol(1);
  EXPECT_EQ(Master.CheckFK(2, nullptr), QString());
}

TEST_F(NumberKeys, RelationsAreDroppedByUnlinkingAndByTheReferencingTableGoing) {
  ASSERT_TRUE(Detail.AddPK(1, &Master));
  EXPECT_TRUE(Detail.DelPK(1));
  // The second call finds no link left. The cells still hold their ids, but Master no longer
  // counts them as uses.
  EXPECT_FALSE(Detail.DelPK(1));
  EXPECT_EQ(Master.CheckFK(1, nullptr), QString());

  auto referencing = std::make_unique<TMemTable>();
  referencing->Name = QStringLiteral("Временная");
  AddColumns(*referencing, {"Node\r\nType=N"});
  referencing->AddStr(1, QStringLiteral("2"));
  ASSERT_TRUE(referencing->AddPK(1, &Master));
  EXPECT_EQ(Master.CheckFK(2, nullptr), QStringLiteral("Нарушение связи с таблицей Временная"));
  Master.RemoveFK(referencing.get(), QStringLiteral("node")); // names compare exactly: nothing removed
  EXPECT_NE(Master.CheckFK(2, nullptr), QString());
  // Master must not go on consulting a table that no longer exists, so destroying the referencing
  // table has to take its registration away.
  referencing.reset();
  EXPECT_EQ(Master.CheckFK(2, nullptr), QString());

  ASSERT_TRUE(Detail.AddPK(1, &Master));
  // This drops the links from the referenced side, without a call on Detail.
  Master.RemoveRelations();
  EXPECT_EQ(Master.CheckFK(1, nullptr), QString());
}

// Destroying a table fails nowhere, even while another table still refers to
// its rows (a destructor cannot report "Нарушение связи между таблицами"): the
// referencing column is simply no longer linked.
TEST_F(NumberKeys, ATableStillReferredToIsDestroyedAndItsLinksGo) {
  // Held by its own pointer, so that it can be destroyed while Detail is still alive.
  auto master = std::make_unique<TMemTable>();
  for (qint64 id : {1, 2, 3})
    master->Add(id);
  ASSERT_TRUE(Detail.AddPK(1, master.get()));
  // Shows that the link is in force right before the table is destroyed.
  EXPECT_EQ(FailureOf([&] { master->ClearData(true); }), QStringLiteral("Нарушение связи между таблицами"));
  EXPECT_NO_THROW(master.reset());
  EXPECT_EQ(Detail.PKTable(1), nullptr);
  EXPECT_TRUE(Detail.Put(1, Detail.GetKey(0), QStringLiteral("99"), 0)); // no longer checked
}

// Two layers whose tables hold object references to a third.
class ObjectReferences : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    Target.Sem.Name = QStringLiteral("Узлы");
    for (qint64 id : {7, 8})
      Target.Sem.Add(id);
    for (TStandInLayer *l : {&Devices, &Sensors}) {
      AddColumns(l->Sem, {"Ref\r\nType=OBJ"});
      // Turns the handle half of a reference into that layer's table. A handle that names no such
      // layer gives null, and Put then refuses the reference.
      l->Sem.GetLayerSem = [](qint64 Layer) -> TMemTable * {
        auto *layer = ObjectByHandleAs<TStandInLayer>(quint64(Layer));
        return layer ? &layer->Sem : nullptr;
      };
      // Put checks references only while this is set; a test below clears it and stores a
      // reference to an unknown layer.
      l->Sem.Translated = true;
    }
    Devices.Sem.Name = QStringLiteral("Устройства");
    Sensors.Sem.Name = QStringLiteral("Датчики");
  }
  // A reference is 32 hexadecimal digits: 16 for the layer handle, then 16 for the row id.
  QString Ref(qint64 ID) const { return IntToHex16(qint64(Target.Handle())) + IntToHex16(ID); }
  // Declared first and therefore destroyed last, after the two layers whose cells refer to it.
  TStandInLayer Target{QStringLiteral("Узлы"), false};
  TStandInLayer Devices{QStringLiteral("Устройства"), false};
  TStandInLayer Sensors{QStringLiteral("Датчики"), false};
};

TEST_F(ObjectReferences, WritesResolveOnlyToLiveLayers) {
  TMemTable &d = Devices.Sem;
  const qint64 row = d.Add(d.NextID());
  EXPECT_TRUE(d.Put(1, row, Ref(7), 0));
  EXPECT_EQ(FailureOf([&] { d.Put(1, row, Ref(9), 0); }), QStringLiteral("Нарушение ссылки между таблицами (Put)"));
  const QString unknownLayer = IntToHex16(0x7FFFFFFFFFFF) + IntToHex16(7);
  EXPECT_EQ(FailureOf([&] { d.Put(1, row, unknownLayer, 0); }), QStringLiteral("Нарушение ссылки между таблицами (Put)"));
  // The text is exactly 32 characters long, so it is taken for a reference and refused for its
  // content, not for its length.
  EXPECT_EQ(FailureOf([&] { d.Put(1, row, QStringLiteral("not hexadecimal digits at all 32"), 0); }),
            QStringLiteral("Нарушение ссылки между таблицами (Put)"));
  EXPECT_TRUE(d.Put(1, row, Ref(9).left(31), 0)); // not a reference: stored unchecked
  d.Translated = false; // a project being read: nothing is checked yet
  EXPECT_TRUE(d.Put(1, row, unknownLayer, 0));

  auto gone = std::make_unique<TStandInLayer>(QStringLiteral("Удаляемый"), false);
  gone->Sem.Add(1);
  const QString stale = IntToHex16(qint64(gone->Handle())) + IntToHex16(1);
  // Checking is on again before the next write, so its success proves that the reference was valid
  // while the layer lived. The same text is refused once the layer is gone.
  d.Translated = true;
  EXPECT_TRUE(d.Put(1, row, stale, 0));
  gone.reset();
  EXPECT_EQ(FailureOf([&] { d.Put(1, row, stale, 0); }), QStringLiteral("Нарушение ссылки между таблицами (Put)"));
}

// A journal replay: the lines carry the layer handles of the run that wrote
// them, and the replay's translation names the layers that took their place.
TEST_F(ObjectReferences, ReplayedWritesTranslateTheLayerPartOfEachReference) {
  TMemTable &d = Devices.Sem;
  AddColumns(d, {"Note"});
  const qint64 row = d.Add(d.NextID());
  const qint64 crashed = 0x123456789AB; // a handle of an earlier run
  const qint64 unknown = 0x123456789AC; // one the journal header did not name
  TIntList translation;
  translation.AddObj(crashed, &Target);
  // This key is 0x123456789AB + 1 = 0x123456789AC, the value of unknown. Its entry names a table
  // and not a layer, so the write through unknown below must still be refused.
  translation.AddObj(crashed + 1, &Target.Sem);
  // Builds a journal line: the command, the row id in 16 digits, the column in 8, the value and,
  // if given, the number of the line to write, all separated by tabs.
  auto put = [&](int Col, const QString &Val, const QString &Sub = QString()) {
    d.Perform(QStringLiteral("Put\t") + IntToHex16(row) + QLatin1Char('\t') + IntToHex(Col, 8) + QLatin1Char('\t') +
                  Val + (Sub.isEmpty() ? QString() : QLatin1Char('\t') + Sub),
              &translation);
  };
  const QString old7 = IntToHex16(crashed) + IntToHex16(7);
  const QString old8 = IntToHex16(crashed) + IntToHex16(8);

  put(1, old7);
  EXPECT_EQ(d.Get(1, row, -1), Ref(7));
  // Each line of the cell is translated by itself, and a line that is no reference passes
  // unchanged.
  put(1, old7 + QStringLiteral("\r\n") + old8 + QStringLiteral("\r\nпримечание"));
  EXPECT_EQ(d.Get(1, row, -1), Ref(7) + QStringLiteral("\r\n") + Ref(8) + QStringLiteral("\r\nпримечание"));
  // Line number 3 replaces the note written above with a translated reference.
  put(1, old8, QStringLiteral("00000003"));
  EXPECT_EQ(d.GetSub(1, row, 3), Ref(8));
  put(2, old7); // not a reference column: written as it came
  EXPECT_EQ(d.Get(2, row, -1), old7);

  // Kept to show that neither of the two refused writes below changes the cell.
  const QString before = d.Get(1, row, -1);
  EXPECT_EQ(FailureOf([&] { put(1, IntToHex16(unknown) + IntToHex16(7)); }),
            QStringLiteral("Нарушение ссылки между таблицами (Put)"));
  EXPECT_EQ(FailureOf([&] { d.Perform(QStringLiteral("Put\t") + IntToHex16(row) + QStringLiteral("\t00000001\t") + old7); }),
            QStringLiteral("Нарушение ссылки между таблицами (Put)")); // no translation: the old handle names nothing
  EXPECT_EQ(d.Get(1, row, -1), before);
}

TEST_F(ObjectReferences, RegisteredReferencesGuardDeletionsAndListTheirRows) {
  TMemTable &d = Devices.Sem, &s = Sensors.Sem, &t = Target.Sem;
  // The third cell has its reference in small letters and a second line after it, so the lookup
  // must ignore letter case and compare line by line.
  for (const QString &v : {Ref(7), Ref(8), Ref(7).toLower() + QStringLiteral("\r\nx")})
    d.AddStr(1, v);
  s.AddStr(1, Ref(7));
  EXPECT_TRUE(d.AddRef(1, &t));
  EXPECT_FALSE(d.AddRef(1, &t));
  EXPECT_TRUE(s.AddRef(1, &t));

  EXPECT_EQ(t.CheckFK(7, nullptr), QString()); // number keys only
  // An id alone does not say which layer it belongs to, so object references are looked for only
  // when the layer is passed.
  EXPECT_EQ(t.CheckFK(7, &Target), QStringLiteral("Нарушение связи с таблицей Устройства"));
  TIntList found;
  t.GetFKObjList(7, &Target, found);
  ASSERT_EQ(found.Count(), 3);
  // Rows come table by table, here in the order the references were registered. The second Devices
  // row holds id 8 and is left out.
  EXPECT_EQ(found.GetKey(0), d.GetKey(0));
  EXPECT_EQ(found.GetObj(0), &Devices);
  EXPECT_EQ(found.GetKey(1), d.GetKey(2));
  EXPECT_EQ(found.GetKey(2), s.GetKey(0));
  EXPECT_EQ(found.GetObj(2), &Sensors);

  // A deleted reference column no longer guards the objects.
  d.DelCol(1);
  // Id 7 is still held by Sensors, whereas id 8 was named only in the deleted column.
  EXPECT_EQ(t.CheckFK(7, &Target), QStringLiteral("Нарушение связи с таблицей Датчики"));
  EXPECT_EQ(t.CheckFK(8, &Target), QString());
}

} // namespace
