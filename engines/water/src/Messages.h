#pragma once
// Codes and texts of the engine's messages (UTF-8 here; the engine hands
// them to its caller in Windows-1251).

#include "../include/WaterEngine.h"

#include <cstdint>
#include <string>

// Result codes of the entry points and of the engine's steps; 0 is success.
// The numbers are those the C interface returns and must not change; the
// codes the public header names take their values from it.
enum TErrorCode : int {
  WarnUnbalanced = 1,        // the trials ran out before the flows settled
  WarnUnstable = 2,          // the trials ran out while statuses kept changing
  WarnDisconnected = 3,      // junctions with a demand cut off from every source
  WarnPump = 4,              // a pump cannot give its head or flow
  WarnValve = 5,             // a valve cannot hold its pressure or flow
  WarnNegativePressure = 6,  // junctions below zero pressure
  ErrMemory = 101,           // out of memory
  ErrNoModel = WE_ERR_NO_MODEL,           // 102: no model has been read
  ErrHydNotOpen = WE_ERR_HYD_NOT_OPEN,    // 103: hydraulics not opened or initialised
  ErrNoHydResults = 104,     // no hydraulic results
  ErrQualNotOpen = 105,      // the water quality run is not ready
  ErrUnsolvable = 110,       // the head equations cannot be solved; also any
                             // unexpected failure inside an entry point
  ErrQualOrder = 120,        // nodes cannot be put in flow order for water quality
  ErrInput = 200,            // the input text has errors (each reported apart)
  ErrSyntax = 201,           // a row that cannot be read
  ErrNumber = 202,           // an invalid number
  ErrUnknownNode = 203,      // unknown node (or node index)
  ErrUnknownLink = 204,      // unknown link (or link index)
  ErrUnknownPattern = 205,   // unknown pattern
  ErrUnknownCurve = 206,     // unknown curve
  ErrUncontrollable = 207,   // a check valve or general purpose valve given a status
  ErrPressureLimits = 208,   // pressure limits of pressure-dependent demands
  ErrNodeValue = 209,        // invalid value of a node property
  ErrLinkValue = 211,        // invalid value of a link property
  ErrTraceNode = 212,        // unknown trace node
  ErrKeywordValue = 213,     // a keyword or option value not among those allowed
  ErrLineTooLong = 214,      // a line too long
  ErrDuplicateId = 215,      // an id given twice
  ErrUnknownPump = 216,      // unknown pump (or pump index)
  ErrEnergyData = 217,       // invalid energy data
  ErrHoldAtTank = 218,       // a pressure held at a tank or reservoir
  ErrValveAtTank = 219,      // a control valve joined to a tank or reservoir
  ErrValveJoin = 220,        // control valves joined in a way they cannot work
  ErrRuleClause = 221,       // a rule clause out of its place
  ErrSameEnds = 222,         // a link from a node to itself
  ErrTooFewNodes = 223,      // fewer than two nodes
  ErrNoTanks = 224,          // neither a tank nor a reservoir
  ErrTankLevels = 225,       // tank levels outside what the tank can hold
  ErrPumpNoCurve = 226,      // a pump with neither a head curve nor a power
  ErrPumpCurve = 227,        // a pump head curve that is no curve of a pump
  ErrCurveOrder = 230,       // curve x values not increasing
  ErrLoneNode = 233,         // a node no link joins
  ErrItemCode = 251,         // invalid property code
  ErrBadId = 252,            // invalid id (too long)
  ErrDemandCategory = 253,   // no such demand category
  ErrQualTypeChange = 262,   // quality type changed while a quality run is open
  ErrNotSupported = WE_ERR_NOT_SUPPORTED,  // 270: entry point not provided
  ErrBadIndex = WE_ERR_BAD_INDEX,          // 271: element index outside the model
  ErrNullPointer = WE_ERR_NULL_POINTER,    // 272: no address given to read or fill
  ErrSection = 299,          // unknown section
  ErrOpenFile = 302,         // the input file cannot be opened
};

// Codes up to this one are warnings: the step's results are usable.
constexpr int MaxWarningCode = 100;
inline bool IsError(int code) { return code > MaxWarningCode; }

// Input rows passed over with a warning.
enum class TInputWarning : std::uint8_t {
  UnknownOption,     // an option the engine does not know
  RepeatedJunction,  // a junction row repeated word for word
  NoTraceNode,       // a trace node that does not exist
};

// Short description of an error or warning code.
std::string ErrorText(int code);
// "Ошибка 101: недостаточно памяти"
std::string MsgError(int code);
// "Ошибка 203: ... (строка 57, раздел [PIPES]): <line>"
std::string MsgInputError(int code, const std::string &word, int line, const std::string &section,
                          const std::string &text);
std::string MsgTooManyErrors();
// Input lines passed over: "Предупреждение: неизвестный параметр «X»
// пропущен (строка 57, раздел [OPTIONS])".
std::string MsgInputWarning(TInputWarning kind, const std::string &word, int line,
                            const std::string &section);
// The default demand pattern named in [OPTIONS] is not among the patterns.
std::string MsgNoDefaultPattern(const std::string &id);
// Error naming one element: "Ошибка 225: ... узел T1".
std::string MsgElementError(int code, const char *kind, const std::string &id);
// Warning of a hydraulic time: "Предупреждение 6 в 5:00:00: ..."
std::string MsgHydWarning(int code, long clockSeconds, const std::string &detail);
// A call refused: "Ошибка 251: ENsetlinkvalue: ..."
std::string MsgCallError(int code, const char *entryPoint);
std::string MsgNotSupported(const char *entryPoint);
std::string ClockText(long seconds);
