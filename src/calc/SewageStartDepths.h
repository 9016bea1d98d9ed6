#pragma once
// Initial water depths of a sewage model: taking the computed depths at the
// moment chosen on the time slider as the next run's start ("fill"), or
// clearing them. Both work on the junctions, then the storages, ask the user
// first through Prompt() and write cells through the tables' undoable Put;
// the caller wraps a call in one undo transaction.

#include <QString>

class TAlphaRender;

// Empty when done or declined; otherwise the error text naming the missing
// layer or the layer whose columns are missing (the layers before it stay
// filled, inside the caller's transaction).
QString FillInitialDepths(TAlphaRender &Render);
// Always empty; stops silently at the first missing layer or column.
QString ClearInitialDepths(TAlphaRender &Render);
