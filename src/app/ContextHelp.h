#pragma once
// Context help: HTML pages in the folder "Help" beside the program, the
// available ones listed by "Help.Content" (one file name a line). A topic is
// made of the names of the controls from the window down to the control
// under the pointer (or the window's name and the help context), cut to the
// first name and the action's name when the control runs an action; the
// search drops the last name until a page is found.

#include <QString>
#include <QStringList>

struct TContextHelp {
  // The page for Parts (outermost first): "<first> <last>" while there are
  // two or more, then "<first>". Debug takes any page present in the folder;
  // otherwise only pages that Content lists. FirstMiss receives the first
  // candidate that was not found (for the log line), empty when the first
  // was found. Answers the page's path, empty when none.
  static QString FindPage(QStringList Parts, const QString &ProgramDir, bool Debug, const QStringList &Content,
                          QString &FirstMiss);
  // The topic parts of a control chain whose innermost control runs Action
  // (may be empty): the chain cut to its first name, then the action's name.
  static QStringList TopicParts(const QStringList &Chain, const QString &Action);
  // "Не найден файл помощи: " and the candidate.
  static QString MissLine(const QString &Candidate);
};
