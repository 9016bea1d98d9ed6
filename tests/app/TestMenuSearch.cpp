// Finding menu commands by a piece of their caption.
#include "app/MenuSearch.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Command is false for an entry that only opens a submenu and so can never be a result itself.
TMenuEntry Item(const char *Caption, std::vector<TMenuEntry> Items = {}, bool Command = true) {
  TMenuEntry e;
  e.Caption = QString::fromUtf8(Caption);
  e.HasCommand = Command;
  e.Items = std::move(Items);
  return e;
}

// Compares the stored captions, so accelerator marks and outer blanks stay visible in the expected
// lists.
QStringList Captions(const std::vector<const TMenuEntry *> &Found) {
  QStringList l;
  for (const TMenuEntry *e : Found)
    l.append(e->Caption);
  return l;
}

} // namespace

TEST(MenuSearch, CaseAcceleratorsDisabledItemsAndSeparators) {
  bool loaded = false;
  int updates = 0;
  TMenuEntry calc = Item("&Расчет", {Item("Расчет &гидравлики"), Item("-"), Item("ОТЧЕТ расчета")});
  calc.Update = [&] { ++updates; };
  // Both callbacks capture by reference, so the copy of calc placed in the menu below still
  // follows later changes of loaded and counts into updates.
  calc.Enabled = [&] { return loaded; };
  const std::vector<TMenuEntry> menu = {Item("Файл", {Item("  О&ткрыть  "), Item("Сохранить")}, false), calc};

  // While calc is disabled its own caption is left out, yet its items are still searched.
  EXPECT_EQ(Captions(MenuMatches(menu, QStringLiteral("расчет"))),
            (QStringList{QStringLiteral("Расчет &гидравлики"), QStringLiteral("ОТЧЕТ расчета")}));
  EXPECT_EQ(updates, 1); // the update runs before the state is read
  loaded = true;
  EXPECT_EQ(Captions(MenuMatches(menu, QStringLiteral("РАСЧЕТ"))),
            (QStringList{QStringLiteral("&Расчет"), QStringLiteral("Расчет &гидравлики"),
                         QStringLiteral("ОТЧЕТ расчета")}));
  // The accelerator mark is skipped in matching, so "откр" is found in "О&ткрыть", while the entry
  // returned keeps its caption unchanged.
  EXPECT_EQ(Captions(MenuMatches(menu, QStringLiteral("откр"))), QStringList{QStringLiteral("  О&ткрыть  ")});
  EXPECT_TRUE(MenuMatches(menu, QStringLiteral("Файл")).empty()); // no command of its own
  // A separator has the caption "-" but is never a match, even when exactly that is typed.
  EXPECT_TRUE(MenuMatches(menu, QStringLiteral("-")).empty());
  EXPECT_TRUE(MenuMaskEmpty(QStringLiteral("   ")));
  EXPECT_FALSE(MenuMaskEmpty(QStringLiteral(" a ")));
}
