/*
 * Carries out the layer tree's commands: opening, replacing, renaming, grouping, reprojecting and
 * exporting layers, and adding or deleting objects. A command takes its target from the tree's
 * selection and the map model from BoundRender, and gives up when what it needs is absent.
 * Commands that change what the tree lists finish with Sync, which rebuilds the tree from the
 * model. Dialogs owned by the window come in as optional callbacks, tested before they are called.
 * Settings tables are found by layer path, and their rows refer to layers by Name, so that name
 * has to stay stable.
 */
#include "app/LayerCommands.h"

#include "app/FileQuestions.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/SaveFile.h"
#include "core/StringList.h"
#include "core/UndoTransaction.h"
#include "core/SettingsStore.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/LayerTransform.h"
#include "geo/VectorLayer.h"
#include "geo/formats/mif/MifLayer.h"
#include "map/MapModel.h"

#include <QFileInfo>
#include <QIODevice>

namespace {

// Joins the parts of a layer path, and stands in for line breaks where settings text is stored as
// a single line.
const QChar kSep(0x08);

QString SettingsLayer(const char *Name) { return QStringLiteral("Settings") + kSep + QLatin1String(Name); }

// Columns count from 1, which leaves 0 free to mean that no column has this name. Letter case is
// ignored.
int FindCol(TMemTable *T, const char *Name) {
  for (int c = 1; c <= T->ColCnt(false); ++c)
    if (T->ColName(c).compare(QLatin1String(Name), Qt::CaseInsensitive) == 0)
      return c;
  return 0;
}

// Undoes JoinLines. One closing line break is dropped before the split, so "a\r\nb\r\n" gives two
// lines and not a third, empty one. Empty lines in between are kept, because FillAllThemes pairs
// two cells by line index.
QStringList CellLines(TMemTable *T, int Col, qint64 ID) {
  QString v = T->Get(Col, ID, -1);
  if (v.endsWith(QLatin1String("\r\n")))
    v.chop(2);
  return v.isEmpty() ? QStringList() : v.split(QStringLiteral("\r\n"));
}

QString JoinLines(const QStringList &Lines) {
  QString s;
  for (const QString &l : Lines)
    s += l + QStringLiteral("\r\n");
  return s;
}

// Replaces only the last suffix: "maps/net.v2.mif" with ".mid" gives "maps/net.v2.mid".
QString WithSuffix(const QString &FileName, const char *Suffix) {
  const QFileInfo fi(FileName);
  return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(Suffix);
}

} // namespace

QString TLayerCommands::OpenFilter() {
  // Only what the map opens as a layer: models are opened as projects or
  // imported, and pictures other than JPEG have no layer that reads them.
  return QStringLiteral(
      "Все поддерживаемые|*.shp;*.mif;*.jpg;*.csv;*.WMS;*.WMTS;*.kml;*.hgt;*.dxf|"
      "Файлы Shape|*.shp|Файлы MIF|*.mif|Файлы высот HGT|*.hgt|"
      "Растровый рисунок JPG|*.jpg|"
      "Подложка картографического сервера (*.WMS)|*.WMS|"
      "Подложка картографического сервера тайлов (*.WMTS)|*.WMTS|Таблица данных (*.csv)|*.csv|"
      "Файл геоданных (*.kml)|*.kml|Файл AutoCad (*.dxf)|*.dxf");
}

TAlphaRender *TLayerCommands::BoundRender() const { return FTree.Render(); }

// The layer whose first object AddItem takes as a drawn shape. Null when no map model is bound or
// the model lacks the layer, so callers test it.
VGLayer *TLayerCommands::Overlay() const {
  TAlphaRender *r = BoundRender();
  return r ? r->GetLayer(QStringLiteral("Overlay") + kSep + QStringLiteral("Current object")) : nullptr;
}

void TLayerCommands::Sync() { FTree.SyncToRender(BoundRender()); }

void TLayerCommands::ShowProp(VGLayer *L, qint64 ID) {
  if (FTree.ShowPropHandler)
    FTree.ShowPropHandler(L, ID);
}

void TLayerCommands::LoadLayers() {
  TAlphaRender *r = BoundRender();
  if (!r)
    throw ERvError(QStringLiteral("Дерево слоев не привязано к просмотровщику"));
  const QStringList files = Prompt().ChooseOpenFiles(QString(), OpenFilter(), true);
  if (files.isEmpty())
    return;
  for (const QString &f : files) {
    if (Progress().Show(QFileInfo(f).fileName(), QStringLiteral("Открытие")))
      return; // cancelled: the window stays as the user left it
    VGLayerBase *l = r->OpenLayer(f);
    if (!l) {
      Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка открытия ") + QFileInfo(f).absoluteFilePath());
      // One file that cannot be opened does not stop the rest of the choice.
      continue;
    }
    // The user asked to see this file: it is shown at once, and the tree
    // names it as the user knows it, by the file's name, not its whole path.
    l->Visible = true;
    // A caption the layer brought along is kept unless it is empty or merely a path:
    // "/maps/roads.shp" becomes "roads.shp".
    if (l->Caption.isEmpty() || l->Caption == f || QFileInfo(l->Caption).isAbsolute())
      l->Caption = QFileInfo(f).fileName();
    if (r->RefreshLayerList)
      r->RefreshLayerList(r);
  }
  Progress().Hide();
}

void TLayerCommands::AddMapSheets(const QString &Section) {
  TIniFile ini(SettingsIniPath());
  const QString folder = Prompt().ChooseFolder(QStringLiteral("Выбор каталога изображений"),
                                               ini.ReadString(Section, QStringLiteral("LastPath"), QString()));
  if (folder.isEmpty())
    return;
  // Stored before the folder is opened, so the next question starts there even when opening fails.
  ini.WriteString(Section, QStringLiteral("LastPath"), folder);
  ini.UpdateFile();
  // A trailing separator makes the map model open the folder as map sheets.
  TAlphaRender *r = BoundRender();
  const QString path = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('/');
  if (!r || !r->OpenLayer(path))
    Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка добавления слоя"));
}

void TLayerCommands::DeleteLayer() {
  VGLayerBase *l = FTree.SelectedLayer(Active);
  if (!l)
    return;
  // A layer being drawn is still in use by the drawing code, so it must not be deleted under it.
  if (l->InDraw) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Слой занят и не может быть удален в данный момент."));
    return;
  }
  TAlphaRender *r = BoundRender();
  if (Prompt().Ask(QStringLiteral("Удалить слой из списка?"), TButtons::YesCancel) != TAnswer::Yes || !r)
    return;
  // Reset before Del so that the model does not keep a current layer that no longer exists. It
  // stays null even when Del refuses.
  r->CurrentLayer = nullptr;
  if (r->Del(l))
    Sync();
  else
    Prompt().Message(TPromptKind::Error, QStringLiteral("Запрещено удалять системные слои"));
  if (VGLayer *o = Overlay())
    o->Clear(1);
}

void TLayerCommands::RefreshFromFile() {
  VGLayerBase *l = FTree.SelectedLayer(Active);
  if (!l)
    return;
  if (l->InDraw) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Слой занят и не может быть обновлен в данный момент."));
    return;
  }
  // Cancelling gives an empty list, and value(0) then yields an empty name instead of reading past
  // its end.
  const QString file = Prompt().ChooseOpenFiles(QString(), OpenFilter(), false).value(0);
  if (file.isEmpty())
    return;
  // Copied now because the old layer is gone once Del succeeds, and the replacement needs both.
  const QString name = l->Name, caption = l->Caption;
  TAlphaRender *r = BoundRender();
  if (!r)
    return;
  // The file is opened before the old layer goes: deleting a layer cannot be
  // undone, so a file that fails must leave the old layer in place.
  VGLayerBase *fresh = r->OpenLayer(file);
  if (!fresh) {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка открытия ") + QFileInfo(file).absoluteFilePath());
  } else {
    r->CurrentLayer = nullptr;
    if (!r->Del(l)) {
      // The old layer could not be removed, so the newly opened one is taken out again; otherwise
      // the map would show both.
      r->Del(fresh);
      Prompt().Message(TPromptKind::Error, QStringLiteral("Запрещено обновлять системные слои"));
    } else {
      // The replacement takes over the old name, so theme and restriction rows that refer to the
      // layer by name still match it.
      fresh->Name = name;
      fresh->Caption = caption;
    }
  }
  if (VGLayer *o = Overlay())
    o->Clear(1);
  Sync();
}

void TLayerCommands::RenameLayer() {
  VGLayerBase *l = FTree.SelectedLayer(Active);
  if (!l || !BoundRender())
    return;
  QString text = l->Caption;
  if (Prompt().AskText(QStringLiteral("Переименовать слой"), QStringLiteral("Новое имя:"), text))
    l->Caption = text;
  Sync();
}

void TLayerCommands::RaiseLayer() {
  TAlphaRender *r = BoundRender();
  if (r && r->LayerUp())
    Sync();
}

void TLayerCommands::GroupLayer() {
  VGLayer *l = FTree.SelectedVector(Active);
  if (!l || !SelectFields)
    return;
  const QStringList chosen = SelectFields(l->Sem(), {QStringLiteral("OnlyOne"), QStringLiteral("AllowChar")});
  // An empty choice removes the grouping; otherwise only the first chosen field is used.
  if (chosen.isEmpty())
    l->Sem()->Ungroup();
  else
    l->Sem()->GroupBy(chosen.first());
  Sync();
}

void TLayerCommands::FillAllThemes() {
  VGLayer *l = FTree.SelectedVector(Active);
  TAlphaRender *r = BoundRender();
  if (!l || !r)
    return;
  VGLayer *themes = r->GetLayer(SettingsLayer("LayerSettings"));
  if (!themes)
    return;
  TMemTable *t = themes->Sem();
  const int colNames = FindCol(t, "LayerName"), colTexts = FindCol(t, "SettingsText");
  if (colNames == 0 || colTexts == 0)
    return;
  // The box offers OK and Cancel: OK goes on.
  if (Prompt().Ask(QStringLiteral("Текущая настройка слоя будет применена во всех темах. Продолжить?"),
                   TButtons::OkCancel) != TAnswer::Ok)
    return;
  // One transaction spans the loop, so the change to all themes is a single step for undo.
  TUndoTransaction tr(QStringLiteral("Групповое изменение тем"));
  TStringList settings;
  l->ExportSettings(settings);
  QString s = settings.Text();
  // The names cell and the texts cell hold one line per layer, matched by index. Line breaks
  // inside the settings would shift that match, so they are replaced and the whole text takes one
  // line.
  s.replace(QStringLiteral("\r\n"), QString(kSep));
  for (int row = 0; row < t->Count(); ++row) {
    const qint64 id = t->GetKey(row);
    QStringList names = CellLines(t, colNames, id), texts = CellLines(t, colTexts, id);
    int at = -1;
    for (int i = 0; i < names.size() && at < 0; ++i)
      if (names[i].compare(l->Name, Qt::CaseInsensitive) == 0)
        at = i;
    if (at < 0) {
      names.append(l->Name);
      texts.append(s);
    } else {
      // The texts cell may have fewer lines than the names cell. With the layer at index 2 and
      // only one text stored, two empty lines are added so that index 2 exists and earlier layers
      // keep their own texts.
      while (texts.size() <= at)
        texts.append(QString());
      texts[at] = s;
    }
    t->Put(colNames, id, JoinLines(names), 0);
    t->Put(colTexts, id, JoinLines(texts), 0);
  }
}

