/*
 * Supplies layer choices from the map model and prepares lists for dialog cells.
 */
#include "tools/ToolDialogs.h"

#include "core/LineBreakEscapes.h"
#include "map/MapModel.h"

QString LayerChoices(const TAlphaRender &Render) { return Render.GetLayerList()->Text(); }

QString ListCell(const QString &Lines) { return EscapeLineBreaks(Lines); }
