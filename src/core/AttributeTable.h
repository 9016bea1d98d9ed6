#pragma once
// TMemTable: the attribute table. A column store over an id set: the rows are
// the ids of the TTag it derives from, and every stored column keeps one text
// per row position. Every value is text; typed columns check what is written
// and keep a running value range; a calculated column stores nothing and asks
// a registered getter for its text. Changes are recorded in the undo history
// and the command journal while CanUndo is set.
//
// Columns are numbered from 1 (0 stands for no column); ids are signed 64-bit.
// Public operations carry their failures to the caller as assertion failures
// (EAssertionFailed) whose Text() is the failure's own text.
//
// Other tables are never held by address: links between tables (foreign keys,
// object-reference registrations) keep the other table's handle and resolve it
// through the live-object registry, so a table that is gone simply drops out.

#include "core/MethodTable.h"
#include "core/IdList.h"
#include "core/IdSet.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TStringList;
class TTextColumn;
class TMemTable;

// The owner of a table that keeps something of its own per row position (a
// layer keeps its geometries so). Whoever removes a row, the table asks the
// owner first and tells it afterwards, so that the two stay in step through
// every table command, undo and journal replay.
class IRowOwner {
public:
  virtual ~IRowOwner() = default;
  // Whether Table is the one whose rows this owner follows (a copy of the
  // table names the same owner but is not followed).
  virtual bool FollowsRowsOf(const TMemTable *Table) const = 0;
  // "" lets the row at Pos go; any other text refuses the removal with it.
  virtual QString RowLeaving(qint64 ID, int Pos) = 0;
  // The row at Pos is gone. Moved: the former position of the row that took
  // its place (fast removal; Moved == Pos when the last row itself went), or
  // -1 when every later row moved down by one.
  virtual void RowLeft(int Pos, int Moved) = 0;
};

// The abstract table between the id set and the attribute table. Called on
// this base, every operation fails with "Вызов TSemantic." and its name.
class TSemantic : public TTag {
public:
  virtual int AddCol(const QString &Params);
  virtual bool IsSubCell(int Col, qint64 ID);
  virtual QString NumColList(bool AllowGroup);
  virtual int ColID(const QString &SectName);
  virtual QString ColName(int Col);
  virtual QString ColCapt(int Col);
  virtual int ColCnt(bool ExcludeHidden);
  virtual QString Get(int Col, qint64 ID, int DecDig);
  virtual QString ColList();
  virtual bool Put(int Col, qint64 ID, const QString &Val, int Sub);
  virtual bool IsNum(int Col);
  virtual int RowCnt(int Col);
  virtual int SetType(int Col, const QString &T);
  virtual QString GetType(int Col);
  virtual int SubCnt(int Col, qint64 ID);
  virtual bool SetColName(int Col, const QString &NewName);
  virtual bool SetColCapt(int Col, const QString &NewCapt);
  virtual bool Find(int Col, const QString &Value, qint64 &ID);
  virtual void DelCol(int Col);
  virtual int DelRow(qint64 ID, int StartCol, int FinalCol, bool WithCheckFK);
};

class TMemTable : public TSemantic {
public:
  // Getter of a calculated column: the table, the column's name, the row id
  // (need not be a row) and the decimals asked (-1: the getter's default).
  using TGetVirtData = std::function<QString(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig)>;
  // Told of every successful write to a column, after the value is stored.
  using TPutVirtData = std::function<void(TMemTable *Sem, const QString &ColName, qint64 ID, const QString &Val)>;
  using TChangeEvent = std::function<void(TMemTable *Sem, const QString &ID)>;
  // The table of the layer whose handle an object reference carries; null for
  // a handle that names no live layer.
  using TGetLayerSem = std::function<TMemTable *(qint64 Layer)>;

  // The named getters and putters that column definitions bind to (keys
  // Method and Put); filled by the main window before any model is read.
  static TMethodTable<TGetVirtData> &Getters();
  static TMethodTable<TPutVirtData> &Putters();

  // ParentObj: the owner (a layer for a layer's table); not owned. An owner
  // that is an IRowOwner hears of every row removal.
  explicit TMemTable(TObject *ParentObj = nullptr, bool CanUndo = false);
  // Closes the table; a table still referred to by another table's number
  // column goes all the same (a destructor cannot fail), and that column is
  // no longer linked.
  ~TMemTable() override;
  TMemTable(const TMemTable &) = delete;
  TMemTable &operator=(const TMemTable &) = delete;