void TLayerCommands::ChooseLayerProjection() {
  VGLayer *l = FTree.SelectedVector(Active);
  if (!l || !ChooseProjection)
    return;
  const int old = l->Projection;
  const int code = ChooseProjection(old);
  // Set at once because the geometry question below may be declined: then only the code changes
  // and the coordinates stay as they are.
  l->Projection = code;
  if (code == old)
    return;
  if (Prompt().Ask(QStringLiteral("Выполнить преобразование геометрии слоя?"), TButtons::YesNo) != TAnswer::Yes)
    return;
  // The conversion sets the new code inside its own undo step; it must find
  // the old one there, or undoing the step would bring the coordinates back
  // under the new code.
  l->Projection = old;
  if (!ReprojectLayer(*l, old, code, TFPoint{0, 0})) {
    l->Projection = code;
    Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка преобразования слоя ") + l->Caption);
  }
}

void TLayerCommands::ExportMIF() {
  VGLayer *l = FTree.SelectedVector(Active);
  if (!l)
    throw ERvError(QStringLiteral("Ошибка получения векторного слоя"));
  const QString file = Prompt().ChooseSaveFile(
      QStringLiteral("Save layer \"") + l->Name + QStringLiteral("\" into MIF file"), QStringLiteral("Файлы MIF|*.mif"));
  if (file.isEmpty())
    return;
  WriteLayerMIF(*l, file);
}

void WriteLayerMIF(VGLayer &Layer, const QString &File) {
  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Сохранение"));
  TStringList mif, mid;
  // Both texts are built in memory first, so an export error is raised before either file on disk
  // is touched.
  const QString err = ExportLayerMIF(Layer, mif, mid);
  if (!err.isEmpty())
    throw ERvError(err);
  // The pair is replaced together: never a new MIF beside an old MID.
  SaveStringsTogether({{WithSuffix(File, ".mif"), &mif}, {WithSuffix(File, ".mid"), &mid}}, [](size_t Index) {
    Progress().Show(QStringLiteral("ожидайте"), Index == 0 ? QStringLiteral("Запись MIF") : QStringLiteral("Запись MID"));
  });
}

// False means that nothing was written because there is no vector layer or the user gave up. A
// failed export is raised by WriteLayerMIF instead.
bool ExportCurrentLayerMIF(TAlphaRender &Model) {
  // A picture or web layer has nothing to write: no question is asked.
  auto *l = dynamic_cast<VGLayer *>(Model.CurrentLayer);
  if (!l)
    return false;
  // A name typed without ".mif" is written as name.mif: the pair under that
  // name is what the question must be about.
  const QString file = ChooseNewFile(QStringLiteral("MIF файлы|*.mif"), QStringLiteral(".mif"));
  if (file.isEmpty())
    return false;
  WriteLayerMIF(*l, file);
  return true;
}

void TLayerCommands::FindObject() {
  VGLayer *l = FTree.SelectedVector(Active);
  if (!l || !FTree.PosBackground)
    return;
  QString text;
  if (!Prompt().AskText(QStringLiteral("Поиск объекта по имени"), QStringLiteral("Значение"), text))
    return;
  qint64 id = 0;
  // The search looks in column 1, so a table without columns is skipped. When nothing matches, the
  // map stays where it is and no message appears.
  if (l->Sem()->ColCnt(false) > 0 && l->Sem()->Find(1, text, id))
    FTree.PosBackground(l, id);
}

void TLayerCommands::LayerSetup() {
  VGLayerBase *l = FTree.SelectedLayer(Active);
  if (!l || !l->Setup())
    return;
  // At most one callback runs, and only after Setup has reported a change to keep;
  // ChgLayerSettings takes precedence over SaveLayerInfo.
  if (ChgLayerSettings)
    ChgLayerSettings(l);
  else if (SaveLayerInfo)
    SaveLayerInfo(l);
}

