/*
 * Compares two water models and turns the differences into a table and a map layer. The action
 * asks for a file, CompareWithFile loads it into a temporary model, CompareModels pairs the layers
 * of the same name, and TComparison records what differs. Each message refers to a shape copied
 * into the result layer, which the action finally hands to the open model.
 */
#include "app/ModelCompare.h"

#include "app/ModelFile.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"

#include <utility>
#include <vector>

namespace {

QString Full(const char *Group, const char *Name) {
  return QString::fromLatin1(Group) + QChar(0x08) + QString::fromLatin1(Name);
}

const QString kResultName = Full("Result", "ModelDiff");

// Writes into the caller's TModelDiff, whose Layer must exist before the first difference is
// recorded.
class TComparison {
public:
  TComparison(TModelDiff &Diff) : FDiff(Diff) {}

  // A belongs to the open model and B to the other one. With ids 1 and 2 in A and 2 and 3 in B, 1
  // is reported as added, 2 is compared by value, and 3 is reported as deleted by the second pass.
  void Pair(VGLayer &A, VGLayer &B) {
    TMemTable &a = *A.Sem(), &b = *B.Sem();
    // The stored columns of B, in B's order, that A has too.
    std::vector<std::pair<int, int>> cols; // A's, B's
    for (int cb = 1; cb <= b.ColCnt(false); ++cb) {
      if (b.IsVirtGet(cb))
        continue;
      const int ca = a.ColID(b.ColName(cb));
      // A column that A lacks is expected here and simply not compared, so no error text from the
      // lookup may stay behind in the table.
      a.LastErr.clear();
      if (ca > 0)
        cols.emplace_back(ca, cb);
    }
    for (int i = 0; i < a.Count(); ++i) {
      const qint64 id = a.GetKey(i);
      if (b.IndexOf(id) < 0) {
        Record(A, id, QStringLiteral("Добавлен элемент (") + A.Caption + QLatin1Char(')'));
        continue;
      }
      for (const auto &[ca, cb] : cols)
        if (a.Get(ca, id, -1) != b.Get(cb, id, -1)) {
          Record(A, id, QStringLiteral("Изменение семантики (") + a.ColCapt(ca) + QLatin1Char(')'));
          // One message per object is enough: the first differing column, in B's order, is named
          // and the others are not looked at.
          break;
        }
    }
    for (int i = 0; i < b.Count(); ++i) {
      const qint64 id = b.GetKey(i);
      if (a.IndexOf(id) < 0)
        Record(B, id, QStringLiteral("Удален элемент (") + A.Caption + QLatin1Char(')'));
    }
  }

private:
  void Record(VGLayer &L, qint64 ID, const QString &Message) {
    const std::unique_ptr<TGeometry> g = L.GetGeom(ID, true);
    // Tested before anything is added, so that messages and copied shapes come in pairs.
    if (!g || g->PointCnt() == 0)
      return;
    const qint64 copy = FDiff.Layer->NewGeom(*g);
    // The reference names the copy, not the original, so an object that exists only in the other
    // model can still be reached on the map.
    FDiff.Messages.Add(Message + QLatin1Char('\t') + ObjectText(L, ID) + QLatin1Char('\t') +
                       TAlphaRender::EncodeObj(FDiff.Layer.get(), copy));
  }

  // The object as the user knows it: its layer and its name, its number only
  // when it has no name (ids differ between a model and its re-import).
  static QString ObjectText(VGLayer &L, qint64 ID) {
    TMemTable &t = *L.Sem();
    const int c = t.ColID(QStringLiteral("Name"));
    t.LastErr.clear();
    const QString name = c > 0 ? t.Get(c, ID, -1).trimmed() : QString();
    return L.Caption + QStringLiteral(": ") + (name.isEmpty() ? QStringLiteral("№ ") + QString::number(ID) : name);
  }

  TModelDiff &FDiff;
};

} // namespace

TModelDiff CompareModels(TAlphaRender &Open, TAlphaRender &Other) {
  TModelDiff diff;
  // This header has to be there even without differences, because Count() subtracts one line for
  // it.
  diff.Messages.Add(QStringLiteral("Msg=Сообщение\tObj=Объект\t$RefObj=Ссылка"));
  diff.Layer = std::make_unique<VGLayer>(kResultName + QStringLiteral("=Разница моделей"), -1);
  diff.Layer->Selectable = false;
  TComparison c(diff);
  for (const char *name : {"Junction", "Reservoir", "Tank", "Pipe", "Pump", "Valve", "Option"}) {
    VGLayer *a = Open.GetLayer(Full("Model", name)), *b = Other.GetLayer(Full("Model", name));
    // A layer that only one of the models has is passed over, and its objects make no messages.
    if (a && b)
      c.Pair(*a, *b);
  }
  return diff;
}

TModelDiff CompareWithFile(TAlphaRender &Open, const QString &FileName) {
  // The other model is never edited: it leaves the undo history and the
  // journal as they are.
  TAlphaRender other(TAlphaRender::TRole::Temporary);
  Progress().Show(QStringLiteral("чтение файла"), QStringLiteral("Загрузка"), true);
  Progress().Show(QStringLiteral("разбор файла"), QStringLiteral("Загрузка"));
  const TModelLoad load = ReadModelFile(other, FileName);
  // The reader returns its failure as text; raising it here leaves before any comparison, and the
  // temporary model is freed on the way out.
  if (!load.Error.isEmpty())
    throw ERvError(load.Error);
  // A file without the network's layers would compare as identical.
  if (!other.GetLayer(Full("Model", "Junction")))
    throw ERvError(QStringLiteral("Файл %1 не является моделью водоснабжения").arg(FileName));
  Progress().Show(QStringLiteral("ждите..."), QStringLiteral("Сравнение"));
  return CompareModels(Open, other);
}

bool CompareModelsActionExecute(TAlphaRender &Open, const TCompareHooks &Hooks) {
  if (!Open.GetLayer(Full("Model", "Junction")))
    return false;
  const QString file =
      Prompt().ChooseOpenFiles(QString(), QStringLiteral("Модель водоснабжения (*.darOdizo)|*.darOdizo"), false).value(0);
  // An empty list of chosen files gives an empty name through value(0), so a dismissed question
  // ends here.
  if (file.isEmpty())
    return false;
  TModelDiff diff;
  {
    // Its scope closes before any message or table appears, and also when CompareWithFile raises
    // an error.
    THideProgress hide;
    diff = CompareWithFile(Open, file);
  }
  if (diff.Count() == 0) {
    Prompt().Message(TPromptKind::Information, QStringLiteral("Модели идентичны"));
    return true;
  }
  if (Hooks.ShowTable)
    Hooks.ShowTable(diff.Messages, QStringLiteral("Сравнение моделей"));
  // A new comparison replaces the result of the one before.
  if (VGLayer *old = Open.GetLayer(kResultName))
    Open.Del(old);
  // The plain pointer is taken before release() empties diff.Layer; the settings below need it
  // whether or not the model took the layer.
  VGLayer *layer = diff.Layer.get();
  if (Open.Add(layer))
    (void)diff.Layer.release(); // the model holds it from now on
  layer->Visible = true;
  layer->Animation = QStringLiteral("Blink");
  layer->PenWidth = QStringLiteral("-5");
  layer->NeedToRepaint = true;
  if (Hooks.SyncLayerTree)
    Hooks.SyncLayerTree();
  return true;
}
