/*
 * Holds the rows that describe the program's settings and applies them to a store. Both the lookup
 * by name and the filling of defaults read the same constant table, so a new setting needs only a
 * new row here. InitSettingsDefaults handles a row by its kind and can be run again without
 * changing values that already fit.
 */
#include "app/SettingsKeys.h"

#include "core/SettingsStore.h"

#include <algorithm>

namespace {

using K = TSettingKind;

// Values follow the field order of TSettingKey: default, minimum, maximum, default text, secret. A
// Spin row must give its range, as the omitted limits are 0 and would force the value to 0. Names
// must differ by more than letter case, or the lookup reaches only the first.
const std::vector<TSettingKey> Keys = {
    {"Основное", "cbUseSeconds", K::Check, "Отображать секунды в записи времени", 1},
    {"Основное", "seCoordPrec", K::Spin, "Точность координат (знаков дробной части)", 2, 0, 9},
    {"Основное", "seDemandPrec", K::Spin, "Точность потребления (знаков дробной части)", 2, 0, 9},
    {"Основное", "sePressPrec", K::Spin, "Точность давления (знаков дробной части)", 1, 0, 9},
    {"Основное", "seFlowPrec", K::Spin, "Точность потока (знаков дробной части)", 1, 0, 9},
    {"Основное", "seTempPrec", K::Spin, "Точность температуры (знаков дробной части)", 1, 0, 9},
    {"Основное", "seRecentCnt", K::Spin, "Фискировано недавних действий", 3, 0, 99},
    {"Основное", "cbMakeBackup", K::Check, "Создавать резервную копию при сохранении", 1},
    {"Основное", "cbCanUndo", K::Check, "Разрешить отмену действий", 1},
    {"Основное", "cbShowGreet", K::Check, "Отображать форму приветствия", 1},
    {"Основное", "cbRecalcCaution", K::Check, "Отображать предупреждение о необходимости пересчета", 1},
    {"Основное", "AutoSaveMinutes", K::Spin, "Время бездействия для автосохранения (в минутах)", 2, 0, 9},
    {"Карта", "sePosError", K::Spin, "Допуск ошибки в точках при указании объекта на карте", 5, 0, 50},
    {"Карта", "seZoomSpeed", K::Spin, "Процент приближения при прокрутке колеса", 20, 0, 150},
    {"Карта", "cbInverseZoom", K::Check, "Инверсия колеса мыши", 0},
    {"Карта", "cbLeftMoves", K::Check, "Сдвиг левой кнопкой", 1},
    {"Карта", "cbMiddleMoves", K::Check, "Сдвиг средней кнопкой", 1},
    {"Карта", "seMultSelected", K::Spin, "Домножение размера выделенных на карте объектов", 5, 0, 50},
    {"SCADA", "seAVGInterval", K::Spin, "Интервал осреднения показаний в минутах", 15, 5, 50},
    {"SCADA", "seHistFrame", K::Spin, "Окно сравнения шаблонов в часах", 6, 3, 50},
    {"SCADA", "seHistDays", K::Spin, "Количество дней для поиска шаблона потребления", 30, 7, 50},
    {"SCADA", "seAnalTimestep", K::Spin, "Шаг анализа в минутах", 5, 1, 50},
    {"SCADA", "seNightInflow", K::Spin, "Количество дней для анализа ночного втекания (с 3:00 до 5:00)", 360, 7, 370},
    {"SCADA", "seInflowPeriod", K::Spin, "Количество дней минимального ночного втекания", 7, 3, 30},
    {"SCADA", "CommandTimeout", K::Spin, "Таймаут получения данных (сек.)", 120, 3, 3600},
    {"Обновление", "AutoUpdateCheck", K::Check, "Поиск обновлений при запуске программы", 0},
    {"Обновление", "UndoUpdatesCheck", K::Check, "Сохранять измененные файлы", 0},
    {"Обновление", "UpdateServer", K::Edit, "Сервер обновлений:", 0, 0, 0, "update.rivelo.ru"},
    {"Отладка", "edDebugFile", K::Edit, "Отладочный файл:"},
    {"Отладка", "cbDebugMode", K::Check, "Режим разработки:", 0},
    {"Отладка", "PrivateRelease", K::Check, "PrivateRelease", 0},
    {"Отладка", "TempDirEdit", K::Edit, "Каталог временных файлов (желательно на SSD):"},
    {"Отладка", "FastRemove", K::Check, "Удаление с перемещением последнего элемента", 1},
    {"Геокодирование", "edDaDataKey", K::Edit, "Ключ сервиса DaData", 0, 0, 0, "", true},
    {"Геокодирование", "edDaDataSecret", K::Edit, "Секретка DaData", 0, 0, 0, "", true},
    {"Геокодирование", "edRegion", K::Edit, "Регион:"},
};

} // namespace

// The table lives as long as the program, so the reference may be kept. It is filled during static
// initialization and should not be used from another file's static initializers.
const std::vector<TSettingKey> &SettingKeys() { return Keys; }

// Searches from the top; "CBUSESECONDS" finds the row cbUseSeconds. The pointer leads into the
// table and is not the caller's to delete.
const TSettingKey *FindSettingKey(const QString &Name) {
  for (const TSettingKey &k : Keys)
    if (Name.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
      return &k;
  return nullptr;
}

void InitSettingsDefaults(TSettings &Store) {
  for (const TSettingKey &k : Keys) {
    const QString name = QLatin1String(k.Name);
    switch (k.Kind) {
    case K::Spin:
      // For seAVGInterval, with default 15 and range 5 to 50, a missing value becomes 15, a stored
      // 3 becomes 5 and 80 becomes 50. The result is written back even when unchanged, so the key
      // exists afterwards.
      Store.SetInt(name, std::clamp(Store.GetInt(name, k.Default), k.Min, k.Max));
      break;
    case K::Check:
      // Reading and writing back brings any accepted spelling to the stored form.
      Store.SetBool(name, Store.GetBool(name, k.Default != 0));
      break;
    case K::Edit:
      // An existing entry is never overwritten. Secret rows are passed over before the store is
      // even asked, so their names do not get into it from here. DefaultText must not be null,
      // because its first character is read.
      if (!k.Secret && Store.Values(name).isEmpty() && *k.DefaultText)
        Store.SetValue(name, QString::fromUtf8(k.DefaultText));
      break;
    }
  }
}
