#pragma once
// Objects named in messages as the user knows them. The engine texts name
// elements by their object ids (patterns by "P" and their id), which the
// user never sees: a message about an element gives its "Name" instead,
// with the object id beside it only where the name does not tell the object
// (empty, or borne by another object of its layer too).

#include <QHash>
#include <QString>

class TAlphaRender;
class VGLayer;

namespace Inp {

// Object ID of Layer as a message names it: «Name», «Name» (объект ID), or
// (объект ID) for an object without a name.
QString ShownObject(const VGLayer *Layer, qint64 ID);

// The element ids of a run text of a model and the names they stand for.
class TRunTextNames {
public:
  // The objects of the model's "Model" and "Table" layers, as they stand now.
  explicit TRunTextNames(const TAlphaRender &Render);
  // Line with every element the engines quote by its run-text id («12»,
  // after a word that names an element kind) named as ShownObject names it.
  QString Translate(const QString &Line) const;

private:
  QHash<QString, QString> FNames;
};

} // namespace Inp
