#pragma once
// Full layer names of the model layers the engine texts read and write.

#include <QChar>
#include <QString>

namespace Inp {

// Group, U+0008 and name.
inline QString Full(const char *Group, const char *Name) {
  return QString::fromLatin1(Group) + QChar(0x08) + QString::fromLatin1(Name);
}

} // namespace Inp
