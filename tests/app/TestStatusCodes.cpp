// The ids of the link states the window needs, looked up by row name.

#include "ProjectTestKit.h"

#include "app/MainContext.h"
#include "app/StatusCodes.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"

using namespace ProjectTest;

namespace {

QString Layer(const char *Group, const char *Name) { return QLatin1String(Group) + Sep + QLatin1String(Name); }

// The lines without the block of the layer Name (its header to the blank line).
QStringList Without(const QStringList &Lines, const QString &Name) {
  QStringList kept;
  bool in = false;
  for (const QString &line : Lines) {
    if (line.startsWith(Name + QLatin1Char('=')))
      in = true;
    if (in) {
      in = !line.isEmpty();
      continue;
    }
    kept << line;
  }
  return kept;
}

TEST(StatusCodes, RowsAreFoundByNameCaseIgnoredFirstInTableOrder) {
  const QStringList valves = {"7\tShut", "8\tOpen", "9\tClose", "10\tOPEN"};
  struct Case {
    const char *Name;
    QStringList Extra;               // blocks after the water template, in place of its own
    QStringList StatusNames;         // new Name values of Settings:Status rows 0, 1, 2
    QString Open, Close, Closed, CV;
  };
  const Case cases[] = {
      {"template", {}, {}, "1", "2", "1", "2"},
      {"other case, two Open rows", TableBlock("Settings", "WrValve", "00000000000000A1", {"Name"}, valves),
       {"Open", "closed", "CV"}, "8", "9", "1", "2"},
      {"rows renamed away", {}, {"Opened", "Shut", "cv "}, "1", "2", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TAlphaRender m;
    const QStringList base = TemplateLines("Empty.darOdizo");
    ASSERT_EQ(Load(m, c.Extra.isEmpty() ? base : Without(base, Layer("Settings", "WrValve")) + c.Extra), QString());
    TMemTable *status = m.GetLayer(Layer("Settings", "Status"))->Sem();
    for (int i = 0; i < c.StatusNames.size(); ++i)
      status->Put(status->ColID("Name"), i, c.StatusNames[i], 0);
    TMainContext codes;
    TStatusCodes::Fill(m, codes);
    EXPECT_EQ(codes.Code_OpenPipeValve, c.Open);
    EXPECT_EQ(codes.Code_ClosedPipeValve, c.Close);
    EXPECT_EQ(codes.Code_LinkClosed, c.Closed);
    EXPECT_EQ(codes.Code_PipeCV, c.CV);
  }
}

} // namespace
