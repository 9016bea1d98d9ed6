#pragma once
// IMapOwner: what the map view needs of the window that embeds it. The map
// view asks at every mouse event which tool is down (the tool buttons form one
// group, exactly one down), and calls back for the properties of a picked
// object, the default values of an object it created and the log. The main
// window implements it; tests use a small fake.
//
// Ownership: the owner outlives the map view it embeds; the map view keeps a
// plain pointer to it.

#include <QCursor>
#include <QString>

class TObject;
class VGLayer;

// The ten tool buttons of the main window, one of them down.
enum class TMapTool {
  Mouse,      // "Указание объекта": pick, select, drag a vertex or legend
  Select,     // "Добавление области": draw a selection area
  NewPipe,    // "Добавление трубы"
  Move,       // "Перемещение выделенных объектов"
  Label,      // "Добавление метки"
  AddDev,     // "Добавление устройства"
  AddCal,     // "Добавление калибровки"
  AddObj,     // "Добавление объекта подложки"
  AddCalGrid, // "Добавление табло калибровки"
  AddDevGrid, // "Добавление табло датчиков"
};

// Cursors of the map image, by the numbers the owner loads them under.
enum TMapCursor : int {
  mcPick = 1,   // the pick tool
  mcTarget = 8, // a one-shot pick handler is pending
  mcPen = 9,    // the pipe tool
  mcArea = 10,  // the area tool
};

class IMapOwner {
public:
  virtual ~IMapOwner() = default;

  // The tool whose button is down now.
  virtual TMapTool DownTool() const = 0;
  // Presses the pick tool's button (after a single point object was placed).
  virtual void PressPickTool() = 0;
  // Gives the keyboard focus to the central page control.
  virtual void FocusCenter() = 0;
  // The cursor registered under Index (TMapCursor); an arrow when unknown.
  virtual QCursor MapCursor(int Index) const = 0;

  // Fills the default column values of an object the map view created.
  virtual void FillDefaults(VGLayer *Layer, qint64 ID) = 0;
  // Shows the object in the property tree and makes it current; null empties
  // the tree. The answer is not used.
  virtual bool ShowObjectProperties(VGLayer *Layer, qint64 ID) = 0;
  // Adds a line to the main log.
  virtual void LogMessage(const QString &Text, TObject *Obj) = 0;
};
