#pragma once
// TfrmLog: a list of message lines, one row each, drawn by the frame. A line
// that points at an object of the map model shows the object's name in front
// of its text, and a double-click on it asks the owner to centre the map on
// the object (TLogLines holds the lines and their rules). The main window
// keeps one as its main log; result tabs hold further ones.

#include "app/LogLines.h"
#include "core/StringList.h"

#include <QWidget>

#include <functional>

class QTableView;
class TAlphaRender;
class TLogModel;

class TfrmLog : public QWidget {
  Q_OBJECT
public:
  // Centres the map on (Layer, ID); the answer is not used.
  using TPosBackground = std::function<bool(VGLayer *Layer, qint64 ID)>;

  explicit TfrmLog(QWidget *Parent = nullptr);
  ~TfrmLog() override;

  // Clears PosBackground and starts with a copy of Log's lines and their
  // attached objects (none for a null Log). Answers true.
  bool Init(const TStringList *Log);
  // Appends Msg with Obj (not owned) attached; the view follows the end once
  // the event loop runs.
  void Add(const QString &Msg, TObject *Obj);
  // Every line followed by CR LF.
  QString AsText() const { return FLines.AsText(); }
  const TLogLines &Lines() const { return FLines; }

  // The model whose references the lines may hold (not owned; may be null).
  void SetModel(const TAlphaRender *Model);
  TPosBackground PosBackground;

  QTableView *ListBox = nullptr;

  // Double-click on the current row.
  void ListBoxDblClick();

private:
  TLogLines FLines;
  TLogModel *FModel = nullptr;
};