// Without the restriction table or its two columns adding is disabled, but a layer the table does
// not list may be added to. The first row naming the layer decides: NoAdd equal to "1" forbids,
// anything else allows.
bool TLayerCommands::AddItemEnabled() const {
  VGLayer *l = FTree.SelectedVector(Active);
  TAlphaRender *r = BoundRender();
  if (!l || !r)
    return false;
  VGLayer *restrict = r->GetLayer(SettingsLayer("LayerRestrict"));
  if (!restrict)
    return false;
  TMemTable *t = restrict->Sem();
  const int colLayer = FindCol(t, "Layer"), colNoAdd = FindCol(t, "NoAdd");
  if (colLayer == 0 || colNoAdd == 0)
    return false;
  for (int row = 0; row < t->Count(); ++row) {
    const qint64 id = t->GetKey(row);
    if (t->Get(colLayer, id, -1).compare(l->Name, Qt::CaseInsensitive) == 0)
      return t->Get(colNoAdd, id, -1) != QLatin1String("1");
  }
  return true;
}

void TLayerCommands::AddItem() {
  VGLayer *l = FTree.SelectedVector(Active);
  if (!l || !BoundRender())
    return;
  qint64 id = 0;
  // For this shape type the new object gets its geometry from the overlay's first object, so a
  // shape must have been drawn beforehand. Other layers get a plain table row, and only when they
  // hold no shapes.
  if (l->DefaultShapeType == 5) {
    VGLayer *o = Overlay();
    if (!o)
      return;
    if (o->Sem()->Count() == 0 || !o->GetGeom(o->Sem()->GetKey(0), true))
      throw ERvError(QStringLiteral("Для добавления многоугольника нарисуйте его"));
    TUndoTransaction tr(QStringLiteral("Добавление ") + l->Caption);
    id = l->Sem()->NextID();
    std::unique_ptr<TGeometry> g = o->GetGeom(o->Sem()->GetKey(0), false);
    l->NewGeom(*g, &id);
    // Cleared only after the shape has been stored, so that the next object does not start from
    // the same drawing.
    o->Clear(1);
  } else {
    // Objects of a layer that holds shapes are drawn on the map instead.
    if (l->HaveGeom())
      return;
    TUndoTransaction tr(QStringLiteral("Добавление ") + l->Caption);
    id = l->Sem()->Add(l->Sem()->NextID());
  }
  Sync();
  // Runs before the properties are shown, so the panel opens with the defaults already filled in.
  if (FillDefaults)
    FillDefaults(l, id);
  ShowProp(l, id);
}

void TLayerCommands::DelItem() {
  VGLayer *l = FTree.SelectedVector(Active);
  if (!l || !BoundRender())
    return;
  const qint64 id = l->CurrentID;
  if (Prompt().Ask(QStringLiteral("Удалить объект? (") + l->Caption + QStringLiteral(", ") + QString::number(id) +
                       QLatin1Char(')'),
                   TButtons::YesNo) != TAnswer::Yes)
    return;
  {
    // Decides how the object is removed: one with a shape goes through DelGeom, which can report
    // an error about a linked object, while a plain row is deleted from the table directly.
    const bool hasGeom = l->GetGeom(id, true) != nullptr;
    TUndoTransaction tr(QStringLiteral("Удаление объекта"));
    if (hasGeom) {
      const QString err = l->DelGeom(id);
      if (!err.isEmpty())
        Prompt().Message(TPromptKind::Error, QStringLiteral("Ошибка удаления связанного объекта: ") + err);
    } else {
      l->Sem()->DelRow(id, -1, -1, true);
    }
  }
  Sync();
  // The deleted object must not stay in the properties panel: the first remaining row takes its
  // place, or a null layer when the table is now empty.
  if (l->Sem()->Count() > 0)
    ShowProp(l, l->Sem()->GetKey(0));
  else
    ShowProp(nullptr, 0);
}
