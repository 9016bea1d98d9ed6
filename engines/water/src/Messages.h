#pragma once
// Texts of the engine's messages (UTF-8 here; the engine hands them to its
// caller in Windows-1251).

#include <string>

// Short description of an error or warning code.
std::string ErrorText(int code);
// "Ошибка 203: ... (строка 57, раздел [PIPES]): <line>"
std::string MsgInputError(int code, const std::string &word, int line, const std::string &section,
                          const std::string &text);
std::string MsgTooManyErrors();
// Input lines passed over: "Предупреждение: неизвестный параметр «X»
// пропущен (строка 57, раздел [OPTIONS])"; kind 0 an unknown option,
// 1 a junction row repeated word for word, 2 a trace node that does not exist.
std::string MsgInputWarning(int kind, const std::string &word, int line, const std::string &section);
// The default demand pattern named in [OPTIONS] is not among the patterns.
std::string MsgNoDefaultPattern(const std::string &id);
// Error naming one element: "Ошибка 225: ... узел T1".
std::string MsgElementError(int code, const char *kind, const std::string &id);
// Warning of a hydraulic time: "Предупреждение 6 в 5:00:00: ..."
std::string MsgHydWarning(int code, long clockSeconds, const std::string &detail);
std::string MsgNotSupported(const char *entryPoint);
std::string ClockText(long seconds);
