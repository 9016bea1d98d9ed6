#pragma once
// Helpers for the attribute-table tests: column set-up, a history reset and a
// stand-in layer that offers what the journal reads of a vector layer.

#include "FailureText.h"
#include "HistoryFixture.h"

#include "core/Errors.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }

// A table with columns made from the given definitions.
inline void AddColumns(TMemTable &T, std::initializer_list<const char *> Definitions) {
  for (const char *d : Definitions)
    T.AddCol(QString::fromUtf8(d));
}

class TStandInLayer : public TObject, public IJournalLayer {
public:
  explicit TStandInLayer(const QString &Name, bool CanUndo = true) : Sem(this, CanUndo), FName(Name) {}
  TObject *JournalSem() override { return &Sem; }
  QString JournalName() const override { return FName; }
  TMemTable Sem;

private:
  QString FName;
};

// Tables with the single history reset before and after each test.
using TableTest = THistoryFixture;
