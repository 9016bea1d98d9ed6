#pragma once
// Values quoted in messages. A value comes from a file or a model and may be
// of any length or hold any character; a message stays readable: a long
// value is cut with "…", a control character shows as "?".

#include <QString>
#include <QStringView>

namespace MessageText {

// The longest value a message quotes whole.
inline constexpr int kMaxQuoted = 60;

// Value as a message quotes it.
QString Shown(QStringView Value, int MaxChars = kMaxQuoted);
// Text cut to MaxChars with "…", its characters kept (line breaks included).
QString Cut(QStringView Text, int MaxChars);
// The text holds a control character (U+0000 to U+001F, U+007F to U+009F).
bool HasControl(QStringView Text);

} // namespace MessageText
