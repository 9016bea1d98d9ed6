#pragma once
// The network self-tests, whose report lines the network test command joins
// into one log: junctions close to another's dead end, links that cross
// themselves, links repeated between the same two nodes, and links whose ends
// lie less than a map unit apart.
//
// Report lines: text, "=" and an object id in decimal, with the object's layer
// as the line's object, so that the log can point at it. The tests select
// (mask bit 0x20, recorded) what they found. User-interface thread only.

#include "core/StringList.h"

#include <memory>

class TAlphaRender;
class VGLayer;

// FindSuspiciousPoints looks at Model:Junction; the others at the given link
// layer (null: an empty report).
std::unique_ptr<TStringList> FindSuspiciousPoints(TAlphaRender &Render);
std::unique_ptr<TStringList> FindLoops(VGLayer *Layer);
std::unique_ptr<TStringList> FindRepeatedLinks(VGLayer *Layer);
std::unique_ptr<TStringList> FindShortLinks(VGLayer *Layer);
