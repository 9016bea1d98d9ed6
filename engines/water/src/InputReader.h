#pragma once
// Reader of the network input text (EPANET 2 format with this program's own
// additions: a head value ahead of a pump's keywords, a status word closing
// a valve row, the [PRESS] section, extra [OPTIONS] words and HDSM= in [END]).

#include "Network.h"

#include <functional>
#include <string>

// Reports one message (UTF-8) to the engine's caller.
using TMessageSink = std::function<void(const std::string &)>;

// Reads text into net (in user units, not yet converted). Every error is
// reported with its line; returns 0, or ErrInput when the text has errors.
int ReadNetworkText(const char *text, std::size_t size, TNetwork &net, const TMessageSink &sink);

// Parse state of the [RULES] section (Rules.cpp).
struct TRuleParser {
  int State = -1;     // last clause kind read (-1: no RULE line yet)
  int Errcode = 0;
};
// Parses one line of [RULES]; returns 0 or an error code.
int ParseRuleWords(TNetwork &net, TRuleParser &state, const std::vector<std::string> &tok);

// Completes a network just read: defaults, unit factors, tank volumes, pump
// curve coefficients, curve checks and the conversion to internal units.
// Returns 0 or an error code (each error reported through sink).
int PrepareNetwork(TNetwork &net, const TMessageSink &sink);
