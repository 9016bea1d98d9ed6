#pragma once
// The generated water network of the engine-text benchmarks: 100,000
// junctions on a grid, about 100,000 pipes, ten 24-hour patterns and
// coordinates, as EPANET input lines.

#include <QStringList>

namespace BenchNet {

inline constexpr int Junctions = 100000;
inline constexpr int Columns = 316; // junctions per row of the grid
inline constexpr int Patterns = 10;

inline QStringList NetworkText() {
  QStringList t;
  t << "[Junctions]";
  for (int i = 0; i < Junctions; ++i)
    t << QStringLiteral("J%1 %2 %3 %4").arg(i).arg(10 + i % 50).arg(0.1 * (i % 7)).arg(i % Patterns);
  t << "[Reservoirs]" << "R1 120";
  t << "[Pipes]" << "P0 R1 J0 100 300 120";
  // A chain along each row, and a link down to the next row every tenth junction.
  int n = 1;
  for (int i = 1; i < Junctions; ++i) {
    if (i % Columns != 0)
      t << QStringLiteral("P%1 J%2 J%3 100 200 110").arg(n++).arg(i - 1).arg(i);
    if (i >= Columns && (i % 10 == 0 || i % Columns == 0))
      t << QStringLiteral("P%1 J%2 J%3 100 150 110").arg(n++).arg(i - Columns).arg(i);
  }
  t << "[Patterns]";
  for (int p = 0; p < Patterns; ++p) {
    QString line = QString::number(p);
    for (int h = 0; h < 24; ++h)
      line += QStringLiteral(" %1").arg(0.5 + 0.05 * ((h + p) % 20));
    t << line;
  }
  t << "[Coordinates]" << "R1 -10 0";
  for (int i = 0; i < Junctions; ++i)
    t << QStringLiteral("J%1 %2 %3").arg(i).arg((i % Columns) * 10).arg((i / Columns) * 10);
  t << "[Times]" << "Duration 24:00" << "[Options]" << "Units LPS";
  return t;
}

} // namespace BenchNet
