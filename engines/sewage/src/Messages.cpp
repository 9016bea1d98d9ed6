/*
 * Builds the Russian wording of the engine's errors, warnings and flow balance figure. ErrorText
 * maps a code to a phrase; the functions that take a code put that phrase after the number, then
 * append what the caller knows, such as a word, a place in the input or a run time. No state is
 * kept between calls, so they can be called in any order.
 */
#include "Messages.h"

#include <cstdio>

namespace sewage {

// A code without a case of its own, 0 included, gets the generic text, so a new code needs a case
// here as well as its enum value.
std::string ErrorText(int code) {
  switch (code) {
  case ErrMemory: return "недостаточно памяти";
  case ErrInternal: return "внутренняя ошибка расчёта";
  case ErrSection: return "раздел не поддерживается";
  case ErrItems: return "недостаточно данных в строке";
  case ErrNode: return "неизвестный узел";
  case ErrLink: return "неизвестная связь";
  case ErrCurve: return "неизвестная кривая";
  case ErrPattern: return "неизвестный шаблон";
  case ErrNumber: return "неверное число";
  case ErrKeyword: return "неизвестное ключевое слово";
  case ErrDate: return "неверная дата, время или шаг";
  case ErrDuplicate: return "повторное имя";
  case ErrSameNodes: return "связь соединяет узел сам с собой";
  case ErrCurveOrder: return "значения x кривой не возрастают";
  case ErrXSect: return "неверное сечение";
  case ErrNoSection: return "строка вне раздела";
  case ErrEmpty: return "в модели нет узлов или связей";
  case ErrTimes: return "неверный период расчёта или шаг";
  case ErrRange: return "значение вне допустимого диапазона";
  case ErrReportStep: return "шаг отчёта меньше шага расчёта";
  case ErrAdverseSlope: return "обратный уклон у трубы";
  case ErrMultiOutlet: return "больше одного отводящего звена у узла";
  case ErrOutfallOutlet: return "отводящее звено у выпуска";
  case ErrLoop: return "замкнутый контур через звено";
  case ErrNoModel: return "модель не загружена";
  case ErrNotStarted: return "расчёт не начат";
  case ErrStep: return "шаг расчёта стал нулевым";
  case ErrNonFinite: return "расчёт дал недопустимое значение (не число или бесконечность)";
  default: return "неизвестная ошибка";
  }
}

// Empty or non-positive arguments drop their part of the text. The section is printed inside the
// line's brackets, so without a positive line it is left out too.
std::string MsgInputError(int code, const std::string &word, int line, const std::string &section,
                          const std::string &detail) {
  std::string text = "Ошибка " + std::to_string(code) + ": " + ErrorText(code);
  if (!word.empty()) text += " «" + word + "»";
  if (line > 0) text += " (строка " + std::to_string(line);
  if (line > 0 && !section.empty()) text += ", раздел [" + section + "]";
  if (line > 0) text += ")";
  if (!detail.empty()) text += ": " + detail;
  return text;
}

// Unlike MsgInputError, this prints line and section unconditionally, so the caller must have
// both.
std::string MsgInputWarning(const std::string &text, int line, const std::string &section) {
  return "Предупреждение: " + text + " (строка " + std::to_string(line) + ", раздел [" + section + "])";
}

std::string MsgTooManyErrors() { return "Слишком много ошибок во входных данных; остальные не показаны"; }

std::string MsgError(int code) { return "Ошибка " + std::to_string(code) + ": " + ErrorText(code); }

std::string MsgRunError(int code, const std::string &what, double seconds) {
  // A NaN fails both comparisons and, like a negative time, shows as 0:00:00.
  const long s = seconds >= 0 && seconds < 1e12 ? long(seconds) : 0;
  char clock[48];
  // Hours don't wrap at a day: 8130 s gives 2:15:30 and 90000 s gives 25:00:00.
  std::snprintf(clock, sizeof clock, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return MsgError(code) + ": " + what + " (время " + clock + ")";
}

// The value must already be in percent, as it is not scaled here: 0.5 prints as 0.500 %.
std::string MsgContinuity(double percent) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", percent);
  return std::string("Ошибка баланса расхода (неувязка непрерывности): ") + buf + " %";
}

}  // namespace sewage
