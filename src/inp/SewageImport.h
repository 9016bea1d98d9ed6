#pragma once
// Import of a sewer network from the sewer engine's input text (the sections
// of a TMultyTable read with ImportFromINP) into the open sewage model.
//
// Every node, link, curve and pattern gets a new id and keeps the file's
// name in its "Name" column; names are matched without regard to case, and
// of two equal names the first counts. The options found overwrite their
// cells of the option row. The whole import is one undo step "Импорт модели
// водоотведения"; what was added before a failure stays in it. Lines and
// words the import skips or cannot carry (a pollutant's inflow, an outfall's
// stage, a curve of another kind, an unknown keyword, ...) are counted in
// Warnings. Failures are ERvError naming section, line and name.

class TAlphaRender;
class TLoadWarnings;
class TMultyTable;

void ImportSewageModel(TAlphaRender &Render, TMultyTable &Table, TLoadWarnings &Warnings);
