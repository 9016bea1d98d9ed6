/*
 * Builds the engine's Russian message texts from numeric codes. One table pairs codes with short
 * descriptions; ErrorText searches it, and other builders wrap that text with the code number, the
 * offending word, the line, the clock time or the entry point. Input warnings and a few fixed
 * notices carry wording of their own instead of a table row. The functions only return strings and
 * keep no state between calls, so they can be called in any order.
 */
#include "Messages.h"

#include <cstdio>
#include <iterator>

namespace {

// The text of every code, one row each.
struct TCodeText {
  TErrorCode Code;
  const char *Text;
};
// A code without a row still compiles and reads as the general word from ErrorText, so a new
// TErrorCode value needs a row here.
constexpr TCodeText CodeTexts[] = {
  {WarnUnbalanced, "система не сбалансирована"},
  {WarnUnstable, "система неустойчива (достигнуто предельное число итераций)"},
  {WarnDisconnected, "часть сети отсоединена от источников"},
  {WarnPump, "насос не может обеспечить напор или расход"},
  {WarnValve, "клапан не может обеспечить давление или расход"},
  {WarnNegativePressure, "отрицательные давления в узлах"},
  {ErrMemory, "недостаточно памяти"},
  {ErrNoModel, "модель не загружена"},
  {ErrHydNotOpen, "гидравлический расчет не подготовлен"},
  {ErrNoHydResults, "нет результатов гидравлического расчета"},
  {ErrQualNotOpen, "расчет качества воды не подготовлен"},
  {ErrUnsolvable, "не удается решить уравнения гидравлики (система плохо обусловлена)"},
  {ErrQualOrder, "не удается упорядочить узлы по направлению потока для расчета качества воды"},
  {ErrInput, "ошибки во входных данных"},
  {ErrSyntax, "синтаксическая ошибка"},
  {ErrNumber, "недопустимое числовое значение"},
  {ErrUnknownNode, "неизвестный узел"},
  {ErrUnknownLink, "неизвестный участок"},
  {ErrUnknownPattern, "неизвестный график"},
  {ErrUnknownCurve, "неизвестная кривая"},
  {ErrUncontrollable, "нельзя управлять обратным клапаном или клапаном общего назначения"},
  {ErrPressureLimits, "недопустимые пределы давления для расчета с зависимым от давления отбором"},
  {ErrNodeValue, "недопустимое значение свойства узла"},
  {ErrLinkValue, "недопустимое значение свойства участка"},
  {ErrTraceNode, "неизвестный узел трассировки"},
  {ErrKeywordValue, "недопустимое значение параметра"},
  {ErrLineTooLong, "слишком длинная строка"},
  {ErrDuplicateId, "повторяющийся идентификатор"},
  {ErrUnknownPump, "неизвестный насос"},
  {ErrEnergyData, "недопустимые данные энергопотребления"},
  {ErrHoldAtTank, "давление поддерживается не в узле сети (в резервуаре или баке)"},
  {ErrValveAtTank, "регулирующий клапан присоединен к резервуару или баку"},
  {ErrValveJoin, "недопустимое соединение клапанов"},
  {ErrRuleClause, "условие правила стоит не на своем месте"},
  {ErrSameEnds, "начальный и конечный узлы участка совпадают"},
  {ErrTooFewNodes, "в сети недостаточно узлов"},
  {ErrNoTanks, "в сети нет ни резервуара, ни бака"},
  {ErrTankLevels, "недопустимые уровни бака"},
  {ErrPumpNoCurve, "у насоса нет ни напорной кривой, ни мощности"},
  {ErrPumpCurve, "недопустимая напорная кривая насоса"},
  {ErrCurveOrder, "значения X кривой не возрастают"},
  {ErrLoneNode, "узел не присоединен ни к одному участку"},
  {ErrItemCode, "недопустимый код параметра"},
  {ErrBadId, "недопустимый идентификатор"},
  {ErrDemandCategory, "нет такой категории потребления"},
  {ErrQualTypeChange, "тип расчета качества нельзя менять во время расчета качества"},
  {ErrNotSupported, "функция не поддерживается этой версией расчетного модуля"},
  {ErrBadIndex, "номер элемента вне модели"},
  {ErrNullPointer, "не передан адрес значения"},
  {ErrSection, "неизвестный раздел"},
  {ErrOpenFile, "не удается открыть входной файл"},
};

// Compares each row with the rows after it, so every pair is met once; being constexpr, it can be
// evaluated while compiling.
constexpr bool DistinctCodes() {
  for (const TCodeText &a : CodeTexts)
    for (const TCodeText *b = &a + 1; b != std::end(CodeTexts); b++)
      if (a.Code == b->Code) return false;
  return true;
}
// Since ErrorText stops at the first match, a second row for the same code would never be shown;
// this stops the build instead.
static_assert(DistinctCodes(), "a code has two texts");

}  // namespace

