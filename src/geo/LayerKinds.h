#pragma once
// The layer classes by the class name that a project file writes in a layer
// block's "Type" item ("VGLayer", "VGLayerSHP", "VGLayerWMS", ...). The project
// reader asks here which kind of block a name stands for; the open-layer
// command and the exports make layers through the factories.
//
// A name that no format registered reads as a vector block, so that a file
// written with a newer vector class still opens. A registered class whose
// block is kept as text (its class is not in this program yet) has no factory.
//
// Each format folder under geo/formats registers its classes; the registry
// calls them all on first use, so that no registration depends on the order of
// static initialisation or on the linker keeping an unreferenced object file.

#include "geo/LayerBase.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class VGLayer;

enum class TLayerBlock {
  Vector, // vector line 1 and object lines
  Kept    // kept as its lines, written back as read
};

class TLayerKinds {
public:
  // Makes an empty layer of the class; LayerName is "group<U+0008>name=caption" or "".
  using TFactory = std::function<std::unique_ptr<VGLayerBase>(const QString &LayerName)>;

  // Registers (or replaces) the class. Factory may be empty for a kept kind.
  // BlockFactory makes the layer of a project block of this name when that
  // differs from the class (a shapefile layer is kept as a plain vector layer).
  void Register(const QString &ClassName, TLayerBlock Block, TFactory Factory, TFactory BlockFactory = nullptr);
  bool Contains(const QString &ClassName) const { return Find(ClassName) != nullptr; }
  // The block a project file's Type value stands for (names compare exactly).
  TLayerBlock BlockOf(const QString &ClassName) const;
  // A new layer of the class; null for a name without factory.
  std::unique_ptr<VGLayerBase> Create(const QString &ClassName, const QString &LayerName = QString()) const;
  // The layer of a vector block of the project file whose Type is ClassName:
  // a plain vector layer unless a registered vector class makes its own.
  std::unique_ptr<VGLayer> CreateForBlock(const QString &ClassName, const QString &LayerName) const;
  QStringList Names() const;

private:
  struct TKind {
    QString ClassName;
    TLayerBlock Block = TLayerBlock::Vector;
    TFactory Factory;
    TFactory BlockFactory;
  };
  const TKind *Find(const QString &ClassName) const;
  std::vector<TKind> FKinds;
};

// The registry of the program, filled with every class of this library.
TLayerKinds &LayerKinds();
