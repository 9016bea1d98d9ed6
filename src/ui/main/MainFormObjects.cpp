// The main window's glue to the object callbacks and editors: the map view,
// the result tabs and the main log reach the model's objects through them.

#include "ui/main/MainForm.h"

#include "app/CalcGetters.h"
#include "app/DeviceValues.h"
#include "app/PublishedMethods.h"
#include "core/SettingsStore.h"
#include "map/MapModel.h"
#include "map/MapContext.h"
#include "ui/main/DataCalendar.h"
#include "ui/frames/EditRuleForm.h"
#include "ui/map/MapFrame.h"
#include "ui/main/ResultTabs.h"
#include "ui/frames/TimeBar.h"
#include "ui/frames/ChartFrame.h"
#include "ui/frames/FrameTreePropEdit.h"
#include "ui/frames/FieldSelectDialog.h"
#include "ui/frames/TankDim.h"

#include <QLayout>
#include <QTabWidget>

// Needs the widgets from BuildLayout as well as Results and ProgramSettings, which are
// dereferenced here. The time bar and the calendar are read only inside callbacks, when those are
// called.
void TMainForm::InstallObjectCallbacks() {
  ObjectCallbacks = std::make_unique<TObjectCallbacks>(*Map->Map, Context);
  TObjectCallbacks &o = *ObjectCallbacks;
  o.Log = [this](const QString &Text, TObject *Obj) { LogMessage(Text, Obj); };
  o.ShowMapTab = [this] {
    pcCenter->setCurrentIndex(0);
    Render()->Generate();
  };
  o.ShowChart = [this](const TStringList &Table, const QString &Title, const TStringList &Params, VGLayer *Layer,
                       const QString &Fields, qint64 ID) {
    // ShowChartTab can return null, and then there is no chart to tie to an object. Otherwise the
    // chart learns its layer, ID and fields after it has been shown.
    if (TfrmChart *chart = ShowChartTab(Table, Title, &Params)) {
      chart->SetObjLayer(Layer);
      chart->ObjID = ID;
      chart->SetObjFields(Fields);
    }
  };
  ResultTabs->BuildObjectChart = [this](VGLayer *Layer, const QString &Fields, qint64 ID) {
    ObjectCallbacks->BuildObjectChart(Layer, Fields, ID);
  };
  // Nothing shown may keep pointing at a layer about to go.
  Render()->OnBeforeDelLayer = [this](VGLayerBase *Layer) {
    ObjectCallbacks->BeforeDeleteLayer(Layer);
    ResultTabs->ForgetLayer(Layer);
  };

  // The property tree shows and edits objects through the same callbacks.
  TfrmTreePropEdit *tree = frmTreePropEdit;
  // The tree is cleared by giving it a null structure and layer. The lambdas copy the local
  // pointer, so they stay usable after this method returns.
  o.PropTree.Clear = [tree] { tree->InitStruct(nullptr, nullptr, nullptr, nullptr); };
  o.PropTree.BeforeInit = [tree] { tree->BeforeInit(); };
  o.PropTree.InitStruct = [this, tree](VGLayer *Layer, TMemTable *Struct) {
    // The callback has the layer first and the structure second, while the tree wants them the
    // other way round; the swap happens here.
    tree->InitStruct(Struct, Layer, Render(), nullptr);
  };
  o.PropTree.ShownLayer = [tree] { return tree->UserObj(); };
  o.PropTree.ShownID = [tree] { return tree->ID(); };
  o.PropTree.ShownStruct = [tree] { return tree->MemStruct; };
  o.PropTree.TimeBarPosition = [this] { return TimeBar->Position(); };
  tree->OnGetText = [this](const QString &F, VGLayer *L) { return ObjectCallbacks->GetPropertyText(F, L); };
  tree->OnSetText = [this](const QString &F, const QString &V, VGLayer *L) { ObjectCallbacks->SetPropertyText(F, V, L); };
  tree->OnGetLookupList = [this](const QString &Key) { return ObjectCallbacks->GetLookupList(Key); };
  tree->BuildGraph = [this](VGLayer *L, const QString &Fields, qint64 ID) {
    ObjectCallbacks->BuildObjectChart(L, Fields, ID);
  };
  tree->PosBackground = [this](VGLayer *L, qint64 ID) { return ObjectCallbacks->CenterOnObject(L, ID); };
  tree->GetMapObj = MapObjectPicker(*Render(), Map->Image);
  tree->EraseObject = [this](VGLayer *L, qint64 ID) { return Map->EraseLayerObject(L, ID); };
  // Its cross closes the right-hand panel; the next object shown opens it again.
  tree->OnClosePanel = [this] { SetPropertyPanelShown(false); };

  ObjectEditors = std::make_unique<TObjectEditors>(*Map->Map);
  ObjectEditors->SelectFields = [](TMemTable &Table, const QStringList &Params) {
    return SelectFields(Table, Params).Lines;
  };
  ObjectEditors->EditRules = [this](TAlphaRender &R) { EditRules(R, MapObjectPicker(R, Map->Image), this); };
  // The editors, the calculation getters and the device values each add their methods to this one
  // table, which is handed over in the last line. A new publisher belongs before that call. The
  // publishers are members of the window, so they outlive this local table.
  TPublishedMethods methods;
  ObjectEditors->Publish(methods);
  CalcGetters = std::make_unique<TCalcGetters>(*Results, *ProgramSettings);
  CalcGetters->Publish(methods);
  DeviceValues = std::make_unique<TDeviceValues>(*Map->Map, Context);
  // The calendar is asked on each call, so the day is the one chosen at that time, passed as a
  // number.
  DeviceValues->Hooks.CalendarDay = [this] { return double(Calendar->Date()); };
  DeviceValues->Hooks.Log = [this](const QString &Text) { LogMessage(Text, nullptr); };
  DeviceValues->Publish(methods);
  methods.EditTankVol = EditTankVolMethod;
  InstallPublishedMethods(methods);
}

void TMainForm::FillDefaults(VGLayer *Layer, qint64 ID) { ObjectCallbacks->FillDefaults(Layer, ID); }

bool TMainForm::ShowObjectProperties(VGLayer *Layer, qint64 ID) {
  // A null layer does not open the panel, but it still goes on to the callbacks. The result is
  // true in either case.
  if (Layer)
    SetPropertyPanelShown(true);
  ObjectCallbacks->ShowObjectProperties(Layer, ID);
  return true;
}

bool TMainForm::CenterOnObject(VGLayer *Layer, qint64 ID) { return ObjectCallbacks->CenterOnObject(Layer, ID); }

void TMainForm::SetPropertyPanelShown(bool Shown) {
  // The time bar lives under the property tree; with the panel closed it
  // moves under the map, so the results' time can still be moved.
  QWidget *home = Shown ? frmTreePropEdit->Panel1 : TimeBarDock;
  // Adding the bar to the other layout also gives it a new parent, and Qt hides a widget when its
  // parent changes, hence the show(). If the bar is already in the right place, this is skipped
  // and only the visibility below is set.
  if (TimeBar->parentWidget() != home) {
    home->layout()->addWidget(TimeBar);
    TimeBar->show();
  }
  // The dock and the right-hand pages are shown in turn, never together: closing the panel shows
  // the dock with the time bar, opening it hides the dock again.
  TimeBarDock->setVisible(!Shown);
  pcRight->setVisible(Shown);
}
