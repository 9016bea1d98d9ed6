#pragma once
// The program's cursor table: cursors by number, the way the map view and
// the tools ask for them (8 the pick target, 9 the pen of pipe drawing, 10
// the area selection). The pictures are PNG files among the program's
// resources.

#include <QCursor>
#include <QString>

// Registers the PNG resource Name (":/cursors/<Name>.png") as cursor number
// Cur with the hot spot (OfsX, OfsY); false when the picture cannot be read.
bool LoadPngCursor(const QString &Name, int Cur, int OfsX, int OfsY);
// The cursor registered under Cur; an arrow when none is.
QCursor ScreenCursor(int Cur);
