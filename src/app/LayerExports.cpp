#include "app/LayerExports.h"

#include "app/FileQuestions.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/SaveFile.h"
#include "core/AttributeTable.h"
#include "geo/Geometry.h"
#include "geo/VectorLayer.h"
#include "geo/formats/mif/MifLayer.h"
#include "geo/formats/shp/ShapefileLayer.h"
#include "map/MapModel.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

QString SiblingFile(const QString &File, const char *Suffix) {
  const QFileInfo fi(File);
  return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(Suffix);
}

const QString kBmpFilter = QStringLiteral("BMP файлы|*.bmp");

} // namespace

bool ExpMap2FileActionExecute(const QImage &Shown) {
  const QString file = ChooseNewFile(kBmpFilter, QStringLiteral(".bmp"));
  if (file.isEmpty())
    return false;
  SaveFileWhole(file, [&](QIODevice &Stream) {
    if (!Shown.save(&Stream, "BMP"))
      throw ERvError(QStringLiteral("Ошибка записи файла ") + file);
  });
  return true;
}

QSize WholeMapSize(const TAlphaRender &Model, const TFExtent &Extent) {
  // As Map2BMP sizes its picture.
  const double w = Extent.Width() * Model.Scale() * 1.1, h = Extent.Height() * Model.Scale() * 1.1;
  if (!(w >= 1 && h >= 1))
    throw ERvError(QStringLiteral("Изображение всей карты пусто: у слоя труб нет протяженности"));
  // 3 bytes a pixel, rows to whole 4 bytes: a BMP file counts its size in
  // 32 bits, and the picture is held in memory whole while it is drawn.
  constexpr double kLimit = double(std::numeric_limits<qint32>::max()) - 54;
  const double bytes = std::ceil(w * 3 / 4) * 4 * std::ceil(h);
  if (!(bytes <= kLimit) || w > 1e9 || h > 1e9)
    throw ERvError(QStringLiteral("Изображение всей карты (%1 × %2 точек, %3 МБ) слишком велико для файла BMP. "
                                  "Уменьшите масштаб карты и повторите экспорт.")
                       .arg(std::llround(std::min(w, 1e15)))
                       .arg(std::llround(std::min(h, 1e15)))
                       .arg(std::llround(std::min(bytes, 1e18) / 1048576.0)));
  return QSize(int(std::lround(w)), int(std::lround(h)));
}

bool HoleMap2BMPActionExecute(TAlphaRender &Model, VGLayer *Pipes) {
  if (!Pipes)
    return false;
  const TFExtent extent = Pipes->Extent();
  if (extent.IsEmpty())
    throw ERvError(QStringLiteral("Изображение всей карты пусто: в слое труб нет объектов"));
  const QSize size = WholeMapSize(Model, extent);
  const QString file = ChooseNewFile(kBmpFilter, QStringLiteral(".bmp"));
  if (file.isEmpty())
    return false;
  try {
    SaveFileWhole(file, [&](QIODevice &Stream) { Model.Map2BMP(Stream, extent); });
  } catch (const std::bad_alloc &) {
    throw ERvError(QStringLiteral("Недостаточно памяти для изображения всей карты (%1 × %2 точек). "
                                  "Уменьшите масштаб карты и повторите экспорт.")
                       .arg(size.width())
                       .arg(size.height()));
  }
  return true;
}

void WriteLayerSHP(VGLayer &Layer, const QString &File) {
  THideProgress hide;
  Progress().Show(QString(), QStringLiteral("Выгрузка SHP"));
  // The selected rows, all when none is selected: the shape, index and
  // attribute files hold the same objects in the same order, numbered from 1.
  TMemTable &sem = *Layer.Sem();
  bool anySelected = false;
  for (int i = 0; i < sem.Count() && !anySelected; ++i)
    anySelected = sem.GetTag(i) & TTag::kMaskSelected;
  std::vector<int> rows;
  for (int i = 0; i < sem.Count(); ++i)
    if (!anySelected || (sem.GetTag(i) & TTag::kMaskSelected))
      rows.push_back(i);
  SaveLayerShapefiles(Layer, File, rows);
}

bool ExportSHPLayerActionExecute(TAlphaRender &Model) {
  auto *layer = dynamic_cast<VGLayer *>(Model.CurrentLayer);
  if (!layer)
    return false;
  const QString file = ChooseNewFile(QStringLiteral("SHP файлы|*.shp"), QStringLiteral(".shp"));
  if (file.isEmpty())
    return false;
  if (!AskReplaceFiles({SiblingFile(file, ".shx"), SiblingFile(file, ".dbf"), SiblingFile(file, ".cpg")}))
    return false;
  WriteLayerSHP(*layer, file);
  return true;
}

bool ExportAllIn1MIFActionExecute(TAlphaRender &Model) {
  const QString file = ChooseNewFile(QStringLiteral("MIF файлы|*.mif"), QStringLiteral(".mif"));
  if (file.isEmpty())
    return false;
  ExportRenderMIF(file, *Model.GetLayerList());
  return true;
}

