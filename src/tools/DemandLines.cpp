/*
 * Reads and edits demand kept as parallel lines of two cells, where line k of the pattern cell
 * belongs to line k of the volume cell, and fills such cells for many junctions at once. Small
 * helpers split and join the cells; DeleteNodeDemand and AddNodeDemand change one junction and
 * serve the commands that spread a volume over an area or by address. The address commands pass
 * the texts of both sides through AddressKey, collect the junctions' keys in a sorted index and
 * look each object up there. Cancel ends the long loops between two rows, and nothing is rolled
 * back here.
 */
#include "tools/DemandLines.h"

#include "core/IdSearch.h"
#include "core/Numbers.h"
#include "core/SettingsStore.h"
#include "core/Progress.h"
#include "core/Prompt.h"
#include "core/TextLines.h"
#include "core/TextReplace.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/ParamDialog.h"
#include "tools/ToolDialogs.h"
#include "tools/WalkProgress.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr quint8 kSelected = 0x20;
// Map units: an address object without a matching junction address takes
// the nearest junction closer than this.
constexpr double kNearestJunction = 100;

const QChar kSep(0x08);

QString FullName(const char *Group, const char *Name) { return QLatin1String(Group) + kSep + QLatin1String(Name); }

void PutIfChanged(TMemTable &Sem, int Col, qint64 ID, const QString &Old, const QString &New) {
  // Old has to be the text the cell holds now; when the new text equals it, no write takes place.
  if (New != Old)
    Sem.Put(Col, ID, New, 0);
}

QString Setting(const char *Key) { return ProgramSettings->Values(QLatin1String(Key)); }

// Address keys with the junction row each came from, sorted without regard
// to letter case (then by code, so that keys equal to the letter lie side by
// side) and looked up by binary search.
class TAddressIndex {
public:
  struct TRun {
    // An index into the sorted list, to be passed to Pos, and not a table row itself.
    int First = 0;
    int Count = 0; // 0: not found
  };
  void Add(const QString &Key, int Pos) {
    if (!Key.isEmpty()) // an empty line names no address
      FList.push_back({Key, Key.toCaseFolded(), Pos});
  }
  // Find searches by halves, so Sort has to run after the last Add and before the first Find.
  void Sort() {
    std::sort(FList.begin(), FList.end(), [](const TEntry &A, const TEntry &B) {
      const int c = A.Folded.compare(B.Folded);
      return c != 0 ? c < 0 : A.Key < B.Key;
    });
  }
  void Clear() { FList.clear(); }
  int Pos(int Index) const { return FList[size_t(Index)].Pos; }
  // The run of keys equal to the letter to the key found: the key itself when
  // the list holds it, else the first one that differs only in letter case.
  TRun Find(const QString &Key) const {
    // Take the keys "Lenina 5" once and "lenina 5" twice, sorted in that order. Find("lenina 5")
    // gives First 1 and Count 2. Find("LENINA 5") has no exact key and falls back to the first
    // spelling: First 0, Count 1.
    const QString folded = Key.toCaseFolded();
    auto lo = std::lower_bound(FList.begin(), FList.end(), folded,
                               [](const TEntry &E, const QString &F) { return E.Folded < F; });
    if (lo == FList.end() || lo->Folded != folded)
      return {};
    // The test on Folded confines the search to the group of equal folded keys. Entries behind the
    // group answer false, which keeps the range partitioned as lower_bound needs it, even where
    // their keys are lower by code.
    auto exact = std::lower_bound(
        lo, FList.end(), Key, [&folded](const TEntry &E, const QString &K) { return E.Folded == folded && E.Key < K; });
    const auto first = exact != FList.end() && exact->Key == Key ? exact : lo;
    auto last = first;
    while (last != FList.end() && last->Key == first->Key)
      ++last;
    return {int(first - FList.begin()), int(last - first)};
  }

private:
  struct TEntry {
    QString Key, Folded;
    int Pos;
  };
  std::vector<TEntry> FList;
};

