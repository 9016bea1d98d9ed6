#pragma once
// List of text lines with an object per line: the program's general string
// list, with the name=value line access, optional sorting and CR LF text that
// the program's formats and settings rely on.
//
// Names (the text before the first NameValueSeparator) and, in a sorted list,
// lines are compared without regard to letter case unless CaseSensitive is set
// (comparison after Unicode case folding, then by code units).
// Objects attached to lines are not owned unless OwnsObjects is set.

#include "core/Object.h"

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

// Text before the first "=" of a name=value line, or the whole text.
QString NamePart(const QString &S);
// The same part seen in place, without a copy (for lookups run per cell).
QStringView NamePartView(const QString &S);

class TStringList : public TObject {
public:
  enum TDuplicates { dupIgnore, dupAccept, dupError };
  // Answers <0, 0, >0 like a comparison; used by CustomSort.
  using TCompare = std::function<int(const TStringList &List, int Index1, int Index2)>;

  TStringList() = default;
  explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
  TStringList(const TStringList &Other);
  TStringList &operator=(const TStringList &Other);
  ~TStringList() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Line and object by position; a position outside 0..Count-1 raises
  // the assertion failure "Выход за границы списка".
  QString Get(int Index) const;
  QString operator[](int Index) const { return Get(Index); }
  void Put(int Index, const QString &S);
  TObject *GetObject(int Index) const;
  void PutObject(int Index, TObject *Obj);

  // Appends (or, in a sorted list, inserts in order) and answers the position.
  // A sorted list with dupIgnore answers the existing line's position instead
  // of adding; with dupError it raises "Список не допускает дубликатов".
  int Add(const QString &S);
  int AddObject(const QString &S, TObject *Obj);
  void AddStrings(const TStringList &Other);
  // Inserting by position into a sorted list raises "Операция недопустима для
  // сортированного списка".
  void Insert(int Index, const QString &S);
  void InsertObject(int Index, const QString &S, TObject *Obj);
  void Delete(int Index);
  void Clear();
  void Exchange(int Index1, int Index2);
  void Move(int CurIndex, int NewIndex);

  // Position of the first line equal to S (binary search in a sorted list), -1 if none.
  virtual int IndexOf(const QString &S) const;
  // Position of the first line whose name equals Name, -1 if none.
  virtual int IndexOfName(const QString &Name) const;
  int IndexOfObject(const TObject *Obj) const;
  // Sorted lists: the position of S, or where it would go; true when found.
  bool Find(const QString &S, int &Index) const;

  QString Names(int Index) const;          // text before the first separator; "" without one
  QString ValueFromIndex(int Index) const; // text after the first separator
  // Value of the first line with this name; "" when there is none.
  QString Values(const QString &Name) const;
  // Replaces the value of the first line with this name or appends name=value;
  // an empty value removes that line.
  void SetValue(const QString &Name, const QString &Value);

  // Every line followed by CR LF.
  QString Text() const;
  // Replaces the lines with those of S, split at CR LF, CR or LF; a final line
  // break adds no empty line.
  void SetText(const QString &S);

  // Text files: read by byte-order mark, Windows-1251 without one; written in
  // Windows-1251 with CR LF through a temporary file, so the old file stays
  // whole when writing fails (raises ERvError).
  void LoadFromFile(const QString &FileName);
  void SaveToFile(const QString &FileName) const;
  void LoadFromStream(QIODevice &Stream);
  void SaveToStream(QIODevice &Stream) const;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value); // True sorts the lines
  void Sort();
  void CustomSort(const TCompare &Compare);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  QChar NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(QChar Value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  // Kept for callers that group changes; Changed() still follows every change.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // Comparison of two lines or names under the list's CaseSensitive setting.
  virtual int CompareStrings(const QString &S1, const QString &S2) const;

protected:
  // Called after every change of the lines or objects.
  virtual void Changed() {}

private:
  struct TItem {
    QString S;
    TObject *Obj = nullptr;
  };
  void CheckIndex(int Index) const;
  void InsertItem(int Index, const QString &S, TObject *Obj);
  void FreeObject(TObject *Obj);

  QList<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TDuplicates FDuplicates = dupIgnore;
  QChar FNameValueSeparator = QLatin1Char('=');
  int FUpdateCount = 0;
};
