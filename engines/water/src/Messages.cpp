#include "Messages.h"

#include <cstdio>

std::string ErrorText(int code) {
  switch (code) {
  case 1: return "система не сбалансирована";
  case 2: return "система неустойчива (достигнуто предельное число итераций)";
  case 3: return "часть сети отсоединена от источников";
  case 4: return "насос не может обеспечить напор или расход";
  case 5: return "клапан не может обеспечить давление или расход";
  case 6: return "отрицательные давления в узлах";
  case 101: return "недостаточно памяти";
  case 102: return "модель не загружена";
  case 103: return "гидравлический расчет не подготовлен";
  case 104: return "нет результатов гидравлического расчета";
  case 105: return "расчет качества воды не подготовлен";
  case 110: return "не удается решить уравнения гидравлики (система плохо обусловлена)";
  case 120: return "не удается упорядочить узлы по направлению потока для расчета качества воды";
  case 200: return "ошибки во входных данных";
  case 201: return "синтаксическая ошибка";
  case 202: return "недопустимое числовое значение";
  case 203: return "неизвестный узел";
  case 204: return "неизвестный участок";
  case 205: return "неизвестный график";
  case 206: return "неизвестная кривая";
  case 207: return "нельзя управлять обратным клапаном или клапаном общего назначения";
  case 208: return "недопустимые пределы давления для расчета с зависимым от давления отбором";
  case 209: return "недопустимое значение свойства узла";
  case 211: return "недопустимое значение свойства участка";
  case 212: return "неизвестный узел трассировки";
  case 213: return "недопустимое значение параметра";
  case 214: return "слишком длинная строка";
  case 215: return "повторяющийся идентификатор";
  case 216: return "неизвестный насос";
  case 217: return "недопустимые данные энергопотребления";
  case 218: return "давление поддерживается не в узле сети (в резервуаре или баке)";
  case 219: return "регулирующий клапан присоединен к резервуару или баку";
  case 220: return "недопустимое соединение клапанов";
  case 221: return "условие правила стоит не на своем месте";
  case 222: return "начальный и конечный узлы участка совпадают";
  case 223: return "в сети недостаточно узлов";
  case 224: return "в сети нет ни резервуара, ни бака";
  case 225: return "недопустимые уровни бака";
  case 226: return "у насоса нет ни напорной кривой, ни мощности";
  case 227: return "недопустимая напорная кривая насоса";
  case 230: return "значения X кривой не возрастают";
  case 233: return "узел не присоединен ни к одному участку";
  case 251: return "недопустимый код параметра";
  case 252: return "недопустимый идентификатор";
  case 253: return "нет такой категории потребления";
  case 262: return "тип расчета качества нельзя менять во время расчета качества";
  case 270: return "функция не поддерживается этой версией расчетного модуля";
  case 271: return "номер элемента вне модели";
  case 272: return "не передан адрес значения";
  case 299: return "неизвестный раздел";
  case 302: return "не удается открыть входной файл";
  default: return "ошибка";
  }
}

std::string MsgInputError(int code, const std::string &word, int line, const std::string &section,
                          const std::string &text) {
  std::string msg = "Ошибка " + std::to_string(code) + ": " + ErrorText(code);
  if (!word.empty()) msg += " «" + word + "»";
  msg += " (строка " + std::to_string(line);
  if (!section.empty()) msg += ", раздел " + section;
  msg += ")";
  if (!text.empty()) msg += ": " + text;
  return msg;
}

std::string MsgTooManyErrors() { return "Дальнейшие ошибки входных данных не выводятся"; }

std::string MsgInputWarning(int kind, const std::string &word, int line, const std::string &section) {
  std::string msg;
  switch (kind) {
  case 0: msg = "Предупреждение: неизвестный параметр «" + word + "» пропущен"; break;
  case 1: msg = "Предупреждение: повторная строка узла «" + word + "» пропущена"; break;
  default: msg = "Предупреждение: узел трассировки «" + word + "» не найден, качество воды не рассчитывается";
  }
  msg += " (строка " + std::to_string(line);
  if (!section.empty()) msg += ", раздел " + section;
  return msg + ")";
}

std::string MsgNoDefaultPattern(const std::string &id) {
  return "Предупреждение: график потребления по умолчанию «" + id +
         "» не найден; потребление без графика постоянно";
}

std::string MsgElementError(int code, const char *kind, const std::string &id) {
  return "Ошибка " + std::to_string(code) + ": " + ErrorText(code) + " (" + kind + " «" + id + "»)";
}

std::string ClockText(long seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", seconds / 3600, (seconds % 3600) / 60,
                seconds % 60);
  return buf;
}

std::string MsgHydWarning(int code, long clockSeconds, const std::string &detail) {
  std::string msg = (code > 100 ? "Ошибка " : "Предупреждение ") + std::to_string(code) + " в " +
                    ClockText(clockSeconds) + ": " + ErrorText(code);
  if (!detail.empty()) msg += " " + detail;
  return msg;
}

std::string MsgNotSupported(const char *entryPoint) {
  return "Ошибка 270: " + std::string(entryPoint) + ": " + ErrorText(270);
}
