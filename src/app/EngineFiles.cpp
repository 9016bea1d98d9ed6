/*
 * Moves the open model to and from engine text files. Each command checks the model's kind, asks
 * for a file and hands it to the method that does the work, which can also be called directly with
 * a name. Export goes from model to section tables, to lines, to bytes, and only then to disk;
 * import goes the other way and changes the model only after the file has been read and parsed.
 * Both imports end in Finish, on success as well as on a failure while the model is being filled.
 */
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

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace {

QString Translated(const QString &Text) { return Translator().Str(QStringLiteral("TMainForm"), Text); }

} // namespace

QString TEngineFiles::WaterImportFilter() {
  // EPANET names its files ".inp": they are offered beside the model's own.
  // The first filter, the one the dialog starts on, shows both.
  return Translated(QStringLiteral("Файлы модели (*.EPANET)")) + QStringLiteral("|*.epanet;*.inp|") +
         Translated(QStringLiteral("Файлы EPANET (*.inp)")) + QStringLiteral("|*.inp");
}

// Captions and patterns alternate between "|" signs, and patterns of one entry are separated by
// ";". The first entry takes both extensions, so an ".inp" file is visible without changing the
// filter.
QString TEngineFiles::SewageImportFilter() {
  return Translated(QStringLiteral("Файлы модели (*.SWMM)")) + QStringLiteral("|*.swmm;*.inp|") +
         Translated(QStringLiteral("Файлы SWMM (*.inp)")) + QStringLiteral("|*.inp");
}

// True means that the export ran to its end. A failed write leaves as an exception, not as false.
bool TEngineFiles::ExportWaterActionExecute() {
  if (!IsWaterModel(FModel.ModelType))
    return false;
  const QString file = ChooseNewFile(QStringLiteral("Модель водоснабжения (*.epanet)|*.epanet|") +
                                         Translated(QStringLiteral("Файлы EPANET (*.inp)")) + QStringLiteral("|*.inp"),
                                     QStringLiteral(".epanet"), StartFolder);
  if (file.isEmpty())
    return false;
  ExportModelFile(file);
  return true;
}

bool TEngineFiles::ExportSewageActionExecute() {
  if (!IsSewageModel(FModel.ModelType))
    return false;
  const QString file = ChooseNewFile(QStringLiteral("Модель водоотведения (*.swmm)|*.swmm|") +
                                         Translated(QStringLiteral("Файлы SWMM (*.inp)")) + QStringLiteral("|*.inp"),
                                     QStringLiteral(".swmm"), StartFolder);
  if (file.isEmpty())
    return false;
  ExportModelFile(file);
  return true;
}

// The whole text is built and encoded before the file is touched, so a failure in the conversion
// cannot harm an existing file of that name.
void TEngineFiles::ExportModelFile(const QString &FileName) {
  const bool water = IsWaterModel(FModel.ModelType), sewage = IsSewageModel(FModel.ModelType);
  if (!water && !sewage)
    return;
  // Covers the ways out by exception; the normal way hides the progress explicitly further down,
  // before a message box comes up.
  THideProgress hide;
  Progress().Show(QFileInfo(FileName).completeBaseName(), QStringLiteral("Экспорт"));
  // Only the water export fills the renamed list; for sewage it stays empty and the notes about
  // numbers are skipped.
  QStringList lines, renamed;
  {
    TMultyTable table;
    // A peer finds the objects by the names the user gave them.
    if (water)
      ExportWaterModel(FModel, table, true, true, -1, &renamed);
    else
      ExportSewageModel(FModel, table, 0);
    table.ExportToINP(lines);
  }
  // Water lines get an extra pass through EpanetFile here, and the water import has its
  // counterpart in OwnText; sewage lines are used as they are. A change on one side has to be
  // matched on the other.
  if (water)
    lines = EpanetFile::FileText(lines);
  // Has to look at the lines before the conversion below: once a character has become "?", it
  // cannot be told from a real question mark.
  const TUnencodable odd = FindUnencodable(lines);
  const QByteArray bytes = TMultyTable::LinesToAnsi(lines);
  SaveFileWhole(FileName, [&](QIODevice &Stream) {
    // A short write counts as a failure too. The exception leaves the callback, so SaveFileWhole
    // does not see the write as completed.
    if (Stream.write(bytes) != bytes.size())
      throw ERvError(QStringLiteral("Ошибка записи файла %1: %2").arg(FileName, Stream.errorString()));
  });
  Progress().Hide();
  if (Hooks.Log) {
    Hooks.Log(QStringLiteral("Экспорт модели: %1").arg(QDir::toNativeSeparators(FileName)));
    if (!renamed.isEmpty())
      Hooks.Log(QStringLiteral("Записаны под номерами (имя пустое, повторяется или не годится в идентификатор): ") +
                renamed.join(QStringLiteral("; ")));
  }
  // Renamed objects and lost characters are gathered into one box, so the user gets at most one
  // message for an export.
  QStringList notes;
  if (!renamed.isEmpty())
    notes << QStringLiteral("Объекты без годного имени (пустое, повторяется или не годится в идентификатор) "
                            "записаны под номерами:\n") +
                 renamed.join(QLatin1Char('\n'));
  if (const QString warning = UnencodableWarning(odd, FileName); !warning.isEmpty())
    notes << warning;
  if (!notes.isEmpty())
    Prompt().Message(TPromptKind::Warning, notes.join(QStringLiteral("\n\n")));
}