  TObject *Parent() const { return FParent; }
  // For an owner that goes while the table lives on (null: none).
  void SetParent(TObject *ParentObj) { FParent = ParentObj; }

  // ---- whole table ----
  void Close();
  void ClearData(bool PreservStructure);
  void Clear(int Col);

  // ---- columns ----
  int AddCol(const QString &Params) override;
  // AddCol as an edit of its own: with CanUndo the addition is journalled and
  // its removal is the undo entry (the table's word "AddCol"), so that the
  // values a command writes into the new column are replayed after a crash
  // and one Undo of the command takes the column away with them. A column of
  // that name already there is reused. Answers the column's number.
  int AddColRecorded(const QString &Params);
  // With CanUndo, records its values, the journal word "DelCol" and the undo
  // entry that re-creates the column at its number, in one transaction; a
  // calculated column too, since the later columns move up either way.
  void DelCol(int Col) override;
  int ColID(const QString &SectName) override;
  QString ColName(int Col) override;
  QString ColCapt(int Col) override;
  int ColCnt(bool ExcludeHidden) override;
  QString ColList() override;
  bool SetColName(int Col, const QString &NewName) override;
  bool SetColCapt(int Col, const QString &NewCapt) override;
  QString GetType(int Col) override;
  QString GetMethod(int Col);
  QString PutMethod(int Col);
  QString GetIfEmpty(int Col);
  QString GetGroup(int Col);
  QString ColGroup(int Col);
  int GetWidth(int Col);
  int MaxDec(int Col);
  bool GetMultyRow(int Col);
  QString SetIfEmpty(int Col, const QString &Val);
  void SetGroup(int Col, const QString &Val);
  void SetWidth(int Col, int ColWidth);
  QString ReplNull(int Col, const QString &Value);
  bool IsVirtGet(int Col);
  bool IsVirtPut(int Col);
  int RowCnt(int Col) override;

  // ---- cells and rows ----
  // The highest line of a cell that Put writes alone: writing line Sub pads
  // the cell to Sub lines, so a damaged journal line must not ask for more.
  static constexpr int MaxSubLines = 65535;

  QString Get(int Col, qint64 ID, int DecDig) override;
  // The text stored in the cell at row position Pos, as a view valid until
  // the table changes: no getter, no IfEmpty; empty for a calculated column,
  // a column out of range or a position without text. For bulk readers.
  QStringView StoredView(int Col, int Pos) const;
  // Also the stored text of the cell of column Col at row position Pos, as a view
  // valid until the table changes, without the copy Get makes; false when
  // only Get gives the value (a calculated column, one with a callback or an
  // empty-cell text, or no such column or row).
  bool StoredView(int Col, int Pos, QStringView &Text) const;
  // The cell of object ID at row position Pos: its stored text in place where
  // StoredView gives it, else Get's text, kept in Held.
  QStringView CellView(int Col, int Pos, qint64 ID, QString &Held) {
    QStringView text;
    if (StoredView(Col, Pos, text))
      return text;
    Held = Get(Col, ID, -1);
    return Held;
  }
  // Sub: the line (1-based) to write, 0 (or less) the whole cell; above
  // MaxSubLines fails with "Номер строки ячейки вне допустимых пределов: " and
  // the number, before anything changes.
  bool Put(int Col, qint64 ID, const QString &Val, int Sub) override;
  // The same for a text given as a view, valid through the call and not into
  // this table's own storage: for bulk writers, saving a string per cell.
  bool PutView(int Col, qint64 ID, QStringView Val, int Sub);
  bool AddStr(int Col, const QString &Val);
  // Writes Texts[i] into column Col of the row at position From + i, for a
  // column that holds no text from From on, with the result of a Put per
  // cell. Without undo, journal, putter, type, link, grouping or change
  // event, and for texts without line breaks, the texts go into the column
  // at once; otherwise cell by cell through Put.
  void FillColumn(int Col, int From, const std::vector<QStringView> &Texts);
  // Put of Text into column Col of row ID when ID is the last row and the
  // cell and the column are as plain as FillColumn writes at once; false,
  // with nothing written, otherwise. For writers that add rows one by one.
  bool PutLast(int Col, qint64 ID, QStringView Text);
  // Put of Text as the whole of a cell not written yet, of a row the running
  // undo step made (any row of a table without undo), when that Put would
  // record no undo entry, call no putter, link, grouping or change event and,
  // for a number column, when each line is a number as Put reads it. False,
  // with nothing written, otherwise: Put then gives the outcome. For imports.
  bool PutNew(int Col, qint64 ID, QStringView Text);
  // PutNew of the row at position Pos, whose id is ID (false, with nothing
  // written, when Pos holds another row). Unbroken: the caller knows Text
  // holds no CR or LF, so it is not looked through for them again. For
  // readers that add a row and then fill its cells.
  bool PutNewAt(int Col, qint64 ID, int Pos, QStringView Text, bool Unbroken = false);
  int DelRow(qint64 ID, int StartCol, int FinalCol, bool WithCheckFK) override;
  bool Find(int Col, const QString &Value, qint64 &ID) override;
  // L (may be null) is emptied and receives the ids in position order.
  int FindAll(int Col, const QString &Value, TIntList *L);

  // ---- types, ranges, calculated columns, lines of a cell ----
  bool IsNum(int Col) override;
  int SetType(int Col, const QString &T) override;
  double MinValue(int Col);
  double MaxValue(int Col);
  bool IsEmpty(int Col);
  QString NumColList(bool AllowGroup) override;
  int MaxLength(int Col);
  void SetPutMethod(int Col, const QString &M);
  int SubCnt(int Col, qint64 ID) override;
  QString GetSub(int Col, qint64 ID, int Sub);
  bool IsSubCell(int Col, qint64 ID) override;
  int MaxSubCnt(qint64 ID);
  int SubFind(int Col, qint64 ID, const QString &Str);
  bool DelSub(int Col, qint64 ID, int Sub);

  // ---- links between tables ----
  QString SetPK(int Col, const QString &PKTable, const QString &PKField);
  QString PKTableName(int Col);
  QString PKTableField(int Col);
  // The table a number column is linked to; null when not linked.
  TMemTable *PKTable(int Col);
  bool AddPK(int Col, TMemTable *PKTable);
  bool AddRef(int Col, TMemTable *PKTable);
  bool DelPK(int Col);
  void RemoveFK(TMemTable *Table, const QString &ColName);
  void RemoveRelations();
  // Obj_: the layer that holds the row as an object (its handle forms the
  // object references to look for); null checks number keys only.
  QString CheckFK(qint64 ID, const TObject *Obj_);
  void GetFKObjList(qint64 ID, const TObject *Layer, TIntList &List);

  // ---- undo and journal ----
  // Carries out one undo entry or journal line of this table; answers "".
  // AddrTranslation (a journal replay's: recorded layer and table handles as
  // keys, the live objects of the reloaded project as objects) turns the
  // layer part of the references written into an "OBJ" column into the live
  // layer's handle; a layer it does not hold is left as written, and the
  // write's check then refuses it. Undo and redo pass none.
  QString Perform(const QString &Command, TIntList *AddrTranslation = nullptr) override;

  // ---- search, grouping, sort index ----
  int FindSubStr(int Col, const QString &Search, TIntList &L);
  int FindAnd(int Col, const QString &Value, TIntList &L);
  // Each pair is (column number, value); L receives the rows matching all.
  int Search(const QList<QPair<int, QString>> &Text, TIntList &L);
  QString GroupBy(const QString &Field);
  QString Ungroup();
  int GroupCount(int Group);
  QString GroupName(int Group);
  qint64 GroupID(int Group, int Pos);
  int GroupedColumn() const { return FGrCol; }
  void CreateIndex(int Col, bool Rev);

  // ---- table text, copies, row export ----
  bool SaveToList(TStringList &List);
  void SaveToFile(const QString &FName);
  void LoadFromList(const TStringList &List, int Start, int Cnt);
  bool LoadTable(const QString &FName);
  // An independent copy with the same ids; the caller owns it.
  std::unique_ptr<TMemTable> Clone();
  void CopyStruct(TMemTable &Sem);
  void CopySemantic(TMemTable &Table, qint64 SrcID, qint64 SelfID);
  void CopyRow(qint64 Src, qint64 Dst);
  void CopyColumn(int SrcColumn, TMemTable &DestTable, int DestColumn);
  bool AddData_(int Col, const TStringList &List);
  // Adds column Sect as a further TAB-separated cell of the lines of List; Ids
  // (when given) receives each line's row id at the line's index.
  void ColExp(TStringList &List, int Sect, const QString &Comm, std::vector<qint64> *Ids = nullptr);
  void ExportRow(qint64 ID, TStringList &ResList);
  QString GetRow(qint64 ID, int Start, int Cnt, bool InQuote);
  QString GetLeftWord(QString &Str);
  void TrimColValues(int Col);