std::string ErrorText(int code) {
  for (const TCodeText &row : CodeTexts)
    if (row.Code == code) return row.Text;
  // Reached for codes outside the table, including 0, so callers still get a non-empty text.
  return "ошибка";
}

std::string MsgError(int code) { return "Ошибка " + std::to_string(code) + ": " + ErrorText(code); }

std::string MsgInputError(int code, const std::string &word, int line, const std::string &section,
                          const std::string &text) {
  std::string msg = MsgError(code);
  if (!word.empty()) msg += " «" + word + "»";
  msg += " (строка " + std::to_string(line);
  if (!section.empty()) msg += ", раздел " + section;
  msg += ")";
  if (!text.empty()) msg += ": " + text;
  return msg;
}

std::string MsgTooManyErrors() { return "Дальнейшие ошибки входных данных не выводятся"; }

std::string MsgInputWarning(TInputWarning kind, const std::string &word, int line,
                            const std::string &section) {
  std::string msg;
  // There is no default branch: a new kind without a case would leave only the line and section in
  // the message.
  switch (kind) {
  case TInputWarning::UnknownOption:
    msg = "Предупреждение: неизвестный параметр «" + word + "» пропущен";
    break;
  case TInputWarning::RepeatedJunction:
    msg = "Предупреждение: повторная строка узла «" + word + "» пропущена";
    break;
  case TInputWarning::NoTraceNode:
    msg = "Предупреждение: узел трассировки «" + word + "» не найден, качество воды не рассчитывается";
    break;
  }
  msg += " (строка " + std::to_string(line);
  if (!section.empty()) msg += ", раздел " + section;
  return msg + ")";
}

std::string MsgNoDefaultPattern(const std::string &id) {
  return "Предупреждение: график потребления по умолчанию «" + id +
         "» не найден; потребление без графика постоянно";
}

// Code 225 with kind "бак" and id T1 gives: Ошибка 225: недопустимые уровни бака (бак «T1»).
std::string MsgElementError(int code, const char *kind, const std::string &id) {
  return MsgError(code) + " (" + kind + " «" + id + "»)";
}

// Hours are not wrapped at a day: 90061 seconds come out as 25:01:01. Even the largest 64-bit
// count fits in the 32 characters.
std::string ClockText(long seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", seconds / 3600, (seconds % 3600) / 60,
                seconds % 60);
  return buf;
}

std::string MsgHydWarning(int code, long clockSeconds, const std::string &detail) {
  // Codes up to 100 are worded as warnings, higher ones as errors: code 6 at 18000 seconds starts
  // with "Предупреждение 6 в 5:00:00".
  std::string msg = (IsError(code) ? "Ошибка " : "Предупреждение ") + std::to_string(code) + " в " +
                    ClockText(clockSeconds) + ": " + ErrorText(code);
  if (!detail.empty()) msg += " " + detail;
  return msg;
}

std::string MsgCallError(int code, const char *entryPoint) {
  return "Ошибка " + std::to_string(code) + ": " + entryPoint + ": " + ErrorText(code);
}

std::string MsgNotSupported(const char *entryPoint) { return MsgCallError(ErrNotSupported, entryPoint); }
