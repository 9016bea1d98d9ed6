// Vector layer: the drawing settings as name=value lines.

#include "geo/VectorLayer.h"
#include "core/ProjectSeparators.h"

#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/LineBreakEscapes.h"

#include <memory>

namespace {

// True is written as -1, not 1; ImportSettings reads both forms back through StrToBool.
QString BoolText(bool V) { return V ? QStringLiteral("-1") : QStringLiteral("0"); }

// The width table travels as one value: its lines joined by ";".
QString WidthTableText(const TStringList &L) {
  // Line breaks are escaped before the separators are swapped; SetWidthTable undoes the two steps
  // in the opposite order.
  return EscapeLineBreaks(L.Text()).replace(ItemSep, QLatin1Char(';'));
}

// Value is taken by copy because replace changes the string in place. Each ";" has to become
// ItemSep again before the line breaks are unescaped.
void SetWidthTable(TStringList &L, QString Value) {
  L.SetText(UnescapeLineBreaks(Value.replace(QLatin1Char(';'), ItemSep)));
}

} // namespace

// Drops whatever List held and writes one name=value line per setting. A layer with NoGeom set
// yields the Visible line alone.
void VGLayer::ExportSettings(TStringList &List) {
  List.Clear();
  List.Add(QStringLiteral("Visible=") + BoolText(Visible));
  if (NoGeom)
    return;
  // ImportSettings looks each key up by name, so the order here is free but the spelling must
  // match there. Some keys differ from their fields: ShowVert carries VertSize, DrawChar carries
  // DrawCharCode, HeightField carries HgtField.
  const QString lines[] = {
      QStringLiteral("AnimateFlow=") + BoolText(AnimateFlow),
      QStringLiteral("DrawField=") + DrawField,
      QStringLiteral("PenColor=") + QString::number(PenColor),
      QStringLiteral("BrushColor=") + QString::number(BrushColor),
      QStringLiteral("PenWidth=") + PenWidth,
      QStringLiteral("FontName=") + FontName,
      QStringLiteral("FontSize=") + FontSize,
      QStringLiteral("ColorField=") + ColorField,
      QStringLiteral("WidthField=") + WidthField,
      QStringLiteral("ArrowField=") + ArrowField,
      QStringLiteral("ArrowSize=") + ArrowSize,
      QStringLiteral("ShowVert=") + QString::number(VertSize),
      QStringLiteral("Opacity=") + QString::number(Opacity),
      QStringLiteral("ColCurrent=") + QString::number(ColCurrent),
      QStringLiteral("MultCurrent=") + MultCurrent,
      QStringLiteral("ColSelected=") + QString::number(ColSelected),
      QStringLiteral("MultSelected=") + MultSelected,
      QStringLiteral("DrawChar=") + QString::number(DrawCharCode),
      QStringLiteral("DrawCharSize=") + QString::number(DrawCharSize),
      QStringLiteral("DrawCharColor=") + QString::number(DrawCharColor),
      QStringLiteral("Gradient=") + QString::fromLatin1(Gradient.ExportHex()),
      QStringLiteral("FWidthSize=") + WidthTableText(FWidthSize),
      QStringLiteral("HeightField=") + HgtField,
  };
  for (const QString &line : lines)
    List.Add(line);
}

void VGLayer::ImportSettings(const TStringList &List) {
  // With NoGeom set nothing is read, Visible included.
  if (NoGeom)
    return;
  // Emptied before any key is read, so a missing or empty FWidthSize key leaves an empty table
  // instead of the old one.
  FWidthSize.Clear();
  // A key that is missing or empty keeps its field; failures of conversion
  // leave the keys read before them changed.
  auto value = [&](const char *Key, auto Apply) {
    const QString v = List.Values(QLatin1String(Key));
    // An empty value counts as a missing key, so an empty PenWidth in List does not clear the
    // field.
    if (!v.isEmpty())
      Apply(v);
  };
  value("AnimateFlow", [&](const QString &v) { AnimateFlow = StrToBool(v); });
  value("Visible", [&](const QString &v) { Visible = StrToBool(v); });
  value("PenColor", [&](const QString &v) { PenColor = StrToInt(v); });
  value("BrushColor", [&](const QString &v) { BrushColor = StrToInt(v); });
  value("PenWidth", [&](const QString &v) { PenWidth = v; });
  value("FontSize", [&](const QString &v) { FontSize = v; });
  value("ColCurrent", [&](const QString &v) { ColCurrent = StrToInt(v); });
  value("MultCurrent", [&](const QString &v) { MultCurrent = v; });
  value("ColSelected", [&](const QString &v) { ColSelected = StrToInt(v); });
  value("MultSelected", [&](const QString &v) { MultSelected = v; });
  // Only the low 16 bits are kept: 65601 becomes 65.
  value("DrawChar", [&](const QString &v) { DrawCharCode = quint16(StrToInt(v) & 0xFFFF); });
  value("DrawCharSize", [&](const QString &v) { DrawCharSize = StrToInt(v); });
  value("DrawCharColor", [&](const QString &v) { DrawCharColor = StrToInt(v); });
  value("Gradient", [&](const QString &v) { Gradient.ImportHex(v.toLatin1()); });
  value("FWidthSize", [&](const QString &v) { SetWidthTable(FWidthSize, v); });
  value("ShowVert", [&](const QString &v) { VertSize = StrToInt(v); });
  // Only the low 8 bits are kept, with no clamping: 256 becomes 0 and 300 becomes 44.
  value("Opacity", [&](const QString &v) { Opacity = quint8(StrToInt(v) & 0xFF); });
  value("ArrowSize", [&](const QString &v) { ArrowSize = v; });
  // These always take the text, empty when the key is missing.
  DrawField = List.Values(QStringLiteral("DrawField"));
  ColorField = List.Values(QStringLiteral("ColorField"));
  WidthField = List.Values(QStringLiteral("WidthField"));
  ArrowField = List.Values(QStringLiteral("ArrowField"));
  HgtField = List.Values(QStringLiteral("HeightField"));
  FontName = List.Values(QStringLiteral("FontName"));
  // Reached only when every conversion above succeeded; one that throws leaves the flag and the
  // text fields just above as they were.
  NeedToRepaint = true;
}

// Without an Ini the settings go to the file at SettingsIniPath, held by own until the method
// returns.
void VGLayer::SaveInfo(const QString &Sect, TIniFile *Ini) {
  std::unique_ptr<TIniFile> own;
  if (!Ini) {
    own = std::make_unique<TIniFile>(SettingsIniPath());
    Ini = own.get();
  }
  TStringList lines;
  ExportSettings(lines);
  // Keys are written one by one and the section is not cleared first, so keys that ExportSettings
  // leaves out are not touched here.
  for (int i = 0; i < lines.Count(); ++i)
    Ini->WriteString(Sect, lines.Names(i), lines.ValueFromIndex(i));
  // Only the file opened here is updated; a caller passing its own Ini decides when to do that.
  if (own)
    own->UpdateFile();
}

// If the section yields no lines, most fields keep their values, but the width table and the six
// fields read without a check for empty text are cleared.
void VGLayer::LoadInfo(const QString &Sect, const TIniFile &Ini) {
  TStringList lines;
  Ini.ReadSectionValues(Sect, lines);
  ImportSettings(lines);
}
