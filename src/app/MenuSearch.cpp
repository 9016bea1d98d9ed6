/*
 * Collects menu entries by caption in a recursive walk; the results point into the caller's tree,
 * so they hold only while its entries stay in place.
 */
#include "app/MenuSearch.h"

namespace {

void Walk(const std::vector<TMenuEntry> &Items, const QString &Mask, std::vector<const TMenuEntry *> &Out) {
  for (const TMenuEntry &e : Items) {
    bool considered = e.HasCommand && e.Caption != QLatin1String("-");
    if (considered) {
      if (e.Update)
        e.Update();
      considered = !e.Enabled || e.Enabled();
    }
    if (considered) {
      QString c = e.Caption.trimmed();
      c.remove(QLatin1Char('&'));
      // Mask must already be in upper case, as MenuMatches passes it; an empty one matches every
      // caption.
      if (c.toUpper().contains(Mask))
        Out.push_back(&e);
    }
    Walk(e.Items, Mask, Out);
  }
}

} // namespace

std::vector<const TMenuEntry *> MenuMatches(const std::vector<TMenuEntry> &Top, const QString &Mask) {
  std::vector<const TMenuEntry *> out;
  Walk(Top, Mask.toUpper(), out);
  return out;
}

bool MenuMaskEmpty(const QString &Mask) { return Mask.trimmed().isEmpty(); }
