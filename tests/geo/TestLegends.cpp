#include "geo/LayerSource.h"
#include "geo/ColorLegend.h"
#include "geo/WidthLegend.h"

#include "core/Errors.h"
#include "core/AttributeTable.h"
#include "core/LargeCanvas.h"

#include "FailureText.h"
#include "TestData.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>

namespace {

const QChar BS(0x08);

// The map model as a legend sees it: layers by full name.
class TStubModel : public TObject, public ILayerSource {
public:
  bool GetLayer(const QString &Name, VGLayerBase *&Reference) const override {
    const auto It = Layers.find(Name);
    if (It == Layers.end())
      return false;
    Reference = It->second;
    return true;
  }
  std::map<QString, VGLayerBase *> Layers;
};

// A pipe layer "Model", U+0008, "Pipes" with a numeric column D, a scale of
// three stops and a width table of two lines.
struct TScene {
  VGLayer Pipes{QStringLiteral("Model") + BS + QStringLiteral("Pipes=Трубы"), 3};
  TStubModel Model;
  TLgCanvas Canvas{300, 300, QImage::Format_ARGB32};
  TScene() {
    Pipes.Sem()->AddCol(QStringLiteral("D=Диаметр\rType=N"));
    Pipes.Sem()->AddCol(QStringLiteral("T=Текст"));
    Pipes.ColorField = QStringLiteral("D");
    Pipes.WidthField = QStringLiteral("D");
    Pipes.Gradient.Add(0, TBGR24::Create(0xFF0000));
    Pipes.Gradient.Add(5, TBGR24::Create(0x00FF00));
    Pipes.Gradient.Add(10, TBGR24::Create(0x0000FF));
    Pipes.FWidthSize.Add(QStringLiteral("100=2"));
    Pipes.FWidthSize.Add(QStringLiteral("300=6"));
    Model.Layers[Pipes.Name] = &Pipes;
    Canvas.Clear(-1);
  }
  static QString LegendName(char Kind) {
    return QStringLiteral("Legend") + BS + QLatin1Char(Kind) + QStringLiteral("Model") + BS +
           QStringLiteral("Pipes=Легенда");
  }
  int Draw(TVGLegend &L) { return L.Repaint(TFExtent(), &Canvas, &Model); }
  void Save(const QString &Name) {
    Canvas.Part(0).save(TestOutDir() + QLatin1Char('/') + Name + QStringLiteral(".png"));
  }
};

bool Dark(const QColor &C) { return C.red() < 128 && C.green() < 128 && C.blue() < 128; }

} // namespace

TEST(Legends, NothingWithoutASource) {
  TScene S;
  TVGColorLegend L(TScene::LegendName('C'));
  EXPECT_EQ(L.Repaint(TFExtent(), &S.Canvas, nullptr), -1);
  S.Model.Layers.clear();
  EXPECT_EQ(S.Draw(L), -1);
  S.Model.Layers[S.Pipes.Name] = &S.Pipes;
  S.Pipes.ColorField = QStringLiteral("T"); // not numeric
  EXPECT_EQ(S.Draw(L), -1);
  S.Pipes.ColorField = QStringLiteral("D");
  S.Pipes.Gradient.Clear();
  EXPECT_EQ(S.Draw(L), -1);
  // A colour legend's prefix does not find the source of a width legend's name.
  TVGColorLegend Wrong(TScene::LegendName('D'));
  EXPECT_EQ(S.Draw(Wrong), -1);
}

TEST(Legends, ColourBoxSettlesInTwoRedraws) {
  TScene S;
  TVGColorLegend L(TScene::LegendName('C'));
  L.Move(10, 20);
  ASSERT_EQ(S.Draw(L), 1);
  EXPECT_EQ(L.GetRect().height(), 5 * 24 + 2);
  const int Measured = L.GetRect().width();
  EXPECT_GT(Measured, 30);
  EXPECT_TRUE(L.NeedToRepaint);
  EXPECT_TRUE(L.NeedToRebuild);
  ASSERT_EQ(S.Draw(L), 1);
  EXPECT_FALSE(L.NeedToRepaint);
  EXPECT_EQ(L.GetRect(), QRect(10, 20, Measured, 122));
  // The bar runs from the first stop (blue at the top) down to the last (red).
  // (the bar blends between its rows' stops, so only the ruling part is checked)
  const QColor Top = S.Canvas.GetPixel(20, 20 + 4 * 12 + 3);
  const QColor Bottom = S.Canvas.GetPixel(20, 20 + 122 - 6);
  EXPECT_GT(Top.blue(), 200);
  EXPECT_LT(Top.red(), 50);
  EXPECT_GT(Bottom.red(), 200);
  EXPECT_LT(Bottom.blue(), 50);
  S.Save(QStringLiteral("colour_legend"));
  L.Move(5, -3);
  EXPECT_EQ(L.GetRect(), QRect(15, 17, Measured, 122));
}

