#pragma once
// EditWidthList: edits a vector layer's width table ("value=width" lines) in
// place through the column-set grid editor: "Значение" (F) and "Толщина" (N).

class TStringList;

void EditWidthList(TStringList &Strings);