  // ---- dBASE III ----
  void SaveToDBF(QIODevice &Stream);
  // The rows at the positions Rows only, in that order.
  void SaveToDBF(QIODevice &Stream, const std::vector<int> &Rows);

  // ---- public state ----
  bool Translated = false;
  QString Name;
  bool TrimValues = true;
  QString SpaceChar = QStringLiteral(" \t");
  QString QuoteChar;
  QStringList LastErr; // newest first
  TChangeEvent OnChange;
  TGetLayerSem GetLayerSem;
  TIntList Index;

private:
  struct TColAttr;
  struct TColumn;
  struct TLink {
    QString ColName;
    quint64 Table; // handle of the other table
  };
  struct TGroup {
    QString Value;
    TIntList IDs; // sorted
  };

  // Column access with the range check that fails with
  // "Индекс столбца за пределами границ (" + Word + ")".
  TColumn &Column(int Col, const char *Word);
  // The same failing with "Номер столбца не найден".
  TColumn &ColumnOrFail(int Col);
  int ColCount() const { return int(FColumns.size()); }
  // Number of the column of that name (letter case ignored), 0 if none.
  int FindColumn(const QString &Name) const;
  static QString LineName(const QString &Line);
  static QString LineCaption(const QString &Line);
  int RowPosOrFail(qint64 ID) const;
  QString CellOrEmpty(const TColumn &C, int Pos) const;

  // Params, or for an empty text the first free decimal name "0", "1", ...
  QString NamedDefinition(const QString &Params) const;
  int InsertColumn(int At, const QString &Params);
  QString Definition(int Col);
  void DropColumn(int Col);
  // The column again at Col, linked again to the Linked tables (the referenced
  // table of a key column, the tables an object-reference column was
  // registered with).
  void RestoreColumn(QString Definition, int Col, const std::vector<TMemTable *> &Linked = {});
  // Cells of the handles of the tables column Col is linked to, each after a TAB.
  QString LinkCells(int Col) const;

  // Put of Val; Whole, when given, is the string Val views.
  bool PutCell(int Col, qint64 ID, QStringView Val, const QString *Whole, int Sub);
  void CheckPutLines(int Col, TColumn &C, QStringView Val);
  bool UpdateRange(TColumn &C, QStringView Val, int Pos, int Sub);
  // The range part of UpdateRange, for numbers already read.
  void WidenRange(TColumn &C, const QVarLengthArray<double, 4> &Read, int Pos, int Sub);
  int RecalcRange(int Col, const QString &T);
  void StoreCell(int Col, TColumn &C, qint64 ID, int Pos, QStringView Val, int Sub);

  int GroupIndexOf(const QString &Key) const;
  // The first group of that value, appended when there is none; a new
  // group's id list is sorted when Sorted is set.
  int GroupOrNew(const QString &Key, bool Sorted = true);
  TGroup &GroupAt(int Group);
  void RegroupRow(qint64 ID, const QString &Val);

  QString NextCell(QString &Rest) const;
  void SaveDbfHeaderAndRecords(QIODevice &Stream, const std::vector<int> *Rows);

  void Journal(const QString &Command);
  void PushUndo(const QString &Command);

  TMemTable *TableOf(quint64 Handle) const;
  static void RemoveLink(std::vector<TLink> &List, const QString &ColName, const TMemTable *Table);
  static bool HasLink(const std::vector<TLink> &List, const QString &ColName, const TMemTable *Table);
  void RenameLinks(const QString &OldName, const QString &NewName);
  bool ColumnHolds(int Col, const QString &Line);
  // The answer of CheckFK for the registrations in List and a cell line.
  QString FirstReferrer(const std::vector<TLink> &List, const QString &Line, bool ObjectColumns);
  void Unlink();

  std::vector<std::unique_ptr<TColumn>> FColumns;
  std::vector<TLink> FKList;   // referencing number columns of other tables
  std::vector<TLink> RefList;  // referencing object-reference columns of other tables
  std::vector<TLink> FRefTargets; // where this table's object-reference columns are registered
  int FGrCol = 0;
  std::vector<std::unique_ptr<TGroup>> FGrList;
  // Group value case-folded -> the groups that may hold it, in order; so that
  // finding a row's group does not compare its value with every group.
  QHash<QString, QList<int>> FGrFolded;
  TIntList FIDinGr; // sorted: row id -> group index
  TObject *FParent = nullptr;
};