bool TEngineFiles::ImportWaterActionExecute() {
  if (!IsWaterModel(FModel.ModelType))
    return false;
  // A cancelled dialog gives an empty list, for which value(0) returns an empty string instead of
  // failing as an index would.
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

// With the limit of 15, a list of 15 is shown whole; a list of 16 shows its first 15 lines and a
// closing line with the total of 16. That closing line points to the log, so the text suits only
// callers that write the list there.
QString TEngineFiles::WarningBox(const QStringList &Warnings, bool &Whole) {
  // A box of hundreds of lines does not fit a screen: its beginning, and
  // where the rest is.
  Whole = Warnings.size() <= kBoxLines;
  QString box = QStringLiteral("Импорт модели:\n") + Warnings.mid(0, kBoxLines).join(QLatin1Char('\n'));
  if (!Whole)
    box += QStringLiteral("\n… всего замечаний: %1; полный список - в журнале").arg(Warnings.size());
  return box;
}

// The order matters: the progress goes first so that it does not stand over the box, the log is
// written before the box refers to it, and the window is refreshed last, also when there were no
// warnings.
void TEngineFiles::Finish(const QString &FileName, const QStringList &Warnings) {
  Progress().Hide();
  // Every import leaves its trace in the log, with all it could not carry.
  if (Hooks.Log) {
    const QString file = QDir::toNativeSeparators(FileName);
    Hooks.Log(Warnings.isEmpty() ? QStringLiteral("Импорт модели: %1").arg(file)
                                 : QStringLiteral("Импорт модели: %1, замечаний %2").arg(file).arg(Warnings.size()));
    for (const QString &line : Warnings)
      Hooks.Log(line);
  }
  if (!Warnings.isEmpty()) {
    bool whole = true;
    // Without a log to hold the list, the box holds it all.
    const QString box = Hooks.Log ? WarningBox(Warnings, whole)
                                  : QStringLiteral("Импорт модели:\n") + Warnings.join(QLatin1Char('\n'));
    Prompt().Message(TPromptKind::Warning, box);
  }
  if (Hooks.Imported)
    Hooks.Imported();
}

// Does not check the model's kind; only the command above does, so a direct caller has to be sure
// that a water model is open.
void TEngineFiles::ImportWaterFile(const QString &FileName) {
  THideProgress hide;
  Progress().Show(FileName, QStringLiteral("Импорт"));
  TMultyTable table;
  // Reading, parsing and the question come before the try block: a failure there has not changed
  // the model, so it goes straight to the caller without a log entry or a refresh.
  table.ImportFromINP(EpanetFile::OwnText(ReadTextLines(FileName)));
  const bool options =
      Prompt().Ask(QStringLiteral("Импортировать настройки расчета из модели ?"), TButtons::YesNo) == TAnswer::Yes;
  // Declared outside the try block so that the handler can still report the warnings gathered up
  // to the failure.
  TLoadWarnings warnings;
  try {
    ImportWaterModel(FModel, table, options, warnings);
  } catch (...) {
    // What was added before the failure stays (one undo step takes it away):
    // the window shows it before the failure is told.
    Finish(FileName, warnings.Lines());
    throw;
  }
  Finish(FileName, warnings.Lines());
}

// Follows the same steps as the water import, but without the question about calculation options.
// The model's kind is again left to the caller.
void TEngineFiles::ImportSewageFile(const QString &FileName) {
  THideProgress hide;
  Progress().Show(QFileInfo(FileName).completeBaseName(), QStringLiteral("Импорт"));
  TMultyTable table;
  table.ImportFromINP(ReadTextLines(FileName));
  TLoadWarnings warnings;
  try {
    ImportSewageModel(FModel, table, warnings);
  } catch (...) {
    // The partly filled model is reported and shown first; the bare throw then passes on the same
    // exception with its type and text unchanged.
    Finish(FileName, warnings.Lines());
    throw;
  }
  Finish(FileName, warnings.Lines());
}
