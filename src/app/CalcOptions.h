#pragma once
// Options of the model that the toolbar toggles switch: each lives in the
// first row of Model:Option as "1" (on) or any other text (off), so it is
// saved with the project and undone like any edit. Also the text of the
// measured-data status with the seconds since its last report.

#include <QString>

class TAlphaRender;

struct TCalcToggle {
  const char *Button;  // the toggle's name
  const char *Caption;
  const char *Hint;
  const char *Option;  // column of Model:Option
  const char *Undo;    // undo transaction caption
};

// sbQuality, sbHDSM, sbAutoLen, sbShowPress, sbShowFlow, sbShowTemp.
constexpr TCalcToggle kCalcToggles[] = {
    {"sbQuality", "Кач", "Расчет качества по окончании расчета гидравлики", "QualCalc", "Расчет качества"},
    {"sbHDSM", "ЗП", "Потребление зависит от давления", "HDSM", "Зависимое потребление"},
    {"sbAutoLen", "Длин", "Автоматический пересчет длины изменяемых звеньев модели", "AutoLen", "Автодлина"},
    {"sbShowPress", "Давление", "Отображение сравнения давления на карте", "ShowPress",
     "Отображать сравнение давления"},
    {"sbShowFlow", "Поток", "Отображение сравнения потока на карте", "ShowFlow", "Отображать сравнение потока"},
    {"sbShowTemp", "Температура", "Отображение сравнения температуры на карте", "ShowTemp",
     "Отображать сравнение температуры"},
};

// True when the model's option is "1".
bool CalcOptionOn(TAlphaRender *Render, const QString &Option);
// The text of the model's option; empty without the option row or column.
QString CalcOptionText(TAlphaRender *Render, const QString &Option);
// Writes "0" over "1" and "1" over anything else in one undo step captioned
// Toggle.Undo; false (nothing done) without an option row.
bool ToggleCalcOption(TAlphaRender *Render, const TCalcToggle &Toggle);
// "Status (N сек.)", empty for an empty status.
QString DataStatusText(const QString &Status, int Seconds);
