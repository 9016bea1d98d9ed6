// The demand window's widgets: the grid shows the rows of its logic, bold
// when selected; a header press sorts, a double click centres the map, the
// menus run the commands and the mode item follows the mode.
#include "../../tools/DemandTestKit.h"

#include "ui/frames/DemandForm.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

using namespace DemandTest;

namespace {

class DemandFormWidgetTest : public TDemandModel {
protected:
  void SetUp() override {
    TDemandModel::SetUp();
    A = Junction(0, 0, QStringLiteral("7\r\n8\r\n"), QStringLiteral("10\r\n\r\n30\r\n"));
    B = Junction(100, 0, QStringLiteral("8"), QStringLiteral("5"));
    ASSERT_TRUE(Form.Core.Bind(M));
    Form.Core.Fill();
    Form.Refresh();
  }
  QString Shown(int R, int C) const { return Form.StringGrid->model()->index(R, C).data().toString(); }
  bool Bold(int R) const {
    return Form.StringGrid->model()->index(R, 1).data(Qt::FontRole).value<QFont>().bold();
  }

  TDemandForm Form;
  qint64 A = 0, B = 0;
};

} // namespace

TEST_F(DemandFormWidgetTest, GridSortingCentringAndModes) {
  ASSERT_EQ(Form.StringGrid->model()->rowCount(), 4);
  EXPECT_EQ(Form.StringGrid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Неравномерность"));
  EXPECT_EQ(Shown(1, 2), QStringLiteral("Утечки"));
  EXPECT_EQ(Form.StatusBar->currentMessage(), QStringLiteral("Записей: 4, объём: 45.00"));

  // A header press sorts by volume, the empty line last.
  Form.StringGrid->horizontalHeader()->sectionPressed(3);
  QStringList volumes;
  for (int r = 0; r < 4; ++r)
    volumes << Shown(r, 3);
  EXPECT_EQ(volumes, (QStringList{"5", "10", "30", ""}));

  // The mode item follows the mode, which lasts one command.
  Form.miSelOr->trigger();
  EXPECT_TRUE(Form.miSelOr->isChecked());
  Form.miInvert->trigger();
  EXPECT_TRUE(Bold(0));
  EXPECT_TRUE(Form.StatusBar->currentMessage().startsWith(QStringLiteral("Выделено: 4/4")));
  Junc->Sem()->SetMask(B, TTag::kMaskSelected);
  Form.miSelFromLayer->trigger();
  EXPECT_TRUE(Form.miSelNew->isChecked());
  EXPECT_TRUE(Bold(0)) << "the row of B, selected before and on the map";
  EXPECT_TRUE(Bold(1)) << "kept by the added mode";

  // A double click asks the owner to centre the map on the row's junction.
  QList<qint64> centred;
  Form.Core.PosMap = [&](VGLayer *L, qint64 ID) {
    EXPECT_EQ(L, Junc);
    centred.append(ID);
    return true;
  };
  Form.StringGrid->doubleClicked(Form.StringGrid->model()->index(0, 1));
  EXPECT_EQ(centred, QList<qint64>{B});

  // A failing command shows its error and leaves the window as it was.
  Form.Core.Invert();
  Form.Refresh();
  Form.Core.List[0].Selected = true;
  const QString before = Get(Junc, A, "Demand");
  History->Clear();
  Ask.TextReply = QStringLiteral("два");
  Form.miMultDemand->trigger();
  ASSERT_EQ(Ask.Messages.size(), 1);
  EXPECT_EQ(Form.StringGrid->model()->rowCount(), 4);
  EXPECT_EQ(Get(Junc, A, "Demand"), before);
  EXPECT_FALSE(History->CanUndo());
}

TEST(DemandFormShow, NothingWithoutTheModelsTables) {
  TAlphaRender empty;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    if (QWidget *w = QApplication::activeModalWidget()) {
      shown = true;
      w->close();
    }
  });
  ShowDemandForm(empty, nullptr);
  QApplication::processEvents();
  EXPECT_FALSE(shown);
}
