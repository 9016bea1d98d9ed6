/*
 * Checks how log lines of the form text=value are shown to the user and which map object they lead
 * to. The fixture builds a model with a named junction, an unnamed one and a layer that has no
 * Name column. The tests store raw lines with Add and read them back by index through Shown,
 * Target and AsText. Shown and Target take the model on each call, so the same stored line can
 * give another answer once the model has changed.
 */
#include "../map/MapTestKit.h"

#include "app/LogLines.h"

namespace {

using namespace MapTest;

class LogLines : public testing::Test {
protected:
  void SetUp() override {
    M.LoadGroups(StandardGroups());
    Junctions = AddLayer(M, Full("Model", "Junction"), "Узлы", {"Name=Название"});
    Named = AddPoint(Junctions, 1, 1);
    Junctions->Sem()->Put(Junctions->Sem()->ColID("Name"), Named, "J1", 0);
    Unnamed = AddPoint(Junctions, 2, 2);
    NoNames = AddLayer(M, Full("Model", "Pipe"), "Трубы", {"Diam=Диаметр"});
    InNoNames = AddPoint(NoNames, 3, 3);
  }
  TAlphaRender M;
  VGLayer *Junctions = nullptr, *NoNames = nullptr;
  qint64 Named = 0, Unnamed = 0, InNoNames = 0;
  TLogLines Log;
};

TEST_F(LogLines, AnEmptyLogHasNoTextAndShowsNothing) {
  EXPECT_EQ(Log.Count(), 0);
  EXPECT_EQ(Log.AsText(), QString());
  // Index 0 is already past the end of an empty log and must give an empty string.
  EXPECT_EQ(Log.Shown(0, &M), QString());
}

TEST_F(LogLines, EachKindOfLineIsShownByItsRule) {
  // The layer handle fills the first 16 characters of a reference and the object id the last 16;
  // the cases below cut and replace it at that boundary.
  const QString ref = TAlphaRender::EncodeObj(Junctions, Named);
  // A reference padded with blanks inside each half still reads.
  const QString padded = QStringLiteral("%1%2").arg(QString::number(Junctions->Handle(), 16), 16)
                             .arg(QString::number(Named, 16), 16);
  struct Case {
    QString Line;
    const TObject *Obj;
    QString Shown;
    bool Points;
  };
  // With a layer given, the value is a decimal id. Without one it must be a whole 32-character
  // reference, so "Значение=12" merely loses its tail. An id that no object has, 987654, still
  // counts as a target and is shown with NoName, while a layer without a Name column adds no
  // prefix.
  const Case cases[] = {
      {"Расчет закончен", nullptr, "Расчет закончен", false},
      {"=начало строки", nullptr, "=начало строки", false},
      {"Значение=12", nullptr, "Значение", false},
      {"Узел=" + QString::number(Named), Junctions, "J1: Узел", true},
      {"Без имени=" + QString::number(Unnamed), Junctions, TLogLines::NoName + ": Без имени", true},
      {"Удален=987654", Junctions, TLogLines::NoName + ": Удален", true},
      {"Нет столбца=" + QString::number(InNoNames), NoNames, "Нет столбца", true},
      {"Не число=abc", Junctions, "Не число", false},
      {"Ссылка=" + ref, nullptr, "J1: Ссылка", true},
      {"С пробелами=" + padded, nullptr, "J1: С пробелами", true},
      {"Короткая=" + ref.left(31), nullptr, "Короткая", false},
      {"Нет слоя=" + QString(16, '0') + ref.mid(16), nullptr, "Нет слоя", false},
  };
  for (const Case &c : cases)
    Log.Add(c.Line, c.Obj);
  QString all;
  for (int i = 0; i < Log.Count(); ++i) {
    const Case &c = cases[i];
    EXPECT_EQ(Log.Shown(i, &M), c.Shown) << c.Line.toStdString();
    VGLayer *layer = nullptr;
    qint64 id = 0;
    EXPECT_EQ(Log.Target(i, &M, layer, id), c.Points) << c.Line.toStdString();
    // AsText keeps the raw line, including the value that Shown cuts off, and ends the last line
    // with a line break too.
    all += c.Line + "\r\n";
  }
  EXPECT_EQ(Log.AsText(), all);
}

TEST_F(LogLines, ALineOfALayerThatIsGoneShowsItsTextAndPointsAtNothing) {
  Log.Add("Узел=" + QString::number(Named), Junctions);
  VGLayer *layer = nullptr;
  qint64 id = 0;
  ASSERT_TRUE(Log.Target(0, &M, layer, id));
  EXPECT_EQ(layer, Junctions);
  EXPECT_EQ(id, Named);
  M.Clear(); // another project is opened: the layer is freed
  EXPECT_EQ(Log.Shown(0, &M), "Узел");
  EXPECT_FALSE(Log.Target(0, &M, layer, id));
  // The failed call must also clear the layer that the earlier call set, or the caller would be
  // left holding a pointer to the freed one.
  EXPECT_EQ(layer, nullptr);
}

} // namespace
