/*
 * Binds named actions to tools that work on the map's layers: transfers between layers,
 * interpolation, topology, and pipe correction. AttachTo connects each action to a method, and
 * each method runs its body inside RunShowingFailure; depending on the command it asks for
 * parameters, opens an undo step, runs the tool and reports through a prompt or a callback.
 * TransferRequest builds the dialog that three of the commands share. Callbacks such as
 * ShowTableTab, SyncLayerList and SelectedLayer may be unset, so each is tested before it is
 * called.
 */
#include "app/UtilityCommands.h"

#include "app/ActionList.h"
#include "app/MainContext.h"
#include "app/ResultsFiles.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/UndoTransaction.h"
#include "core/Numbers.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/CopyData.h"
#include "tools/CorrectPipes.h"
#include "tools/ParamDialog.h"
#include "tools/LayerTools.h"
#include "tools/ToolDialogs.h"

#include <QFile>

namespace {

// Builds one tab-separated row for the table headed Name, Caption, Type, Req, List; the two
// closing tabs leave Req and List blank. The caption goes through UTF-8 because it holds Cyrillic
// text, while the name and type are plain ASCII.
QString Row(const char *Name, const char *Caption, const char *Type) {
  return QLatin1String(Name) + QLatin1Char('\t') + QString::fromUtf8(Caption) + QLatin1Char('\t') +
         QLatin1String(Type) + QStringLiteral("\t\t");
}

// The transfer dialogs. Every layer and column row is a list whose choices
// come from the callback: the map model's layers for the two layer rows, and
// for a column row the columns of the layer its side has chosen (none while
// that layer is not chosen), so that choosing a layer refills its columns.
TParamRequest TransferRequest(TAlphaRender &Render, bool ByKey) {
  TParamRequest r;
  r.Caption = QStringLiteral("Получение данных");
  r.Struct.Add(QStringLiteral("Name\tCaption\tType\tReq\tList"));
  r.Struct.Add(Row("SrcLayer", "Слой-источник", "L"));
  // ByKey adds a key row on each side and turns the last row from a distance limit into a
  // character count, so the dialog has seven rows with keys and five without.
  if (ByKey)
    r.Struct.Add(Row("SrcKey", "Ключевое поле", "L"));
  r.Struct.Add(Row("SrcField", "Поле источника", "L"));
  r.Struct.Add(Row("DstLayer", "Слой-приемник", "L"));
  if (ByKey)
    r.Struct.Add(Row("DstKey", "Поле сравнения", "L"));
  r.Struct.Add(Row("DstField", "Поле приемника", "L"));
  r.Struct.Add(ByKey ? Row("FixCharCnt", "Крит.символов", "N") : Row("LimRad", "Макс. расстояние", "N"));
  // Render is captured by reference, so it must outlive the request and any copy of this callback.
  r.Callback = [&Render](int RowPos, const TParamValues &Dialog) -> QString {
    const QString name = Dialog.KeyName(RowPos);
    if (name == QLatin1String("SrcLayer") || name == QLatin1String("DstLayer"))
      return LayerChoices(Render);
    // The layer row that a column row depends on: "DstKey" leads to "DstLayer". Rows of neither
    // kind, such as "LimRad", leave it empty and get an empty choice list.
    QString side;
    if (name == QLatin1String("SrcKey") || name == QLatin1String("SrcField"))
      side = QStringLiteral("SrcLayer");
    else if (name == QLatin1String("DstKey") || name == QLatin1String("DstField"))
      side = QStringLiteral("DstLayer");
    const QString layerName = side.isEmpty() ? QString() : Dialog.GetValue(side);
    VGLayer *layer = layerName.isEmpty() ? nullptr : Render.GetLayer(layerName);
    // A chosen name that matches no layer gives an empty list too.
    return layer ? layer->Sem()->ColList() : QString();
  };
  return r;
}

} // namespace

TUtilityCommands::TUtilityCommands(TAlphaRender &Render, TMainContext &Context, TResultsFiles &Results)
    : FRender(Render), FContext(Context), FResults(Results) {}

