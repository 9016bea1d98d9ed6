#pragma once
// A small water model in memory for the demand tests: junctions with the
// template's demand columns, pipes tied to them, a demand pattern table and
// an address layer, with undo recording on as in the program.

#include "../map/MapTestKit.h"
#include "ParamDialogKit.h"
#include "ToolsTestKit.h"

#include "core/SettingsStore.h"
#include "core/UndoHistory.h"

#include <QString>
#include <QStringList>

namespace DemandTest {

using namespace MapTest;

class TDemandModel : public TModelFixture {
protected:
  void SetUp() override {
    TModelFixture::SetUp();
    ProgramSettings->SetValue(QStringLiteral("edRegion"), QString());
    M.LoadGroups(StandardGroups());
    M.ModelType = QStringLiteral("Water");
    // The template's columns: Demand shows "0" for an empty cell.
    Junc = AddLayer(M, Full("Model", "Junction"), QStringLiteral("Узлы"),
                    {QStringLiteral("Name=Название"), QStringLiteral("Demand=Потребление\r\nType=F\r\nIfEmpty=0"),
                     QStringLiteral("Pattern=График\r\nType=N"), QStringLiteral("ReqPress\r\nType=F"),
                     QStringLiteral("Addr=Адрес узла")});
    Pipes = AddLayer(M, Full("Model", "Pipe"), QStringLiteral("Трубы"), {QStringLiteral("Name")});
    Pumps = AddLayer(M, Full("Model", "Pump"), QStringLiteral("Насосы"), {QStringLiteral("Name")});
    DPat = AddLayer(M, Full("Table", "DPattern"), QStringLiteral("Графики потребления"), {QStringLiteral("Name")});
    Addr = AddLayer(M, Full("Background", "Addr"), QStringLiteral("Абоненты"),
                    {QStringLiteral("DaData"), QStringLiteral("Vol"), QStringLiteral("ReqPress")});
    for (VGLayer *l : {Junc, Pipes, Pumps, DPat, Addr}) {
      l->SetCanUndo(true);
      l->Sem()->SetCanUndo(true);
    }
    for (const auto &[id, name] : {std::pair{7, "Жилье"}, std::pair{8, "Утечки"}}) {
      DPat->Sem()->Add(id);
      DPat->Sem()->Put(1, id, QString::fromUtf8(name), 0);
    }
    History->Clear();
  }
  void TearDown() override {
    ProgramSettings->SetValue(QStringLiteral("edRegion"), QString());
    TModelFixture::TearDown();
  }

  int Col(VGLayer *L, const char *Name) const { return L->Sem()->ColID(QLatin1String(Name)); }
  QString Get(VGLayer *L, qint64 ID, const char *Column) const { return L->Sem()->Get(Col(L, Column), ID, -1); }
  void Set(VGLayer *L, qint64 ID, const char *Column, const QString &Value) {
    L->Sem()->Put(Col(L, Column), ID, Value, 0);
  }
  bool Selected(VGLayer *L, qint64 ID) const { return L->Sem()->IsMask(ID, TTag::kMaskSelected); }

  // A junction at (X, Y) with its demand cells and address.
  qint64 Junction(double X, double Y, const QString &Pattern = {}, const QString &Demand = {},
                  const QString &Address = {}) {
    const qint64 id = AddPoint(Junc, X, Y);
    Set(Junc, id, "Name", QStringLiteral("J%1").arg(Junc->Sem()->Count()));
    Set(Junc, id, "Pattern", Pattern);
    Set(Junc, id, "Demand", Demand);
    Set(Junc, id, "Addr", Address);
    return id;
  }
  // A pipe from junction A to junction B, tied at both ends (B < 0: loose end).
  qint64 Pipe(qint64 A, qint64 B) {
    const TFPoint a = Junc->FirstPoint(A);
    const TFPoint b = B >= 0 ? Junc->FirstPoint(B) : TFPoint{a.X + 50, a.Y + 50};
    const qint64 id = AddLine(Pipes, {a, b});
    Pipes->SetMaster(id, true, Junc, A);
    if (B >= 0)
      Pipes->SetMaster(id, false, Junc, B);
    return id;
  }
  // An address object (a point, or none with NoPlace).
  qint64 Address(double X, double Y, const QString &DaData, const QString &Vol, bool NoPlace = false) {
    qint64 id = 0;
    if (NoPlace) {
      id = Addr->Sem()->NextID();
      Addr->Sem()->Add(id);
    } else {
      id = AddPoint(Addr, X, Y);
    }
    Set(Addr, id, "DaData", DaData);
    Set(Addr, id, "Vol", Vol);
    return id;
  }

  TAlphaRender M;
  VGLayer *Junc = nullptr, *Pipes = nullptr, *Pumps = nullptr, *DPat = nullptr, *Addr = nullptr;
  TScriptedParamDialog Dialog;
  ToolsTest::TPromptGuard Ask;
};

} // namespace DemandTest
