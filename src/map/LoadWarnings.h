#pragma once
// TLoadWarnings: the problems a long operation (opening or saving a project)
// meets and goes on with, collected so that the user sees them once, as a
// list, instead of one message box per line. Repeats of one text are counted;
// the first few places where it arose are kept as examples. Texts and
// examples are kept cut to a readable length, whatever values they quote.

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class TLoadWarnings {
public:
  static constexpr int MaxExamples = 3;
  static constexpr int MaxTextChars = 300;
  static constexpr int MaxExampleChars = 160;

  // Counts one occurrence of Text; Example (for instance "запись 12") names
  // the place and is kept while fewer than MaxExamples are kept for Text.
  void Add(const QString &Text, const QString &Example = QString());
  void Clear() {
    FItems.clear();
    FIndex.clear();
  }
  bool IsEmpty() const { return FItems.empty(); }
  // Number of distinct texts.
  int Count() const { return int(FItems.size()); }
  // How often Text was added.
  int Occurrences(const QString &Text) const;
  // One line per distinct text, in the order of first occurrence:
  // the text, ": " and its examples (", …" when there were more places), and
  // " (всего: N)" when it occurred more than once. Examples that all start
  // with one section's place ("[Tanks], строка 1: T1") name it once
  // ("[Tanks] строка 1: T1, строка 2: T2").
  QStringList Lines() const;

private:
  struct TItem {
    QString Text;
    QStringList Examples;
    int Count = 0;
  };
  std::vector<TItem> FItems;
  QHash<QString, int> FIndex; // text -> position in FItems
};
