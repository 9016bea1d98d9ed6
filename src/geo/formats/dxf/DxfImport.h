#pragma once
// The DXF importer: an ASCII drawing becomes a new vector layer, one object
// per POINT, INSERT, TEXT, LINE, SOLID, LWPOLYLINE, POLYLINE, CIRCLE and ARC
// entity. The entity's groups fill the columns OBJ_TYPE, LAYER_NAME,
// ELEVATION, LABEL and ATTR, and every other group a column named by its
// code. Entities are taken wherever they stand (block definitions included);
// INSERT is only its insertion point.
//
// Geometry as drawn: entities with an extrusion direction (groups 210, 220,
// 230) are placed in world coordinates by the format's arbitrary-axis rule;
// the bulges of polylines become arcs of vertices (no chord strays from its
// arc by 1 % of the radius); polylines are lines, closed ones ending at their
// first vertex again. Texts turn %%d, %%p, %%c and %%% into their signs and
// \U+XXXX into its character. Texts are read as UTF-8 in drawings of the 2007
// format on, else in the code page the header names, else Windows-1251.

#include <QString>

#include <memory>

class VGLayer;

// Reads FName into a new layer named by the path (owned by the caller).
// LastErr names the file and the line of what was read past: an entity
// without coordinates (kept with an empty shape), a file cut short (the
// entity it cuts is dropped), a failure that ended the reading (the objects
// before it stay). A file that cannot be read, or that gives no object at
// all, raises ERvError naming the file.
std::unique_ptr<VGLayer> ImportDXF(const QString &FName);
