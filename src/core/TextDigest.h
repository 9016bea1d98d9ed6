#pragma once
// A digest of a text that does not tell letter case apart: texts that differ
// only in case share it.

#include <QString>

// MD5 of the UTF-8 of the lower-cased text, 32 lower-case hex digits.
QString TextDigest(const QString &S);
