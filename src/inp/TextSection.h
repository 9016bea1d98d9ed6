#pragma once
// TTextSection: the rows of one bracketed section as read from an engine
// text, each row a list of words, with its comment and the number of the
// line it came from. All words of a section share one character pool, so a
// section costs memory in proportion to its text, however wide its widest
// row: a section is never spread over one column per word position.

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

class TTextSection {
public:
  int Count() const { return int(FRowFirst.size()) - 1; }
  // The largest number of words of a row.
  int Width() const { return FWidth; }
  int WordCount(int Row) const { return FRowFirst[size_t(Row) + 1] - FRowFirst[size_t(Row)]; }
  // Word N of the row; empty beyond its last word. Valid while the section lives.
  QStringView Word(int Row, int N) const {
    if (N < 0 || N >= WordCount(Row))
      return QStringView();
    const TSpan &w = FWords[size_t(FRowFirst[size_t(Row)] + N)];
    return QStringView(FPool).mid(w.first, w.second);
  }
  QStringView Comment(int Row) const {
    const TSpan &c = FComments[size_t(Row)];
    return QStringView(FPool).mid(c.first, c.second);
  }
  // The 1-based number of the text line the row came from; 0 for a row made
  // otherwise than from a text.
  int Line(int Row) const { return FLines[size_t(Row)]; }

  // Adds a row of Words with its Comment.
  void AddRow(int Line, const std::vector<QStringView> &Words, QStringView Comment);

private:
  using TSpan = std::pair<int, int>; // start and length in FPool
  TSpan Keep(QStringView Text);

  QString FPool;
  std::vector<TSpan> FWords;
  std::vector<int> FRowFirst{0}; // the first word of each row, then the end
  std::vector<TSpan> FComments;
  std::vector<int> FLines;
  int FWidth = 0;
};