namespace {

// The longest file name Windows and Linux both hold: 255 UTF-16 units on
// Windows, 255 bytes of UTF-8 on Linux.
constexpr int kMaxFileNameLength = 255;

// Why Name cannot begin the file name Part - Project, or "" when it can: a
// name must be a file name on Windows and on Linux alike, so that the
// export does the same on either.
QString RefusedDistrictName(const QString &Name, const QString &FileName) {
  if (Name.trimmed().isEmpty())
    return QStringLiteral("пустое название");
  if (!Name.isValidUtf16())
    return QStringLiteral("непарный суррогатный символ");
  static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
  for (const QChar c : Name)
    if (c.category() == QChar::Other_Control || forbidden.contains(c))
      return QStringLiteral("символы < > : \" / \\ | ? * и управляющие символы недопустимы");
  if (Name.contains(QLatin1String("..")))
    return QStringLiteral("две точки подряд недопустимы");
  if (Name.endsWith(QLatin1Char('.')) || Name.endsWith(QLatin1Char(' ')))
    return QStringLiteral("название не может оканчиваться точкой или пробелом");
  // Windows gives these names to devices, with any extension and blanks
  // before it.
  static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³])\\s*(\\..*)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (device.match(Name).hasMatch())
    return QStringLiteral("зарезервированное имя устройства Windows");
  if (FileName.size() > kMaxFileNameLength || FileName.toUtf8().size() > kMaxFileNameLength)
    return QStringLiteral("имя файла «%1» длиннее %2 байт").arg(FileName).arg(kMaxFileNameLength);
  return QString();
}

// A district's name as a message can show it.
QString Shown(const QString &Name) {
  QString s;
  for (qsizetype i = 0; i < Name.size(); ++i) {
    const QChar c = Name[i];
    const bool pair = c.isHighSurrogate() && i + 1 < Name.size() && Name[i + 1].isLowSurrogate();
    if (pair) {
      s += c;
      s += Name[++i];
    } else if (c.isSurrogate()) {
      s += QChar(QChar::ReplacementCharacter);
    } else {
      s += c.category() == QChar::Other_Control ? QChar(QLatin1Char('?')) : c;
    }
  }
  return s;
}

} // namespace

QStringList DistrictFiles(const QStringList &Names, const QString &ProjectFile) {
  const QFileInfo project(ProjectFile);
  QStringList files, refused;
  QSet<QString> used;
  for (const QString &name : Names) {
    QString part = name;
    for (int n = 2; used.contains(part.toLower()); ++n)
      part = name + QStringLiteral(" (%1)").arg(n);
    used.insert(part.toLower());
    const QString fileName = part + QStringLiteral(" - ") + project.fileName();
    if (const QString why = RefusedDistrictName(name, fileName); !why.isEmpty())
      refused << QStringLiteral("«%1»: %2").arg(Shown(name), why);
    files << project.absolutePath() + QLatin1Char('/') + fileName;
  }
  // Every name is checked before any file is written, and every refused one named.
  if (!refused.isEmpty())
    throw ERvError(QStringLiteral("Названия районов не могут быть частью имени файла:\r\n") +
                   refused.join(QStringLiteral("\r\n")));
  return files;
}

bool DivideProjectActionExecute(TAlphaRender &Model, const std::function<QString()> &ProjectFile,
                                const std::function<bool()> &SaveAs) {
  const auto refuse = [](const char *Text) {
    Prompt().Message(TPromptKind::Error, QString::fromUtf8(Text));
    return false;
  };
  VGLayer *districts = Model.GetLayer(QStringLiteral("Model") + QChar(0x08) + QStringLiteral("District"));
  if (!districts)
    return refuse("Слой Районов не найден");
  TMemTable *sem = districts->Sem();
  if (sem->Count() == 0)
    return refuse("Районы не определены");
  const int nameCol = sem->ColID(QStringLiteral("Name"));
  if (nameCol <= 0) {
    sem->LastErr.clear();
    return refuse("Требуемые колонки не найдены");
  }
  QStringList names;
  for (int i = 0; i < sem->Count(); ++i) {
    names << sem->Get(nameCol, sem->GetKey(i), -1);
    if (names.last().trimmed().isEmpty())
      return refuse("Район без названия не допускается");
  }
  DistrictFiles(names, QStringLiteral("project")); // the names, before anything else is asked
  // The files go beside the project: an unnamed model has none yet.
  if (ProjectFile().isEmpty() && (!SaveAs || !SaveAs() || ProjectFile().isEmpty()))
    return false;
  const QStringList files = DistrictFiles(names, ProjectFile());
  if (!AskReplaceFiles(files))
    return false;
  THideProgress hide;
  for (int i = 0; i < sem->Count(); ++i) {
    if (Progress().Show(QStringLiteral("%1/%2").arg(i + 1).arg(sem->Count()), QStringLiteral("Сохранение")))
      return true;
    const std::unique_ptr<TGeometry> area = districts->GetGeom(sem->GetKey(i), false);
    Model.SaveTabBase(files[i], area.get());
  }
  return true;
}
