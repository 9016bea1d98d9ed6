#pragma once
// Replacing every occurrence of a text, again and again, as the program's
// clean-ups of names and values need it (runs of blanks fold into one).

#include <QString>

// Replaces Old by New until Old no longer occurs, each search from the start
// (so runs collapse: two blanks to one). When New itself contains Old, each
// search continues after the text just inserted, so the call ends.
QString ReplaceAll(const QString &S, const QString &Old, const QString &New);
