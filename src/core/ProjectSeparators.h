#pragma once
// The two control characters of the project's one-line texts. Every writer and
// reader of project files, table text, journal lines and layer settings names
// them through here, so that a file format needs no knowledge of the map model.

#include <QChar>

// Between the group and the name of a full layer name ("Model", U+0008, "Junction").
inline constexpr QChar GroupSep = QChar(0x08);
// Between the items of a project file field, and in place of a line break
// inside a single-line value.
inline constexpr QChar ItemSep = QChar(0x1A);
