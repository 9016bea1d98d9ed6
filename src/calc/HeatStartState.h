#pragma once
// Starting state of a heat run kept in the model: taking the computed end
// state of the last run as the next run's start ("fill"), or clearing it
// ("erase"). Both ask the user first through Prompt() and write cells through
// the tables' undoable Put; the caller wraps a call in one undo transaction.

#include <QString>

class TAlphaRender;

// Empty when done or declined; otherwise the error text (changes made before
// the error stay, inside the caller's transaction).
QString FillStartTemperatures(TAlphaRender &Render);
QString EraseStartTemperatures(TAlphaRender &Render);
