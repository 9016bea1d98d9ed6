/*
 * Keeps one shared chooser that callers replace by reference.
 */
#include "tools/FieldChoice.h"

TFieldChooserFn &FieldChooser() {
  static TFieldChooserFn chooser;
  return chooser;
}

QStringList ChooseFields(TMemTable &Table, const QStringList &Params) {
  // Calling an empty std::function would throw std::bad_function_call.
  return FieldChooser() ? FieldChooser()(Table, Params) : QStringList();
}
