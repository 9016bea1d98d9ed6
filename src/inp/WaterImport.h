#pragma once
// Import of a water network from engine input text (the sections of a
// TMultyTable read with ImportFromINP) into the open water model.
//
// Every element, pattern, curve, label and zone gets a new object id and
// keeps the file's id in its "Name" column. The whole import is one undo
// step "импорт модели"; what was added before a failure stays in it. Every
// layer and column the import writes is checked before anything changes.
// Lines the import skips and data it cannot carry (constant-power pumps,
// time controls, rule priorities, nodes without coordinates, which get no
// place on the map, ...) are counted in Warnings, shown once by
// the caller. Failures are ERvError with the Russian text, naming section,
// line and id where a line caused them.

class TAlphaRender;
class TLoadWarnings;
class TMultyTable;

// WithOptions: the calculation options of the file fill the model's option
// row too.
void ImportWaterModel(TAlphaRender &Render, TMultyTable &Table, bool WithOptions, TLoadWarnings &Warnings);
