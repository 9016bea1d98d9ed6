/*
 * Checks a collector of load warnings that groups equal messages, keeps the places where they
 * occurred and lists them in order of first arrival.
 */
#include "map/LoadWarnings.h"

#include <gtest/gtest.h>

TEST(LoadWarnings, RepeatsAreCountedWithTheirFirstPlaces) {
  TLoadWarnings w;
  EXPECT_TRUE(w.IsEmpty());
  for (int i = 1; i <= 5; ++i)
    w.Add(QStringLiteral("Некорректная ссылка. Слой \"Узлы\""), QStringLiteral("запись %1").arg(i));
  w.Add(QStringLiteral("Неизвестное имя метода \"X\""));
  w.Add(QStringLiteral("Одна"), QStringLiteral("запись 7"));
  EXPECT_EQ(w.Count(), 3);
  EXPECT_EQ(w.Occurrences(QStringLiteral("Некорректная ссылка. Слой \"Узлы\"")), 5);
  EXPECT_EQ(w.Occurrences(QStringLiteral("нет такой")), 0);
  // Five places shrink to the first three, an ellipsis and the total; a single place gets no
  // total, and a message without one stands alone.
  EXPECT_EQ(w.Lines(), (QStringList{
                           QStringLiteral("Некорректная ссылка. Слой \"Узлы\": запись 1, запись 2, запись 3, … (всего: 5)"),
                           QStringLiteral("Неизвестное имя метода \"X\""),
                           QStringLiteral("Одна: запись 7"),
                       }));
  w.Clear();
  EXPECT_TRUE(w.IsEmpty());
  EXPECT_EQ(w.Occurrences(QStringLiteral("Одна")), 0);
}
