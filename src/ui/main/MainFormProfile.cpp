// The command "Профиль канализации": the profile of the path between the two
// selected points of a sewage model, in a result tab.
#include "ui/main/MainForm.h"

#include "app/ProfileSeries.h"
#include "core/Prompt.h"
#include "core/IdList.h"
#include "ui/main/ResultTabs.h"
#include "ui/frames/ProfileReport.h"

void TMainForm::BuildSewageProfileActionExecute() {
  TIntList nodes, links;
  const QString error = ChooseProfilePath(*Render(), nodes, links);
  if (!error.isEmpty()) {
    Prompt().Message(TPromptKind::Error, error);
    return;
  }
  QWidget *sheet = ResultTabs->AddResultTab(QStringLiteral("Профиль"), false);
  FillProfileSheet(sheet, Render(), nodes, links)->Rebuild();
}
