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
// Error naming one element: "Ошибка 225: ... узел T1".
std::string MsgElementError(int code, const char *kind, const std::string &id);
// Warning of a hydraulic time: "Предупреждение 6 в 5:00:00: ..."
std::string MsgHydWarning(int code, long clockSeconds, const std::string &detail);
std::string MsgNotSupported(const char *entryPoint);
std::string ClockText(long seconds);
