#pragma once
// The lines of a log frame and how each is shown. A line may point at an
// object of the map model: by an attached layer and a decimal id after "=",
// or by an object reference after "=" (32 hexadecimal digits, the layer's key
// and the id). Such a line shows the object's name in front of its text part
// and a double-click centres the map on the object.
//
// A line keeps the attached layer's registry handle, not the layer: the main
// log outlives projects, and once the layer is gone its lines show their text
// part and point at nothing.

#include <QString>

#include <vector>

class TAlphaRender;
class TObject;
class VGLayer;

class TLogLines {
public:
  // "(Без названия или удален)": the name of an object that is gone or unnamed.
  static const QString NoName;

  // Appends Msg; Obj (not owned, may be null) is remembered by its handle.
  void Add(const QString &Msg, const TObject *Obj);
  int Count() const { return int(FLines.size()); }
  const QString &Line(int Row) const { return FLines.at(size_t(Row)).Text; }
  // Every line followed by CR LF; what is attached is not represented.
  QString AsText() const;

  // The object Row points at, resolved now; Model (may be null) decodes
  // references. False, with (null, 0), for a line that points at nothing.
  bool Target(int Row, const TAlphaRender *Model, VGLayer *&Layer, qint64 &ID) const;
  // The text shown for Row: the line whole, its text part, or the object's
  // name, ": " and the text part. Empty past the last line.
  QString Shown(int Row, const TAlphaRender *Model) const;

private:
  struct TLine {
    QString Text;
    quint64 Handle = 0; // of the attached object, 0 for none
  };
  std::vector<TLine> FLines;
};
