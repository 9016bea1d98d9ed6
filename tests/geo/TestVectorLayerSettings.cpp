/*
 * Checks how a layer's display settings travel as key=value text, through a string list and
 * through an ini section. Exports are compared as whole text, which fixes both the keys and their
 * order, and imports are judged by the fields they change, keep or clear. A table layer is held to
 * a much shorter set of keys.
 */
#include "LayerTestKit.h"

#include "TestData.h"

#include "core/IniFile.h"

TEST(VGLayerSettings, ANewLayerWritesTheKeysInOrder) {
  VGLayer l(QStringLiteral("L"), 3);
  TStringList list;
  // An entry already in the list must vanish: the export replaces the contents, and the count of
  // 24 leaves no room for it.
  list.Add(QStringLiteral("stale=1"));
  l.ExportSettings(list);
  EXPECT_EQ(list.Text(), QStringLiteral("Visible=0\r\nAnimateFlow=0\r\nDrawField=\r\nPenColor=0\r\n"
                                        "BrushColor=8421504\r\nPenWidth=-1\r\nFontName=\r\nFontSize=12\r\n"
                                        "ColorField=\r\nWidthField=\r\nArrowField=\r\nArrowSize=\r\nShowVert=0\r\n"
                                        "Opacity=255\r\nColCurrent=16711680\r\nMultCurrent=3\r\nColSelected=255\r\n"
                                        "MultSelected=5\r\nDrawChar=0\r\nDrawCharSize=0\r\nDrawCharColor=0\r\n"
                                        "Gradient=") +
                            QString::fromLatin1(l.Gradient.ExportHex()) +
                            QStringLiteral("\r\nFWidthSize=\r\nHeightField=\r\n"));
  EXPECT_EQ(list.Count(), 24);
}

TEST(VGLayerSettings, ExportThenImportGivesTheSameText) {
  VGLayer l(QStringLiteral("L"), 3);
  l.Visible = true;
  l.AnimateFlow = true;
  l.DrawField = QStringLiteral("Имя");
  l.PenColor = 255;
  l.PenWidth = QStringLiteral("2.5");
  l.FontName = QStringLiteral("Arial");
  l.ColorField = QStringLiteral("Pressure");
  l.WidthField = QStringLiteral("Diam");
  l.ArrowField = QStringLiteral("Flow");
  l.ArrowSize = QStringLiteral("-10");
  l.VertSize = 3;
  l.Opacity = 128;
  l.DrawCharCode = 0x2665;
  l.DrawCharSize = -8;
  l.DrawCharColor = 65280;
  l.Gradient.Add(0, TBGR24::Create(255));
  l.Gradient.Add(10, TBGR24::Create(0xFF0000));
  // Two lines here become one value joined by a semicolon, and the import has to split it into two
  // lines again.
  l.FWidthSize.Add(QStringLiteral("100=2"));
  l.FWidthSize.Add(QStringLiteral("300=6"));
  l.SetHeightField(QStringLiteral("Z"));
  TStringList text;
  l.ExportSettings(text);
  EXPECT_EQ(text.Values(QStringLiteral("FWidthSize")), QStringLiteral("100=2;300=6"));

  VGLayer again(QStringLiteral("M"), 3);
  again.ImportSettings(text);
  EXPECT_EQ(again.FWidthSize.Text(), QStringLiteral("100=2\r\n300=6\r\n"));
  EXPECT_TRUE(again.NeedToRepaint);
  // Exporting the second layer and comparing texts covers every exported key at once, including
  // those without a check of their own.
  TStringList back;
  again.ExportSettings(back);
  EXPECT_EQ(back.Text(), text.Text());
}

TEST(VGLayerSettings, MissingKeysKeepOrClearTheirFields) {
  VGLayer l(QStringLiteral("L"), 3);
  l.PenColor = 255;
  l.DrawField = QStringLiteral("Имя");
  // Set beforehand to show the difference: without their keys the label field and the width table
  // are emptied, while the pen colour stays.
  l.FWidthSize.Add(QStringLiteral("1=1"));
  TStringList list;
  list.Add(QStringLiteral("BrushColor=7"));
  list.Add(QStringLiteral("PenWidth="));
  l.ImportSettings(list);
  EXPECT_EQ(l.PenColor, 255);           // kept
  EXPECT_EQ(l.PenWidth, QStringLiteral("-1")); // an empty value keeps it too
  EXPECT_EQ(l.BrushColor, 7);
  EXPECT_TRUE(l.DrawField.isEmpty());   // labels are gone
  EXPECT_EQ(l.FWidthSize.Count(), 0);

  list.Clear();
  list.Add(QStringLiteral("Opacity=511"));
  // The code is cut to 16 bits: 65601 is 65536 + 65, so 65 remains. For Visible, -1 counts as
  // true.
  list.Add(QStringLiteral("DrawChar=65601"));
  list.Add(QStringLiteral("Visible=-1"));
  l.ImportSettings(list);
  EXPECT_EQ(l.Opacity, 255);
  EXPECT_EQ(l.DrawCharCode, 65);
  EXPECT_TRUE(l.Visible);

  // A value that does not convert fails; what was read before stays read.
  list.Clear();
  // Read before the failing key, so its new value stays: a failed import does not roll back.
  list.Add(QStringLiteral("PenColor=12"));
  list.Add(QStringLiteral("ColSelected=red"));
  EXPECT_EQ(FailureOf([&] { l.ImportSettings(list); }), QStringLiteral("'red' не является целым числом"));
  EXPECT_EQ(l.PenColor, 12);
}

TEST(VGLayerSettings, ATableLayerCarriesOnlyVisibility) {
  VGLayer l(QStringLiteral("L"), 0);
  // With this flag set the import passes over both keys, even Visible, and the export writes
  // Visible alone.
  l.NoGeom = true;
  TStringList list;
  list.Add(QStringLiteral("Visible=-1"));
  list.Add(QStringLiteral("PenColor=5"));
  l.ImportSettings(list);
  EXPECT_FALSE(l.Visible);
  EXPECT_EQ(l.PenColor, 0);
  l.ExportSettings(list);
  EXPECT_EQ(list.Text(), QStringLiteral("Visible=0\r\n"));
}

TEST(VGLayerSettings, ThroughAnIniSection) {
  const QString path = TestOutDir() + QStringLiteral("/layer-settings.ini");
  // Keys left in the file by an earlier run could otherwise be loaded in place of the ones saved
  // here.
  QFile::remove(path);
  TIniFile ini(path);
  VGLayer l(QStringLiteral("L"), 3);
  l.PenWidth = QStringLiteral("-3");
  l.FWidthSize.Add(QStringLiteral("100=2"));
  // The hex escape stops at P, which is no hex digit; a second part beginning with a letter from A
  // to F would be swallowed by it.
  l.SaveInfo(QStringLiteral("Model\x08Pipe"), &ini);
  // Puts the keys on disk, where the separate TIniFile opened below on the same path reads them.
  ini.UpdateFile();
  VGLayer again(QStringLiteral("M"), 3);
  again.LoadInfo(QStringLiteral("Model\x08Pipe"), TIniFile(path));
  EXPECT_EQ(again.PenWidth, QStringLiteral("-3"));
  EXPECT_EQ(again.FWidthSize.Text(), QStringLiteral("100=2\r\n"));
  // The root's own section keeps its keys.
  again.VGLayerBase::LoadInfo(QStringLiteral("Model\x08Pipe"), ini);
  EXPECT_EQ(again.MinScale, QStringLiteral("0"));
}