void TUtilityCommands::AttachTo(TActionList &Actions) {
  const std::pair<const char *, void (TUtilityCommands::*)()> commands[] = {
      {"TransferByDistAction", &TUtilityCommands::TransferByDist},
      {"TransferByKeyAction", &TUtilityCommands::TransferByKey},
      {"InterpolateBtwLayersAction", &TUtilityCommands::InterpolateBtwLayers},
      {"InterpolHeightAction", &TUtilityCommands::InterpolHeight},
      {"BGInterpolAction", &TUtilityCommands::BGInterpol},
      {"TopoFromSemanticAction", &TUtilityCommands::TopoFromSemantic},
      {"CountIslandsAction", &TUtilityCommands::CountIslands},
      {"MagnetAction", &TUtilityCommands::Magnet},
      {"ImportLUListAction", &TUtilityCommands::ImportLUList},
      {"MoveByOfsLayerAction", &TUtilityCommands::MoveByOfsLayer},
      {"CorrectPipesAction", &TUtilityCommands::CorrectPipes},
      {"ChgPipesDirAction", &TUtilityCommands::ChgPipesDir},
  };
  // The init-capture copies the method pointer, since structured bindings cannot be captured by
  // name before C++20. Each handler keeps this, so the object must outlive the handlers.
  for (const auto &[name, method] : commands)
    Actions.SetHandler(QLatin1String(name), [this, method = method] { (this->*method)(); });
}

// ---------------------------------------------------------------------------
// Transfers and interpolation

void TUtilityCommands::TransferByDist() {
  RunShowingFailure([&] {
    TStringList params;
    if (!AskParams(TransferRequest(FRender, false), params))
      return;
    // Declared outside the block so that the count survives it: the undo step closes at the brace,
    // before the message is shown.
    int n = 0;
    {
      // One step for the whole transfer, cells and selection.
      TUndoTransaction step(ActionCaption("TransferByDistAction"));
      n = BestTransferIn(FRender, params);
    }
    // Only a negative count is an error here; 0 is reported as a normal result, unlike in
    // InterpolateBtwLayers.
    if (n < 0)
      Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка копирования."));
    else
      Prompt().Message(TPromptKind::Information, QStringLiteral("Скопировано данных объектов: ") + QString::number(n));
  });
}

void TUtilityCommands::TransferByKey() {
  RunShowingFailure([&] {
    TStringList params;
    if (!AskParams(TransferRequest(FRender, true), params))
      return;
    // The report outlives the undo step and is shown after it has closed. It may be null, in which
    // case no table appears.
    std::unique_ptr<TStringList> report;
    {
      TUndoTransaction step(ActionCaption("TransferByKeyAction"));
      report = BestTransferByKey(FRender, params);
    }
    if (report && ShowTableTab)
      ShowTableTab(*report, QStringLiteral("Копирование данных"));
  });
}

void TUtilityCommands::InterpolateBtwLayers() {
  RunShowingFailure([&] {
    // This step spans the dialog, the tool and the closing message, since it lives until the
    // lambda ends; the two transfers open theirs only after the dialog.
    TUndoTransaction step(ActionCaption("InterpolateBtwLayersAction"));
    // Reuses the by-distance rows under another caption, so the parameters carry the same names as
    // in TransferByDist.
    TParamRequest request = TransferRequest(FRender, false);
    request.Caption = QStringLiteral("Интерполяция данных");
    TStringList params;
    if (!AskParams(request, params))
      return;
    // Three outcomes: negative for a failure, 0 when there was nothing left to fill, otherwise the
    // number of objects filled.
    const int n = InterpolateBetweenLayers(FRender, params);
    if (n < 0)
      Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка копирования."));
    else if (n == 0)
      Prompt().Message(TPromptKind::Error, QStringLiteral("Все объекты были заполнены ранее."));
    else
      Prompt().Message(TPromptKind::Information, QStringLiteral("Заполнено пустых объектов: ") + QString::number(n));
  });
}

void TUtilityCommands::InterpolHeight() {
  RunShowingFailure([&] {
    TUndoTransaction step(ActionCaption("InterpolHeightAction"));
    // With no JuncLayer callback set, the tool is handed a null layer.
    InterpolateHeights(JuncLayer ? JuncLayer() : nullptr);
  });
}

void TUtilityCommands::BGInterpol() {
  RunShowingFailure([&] {
    // The current view's picture supplies the width and height for the interpolation; without one
    // the command does nothing.
    const QImage *view = FRender.Target();
    if (!view)
      return;
    // The count is compared afterwards, so the layer list is refreshed only when the tool has
    // changed the number of layers.
    const int before = FRender.LayerCount();
    InterpolatePicture(FRender, view->width(), view->height());
    if (FRender.LayerCount() != before && SyncLayerList)
      SyncLayerList();
  });
}

// ---------------------------------------------------------------------------
// Layer tools

void TUtilityCommands::TopoFromSemantic() {
  RunShowingFailure([&] { TopologyFromSemantic(FRender); });
}

void TUtilityCommands::CountIslands() {
  RunShowingFailure([&] {
    int n = 0;
    {
      // The island numbers and the selection, one step.
      TUndoTransaction step(ActionCaption("CountIslandsAction"));
      // The leading :: is needed: inside the class the plain name finds the member function, which
      // takes no argument.
      n = ::CountIslands(FRender);
    }
    if (LogMessage)
      LogMessage(QStringLiteral("Количество островов в слое: ") + QString::number(n));
  });
}

void TUtilityCommands::Magnet() {
  RunShowingFailure([&] { MagnetToPoints(FRender); });
}

void TUtilityCommands::ImportLUList() {
  RunShowingFailure([&] {
    {
      // The inner block ends the undo step before the layer list is refreshed.
      TUndoTransaction step(ActionCaption("ImportLUListAction"));
      ImportLookupList(FRender);
    }
    if (SyncLayerList)
      SyncLayerList();
  });
}

void TUtilityCommands::MoveByOfsLayer() {
  RunShowingFailure([&] {
    TUndoTransaction step(ActionCaption("MoveByOfsLayerAction"));
    MoveByOffsetLayer(FRender);
  });
}

void TUtilityCommands::CorrectPipes() {
  RunShowingFailure([&] {
    THideProgress hide;
    TParamRequest request;
    request.Caption = QStringLiteral("Параметры импорта");
    request.Struct.Add(QStringLiteral("Name\tCaption\tType"));
    request.Struct.Add(QStringLiteral("NearDist\tПримерное совпадение\tF"));
    request.Struct.Add(QStringLiteral("ExactDist\tТочное совпадение\tF"));
    // The presets equal the fallbacks used below, so a value that cannot be read as a number gives
    // the same distances as an untouched dialog.
    request.Presets.Add(QStringLiteral("NearDist=0.1"));
    request.Presets.Add(QStringLiteral("ExactDist=0.01"));
    TStringList params;
    if (!AskParams(request, params))
      return;
    // Asked for after the dialog, so the layer selected at that moment is the one corrected.
    VGLayer *layer = SelectedLayer ? SelectedLayer() : nullptr;
    if (!layer)
      return;
    // Opened only once the parameters and the layer are known, so the early returns above leave no
    // step behind.
    TUndoTransaction step(ActionCaption("CorrectPipesAction"));
    ::CorrectPipes(layer, StrToFloatDefault(params.Values(QStringLiteral("NearDist")), 0.1),
                   StrToFloatDefault(params.Values(QStringLiteral("ExactDist")), 0.01));
  });
}

void TUtilityCommands::ChgPipesDir() {
  RunShowingFailure([&] {
    // The pipes are turned first, whether or not results are open; the rest only drops results
    // that no longer fit. It is skipped when the tool returns 0 or less, or when there is no
    // results file.
    if (FixPipeDirections(FRender) <= 0 || !FContext.ResFile)
      return;
    // No calculated value of a reversed pipe may stay behind.
    const QString path = FContext.ResFile->fileName();
    // The path was taken beforehand because the file object goes away here. Releasing it comes
    // before the removal, since Windows refuses to delete a file that is still held open.
    FContext.ResFile.reset();
    QFile::remove(path);
    // The record count, the cached record and the calculated values are all cleared before
    // ResultsDropped runs, so its listener finds the new state.
    FContext.RunDataCount = 0;
    FResults.ForgetCachedRecord();
    FRender.InvalidateCalculated();
    if (ResultsDropped)
      ResultsDropped();
  });
}