// The keys of the Addr lines of the junctions that Take accepts, each with
// the junction's row position, sorted.
void CollectJunctionKeys(VGLayer &Junc, int AddrCol, const QString &Region, bool SplitLines,
                         const std::function<bool(qint64 ID)> &Take, TAddressIndex &Keys) {
  TMemTable &sem = *Junc.Sem();
  // Keys are added to those the index already holds, so a caller that reuses it clears it first.
  // The row positions stored here are good only as long as no junction row is added or removed.
  for (int pos = 0; pos < sem.Count(); ++pos) {
    const qint64 id = sem.GetKey(pos);
    if (!Take(id))
      continue;
    if (SplitLines) {
      // Each line is an address of its own. A junction with the same address on two lines enters
      // twice and counts twice in the run.
      for (const QString &line : CellLines(sem, AddrCol, id))
        Keys.Add(AddressKey(line, Region), pos);
    } else {
      const QString addr = sem.Get(AddrCol, id, -1);
      if (!addr.isEmpty())
        Keys.Add(AddressKey(addr, Region), pos);
    }
  }
  Keys.Sort();
}

} // namespace

std::mt19937 &DemandRandom() {
  // Seeded once, at the first call. The reference lets all callers draw on from one sequence; a
  // copy of the engine would repeat numbers.
  static std::mt19937 random{std::random_device{}()};
  return random;
}

// ---------------------------------------------------------------------------
// Cells as line lists

QString CellText(TMemTable &Sem, int Col, qint64 ID) {
  const int pos = Sem.IndexOf(ID);
  // A calculated cell, or the table's own failure for a missing id.
  if (pos < 0 || Sem.IsVirtGet(Col))
    return Sem.Get(Col, ID, -1);
  // The view is copied into a string at once, so callers may write the cell while they still use
  // the old text.
  return Sem.StoredView(Col, pos).toString();
}

QStringList SplitLines(const QString &Text) {
  QStringList lines;
  for (QStringView l : TextLines::Split(Text))
    lines.append(l.toString());
  return lines;
}

QStringList CellLines(TMemTable &Sem, int Col, qint64 ID) { return SplitLines(CellText(Sem, Col, ID)); }

QString JoinLines(const QStringList &Lines) { return TextLines::Joined(Lines); }

QString PatternChoices(VGLayer &DPat, int NameCol) {
  TMemTable &sem = *DPat.Sem();
  QString text;
  // The part before the equals sign is the pattern's id; the choosers return it, and Pattern lines
  // are compared with it as text.
  for (int i = 0; i < sem.Count(); ++i) {
    const qint64 id = sem.GetKey(i);
    text += QString::number(id) + QLatin1Char('=') + sem.Get(NameCol, id, -1) + QStringLiteral("\r\n");
  }
  return text;
}

// ---------------------------------------------------------------------------
// Address keys

QString AddressKey(const QString &Text, const QString &Region) {
  // Two addresses compare properly only if both came through here with the same region. Letter
  // case is left alone, as TAddressIndex deals with it.
  const QString region = Region.trimmed();
  QString s = Text;
  // Punctuation goes first, because "г.Казань" turns into "г Казань" only by this step. With the
  // region Казань, "г.Казань, Мира 5" becomes "г Казань  Мира 5", then "Казань  Мира 5", and the
  // double space shrinks to one: "Казань Мира 5".
  s.replace(QLatin1Char(','), QLatin1Char(' '));
  s.replace(QLatin1Char('.'), QLatin1Char(' '));
  s = ReplaceAll(s, QStringLiteral("г ") + region, region);
  s = ReplaceAll(s, QStringLiteral("  "), QStringLiteral(" "));
  return TextLines::TrimControls(s);
}

// ---------------------------------------------------------------------------
// One junction

bool ChoosePattern(VGLayer &DPat, int NameCol, const QString &Caption, QString &PatternID) {
  // Cleared before asking, so that no earlier id is left with the caller after Cancel.
  PatternID.clear();
  TStringList values;
  if (!AskParams(ParamRequest(Caption, {ParamRow(QStringLiteral("LUValue"), QStringLiteral("Значение"), "L", "",
                                                 ListCell(PatternChoices(DPat, NameCol)))}),
                 values))
    return false;
  PatternID = values.Values(QStringLiteral("LUValue"));
  return true;
}

