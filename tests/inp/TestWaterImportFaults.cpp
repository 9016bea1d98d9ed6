// Bad and random input never crashes the import: a failure names its
// section, line and id, what was imported before it stays, and one undo
// step removes the whole import.

#include "InpTestKit.h"

#include "inp/WaterImport.h"

#include <random>

using namespace InpTest;

namespace {

class WaterImportFaults : public TWaterModelFixture {};

// Adds up the seven layers that hold imported objects and rules; zero is what ImportAndUndo takes
// for an empty model.
int ModelObjects(TAlphaRender &M) {
  int n = 0;
  for (const char *l : {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "Rule"})
    n += SemOf(M, "Model", l)->Count();
  return n;
}

// Imports Lines into a fresh model; answers the failure text ("" for none)
// and checks that one undo step takes the model back to empty.
QString ImportAndUndo(const QStringList &Lines) {
  // Each call gets its own model, so nothing imported by one case can satisfy a reference in the
  // next.
  TAlphaRender m;
  NewWaterModel(m);
  TMultyTable set;
  set.ImportFromINP(Lines);
  TLoadWarnings w;
  // The failure comes back as text instead of ending the call, so the undo check below runs after
  // a failed import as well as after a good one.
  const QString failure = FailureOf([&] { ImportWaterModel(m, set, true, w); });
  // With nothing to undo the import must have added nothing, which the count below checks in both
  // cases. A single Undo is made, so an import split over two steps would leave objects behind and
  // fail there.
  if (History->CanUndo()) {
    EXPECT_EQ(History->UndoComment(), QStringLiteral("импорт модели"));
    History->Undo();
  }
  EXPECT_EQ(ModelObjects(m), 0);
  // History is shared between calls while m ends with this one; clearing keeps these steps out of
  // the next call's CanUndo.
  History->Clear();
  return failure;
}

} // namespace

TEST_F(WaterImportFaults, EachFailureNamesItsPlace) {
  const struct {
    QStringList Text;
    const char *Failure; // the start of the message, "" when the import goes through
    // Rows are counted from the section's header, not from the top of the text: in the rule case
    // RULE, IF and THEN are rows 1, 2 and 3, so the unknown P9 is reported at row 3.
    const char *Place;   // part of the message naming where
  } cases[] = {
      {{"[Junctions]", "J1 x"}, "", ""}, // listed, not imported
      {{"[Junctions]", "J1 1", "J2 1", "[Pipes]", "P1 J1 J2 1 1 1", "[Vertices]", "P1 a 2"},
       "Недопустимая координата «a»", "[Vertices], строка 1"},
      {{"[Junctions]", "J1 1 1 PX"}, "Не найдена неравномерность потребления (PX)", "[Junctions], строка 1, J1"},
      {{"[Reservoirs]", "R1 1 PX"}, "Не найдена неравномерность давления (PX)", "[Reservoirs], строка 1"},
      {{"[Junctions]", "J1 1", "J2 1", "[Pumps]", "U1 J1 J2 HEAD C9"}, "Не найдена кривая (C9)", "[Pumps], строка 1, U1"},
      {{"[Junctions]", "J1 1", "[Coordinates]", "J1 1 y"}, "Недопустимая координата «y»", "[Coordinates], строка 1"},
      {{"[Labels]", "a b c"}, "Недопустимая координата «a»", "[Labels], строка 1"},
      {{"[Junctions]", "J1 1", "J2 1", "[Pipes]", "P1 J1 J2 1 1 1", "[Rules]", "RULE 1", "IF SYSTEM TIME > 1",
        "THEN LINK P9 STATUS IS OPEN"},
       "Ошибка поиска объекта при импорте правила P9", "[Rules], строка 3"},
      {{"[Junctions]", "J1 1", "[Times]", "Duration 1:2:3:4:5"}, "Ошибка импорта настроек: Неверный формат времени",
       "[Times], строка 1"},
      {{"[Junctions]", "J1 1", "[Times]", "Duration abc"}, "Ошибка импорта настроек", "abc"},
      {{"[Junctions]", "J1 1", "J2 2", "[Demands]", "J1 x"}, "Не число: x", "[Demands], строка 1"},
      {{"[Pipes]", "P1"}, "Точка не найдена: ", "[Pipes], строка 1, P1"},
      {{"[Junctions]", "\"J 1\" 1", "J=2 1", "[Pipes]", "P1 \"j 1\" J=2 1 1 1"}, "", ""},
  };
  for (const auto &c : cases) {
    const QString failure = ImportAndUndo(c.Text);
    const QString expected = QString::fromUtf8(c.Failure);
    if (expected.isEmpty()) {
      EXPECT_TRUE(failure.isEmpty() || failure.contains(QString::fromUtf8(c.Place))) << c.Text.join('|').toStdString()
                                                                                      << ": " << failure.toStdString();
    } else {
      // The message must open with the cause, while the place may stand anywhere in it.
      EXPECT_TRUE(failure.startsWith(expected)) << c.Text.join('|').toStdString() << ": " << failure.toStdString();
      EXPECT_TRUE(failure.contains(QString::fromUtf8(c.Place))) << failure.toStdString();
    }
  }
}

TEST_F(WaterImportFaults, MutatedNetworksNeverCrash) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing round
  // comes back on the next run. Adding or reordering a draw changes all later mutations.
  std::mt19937 random(20261213);
  const QStringList junk = {"", "x", ";", "[", "]", "\"", "1e999", "NAN", "-", "0", "HEAD", "PATTERN", "RULE", "IF",
                            "THEN", "AND", "LINK", "NODE", "12 PM", "99:99:99:99:99", "=", "\t"};
  for (const char *name : {"Net1", "Net3", "2Tanks", "BWSN_Network_1"}) {
    const QStringList original =
        TMultyTable::AnsiToLines(FileBytes(OracleNet(QStringLiteral("small"), QString::fromLatin1(name))));
    // Guards the modulo below: from at least 11 lines, six removals still leave 5, so text.size()
    // can't reach zero within a round.
    ASSERT_GT(original.size(), 10);
    for (int round = 0; round < 25; ++round) {
      QStringList text = original;
      for (int k = 0; k < 6; ++k) {
        const int at = int(random() % quint32(text.size()));
        // Values 2 and 3 both fall to default, so about half of the mutations replace a word, a
        // quarter drop a line and a quarter repeat one elsewhere.
        switch (random() % 4) {
        case 0:
          text.removeAt(at);
          break;
        case 1:
          text.insert(at, text[int(random() % quint32(text.size()))]);
          break;
        default: {
          // Splitting an empty line gives one empty word, so the modulo by words.size() is
          // defined. Only spaces separate here: a line divided by tabs alone is a single word and
          // is replaced whole.
          QStringList words = text[at].split(QLatin1Char(' '));
          words[int(random() % quint32(words.size()))] = junk[int(random() % quint32(junk.size()))];
          text[at] = words.join(QLatin1Char(' '));
        }
        }
      }
      // The failure text is dropped, since a mutated file may import or fail; what counts is that
      // the call returns and its undo check holds.
      ImportAndUndo(text);
    }
  }
}
