/*
 * Connects the demand and geocoding actions of the main window with the tools that do the work.
 * AttachTo gives each action row a handler that reports the start and then calls the command. A
 * command asks the window's callbacks for its layers at the moment it runs, so it follows the
 * current choice, and works inside RunShowingFailure. The commands that change demand or pressure
 * open an undo step around their tool, while geocoding passes the shared Service on to its tools.
 */
#include "app/DemandCommands.h"

#include "app/ActionList.h"
#include "app/ReportTabs.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/StringList.h"
#include "core/IdList.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/DemandLines.h"
#include "tools/Geocoding.h"
#include "tools/UndoStep.h"

const QString DaDataCleanHost = QStringLiteral("https://cleaner.dadata.ru");
const QString DaDataSuggestHost = QStringLiteral("https://suggestions.dadata.ru");

TDemandCommands::TDemandCommands(TAlphaRender &Render, const TReportTabs &Tabs) : FRender(Render), FTabs(Tabs) {
  Service.CleanBase = DaDataCleanHost;
  Service.SuggestBase = DaDataSuggestHost;
}

void TDemandCommands::AttachTo(TActionList &Actions) {
  const std::pair<const char *, void (TDemandCommands::*)()> commands[] = {
      {"AddDemandAction", &TDemandCommands::AddDemand},
      {"DemandCenterAction", &TDemandCommands::DemandCenter},
      {"DivDemandAction", &TDemandCommands::DivDemand},
      {"ReplaceDemandAction", &TDemandCommands::ReplaceDemand},
      {"ReplaceReqPressureAction", &TDemandCommands::ReplaceReqPressure},
      {"GEOCodeTableAction", &TDemandCommands::GEOCodeTable},
      {"RevGEOCodeAction", &TDemandCommands::RevGEOCode},
  };
  // The handler copies the name and the method pointer, since the array is gone once AttachTo
  // returns. It also keeps this object's address, so the object must live as long as the handlers
  // can be called.
  for (const auto &[name, method] : commands)
    Actions.SetHandler(QLatin1String(name), [this, name = name, method = method] {
      if (Started)
        Started(QLatin1String(name));
      (this->*method)();
    });
}

void TDemandCommands::AddDemand() {
  RunShowingFailure([&] {
    VGLayer *junc = JuncLayer ? JuncLayer() : nullptr;
    if (!junc)
      return;
    // Without a pump layer no junction counts as being at a pump, and the whole selection is used.
    VGLayer *pumps = PumpLayer ? PumpLayer() : nullptr;
    TUndoStep step(ActionCaption("AddDemandAction"));
    // Junctions at pumps never take area demand: it would be drawn through
    // the pump instead of the network.
    TIntList chosen;
    TMemTable &sem = *junc->Sem();
    for (int pos = 0; pos < sem.Count(); ++pos) {
      const qint64 id = sem.GetKey(pos);
      if (!sem.IsMask(id, TTag::kMaskSelected))
        continue;
      // One tied pump is enough to leave the junction out, so the search ends at the first.
      TIntList tied;
      junc->GetSlaveList(id, &tied, nullptr);
      bool atPump = false;
      for (int i = 0; i < tied.Count() && !atPump; ++i)
        atPump = pumps && tied.GetObj(i) == pumps;
      if (!atPump)
        chosen.Add(id, 0);
    }
    // With nothing chosen the tool is not called, so it never sees an empty list.
    if (chosen.Count() > 0)
      AddAreaDemand(FRender, chosen);
  });
}

void TDemandCommands::DemandCenter() {
  RunShowingFailure([&] {
    if (ShowDemandWindow)
      ShowDemandWindow(FRender);
  });
}

void TDemandCommands::DivDemand() {
  RunShowingFailure([&] {
    VGLayer *houses = TreeLayer ? TreeLayer() : nullptr;
    // Tested before the step is opened, so the message box appears with no undo step around it.
    if (!houses) {
      Prompt().Message(TPromptKind::Error, QStringLiteral("Требуется выбрать векторный слой подложки"));
      return;
    }
    TUndoStep step(ActionCaption("DivDemandAction"));
    AverageInletDemand(houses, JuncLayer ? JuncLayer() : nullptr);
  });
}

void TDemandCommands::ReplaceDemand() { ReplaceFromLayer("ReplaceDemandAction", &ReplaceDemandFromAddresses); }

void TDemandCommands::ReplaceReqPressure() {
  ReplaceFromLayer("ReplaceReqPressureAction", &ReplaceRequiredPressure);
}

void TDemandCommands::ReplaceFromLayer(const char *Action, QString (*Tool)(TAlphaRender &Render)) {
  RunShowingFailure([&] {
    QString error;
    {
      // The inner block bounds the life of the step. When Tool throws, the step is destroyed on
      // the way out, before the exception reaches RunShowingFailure.
      TUndoStep step(ActionCaption(Action));
      error = Tool(FRender);
    }
    // Told after the step is closed, so that the box does not hold it open.
    if (!error.isEmpty())
      Prompt().Message(TPromptKind::Error, error);
  });
}

void TDemandCommands::GEOCodeTable() {
  RunShowingFailure([&] {
    VGLayer *layer = TreeLayer ? TreeLayer() : nullptr;
    if (!layer)
      return;
    // The list is used without a null test, so GeocodeTable must answer one even when it has
    // nothing to tell.
    const std::unique_ptr<TStringList> lines = GeocodeTable(*layer, Service);
    if (lines->Count() > 0)
      FTabs.ShowLogTab(*lines, QStringLiteral("Геокодирование"), false);
  });
}

void TDemandCommands::RevGEOCode() {
  RunShowingFailure([&] {
    if (VGLayer *layer = TreeLayer ? TreeLayer() : nullptr)
      ReverseGeocode(*layer, Service);
  });
}
