/*
 * Keeps a list of layer classes keyed by class name and makes layers from it. LayerKinds builds
 * the one shared list on its first call; lookups then go through Find, a linear search. Create
 * answers null for a name it cannot make, while CreateForBlock falls back to a plain VGLayer.
 */
#include "geo/LayerKinds.h"

#include "geo/ColorLegend.h"
#include "geo/WidthLegend.h"
#include "geo/VectorLayer.h"

// Registration routines of the format folders.
void RegisterShpLayerKind(TLayerKinds &Kinds);
void RegisterMifLayerKind(TLayerKinds &Kinds);
void RegisterPicLayerKind(TLayerKinds &Kinds);
void RegisterTileLayerKind(TLayerKinds &Kinds);
void RegisterWmsLayerKind(TLayerKinds &Kinds);
void RegisterWmtsLayerKind(TLayerKinds &Kinds);

// A name registered again takes over the old entry's place, so Find never has two entries of one
// name to choose from and the order of Names stays.
void TLayerKinds::Register(const QString &ClassName, TLayerBlock Block, TFactory Factory, TFactory BlockFactory) {
  TKind kind{ClassName, Block, std::move(Factory), std::move(BlockFactory)};
  for (TKind &k : FKinds)
    if (k.ClassName == ClassName) {
      k = std::move(kind);
      return;
    }
  FKinds.push_back(std::move(kind));
}

const TLayerKinds::TKind *TLayerKinds::Find(const QString &ClassName) const {
  for (const TKind &k : FKinds)
    if (k.ClassName == ClassName)
      return &k;
  return nullptr;
}

TLayerBlock TLayerKinds::BlockOf(const QString &ClassName) const {
  const TKind *k = Find(ClassName);
  return k ? k->Block : TLayerBlock::Vector;
}

std::unique_ptr<VGLayerBase> TLayerKinds::Create(const QString &ClassName, const QString &LayerName) const {
  const TKind *k = Find(ClassName);
  return k && k->Factory ? k->Factory(LayerName) : nullptr;
}

std::unique_ptr<VGLayer> TLayerKinds::CreateForBlock(const QString &ClassName, const QString &LayerName) const {
  if (const TKind *k = Find(ClassName); k && k->Block == TLayerBlock::Vector) {
    // With neither factory set, make is an empty function, which would throw if called; made then
    // stays null.
    const TFactory &make = k->BlockFactory ? k->BlockFactory : k->Factory;
    std::unique_ptr<VGLayerBase> made = make ? make(LayerName) : nullptr;
    // Ownership moves only once the cast succeeds: a layer that is not a VGLayer stays in made, is
    // destroyed there, and the plain layer is returned.
    if (auto *v = dynamic_cast<VGLayer *>(made.get())) {
      (void)made.release();
      return std::unique_ptr<VGLayer>(v);
    }
  }
  return std::make_unique<VGLayer>(LayerName, -1);
}

QStringList TLayerKinds::Names() const {
  QStringList names;
  for (const TKind &k : FKinds)
    names.append(k.ClassName);
  return names;
}

TLayerKinds &LayerKinds() {
  static TLayerKinds kinds = [] {
    TLayerKinds k;
    k.Register(QStringLiteral("VGLayer"), TLayerBlock::Vector,
               [](const QString &Name) { return std::make_unique<VGLayer>(Name, -1); });
    k.Register(QStringLiteral("TVGColorLegend"), TLayerBlock::Vector,
               [](const QString &Name) { return std::make_unique<TVGColorLegend>(Name); });
    k.Register(QStringLiteral("TVGDrawLegend"), TLayerBlock::Vector,
               [](const QString &Name) { return std::make_unique<TVGDrawLegend>(Name); });
    // The routines must work on k: calling LayerKinds() inside one would re-enter the
    // initialisation of kinds, which is undefined behaviour.
    RegisterShpLayerKind(k);
    RegisterMifLayerKind(k);
    RegisterPicLayerKind(k);
    RegisterTileLayerKind(k);
    RegisterWmsLayerKind(k);
    RegisterWmtsLayerKind(k);
    return k;
  }();
  return kinds;
}
