#pragma once
// The program's 8-bit ("ANSI") text is Windows-1251, so that files exchange
// with the Windows program. Every 8-bit conversion goes through here.

#include <QByteArray>
#include <QString>

// 8-bit Windows-1251 bytes to text. Every byte maps to one character (the one
// unassigned byte 0x98 maps to U+0098, so bytes survive a round trip).
QString AnsiToString(const char *Data, qsizetype Len);
QString AnsiToString(const QByteArray &Data);
// Text to Windows-1251; a character the code page lacks becomes "?".
QByteArray StringToAnsi(const QString &S);
// The Windows-1251 byte of one character, or '?' when it has none.
char CharToAnsi(QChar C);
// Appends the Windows-1251 bytes of S to Out, as StringToAnsi would give them,
// without a copy of its own: for writers of many lines.
void AppendAnsi(QByteArray &Out, QStringView S);
// Whether every character of S has a Windows-1251 byte.
bool FitsAnsi(QStringView S);

enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding that a byte-order mark at the start of Data names (Ansi when
// there is none); BomLen receives the mark's length in bytes. Leading bytes
// count as a mark only when the whole rest is sound text in that encoding, so
// Windows-1251 text beginning with "яю", "юя" or "п»ї" stays Windows-1251.
TTextEncoding DetectBom(const QByteArray &Data, int *BomLen = nullptr);
// Text of a file's bytes: by its byte-order mark when it has one, else Windows-1251.
QString DecodeText(const QByteArray &Data);
// Whether Data begins with the bytes of a byte-order mark (sound or not).
bool BeginsLikeBom(const QByteArray &Data);
// The bytes of a text file we write: Windows-1251, unless those bytes would
// read back as another encoding; then UTF-8 with its mark, holding the same
// characters. DecodeText(EncodeText(T)) is always AnsiToString(StringToAnsi(T)).
QByteArray EncodeText(const QString &Text);
