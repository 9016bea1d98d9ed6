#pragma once
// Codes and texts of the engine's messages (UTF-8 here; the caller gets
// them in Windows-1251).

#include <string>

namespace sewage {

// Result codes of the entry points; 0 is success.
enum TErrorCode : int {
  ErrMemory = 101,          // out of memory
  ErrInternal = 110,        // unexpected failure inside the engine
  ErrSection = 201,         // a section the engine does not read
  ErrItems = 202,           // too few words in a row
  ErrNode = 203,            // unknown node
  ErrLink = 204,            // unknown link
  ErrCurve = 205,           // unknown curve
  ErrPattern = 206,         // unknown pattern
  ErrNumber = 207,          // unreadable or invalid number
  ErrKeyword = 208,         // unknown keyword
  ErrDate = 209,            // unreadable date, time or step
  ErrDuplicate = 210,       // a name given twice
  ErrSameNodes = 211,       // a link from a node to itself
  ErrCurveOrder = 212,      // curve x values not increasing
  ErrXSect = 213,           // invalid cross-section
  ErrNoSection = 214,       // a row before any section head
  ErrEmpty = 215,           // no nodes or no links
  ErrTimes = 216,           // end before start, or a non-positive step
  ErrRange = 217,           // a number outside what the element can have
  ErrReportStep = 218,      // a report step shorter than the routing step
  // Networks that only dynamic wave routing can take.
  ErrAdverseSlope = 219,    // a conduit rising from its first node to its second
  ErrMultiOutlet = 220,     // a node (not a storage unit) with more than one outlet link
  ErrOutfallOutlet = 221,   // an outfall with an outlet link
  ErrLoop = 222,            // links forming a closed loop
  ErrNoModel = 301,         // no model is open
  ErrNotStarted = 302,      // the simulation was not started
  ErrStep = 303,            // the routing step fell to zero
  ErrNonFinite = 304,       // the routing produced a value that is no number
};

std::string ErrorText(int code);
// "Ошибка 203: неизвестный узел «X» (строка 57, раздел [CONDUITS])"
// A detail, when given, follows after a colon.
std::string MsgInputError(int code, const std::string &word, int line, const std::string &section,
                          const std::string &detail = {});
std::string MsgInputWarning(const std::string &text, int line, const std::string &section);
std::string MsgTooManyErrors();
std::string MsgError(int code);
// "Ошибка 304: ...: глубина в узле «J5» (время 2:15:30)"
std::string MsgRunError(int code, const std::string &what, double seconds);
// The flow routing continuity error at the end of a run, in percent.
std::string MsgContinuity(double percent);

}  // namespace sewage