bool ChooseDemandPattern(TAlphaRender &Render, QString &PatternID) {
  PatternID.clear();
  VGLayer *dpat = Render.GetLayer(FullName("Table", "DPattern"));
  const int name = dpat ? dpat->Sem()->ColID(QStringLiteral("Name")) : 0;
  // This also covers a missing table, for which name is 0, so dpat can be used below.
  if (name <= 0)
    return false;
  return ChoosePattern(*dpat, name, QStringLiteral("Выбор графика потребления"), PatternID);
}

void DeleteNodeDemand(VGLayer &Layer, qint64 ID, const QString &PatternID) {
  TMemTable &sem = *Layer.Sem();
  const int patCol = sem.ColID(QStringLiteral("Pattern")), volCol = sem.ColID(QStringLiteral("Demand"));
  if (patCol <= 0 || volCol <= 0)
    return;
  const QString oldP = CellText(sem, patCol, ID), oldV = CellText(sem, volCol, ID);
  QStringList p = SplitLines(oldP), v = SplitLines(oldV);
  // Removes the pattern's lines that have a volume. With p = [4, 7, 4], v = [1, 2, 3] and the
  // pattern 4, the first round leaves [7, 4] and [2, 3], the second [7] and [2]. The loop also
  // ends at a match lying past the last volume, and that line stays.
  for (;;) {
    const qsizetype k = p.indexOf(PatternID);
    if (k < 0 || k >= v.size())
      break;
    v.removeAt(k);
    p.removeAt(k);
  }
  // Old and new text are compared cell by cell, so a cell that comes out the same is not written.
  // A single remaining pattern goes in as bare text, not through JoinLines.
  PutIfChanged(sem, patCol, ID, oldP, p.size() == 1 ? p.first() : JoinLines(p));
  PutIfChanged(sem, volCol, ID, oldV, JoinLines(v));
}

bool AddNodeDemand(VGLayer &Layer, qint64 ID, const QString &PatternID, double Volume) {
  TMemTable &sem = *Layer.Sem();
  int patCol = sem.ColID(QStringLiteral("Pattern")), volCol = sem.ColID(QStringLiteral("Demand"));
  // Each of the two columns falls back on its own to its DW name when the layer lacks the usual
  // one.
  if (volCol <= 0)
    volCol = sem.ColID(QStringLiteral("DWFlow"));
  if (patCol <= 0)
    patCol = sem.ColID(QStringLiteral("DWPattern"));
  if (patCol <= 0 || volCol <= 0)
    return false;
  QStringList p = CellLines(sem, patCol, ID), v = CellLines(sem, volCol, ID);
  const qsizetype k = p.indexOf(PatternID);
  if (k < 0) {
    v.insert(0, FloatToFixed(Volume, 8));
    p.insert(0, PatternID);
  } else if (k < v.size()) {
    // Eight decimals limit the rounding, which repeats with each small portion AddAreaDemand adds
    // to the same line.
    v[k] = FloatToFixed(StrToFloat(v[k]) + Volume, 8);
  } else {
    // The pattern stands there without a volume line: neither cell is written, and false tells the
    // caller.
    return false;
  }
  sem.Put(patCol, ID, JoinLines(p), 0);
  sem.Put(volCol, ID, JoinLines(v), 0);
  return true;
}

// ---------------------------------------------------------------------------
// The whole model

void AddAreaDemand(TAlphaRender &Render, const TIntList &Junctions) {
  VGLayer *junc = Render.GetLayer(FullName("Model", "Junction"));
  VGLayer *dpat = Render.GetLayer(FullName("Table", "DPattern"));
  const int nameCol = dpat ? dpat->Sem()->ColID(QStringLiteral("Name")) : 0;
  const int n = Junctions.Count();
  if (!junc || !dpat || n == 0)
    return;
  QString choices = PatternChoices(*dpat, nameCol > 0 ? nameCol : 0);
  // The closing line break is cut, as it would leave an empty last line in the list of choices.
  if (choices.endsWith(QStringLiteral("\r\n")))
    choices.chop(2);
  TStringList values;
  if (!AskParams(
          ParamRequest(QStringLiteral("Добавление потребления/утечек на область"),
                       {ParamRow(QStringLiteral("DemPat"), QStringLiteral("Неравномерность потребления"), "L", "*",
                                 ListCell(choices)),
                        ParamRow(QStringLiteral("DemVol"), QStringLiteral("Объем потребления"), "F", "*", QString())}),
          values))
    return;
  double total = StrToFloat(values.Values(QStringLiteral("DemVol")));
  // A volume of 100 over 4 junctions gives portions of 2.5 and so 40 draws. Each junction gets 10
  // of them on average, but the actual split is random.
  const double portion = total / n / 10;
  const QString pattern = values.Values(QStringLiteral("DemPat"));
  // A portion that is no positive finite number would never use the volume up.
  if (!std::isfinite(total) || !(portion > 0) || !std::isfinite(portion))
    return;
  // Both bounds belong to the range, hence n - 1; the return for n == 0 above keeps the range
  // valid.
  std::uniform_int_distribution<int> pick(0, n - 1);
  // Ten portions per junction, one more where the subtraction rounds short;
  // the bound only guards against a rounding that never reaches zero.
  for (qint64 left = qint64(n) * 10 + 2; total > 0 && left > 0; --left) {
    AddNodeDemand(*junc, Junctions.GetKey(pick(DemandRandom())), pattern, portion);
    total -= portion;
  }
  junc->NeedToRepaint = true;
}

QString ReplaceDemandFromAddresses(TAlphaRender &Render) {
  // The answer is a message when something required is missing and empty otherwise, also after
  // Cancel. Therefore result is set ahead of each check and cleared once they have passed.
  QString result = QStringLiteral("Не выбран слой потребления");
  VGLayer *junc = Render.GetLayer(FullName("Model", "Junction"));
  auto *addrLayer = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!junc || !addrLayer)
    return result;
  result = QStringLiteral("В слое не найдены требуемые поля (DaData, Vol, Addr)");
  TMemTable &addr = *addrLayer->Sem();
  TMemTable &jsem = *junc->Sem();
  const int dadataCol = addr.ColID(QStringLiteral("DaData")), volCol = addr.ColID(QStringLiteral("Vol"));
  const int jAddrCol = jsem.ColID(QStringLiteral("Addr"));
  if (dadataCol <= 0 || volCol <= 0 || jAddrCol <= 0)
    return result;
  result.clear();
  QString pattern;
  if (!ChooseDemandPattern(Render, pattern))
    return result;
  const QString region = Setting("edRegion");
  THideProgress hide;
  TWalkProgress progress;

  // Every junction loses its lines of the pattern; dead ends (one tied link)
  // are matched first, since an address shared by a dead end and a pass-through
  // junction belongs to the consumer's own inlet.
  const int jCount = jsem.Count();
  for (int pos = 0; pos < jCount; ++pos) {
    if (progress.Percent(pos, jCount, QStringLiteral("Подготовка")))
      return result;
    // This loop has to finish before any volume is added, or it would delete the new demand again.
    // After Cancel the junctions visited so far have already lost their lines.
    DeleteNodeDemand(*junc, jsem.GetKey(pos), pattern);
  }
  auto tiedLinks = [junc](qint64 ID) { return junc->GetSlaveList(ID, nullptr, nullptr); };
  TAddressIndex keys;
  CollectJunctionKeys(
      *junc, jAddrCol, region, true, [&](qint64 ID) { return tiedLinks(ID) == 1; }, keys);

  const int aCount = addr.Count();
  // Indexed by row position in the address table and shared by the three passes, so that an object
  // matched once is not served again.
  std::vector<char> done(size_t(aCount), 0);
  // keys is captured by reference: the same code looks among the dead ends first and, once the
  // index is refilled, among the other junctions.
  auto pass = [&](const QString &Oper) -> bool {
    for (int pos = 0; pos < aCount; ++pos) {
      if (progress.Percent(pos, aCount, Oper))
        return false;
      const qint64 id = addr.GetKey(pos);
      const QString text = addr.Get(dadataCol, id, -1);
      if (done[size_t(pos)] || text.isEmpty())
        continue;
      const TAddressIndex::TRun run = keys.Find(AddressKey(text, region));
      if (run.Count == 0)
        continue;
      // Set before the volume is looked at, so an object that has a match but no usable volume is
      // left alone by the later passes.
      done[size_t(pos)] = 1;
      // The volume is divided among the matching lines: 12 at an address found three times gives 4
      // to each. Text that is no number counts as 0.
      const double share = StrToFloatDefault(addr.Get(volCol, id, -1), 0) / run.Count;
      // A missing volume ("NAN") must not turn the junctions' demand into NAN.
      if (share == 0 || !std::isfinite(share))
        continue;
      for (int k = 0; k < run.Count; ++k)
        AddNodeDemand(*junc, jsem.GetKey(keys.Pos(run.First + k)), pattern, share);
    }
    return true;
  };
  if (!pass(QStringLiteral("Проход 1/3")))
    return result;
  keys.Clear();
  CollectJunctionKeys(
      *junc, jAddrCol, region, true, [&](qint64 ID) { return tiedLinks(ID) != 1; }, keys);
  if (!pass(QStringLiteral("Проход 2/3")))
    return result;

  for (int pos = 0; pos < aCount; ++pos) {
    if (progress.Percent(pos, aCount, QStringLiteral("Проход 3/3")))
      return result;
    const qint64 id = addr.GetKey(pos);
    // What is left are objects whose address matched nothing and objects without an address. One
    // without points has no place to search from.
    if (done[size_t(pos)] || addrLayer->GeomPointCnt(id, true) < 1)
      continue;
    const double volume = StrToFloatDefault(addr.Get(volCol, id, -1), 0);
    if (volume == 0 || !std::isfinite(volume))
      continue;
    std::unique_ptr<TGeometry> g = addrLayer->GetGeom(id, true);
    double dist = 0;
    const qint64 nearest = junc->FindNearest(*g, kNearestJunction, dist, TExclusion());
    if (nearest < 0) {
      // No junction lies within reach, so the volume is added nowhere and the object is selected
      // instead.
      addr.SetMask(id, kSelected);
      addrLayer->NeedToRepaint = true;
    } else {
      AddNodeDemand(*junc, nearest, pattern, volume);
    }
  }
  junc->NeedToRepaint = true;
  return result;
}

QString ReplaceRequiredPressure(TAlphaRender &Render) {
  VGLayer *junc = Render.GetLayer(FullName("Model", "Junction"));
  if (!junc)
    return QStringLiteral("Не найден слой узлов");
  auto *floors = dynamic_cast<VGLayer *>(Render.CurrentLayer);
  if (!floors)
    return QStringLiteral("Не выбран слой этажности");
  TMemTable &fsem = *floors->Sem();
  TMemTable &jsem = *junc->Sem();
  const int fAddr = fsem.ColID(QStringLiteral("DaData")), fPress = fsem.ColID(QStringLiteral("ReqPress"));
  const int jAddr = jsem.ColID(QStringLiteral("Addr")), jPress = jsem.ColID(QStringLiteral("ReqPress"));
  if (fAddr <= 0 || fPress <= 0 || jAddr <= 0 || jPress <= 0)
    return QStringLiteral("Не найдены требуемые поля");
  const QString region = Setting("edRegion");
  THideProgress hide;
  TWalkProgress progress;

  // The whole Addr text makes one key: a junction serving several houses
  // has no one floor count.
  const int jCount = jsem.Count();
  for (int pos = 0; pos < jCount; ++pos) {
    if (progress.Percent(pos, jCount, QStringLiteral("Подготовка")))
      return QString();
    const qint64 id = jsem.GetKey(pos);
    // Clearing first keeps values of an earlier run from surviving where nothing matches now. Each
    // junction is selected here and deselected on a match, so those still selected at the end are
    // the ones left without a pressure.
    PutIfChanged(jsem, jPress, id, jsem.Get(jPress, id, -1), QString());
    jsem.SetMask(id, kSelected);
  }
  TAddressIndex keys;
  CollectJunctionKeys(
      *junc, jAddr, region, false, [](qint64) { return true; }, keys);

  const int fCount = fsem.Count();
  for (int pos = 0; pos < fCount; ++pos) {
    if (progress.Percent(pos, fCount, QStringLiteral("Этажность")))
      return QString();
    const qint64 id = fsem.GetKey(pos);
    const QString press = fsem.Get(fPress, id, -1), text = fsem.Get(fAddr, id, -1);
    // Objects without a pressure or an address are passed over unmarked; only an address that
    // finds no junction gets its object selected.
    if (press.isEmpty() || text.isEmpty())
      continue;
    const TAddressIndex::TRun run = keys.Find(AddressKey(text, region));
    if (run.Count == 0) {
      fsem.SetMask(id, kSelected);
      continue;
    }
    // Each junction of the run gets the whole value, not a share as with volumes. When two objects
    // match the same junction, the later row overwrites the earlier one.
    for (int k = 0; k < run.Count; ++k) {
      const qint64 j = jsem.GetKey(keys.Pos(run.First + k));
      jsem.Put(jPress, j, press, 0);
      jsem.RemMask(j, kSelected);
    }
  }
  junc->NeedToRepaint = true;
  floors->NeedToRepaint = true;
  return QString();
}

void AverageInletDemand(VGLayer *HouseLayer, VGLayer *JunctionLayer) {
  if (!HouseLayer || !JunctionLayer)
    return;
  TMemTable &jsem = *JunctionLayer->Sem();
  const int patCol = jsem.ColID(QStringLiteral("Pattern")), volCol = jsem.ColID(QStringLiteral("Demand"));
  if (patCol <= 0 || volCol <= 0)
    return;
  QString text = QStringLiteral("2.5");
  if (!Prompt().AskText(QStringLiteral("Окно ввода"), QStringLiteral("Расстояние"), text))
    return;
  const double d = StrToFloat(text);
  THideProgress hide;
  TWalkProgress progress;
  TMemTable &hsem = *HouseLayer->Sem();
  const int count = hsem.Count();
  for (int pos = 0; pos < count; ++pos) {
    if (progress.Show(QString::number(pos) + QLatin1Char('/') + QString::number(count), QStringLiteral("Обработка")))
      return;
    const qint64 house = hsem.GetKey(pos);
    std::unique_ptr<TGeometry> outline = HouseLayer->GetGeom(house, true);
    if (!outline || outline->PointCnt() == 0)
      continue;
    std::vector<qint64> kept;
    std::unique_ptr<TSearch> found;
    // The extent grown by d is only a coarse window. It also lets in junctions near its corners or
    // beside an angled outline, so the true distance is measured before one is kept.
    if (JunctionLayer->FindFirst(outline->Extent.Expand(d), found, TExclusion())) {
      // FindFirst already stands on the first hit, so Next may be called only after that one is
      // handled.
      do {
        std::unique_ptr<TGeometry> g = JunctionLayer->GetGeom(found->ID(), true);
        if (g && g->PointCnt() > 0 && g->DistanceTo(*outline) <= d)
          kept.push_back(found->ID());
      } while (found->Next());
    }
    QStringList mp, mv;
    double rest = 0;
    int loaded = 0;
    for (qint64 j : kept) {
      const QStringList p = CellLines(jsem, patCol, j), v = CellLines(jsem, volCol, j);
      double sum = 0;
      for (const QString &line : v)
        sum += std::abs(StrToFloatDefault(line, 0));
      if (sum != 0)
        ++loaded;
      for (qsizetype k = 0; k < v.size(); ++k) {
        // Volumes past the last pattern line belong to no pattern and are gathered in one sum.
        if (k >= p.size()) {
          rest += StrToFloat(v[k]);
          continue;
        }
        // mp and mv grow together, so one index fits both. Lines of 2.5 and 1 under the same
        // pattern merge into 3.5000.
        const qsizetype at = mp.indexOf(p[k]);
        if (at < 0) {
          mp.append(p[k]);
          mv.append(v[k]);
        } else {
          mv[at] = FloatToFixed(StrToFloat(mv[at]) + StrToFloat(v[k]), 4);
        }
      }
    }
    // Work goes on only when at least two junctions near the house have demand and at least one
    // has none: 2 of 3 pass, 1 of 3 and 3 of 3 do not. A house without junctions ends here too.
    if (loaded <= 1 || loaded >= int(kept.size()))
      continue;
    hsem.SetMask(house, kSelected);
    HouseLayer->NeedToRepaint = true;
    QString demand = JoinLines(mv);
    // The sum without a pattern has to be the last line. It then stands behind as many volumes as
    // there are patterns, so that reading the cells again finds no pattern beside it.
    if (rest != 0)
      demand += FloatToFixed(rest, 4) + QStringLiteral("\r\n");
    for (qint64 j : kept) {
      jsem.Put(patCol, j, JoinLines(mp), 0);
      jsem.Put(volCol, j, demand, 0);
    }
    JunctionLayer->NeedToRepaint = true;
  }
}
