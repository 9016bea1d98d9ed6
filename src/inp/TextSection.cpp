// The rows of a section as word lists.

#include "inp/TextSection.h"

#include "core/Errors.h"

#include <limits>

TTextSection::TSpan TTextSection::Keep(QStringView Text) {
  if (Text.isEmpty())
    return {0, 0};
  // Positions are 32-bit: a section beyond that is no engine text.
  if (FPool.size() + Text.size() > std::numeric_limits<int>::max())
    throw ERvError(QStringLiteral("Раздел текста расчетного модуля слишком велик"));
  const TSpan s{int(FPool.size()), int(Text.size())};
  FPool.append(Text);
  return s;
}

void TTextSection::AddRow(int Line, const std::vector<QStringView> &Words, QStringView Comment) {
  for (QStringView w : Words)
    FWords.push_back(Keep(w));
  FRowFirst.push_back(int(FWords.size()));
  FComments.push_back(Keep(Comment));
  FLines.push_back(Line);
  FWidth = std::max(FWidth, int(Words.size()));
}
