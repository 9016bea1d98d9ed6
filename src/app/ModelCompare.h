#pragma once
// Comparison of the open water model with another project file on disk,
// object by object (matched by object id) and value by value. The other
// file is read into a map model of its own that shares nothing with the
// program's undo history and journal, and is freed at the end. Shapes are
// not compared: an object only moved on the map is no difference.
//
// Each difference is a message and a copy of the object's shape in the
// result layer Result:ModelDiff; an object without a shape (the options row)
// makes neither. User-interface thread only.

#include "core/StringList.h"

#include <QString>

#include <functional>
#include <memory>

class TAlphaRender;
class VGLayer;

struct TModelDiff {
  // Table text: the header "Msg=Сообщение\tObj=Объект\t$RefObj=Ссылка",
  // then per difference the message, TAB, the object (its layer's caption
  // and its name, or its number when it has none), TAB and the reference of
  // its copy in Layer.
  TStringList Messages;
  // The result layer, not registered with any model; one object per difference.
  std::unique_ptr<VGLayer> Layer;
  int Count() const { return Messages.Count() - 1; }
};

// Compares Open with Other, both loaded.
TModelDiff CompareModels(TAlphaRender &Open, TAlphaRender &Other);
// Reads FileName into a model of its own and compares Open with it. A file
// that cannot be read, or whose text the reader refuses, raises ERvError
// with the reader's message, and a project without a junction layer says it
// is no water model; no comparison is made then.
TModelDiff CompareWithFile(TAlphaRender &Open, const QString &FileName);

struct TCompareHooks {
  // A table tab: the table text and its caption.
  std::function<void(const TStringList &Table, const QString &Caption)> ShowTable;
  // The layer tree follows the model.
  std::function<void()> SyncLayerTree;
};
// "Сравнение моделей": nothing without a junction layer; the open question
// for a water project; with differences, their table and the result layer
// (replacing an earlier one, shown blinking), else "Модели идентичны".
// False when nothing was compared.
bool CompareModelsActionExecute(TAlphaRender &Open, const TCompareHooks &Hooks);
