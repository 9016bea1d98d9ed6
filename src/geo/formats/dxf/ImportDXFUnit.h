#pragma once
// The DXF importer: an ASCII drawing becomes a new vector layer, one object
// per POINT, INSERT, TEXT, LINE, SOLID, LWPOLYLINE, POLYLINE, CIRCLE and ARC
// entity, with coordinates as they stand. The entity's groups fill the
// columns OBJ_TYPE, LAYER_NAME, ELEVATION, LABEL and ATTR, and every other
// group a column named by its code. Entities are taken wherever they stand
// (block definitions included); INSERT is only its insertion point.

#include <QString>

#include <memory>

class VGLayer;

// Reads FName into a new layer named by the path (owned by the caller). A
// failure in the middle keeps the objects completed before it and notes the
// reason with its line in the layer's LastErr. A file that cannot be read, or
// that gives no object at all, raises ERvError naming the file.
std::unique_ptr<VGLayer> ImportDXF(const QString &FName);
