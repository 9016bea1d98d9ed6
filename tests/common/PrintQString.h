#pragma once
// How a test failure prints a QString; one definition for every test kit.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }
