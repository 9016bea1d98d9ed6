/*
 * Builds a synthetic project as tab-separated text for a benchmark to load back. WriteProject
 * gathers every line in one list, the heading first and then a section per layer, and only then
 * encodes and writes them. Junction and pipe rows end in a geometry cell, packed by Append from
 * NodeAt's positions and turned into text by Hex. Pipes name their ends by the junction layer's
 * key and a row id, so both sections must number junctions alike.
 */
#pragma once
// The generated water model of the project benchmarks: 100,000 junctions and
// 100,000 pipes, ten stored columns each, every pipe tied to two junctions.
#include "core/StringList.h"
#include "core/TextCodec.h"
#include "geo/Geometry.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <sys/resource.h>

namespace BenchProject {

constexpr int Nodes = 100000;
constexpr int Pipes = 100000;
constexpr quint64 JunctionKey = 0x101, PipeKey = 0x102;
inline const QChar Sep(0x08), Item(0x1A);

// The kernel keeps a high-water mark that never falls, so the lines WriteProject held count too if
// it ran in the same process.
inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Integer division gives the row: node 317 is column 1 of row 1, at (10, 10).
inline TFPoint NodeAt(int I) { return {double(I % 316) * 10.0, double(I / 316) * 10.0}; }

inline QString Hex(const QByteArray &Bytes) { return QString::fromLatin1(Bytes.toHex().toUpper()); }

// T alone sets how many bytes are written, so row ids are passed as qint64: a plain int would add
// four bytes instead of eight.
template <class T> inline void Append(QByteArray &B, T V) {
  const T le = qToLittleEndian(V);
  B.append(reinterpret_cast<const char *>(&le), sizeof(T));
}

// Each definition gets a leading tab, so the result joins straight onto the layer's Type item. N
// must not exceed the length of Defs.
inline QString Columns(const char *const *Defs, int N) {
  QString s;
  for (int i = 0; i < N; ++i)
    s += QLatin1Char('\t') + QString::fromUtf8(Defs[i]).replace(QLatin1Char('|'), Item);
  return s;
}

// Writes the generated project to Path, with Extra (whole lines) at its end.
inline void WriteProject(const QString &Path, const QStringList &Extra = {}) {
  // The order here is the order of the cells in the row template below, so a column added or moved
  // needs the same change there.
  static const char *const junctionCols[] = {
      "Name=Название|Type=C", "Elev=Отметка|Type=F",   "Demand=Потребление|Type=F", "Pattern=График|Type=C",
      "Zone=Зона|Type=N",     "Addr=Адрес|Type=C",     "Pressure=Давление|Type=F",  "Note=Примечание|Type=C",
      "Year=Год|Type=N",      "Selected=Выделение|Type=C"};
  static const char *const pipeCols[] = {
      "Name=Название|Type=C", "Length=Длина|Type=F",  "Diam=Диаметр|Type=F", "Rough=Шероховатость|Type=F",
      "Material=Материал|Type=C", "Year=Год|Type=N",  "Status=Состояние|Type=N", "Zone=Зона|Type=N",
      "Note=Примечание|Type=C", "Selected=Выделение|Type=C"};
  QStringList lines = {"Version=300170003000E", "Type=Water", "Projection=0", "OfsX=", "OfsY=", "Edit=45000.00000000", "",
                       "Background=Подложка", "Model=Модель", "Settings=Настройки", "-Edit=Редакторы", "", ""};
  lines << QStringLiteral("Model") + Sep + QStringLiteral("Junction=Узлы") + Item + QStringLiteral("Addr=%1").arg(JunctionKey, 16, 16, QLatin1Char('0')).toUpper() +
               Item + QStringLiteral("Type=VGLayer") + Columns(junctionCols, 10);
  for (int i = 0; i < Nodes; ++i) {
    QByteArray g;
    Append<qint32>(g, 1);
    Append<qint32>(g, 1);
    Append<qint32>(g, 1);
    Append(g, NodeAt(i).X);
    Append(g, NodeAt(i).Y);
    // A row is the id, ten cells and the geometry; the doubled tab leaves Selected empty. Node 0
    // starts 1, J1, 100.00, 0.000, P0.
    lines << QStringLiteral("%1\tJ%1\t%2\t%3\tP%4\t%5\tул. Садовая, %1\t%6\t%7\t%8\t\t%9")
                 .arg(i + 1)
                 .arg(100 + (i % 37) * 0.25, 0, 'f', 2)
                 .arg((i % 11) * 0.125, 0, 'f', 3)
                 .arg(i % 5)
                 .arg(i % 9)
                 .arg(30 + (i % 13) * 0.5, 0, 'f', 1)
                 .arg(i % 10 ? QString() : QStringLiteral("проверить"))
                 .arg(1950 + i % 70)
                 .arg(Hex(g));
  }
  lines << QString()
        << QStringLiteral("Model") + Sep + QStringLiteral("Pipe=Трубы") + Item + QStringLiteral("Addr=%1").arg(PipeKey, 16, 16, QLatin1Char('0')).toUpper() +
               Item + QStringLiteral("Type=VGLayer") + Columns(pipeCols, 10);
  for (int i = 0; i < Pipes; ++i) {
    // The chain closes on itself: i = 99999 joins the junctions with ids 100000 and 1.
    const int a = i % Nodes, b = (i + 1) % Nodes;
    QByteArray g;
    Append<qint32>(g, 3);
    Append<qint32>(g, 1);
    Append<qint32>(g, 2);
    Append(g, NodeAt(a).X);
    Append(g, NodeAt(a).Y);
    Append(g, NodeAt(b).X);
    Append(g, NodeAt(b).Y);
    Append(g, JunctionKey);
    Append<qint64>(g, a + 1);
    Append(g, JunctionKey);
    Append<qint64>(g, b + 1);
    // Ids run on from the junctions, 100001 to 200000, so the two layers share none.
    lines << QStringLiteral("%1\tP%1\t%2\t%3\t0.1\t%4\t%5\t%6\t%7\t\t\t%8")
                 .arg(Nodes + i + 1)
                 .arg(10 + (i % 100) * 0.5, 0, 'f', 1)
                 .arg(100 + (i % 8) * 50)
                 .arg(i % 3 ? QStringLiteral("Сталь") : QStringLiteral("Полиэтилен"))
                 .arg(1950 + i % 70)
                 .arg(i % 3)
                 .arg(i % 9)
                 .arg(Hex(g));
  }
  lines << QString() << QStringLiteral("Model") + Sep + QStringLiteral("Calibr=Калибровки") + Item + QStringLiteral("Type=VGLayer\tName=Название");
  // The devices the completed junction table refers to.
  lines << QString() << QStringLiteral("Model") + Sep + QStringLiteral("Device=Устройства") + Item + QStringLiteral("Type=VGLayer\tName=Название");
  lines << Extra;
  QFile f(Path);
  if (!f.open(QIODevice::WriteOnly))
    return;
  // Opened without text mode, the file gets exactly these line ends, the last line included.
  for (const QString &l : lines) {
    f.write(StringToAnsi(l));
    f.write("\r\n");
  }
}

} // namespace BenchProject
