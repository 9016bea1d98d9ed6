#pragma once
// TDeviceValues: measured values beside calculated ones, as the model data of
// a water model asks for them by method name.
//
// Two layers carry measurements: the calibration points of Model:Calibr (a
// measured object `Ref`, its column `Field`, and `Time` / `Value` lines of
// whole seconds from the run's start and the values typed in), and the
// devices of Model:Device, whose values the measured-data manager keeps (the
// row id is the device's id there). The getters give
//  - GetDeviceData, GetCalibrMsg: a label for the map, the name and a line
//    "calculated, sign, measured" on a colour telling whether the two agree
//    ("р > ", "р < ", "р ~ ") within the row's tolerance (`AbsDelta`, or
//    `RelDelta` per cent, or the field's default);
//  - GetCalibrValue: the calibration point's `Value` line nearest the current
//    record's time from the run's start (`NearVal`), or one within a report
//    step of it (`ExactVal`); a sewage run's first record comes a while
//    after its start (the context's FirstRecordSec);
//  - GetDeviceValue: the device's value at the current record's moment, the
//    last one before it (`NearVal` and others) or the nearest within a report
//    step (`ExactVal`), with two decimals.
// The putter SetDev hands a device's correction (`Mult`, `Delta`, `LimitMin`,
// `LimitMax`) to the data manager; ReinitDevs is the device layer's erase
// handler and has nothing to do; CustomDrawGrid draws the calibration boards.
//
// A device's `DeltaDev` names a partner device: the value compared is then
// the own calculated value less the partner's, and the tolerance is the
// partner's.
//
// The pressure, flow and temperature comparisons show only while the model's
// options ShowPress, ShowFlow and ShowTemp are on (the map's toggles).
//
// Nothing here throws into the drawing that asks: a failing getter (a
// `DeltaDev` that is no integer, a value that is no number) answers an empty
// text, and a failing board drawing draws nothing; either is told once to Log.
// User-interface thread only.

#include <QSet>
#include <QString>

#include <functional>

class TMapContext;
class TMemTable;
class TObject;
class TLgCanvas;
class VGLayer;
struct TFExtent;
struct TMainContext;
struct TPublishedMethods;

class TDeviceValues {
public:
  struct THooks {
    std::function<double()> CalendarDay;              // the calendar's chosen day number
    std::function<void(const QString &Text)> Log; // a main-log line
  };

  // Both are the window's and outlive this object.
  TDeviceValues(TMapContext &Map, TMainContext &Ctx);

  THooks Hooks;

  QString GetDeviceData(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetCalibrMsg(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetCalibrValue(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  QString GetDeviceValue(TMemTable *Sem, const QString &ColName, qint64 ID, int DecDig);
  void SetDev(TMemTable *Sem, const QString &ColName, qint64 ID, const QString &Val);
  void ReinitDevs(const QString &IDs);
  int CustomDrawGrid(VGLayer *Layer, const TFExtent &ViewPort, TLgCanvas *Canvas, TObject *Render);

  // Fills the device and calibration fields of Methods (the four getters,
  // SetDev, ReinitDevs, CustomDrawGrid); the published getters and the
  // drawing keep their failures to themselves.
  void Publish(TPublishedMethods &Methods);

private:
  bool Shown(const QString &Field) const;
  // The text of Field of the object that Ref of Sem's row ID names; false
  // when the reference or the column is not there.
  bool RefValue(TMemTable *Sem, qint64 ID, const QString &Field, QString &Value) const;
  double Moment() const;
  void Report(const QString &Where, const std::exception &E);

  TMapContext &FMap;
  TMainContext &FCtx;
  QSet<QString> FReported; // failures told to Log
};

// The label directives of one comparison line: background Brush, text
// FontColor, drawn opaque.
QString LabelColors(const QString &Brush, const QString &Font);
