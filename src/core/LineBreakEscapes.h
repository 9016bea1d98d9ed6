#pragma once
// Multi-line values inside the one-line texts of project files, table text and
// layer settings: each line break stands as ItemSep (U+001A), and the project
// reader takes a TAB-separated field back apart into its lines.

#include <QString>

class TStringList;

// CR becomes U+001A, LF is dropped, then one U+001A at the very end is dropped.
QString EscapeLineBreaks(const QString &S);
// U+001A becomes CR.
QString UnescapeLineBreaks(const QString &S);
// Puts the TAB-delimited field starting at Index (1-based) into List as lines
// (U+001A read as a line break) and answers the position after its TAB; 0 and
// List untouched when Index is past the end of Line.
int SplitFileField(const QString &Line, TStringList &List, int Index);
