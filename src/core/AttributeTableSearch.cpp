// Word and condition searches, grouping by a column and the sort index of the
// attribute table.

#include "core/AttributeTable.h"

#include "core/Errors.h"
#include "core/TextLines.h"
#include "core/AttributeTablePrivate.h"
#include "core/Numbers.h"
#include "core/TextColumn.h"
#include "core/VSort.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using namespace TextLines;
using namespace AttributeTablePrivate;

int TMemTable::FindSubStr(int Col, const QString &Search, TIntList &L) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "FindAll");
      if (!c.Values) return 0;
      QString words = Search.toLower();
      words.replace(QLatin1Char(' '), QLatin1Char('\n'));
      const QList<QStringView> parts = Split(words);
      bool emptyWord = false;
      for (QStringView w : parts)
        emptyWord = emptyWord || w.isEmpty();
      L.Clear();
      if (emptyWord) return 0; // an empty word occurs in no text
      const int n = std::min(Count(), c.Values->Count());
      for (int i = 0; i < n; ++i) {
        const QString text = c.Values->View(i).toString().toLower();
        bool all = true;
        for (QStringView w : parts)
          if (!text.contains(w)) {
            all = false;
            break;
          }
        if (all)
          L.Add(GetKey(i), 0);
      }
      return 0;);
}

namespace {
// Removes from L every id not in Keep; the rest keep their order and payloads.
// The list is built anew: deleting one entry at a time moves the entries after
// it (and renumbers a hashed list), which makes thinning a long list quadratic.
void KeepOnly(TIntList &L, const QSet<qint64> &Keep) {
  std::vector<std::pair<qint64, qint64>> kept;
  kept.reserve(size_t(L.Count()));
  for (int i = 0; i < L.Count(); ++i)
    if (Keep.contains(L.GetKey(i)))
      kept.emplace_back(L.GetKey(i), L.GetTag(i));
  if (int(kept.size()) == L.Count())
    return;
  L.Clear();
  for (const auto &[key, tag] : kept)
    L.Add(key, tag);
}
} // namespace

int TMemTable::FindAnd(int Col, const QString &Value, TIntList &L) {
  return RV_GUARD(
      const TColumn &c = Column(Col, "FindAll");
      if (!c.Values) return L.Count();
      QSet<qint64> matching;
      for (int pos : c.Values->IndexAll(Value))
        matching.insert(GetKey(pos));
      KeepOnly(L, matching);
      return L.Count(););
}

int TMemTable::Search(const QList<QPair<int, QString>> &Text, TIntList &L) {
  return RV_GUARD(
      if (Text.isEmpty()) return 0;
      FindAll(Text[0].first, Text[0].second, &L);
      for (qsizetype i = 1; i < Text.size() && L.Count() > 0; ++i) {
        TIntList found;
        FindAll(Text[i].first, Text[i].second, &found);
        QSet<qint64> matching;
        for (int k = 0; k < found.Count(); ++k)
          matching.insert(found.GetKey(k));
        KeepOnly(L, matching);
      }
      return L.Count(););
}

int TMemTable::GroupIndexOf(const QString &Key) const {
  const auto candidates = FGrFolded.constFind(Key.toCaseFolded());
  if (candidates == FGrFolded.cend())
    return -1;
  for (int g : *candidates)
    if (SameText(FGrList[size_t(g)]->Value, Key))
      return g;
  return -1;
}

int TMemTable::GroupOrNew(const QString &Key, bool Sorted) {
  int g = GroupIndexOf(Key);
  if (g < 0) {
    auto group = std::make_unique<TGroup>();
    group->Value = Key;
    group->IDs.SetSorted(Sorted);
    FGrList.push_back(std::move(group));
    g = int(FGrList.size()) - 1;
    FGrFolded[Key.toCaseFolded()].append(g);
  }
  return g;
}

QString TMemTable::GroupBy(const QString &Field) {
  return RV_GUARD(
      Ungroup();
      FGrCol = ColID(Field);
      if (FGrCol == 0) return QString();
      // The id lists are filled unsorted and sorted once at the end: inserting
      // every id in its sorted place would move the entries after it each time.
      FIDinGr.SetSorted(false);
      try {
        for (int pos = 0; pos < Count(); ++pos) {
          const qint64 id = GetKey(pos);
          const QString value = Get(FGrCol, id, -1); // the views below point into it
          const QList<QStringView> lines = Split(value);
          const int g = GroupOrNew(lines.isEmpty() ? QString() : lines[0].toString(), false);
          FGrList[size_t(g)]->IDs.Add(id, 0);
          FIDinGr.Add(id, g);
        }
      } catch (...) {
        Ungroup(); // a failing getter leaves no half-made grouping behind
        throw;
      }
      for (const auto &group : FGrList)
        group->IDs.SetSorted(true);
      FIDinGr.SetSorted(true);
      return QString(););
}

void TMemTable::RegroupRow(qint64 ID, const QString &Val) {
  const int g = GroupOrNew(BeforeCR(Val).toString());
  const int at = FIDinGr.IndexOf(ID);
  if (at >= 0) {
    const int old = int(FIDinGr.GetTag(at));
    if (old == g)
      return;
    TIntList &ids = FGrList[size_t(old)]->IDs;
    const int mine = ids.IndexOf(ID);
    if (mine >= 0)
      ids.Del(mine);
    FIDinGr.SetTag(at, g);
  } else {
    FIDinGr.Add(ID, g);
  }
  FGrList[size_t(g)]->IDs.Add(ID, 0);
}

QString TMemTable::Ungroup() {
  FGrList.clear();
  FGrFolded.clear();
  FIDinGr.Clear();
  FIDinGr.SetSorted(true);
  FGrCol = 0;
  return QString();
}

TMemTable::TGroup &TMemTable::GroupAt(int Group) {
  if (Group < 0 || size_t(Group) >= FGrList.size())
    RV_ASSERT_FAIL(QStringLiteral("Выход за границы списка"));
  return *FGrList[size_t(Group)];
}

int TMemTable::GroupCount(int Group) {
  return RV_GUARD(
      if (Group < 0) return int(FGrList.size());
      return GroupAt(Group).IDs.Count(););
}

QString TMemTable::GroupName(int Group) { return RV_GUARD(return GroupAt(Group).Value;); }

qint64 TMemTable::GroupID(int Group, int Pos) { return RV_GUARD(return GroupAt(Group).IDs.GetKey(Pos);); }

void TMemTable::CreateIndex(int Col, bool Rev) {
  RV_GUARD(
      const TColumn &c = Column(Col, "CreateIndex");
      const int n = Count();
      std::vector<QString> texts(static_cast<size_t>(n));
      if (c.Values) {
        for (int i = 0; i < std::min(n, c.Values->Count()); ++i)
          texts[size_t(i)] = c.Values->Get(i);
      } else if (c.Attr.GetCallback) {
        const QString name = LineName(c.Line);
        for (int i = 0; i < n; ++i)
          texts[size_t(i)] = c.Attr.GetCallback(this, name, GetKey(i), -1);
      }
      std::vector<qint32> order(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
      if (IsNumericType(c.Attr.FldType)) {
        // Every key is read before the index is touched, so a text that is no
        // number fails with the index as it was. NaN marks an empty text,
        // which comes before every number.
        std::vector<double> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
          const QString first = BeforeCR(texts[size_t(i)]).toString();
          keys[size_t(i)] = first.isEmpty() ? NaN : StrToFloat(first);
        }
        SortIndexArray(keys.data(), n, sizeof(double), order.data(), [](const void *A, const void *B) {
          const double a = *static_cast<const double *>(A), b = *static_cast<const double *>(B);
          return !std::isnan(b) && (std::isnan(a) || a < b);
        });
      } else {
        SortIndexArray(texts.data(), n, sizeof(QString), order.data(), LessText);
      }
      Index.Clear();
      if (Rev) std::reverse(order.begin(), order.end());
      Index.SetCapacity(n);
      for (int pos : order) Index.Add(pos, 0););
}
