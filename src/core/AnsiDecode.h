#pragma once
// 8-bit Windows-1251 text decoded into a string the caller keeps, for
// readers of many fields: the string's memory is used again whenever it
// suffices, where AnsiToString (core/TextCodec.h) makes a new string each
// time. The text is the same as AnsiToString's.

#include <QString>

void AnsiToString(const char *Data, qsizetype Len, QString &Out);
// The same characters written to Out, which has room for Len of them: for
// readers that hand the text on as a view.
void AnsiToChars(const char *Data, qsizetype Len, char16_t *Out);
