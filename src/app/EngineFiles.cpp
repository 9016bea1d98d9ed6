#include "app/EngineFiles.h"

#include "app/ActionList.h"
#include "app/FileQuestions.h"
#include "core/Errors.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/SaveFile.h"
#include "core/Vocabulary.h"
#include "inp/EpanetFile.h"
#include "inp/SectionTables.h"
#include "inp/SewageExport.h"
#include "inp/SewageImport.h"
#include "inp/WaterExport.h"
#include "inp/WaterImport.h"
#include "map/MapModel.h"
#include "map/LoadWarnings.h"

#include <QFileInfo>
#include <QIODevice>

namespace {

QString Translated(const QString &Text) { return Translator().Str(QStringLiteral("TMainForm"), Text); }

} // namespace

QString TEngineFiles::WaterImportFilter() {
  // EPANET names its files ".inp": they are offered beside the model's own.
  return Translated(QStringLiteral("Файлы модели (*.EPANET)")) + QStringLiteral("|*.epanet|") +
         Translated(QStringLiteral("Файлы EPANET (*.inp)")) + QStringLiteral("|*.inp");
}

QString TEngineFiles::SewageImportFilter() {
  return Translated(QStringLiteral("Файлы модели (*.SWMM)")) + QStringLiteral("|*.swmm|") +
         Translated(QStringLiteral("Файлы SWMM (*.inp)")) + QStringLiteral("|*.inp");
}

bool TEngineFiles::ExportWaterActionExecute() {
  if (!IsWaterModel(FModel.ModelType))
    return false;
  const QString file = ChooseNewFile(QStringLiteral("Модель водоснабжения (*.epanet)|*.epanet"), QStringLiteral(".epanet"));
  if (file.isEmpty())
    return false;
  ExportModelFile(file);
  return true;
}

bool TEngineFiles::ExportSewageActionExecute() {
  if (!IsSewageModel(FModel.ModelType))
    return false;
  const QString file = ChooseNewFile(QStringLiteral("Модель водоотведения (*.swmm)|*.swmm"), QStringLiteral(".swmm"));
  if (file.isEmpty())
    return false;
  ExportModelFile(file);
  return true;
}

void TEngineFiles::ExportModelFile(const QString &FileName) {
  const bool water = IsWaterModel(FModel.ModelType), sewage = IsSewageModel(FModel.ModelType);
  if (!water && !sewage)
    return;
  THideProgress hide;
  Progress().Show(QFileInfo(FileName).completeBaseName(), QStringLiteral("Экспорт"));
  QStringList lines;
  {
    TMultyTable table;
    if (water)
      ExportWaterModel(FModel, table, false, true, -1);
    else
      ExportSewageModel(FModel, table, 0);
    table.ExportToINP(lines);
  }
  if (water)
    lines = EpanetFile::FileText(lines);
  const TUnencodable odd = FindUnencodable(lines);
  const QByteArray bytes = TMultyTable::LinesToAnsi(lines);
  SaveFileWhole(FileName, [&](QIODevice &Stream) {
    if (Stream.write(bytes) != bytes.size())
      throw ERvError(QStringLiteral("Ошибка записи файла %1: %2").arg(FileName, Stream.errorString()));
  });
  Progress().Hide();
  if (const QString warning = UnencodableWarning(odd, FileName); !warning.isEmpty())
    Prompt().Message(TPromptKind::Warning, warning);
}

bool TEngineFiles::ImportWaterActionExecute() {
  if (!IsWaterModel(FModel.ModelType))
    return false;
  const QString file = Prompt().ChooseOpenFiles(QString(), WaterImportFilter(), false).value(0);
  if (file.isEmpty())
    return false;
  ImportWaterFile(file);
  return true;
}

bool TEngineFiles::ImportSewageActionExecute() {
  if (!IsSewageModel(FModel.ModelType))
    return false;
  const QString file = Prompt().ChooseOpenFiles(QString(), SewageImportFilter(), false).value(0);
  if (file.isEmpty())
    return false;
  ImportSewageFile(file);
  return true;
}

QString TEngineFiles::WarningBox(const QStringList &Warnings, bool &Whole) {
  // A box of hundreds of lines does not fit a screen: its beginning, and
  // where the rest is.
  Whole = Warnings.size() <= kBoxLines;
  QString box = QStringLiteral("Импорт модели:\n") + Warnings.mid(0, kBoxLines).join(QLatin1Char('\n'));
  if (!Whole)
    box += QStringLiteral("\n… всего замечаний: %1; полный список - в журнале").arg(Warnings.size());
  return box;
}

void TEngineFiles::Finish(const QStringList &Warnings) {
  Progress().Hide();
  if (!Warnings.isEmpty()) {
    bool whole = true;
    // Without a log to hold the list, the box holds it all.
    const QString box = Hooks.Log ? WarningBox(Warnings, whole)
                                  : QStringLiteral("Импорт модели:\n") + Warnings.join(QLatin1Char('\n'));
    if (!whole) {
      Hooks.Log(QStringLiteral("Импорт модели: замечаний %1").arg(Warnings.size()));
      for (const QString &line : Warnings)
        Hooks.Log(line);
    }
    Prompt().Message(TPromptKind::Warning, box);
  }
  if (Hooks.Imported)
    Hooks.Imported();
}

void TEngineFiles::ImportWaterFile(const QString &FileName) {
  THideProgress hide;
  Progress().Show(FileName, QStringLiteral("Импорт"));
  TMultyTable table;
  table.ImportFromINP(EpanetFile::OwnText(ReadTextLines(FileName)));
  const bool options =
      Prompt().Ask(QStringLiteral("Импортировать настройки расчета из модели ?"), TButtons::YesNo) == TAnswer::Yes;
  TLoadWarnings warnings;
  try {
    ImportWaterModel(FModel, table, options, warnings);
  } catch (...) {
    // What was added before the failure stays (one undo step takes it away):
    // the window shows it before the failure is told.
    Finish(warnings.Lines());
    throw;
  }
  Finish(warnings.Lines());
}

void TEngineFiles::ImportSewageFile(const QString &FileName) {
  THideProgress hide;
  Progress().Show(QFileInfo(FileName).completeBaseName(), QStringLiteral("Импорт"));
  TMultyTable table;
  table.ImportFromINP(ReadTextLines(FileName));
  TLoadWarnings warnings;
  try {
    ImportSewageModel(FModel, table, warnings);
  } catch (...) {
    Finish(warnings.Lines());
    throw;
  }
  Finish(warnings.Lines());
}
