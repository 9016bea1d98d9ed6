#pragma once
// The export commands of the map and its layers: the drawn map and the whole
// network area as BMP pictures, the current layer as a shapefile, the
// visible layers as one MIF/MID pair, and the water project cut into one
// project file per supply district. Every file is written whole, through a
// temporary file, or not at all, and the files of a shapefile or a MIF/MID
// pair are replaced together (TFileSetSave): the old set or the new one. Questions go through Prompt(), progress
// through Progress(); failures are ERvError with the Russian text.
// User-interface thread only.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class TAlphaRender;
class VGLayer;
struct TFExtent;

// "Экспорт карты в файл ...": Shown, the map as drawn on the screen, into a
// BMP file the save question chooses. False on Cancel.
bool ExpMap2FileActionExecute(const QImage &Shown);

// The size in pixels of the picture Map2BMP draws over Extent at the
// model's scale; raises ERvError, before anything is drawn, when there is
// nothing to draw or the picture is too large for memory or a BMP file.
QSize WholeMapSize(const TAlphaRender &Model, const TFExtent &Extent);
// "Экпорт всей карты в BMP...": the extent of Pipes (nothing without it)
// drawn at 1.1 times the current scale into a BMP file. False when nothing
// was written.
bool HoleMap2BMPActionExecute(TAlphaRender &Model, VGLayer *Pipes);

// Layer as a shapefile: File and, beside it, ".shx", ".dbf" and ".cpg", all
// holding the selected objects (all when none is selected), numbered from 1 in
// row order (objects of another shape kind go to files of their own kind);
// every file of the export is replaced together, or none is.
void WriteLayerSHP(VGLayer &Layer, const QString &File);
// "Экспорт слоя в SHP файл ...": the current layer, when it is a vector
// layer. False when nothing was written.
bool ExportSHPLayerActionExecute(TAlphaRender &Model);

// "Экспорт выбранных слоев в один MIF...": the visible vector layers with
// geometry into one MIF/MID pair. False on Cancel.
bool ExportAllIn1MIFActionExecute(TAlphaRender &Model);

// The project file of each district beside ProjectFile: its folder, the
// district's name, " - " and the project's file name; a name met before (in
// any letter case) gets " (2)", " (3)", ... Every name is checked before
// anything is answered, so that no file is written for a set with a bad
// name: a name must make a file name that Windows and Linux both hold, so
// it may not be empty, hold < > : " / \ | ? *, a control character, a lone
// surrogate or "..", end in a dot or a blank, or be a Windows device name
// (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with any extension), and the file
// name may not be longer than 255 bytes. ERvError names each refused district
// with its reason.
QStringList DistrictFiles(const QStringList &Names, const QString &ProjectFile);
// "Экспорт по районам водоснабжения ...": checks the districts (messages in
// an error box), has an unnamed model saved first (SaveAs; false ends the
// command), asks once before replacing files, then writes one project file
// per district. ProjectFile: the open project's file, empty when unnamed;
// SaveAs names it. False when nothing was written.
bool DivideProjectActionExecute(TAlphaRender &Model, const std::function<QString()> &ProjectFile,
                                const std::function<bool()> &SaveAs);
