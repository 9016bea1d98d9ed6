#pragma once
// What an engine-text import leaves behind, listed so that nothing is lost
// silently: every section the model has no place for, and every key row of
// a section of settings that the import does not carry. A row whose values
// are the engine's defaults loses nothing and is not listed.

#include <QString>

#include <initializer_list>

class TLoadWarnings;
class TMultyTable;

namespace Inp {

// A key of a settings section: one or two words ("Duration", "Demand Model",
// compared without regard to case) and, for a key the import does not carry,
// the engine's default of the words after it ("DDA"; numbers compare as
// numbers). Default null: the import carries the key. Default "*": no value
// is a default. A default that ends in " *" takes any words after the ones
// before it ("MIXED *": a fully mixed tank, whatever fraction follows). A
// key "*" stands for every row of the section, its element id (word 0) left
// out of the comparison.
struct TKeyRule {
  const char *Key;
  const char *Default;
};

struct TSectionRule {
  enum TKind {
    Carried, // read by the import
    Ignored, // no data of the model (the map's decoration)
    KeyRows, // key rows, listed by the rules of Keys
  };
  const char *Section;
  TKind Kind;
  std::initializer_list<TKeyRule> Keys = {};
};

// Lists in Warnings, once per text with a count, each section of Set that
// Rules do not name, and each key row of a Keys section whose key no rule
// names or whose value differs from its default. Sections named in
// Unlisted (for instance the settings when they are not taken) are passed over.
void ListUncarried(const TMultyTable &Set, std::initializer_list<TSectionRule> Rules, TLoadWarnings &Warnings,
                   std::initializer_list<const char *> Unlisted = {});

} // namespace Inp