TEST(Legends, SettingsText) {
  TVGColorLegend L(TScene::LegendName('C'));
  TStringList In;
  In.SetText(QStringLiteral("X=15.7\r\nY=40\r\nOpacity=200\r\nLabelSize=10\r\n"));
  L.Visible = false;
  L.ImportSettings(In);
  EXPECT_TRUE(L.Visible);
  TStringList Out;
  L.ExportSettings(Out);
  EXPECT_EQ(Out.Text(), QStringLiteral("X=15\r\nY=40\r\nOpacity=200\r\nVisible=-1\r\nLabelSize=10\r\n"));
  In.SetValue(QStringLiteral("Visible"), QStringLiteral("0"));
  L.ImportSettings(In);
  EXPECT_FALSE(L.Visible);
  TVGDrawLegend D(TScene::LegendName('D'));
  D.ImportSettings(In);
  Out.Clear();
  D.ExportSettings(Out);
  EXPECT_EQ(Out.Text(), QStringLiteral("X=15\r\nY=40\r\nOpacity=200\r\nVisible=0\r\n"));
  Out.Clear();
  D.ExportToText(&Out);
  EXPECT_EQ(Out[0], D.Name + QStringLiteral("=Легенда") + QChar(0x1A) + QStringLiteral("Type=TVGDrawLegend"));
}

TEST(Legends, WidthSamples) {
  struct {
    int ShapeType;
    const char *Picture;
  } const Cases[] = {{1, "width_legend_points"}, {3, "width_legend_lines"}};
  for (const auto &C : Cases) {
    TScene S;
    S.Pipes.DefaultShapeType = C.ShapeType;
    TVGDrawLegend L(TScene::LegendName('D'));
    ASSERT_EQ(S.Draw(L), 1);
    S.Draw(L);
    S.Save(QString::fromLatin1(C.Picture));
    // Row of the second entry (width 6): its sample cell spans x 2..22, middle y 2*24+2+12.
    const int Y = 2 * 24 + 2 + 12 + 24;
    EXPECT_TRUE(Dark(S.Canvas.GetPixel(12, Y))) << C.Picture;
    // A dot stays near the centre, a line runs across the cell.
    EXPECT_EQ(Dark(S.Canvas.GetPixel(4, Y)), C.ShapeType != 1) << C.Picture;
  }
}

TEST(Legends, ABadWidthNamesItsLine) {
  TScene S;
  S.Pipes.FWidthSize.Add(QStringLiteral("500=толстая"));
  TVGDrawLegend L(TScene::LegendName('D'));
  EXPECT_EQ(FailureOf([&] { S.Draw(L); }),
            QStringLiteral("Необработанное исключение: Толщина \"толстая\" в строке 3 таблицы толщин слоя \"Трубы\" "
                           "не является числом"));
}

TEST(Legends, SetupEditsTheSourceRule) {
  TScene S;
  int Col = -1;
  TVGLegend::GradientEditor() = [&](TGradient &G, TMemTable *Sem, int C) {
    EXPECT_EQ(Sem, S.Pipes.Sem());
    Col = C;
    G.Clear();
  };
  TVGLegend::WidthListEditor() = [&](TStringList &W) { W.Clear(); };
  TVGColorLegend L(TScene::LegendName('C'));
  L.SetupExt(&S.Model);
  EXPECT_EQ(Col, 1);
  EXPECT_EQ(S.Pipes.Gradient.TableSize(), 0);
  EXPECT_TRUE(S.Pipes.NeedToRepaint);
  EXPECT_TRUE(L.NeedToRepaint);
  TVGDrawLegend D(TScene::LegendName('D'));
  D.SetupExt(&S.Model);
  EXPECT_EQ(S.Pipes.FWidthSize.Count(), 0);
  TVGLegend::GradientEditor() = nullptr;
  TVGLegend::WidthListEditor() = nullptr;
}

TEST(Legends, LabelSizeOfADamagedFile) {
  // A box of three stops at a label size of F points is (3 + 2) * 2F + 2 pixels high.
  const struct {
    const char *Size;
    int Height;
  } Cases[] = {{"100000", 7002}, {"2e9", 7002}, {"700", 7002}, {"NAN", 122}, {"-4", 122}};
  for (const auto &C : Cases) {
    TScene S;
    TVGColorLegend L(TScene::LegendName('C'));
    TStringList In;
    In.SetText(QStringLiteral("X=10\r\nY=10\r\nLabelSize=") + QLatin1String(C.Size));
    L.ImportSettings(In);
    ASSERT_EQ(S.Draw(L), 1) << C.Size;
    EXPECT_EQ(L.GetRect().height(), C.Height) << C.Size;
  }
}
