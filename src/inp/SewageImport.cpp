// Sewage import: the sections of the sewer engine's text become model
// objects, curves, patterns and options.

#include "inp/SewageImport.h"

#include "core/Errors.h"
#include "core/MessageText.h"
#include "core/Numbers.h"
#include "core/UndoTransaction.h"
#include "core/AttributeTable.h"
#include "core/UndoHistory.h"
#include "geo/VectorLayer.h"
#include "inp/ImportAudit.h"
#include "inp/ImportState.h"
#include "inp/LayerName.h"
#include "inp/SectionTables.h"
#include "inp/SwmmText.h"
#include "map/LoadWarnings.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Inp;

namespace {

const QString kUndoCaption = QStringLiteral("Импорт модели водоотведения");

class TSewageImport : public TImportState {
public:
  using TImportState::TImportState;
  void Run();

private:
  TNameMap FQHCurves, FPatterns;
  // Ids of keywords by table and word: the tables keywords name do not change
  // while they are read, so each word is looked up once.
  QHash<const TMemTable *, QHash<QString, QString>> FKeywordIds;

  bool Has(const TSection &S) const { return S.Present(); }
  TTarget Model(const char *Group, const char *Name, std::initializer_list<const char *> Columns) {
    return Need(Full(Group, Name), Columns);
  }
  // The id of the keyword's settings row; an unknown keyword is listed.
  QString Keyword(const TTarget &Settings, const QString &Word, const TWhere &Where);

  void ReadCurves();
  void ReadPatterns();
  void ReadJunctions();
  void ReadOutfalls();
  void ReadStorage();
  // The node inverts by name when the text's link offsets are elevations
  // ("LINK_OFFSETS ELEVATION"), else none.
  QHash<QString, double> ElevationInverts();
  void ReadConduits();
  void ReadPumps();
  void ReadCrossSections();
  void ReadDryWeather();
  void ReadLosses();
  void ReadSewageOptions();
  void ListUncarried();
};

QString TSewageImport::Keyword(const TTarget &Settings, const QString &Word, const TWhere &Where) {
  QHash<QString, QString> &known = FKeywordIds[Settings.Sem];
  auto it = known.constFind(Word);
  if (it == known.constEnd())
    it = known.insert(Word, IdByName(Settings, Word));
  const QString id = *it;
  if (id.isEmpty() && !Word.isEmpty())
    Skip(QStringLiteral("Неизвестное слово, значение не импортировано"), Where.Text() + QStringLiteral(": ") + Word);
  return id;
}

// ---------------------------------------------------------------------------
// Curves and patterns

void TSewageImport::ReadCurves() {
  TSection s(Set, "CURVES");
  if (!Has(s))
    return;
  const TTarget pumps = Model("Table", "QHCurve", {"Name", "Type", "X", "Y"});
  const TTarget shapes = Model("Table", "SCurve", {"Name", "X", "Y"});
  const TTarget storage = Model("Table", "TankCurve", {"Name", "X", "Y"});
  const TTarget types = Model("Settings", "QHCurveType", {"Name"});
  const TTarget *table = nullptr; // null: the current curve is skipped
  TCellLines points;
  qint64 curve = -1;
  QString current; // the current curve's name, upper-cased
  for (int i = 0; i < s.Count(); ++i) {
    const qint64 row = s.Row(i);
    const QString name = s.Word(row, 0), word = s.Word(row, 1), upper = word.toUpper();
    const TWhere where{&s, row};
    const bool typed = upper.startsWith(QLatin1String("PUMP")) || upper == QLatin1String("SHAPE") ||
                       upper == QLatin1String("STORAGE");
    // A new name always starts a new curve: one of a kind this model does not
    // hold is skipped with all its points, never added to the previous curve.
    if (typed || Key(name) != current) {
      current = Key(name);
      table = nullptr;
      QString type;
      if (typed && upper.startsWith(QLatin1String("PUMP")))
        type = IdByName(types, word);
      if (!type.isEmpty())
        table = &pumps;
      else if (upper == QLatin1String("SHAPE"))
        table = &shapes;
      else if (upper == QLatin1String("STORAGE"))
        table = &storage;
      if (!table) {
        Skip(QStringLiteral("Кривая этого типа не импортирована"), where.Text() + QStringLiteral(": ") + name);
        continue;
      }
      curve = table->Sem->NextID();
      table->Sem->Add(curve);
      table->Sem->Put((*table)["Name"], curve, name, 0);
      if (table == &pumps) {
        table->Sem->Put(pumps["Type"], curve, type, 0);
        AddRef(FQHCurves, name, curve, pumps.Layer);
      }
    }
    if (!table)
      continue;
    // Every point of the row, x and y after x and y: a row may hold several,
    // or none when its type stands alone.
    const int first = typed ? 2 : 1, words = s.WordCount(row);
    AtLine(where, name, [&] {
      // An x without its y would leave the curve a point short of one of its values.
      if ((words - first) % 2 != 0)
        throw ERvError(QStringLiteral("Точка кривой без значения Y: ") + MessageText::Shown(s.WordView(row, words - 1)));
      for (int w = first; w < words; ++w) {
        double d = 0;
        if (const QStringView v = s.WordView(row, w); !v.isEmpty() && !TryStrToFloat(v, d))
          throw ERvError(QStringLiteral("Не число: ") + MessageText::Shown(v));
      }
    });
    for (int w = first; w < words; w += 2) {
      points.Add(table->Sem, (*table)["X"], curve, s.WordView(row, w));
      points.Add(table->Sem, (*table)["Y"], curve, s.WordView(row, w + 1));
    }
  }
  points.Flush();
}

void TSewageImport::ReadPatterns() {
  TSection s(Set, "PATTERNS");
  if (!Has(s))
    return;
  const TTarget t = Model("Table", "DPattern", {"Name", "Type", "Data"});
  const TTarget types = Model("Settings", "PatType", {"Name"});
  TCellLines data;
  EachRow(s, [&](qint64 row, const QString &name, const TWhere &where) {
    bool added = false;
    const qint64 id = NamedRow(FPatterns, t, name, &added);
    int first = 1;
    if (added) {
      Put(t, t["Type"], id, Keyword(types, s.Word(row, 1), where), where);
      first = 2;
    }
    for (int w = first; w < s.WordCount(row); ++w)
      if (const QStringView f = s.WordView(row, w); !f.isEmpty()) {
        double d = 0;
        if (!TryStrToFloat(f, d))
          throw ERvError(QStringLiteral("Не число: ") + MessageText::Shown(f));
        data.Add(t.Sem, t["Data"], id, f);
      }
  });
  data.Flush();
}

// ---------------------------------------------------------------------------
// Nodes

void TSewageImport::ReadJunctions() {
  TSection s(Set, "JUNCTIONS");
  if (!Has(s))
    return;
  const TTarget t = Model("Model", "Junction", {"Name", "Elevation", "MaxDepth", "InitDepth", "SurDepth", "Aponded"});
  t.Layer->FastMode();
  const int cols[] = {t["Elevation"], t["MaxDepth"], t["InitDepth"], t["SurDepth"], t["Aponded"]};
  EachRow(s, [&](qint64 row, const QString &name, const TWhere &where) {
    const qint64 obj = AddNode(t, name, where);
    for (int w = 1; w <= 5; ++w)
      Put(t, cols[w - 1], obj, s.WordView(row, w), where);
  });
}

void TSewageImport::ReadOutfalls() {
  TSection s(Set, "OUTFALLS");
  if (!Has(s))
    return;
  const TTarget t = Model("Model", "Outfall", {"Name", "Elevation", "Type", "Gate", "Stage"});
  const TTarget types = Model("Settings", "OutfallType", {"Name"});
  EachRow(s, [&](qint64 row, const QString &name, const TWhere &where) {
    const qint64 obj = AddNode(t, name, where);
    Put(t, t["Elevation"], obj, s.WordView(row, 1), where);
    const QString type = s.Word(row, 2), upper = type.toUpper();
    // A fixed outfall carries its stage before the gate word; a tidal or
    // series outfall its curve or series, which the model has no place for:
    // the outfall is named, and stays without a type until the user gives
    // it one the model keeps.
    int gate = 3;
    if (upper == QLatin1String("FIXED")) {
      Put(t, t["Type"], obj, Keyword(types, type, where), where);
      Put(t, t["Stage"], obj, s.WordView(row, 3), where);
      gate = 4;
    } else if (upper == QLatin1String("TIDAL") || upper == QLatin1String("TIMESERIES")) {
      Skip(QStringLiteral("Выпуск %1 типа %2: уровень не перенесен; модель не может быть экспортирована или "
                          "рассчитана, пока выпуску не задан другой тип")
               .arg(MessageText::Shown(name), upper),
           where.Text() + QStringLiteral(": ") + MessageText::Shown(s.Word(row, 3)));
      gate = 4;
    } else {
      Put(t, t["Type"], obj, Keyword(types, type, where), where);
    }
    // The gate counts for every type; without the word there is no gate.
    // The engine reads the word in any case, "no" as "NO".
    const QString word = s.Word(row, gate);
    const bool none = word.isEmpty() || word.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
    Put(t, t["Gate"], obj, none ? QStringLiteral("0") : QStringLiteral("1"), where);
  });
}

void TSewageImport::ReadStorage() {
  TSection s(Set, "STORAGE");
  if (!Has(s))
    return;
  const TTarget t = Model("Model", "Tank", {"Name", "Elevation", "MaxDepth", "InitDepth", "Curve", "Size", "Exp",
                                            "Const", "Aponded", "Evapor"});
  const TTarget curves = Model("Table", "TankCurve", {"Name"});
  EachRow(s, [&](qint64 row, const QString &name, const TWhere &where) {
    const qint64 obj = AddNode(t, name, where);
    int w = 1;
    for (const char *c : {"Elevation", "MaxDepth", "InitDepth"})
      Put(t, t[c], obj, s.WordView(row, w++), where);
    if (s.Word(row, 4) == QLatin1String("FUNCTIONAL")) {
      w = 5;
      for (const char *c : {"Size", "Exp", "Const", "Aponded", "Evapor"})
        Put(t, t[c], obj, s.WordView(row, w++), where);
    } else {
      // Without its curve the node would go out as a functional one of the
      // default area.
      if (s.Word(row, 5).isEmpty())
        throw ERvError(QStringLiteral("Не указана кривая накопителя"));
      Put(t, t["Curve"], obj, Keyword(curves, s.Word(row, 5), where), where);
      Put(t, t["Aponded"], obj, s.WordView(row, 6), where);
      Put(t, t["Evapor"], obj, s.WordView(row, 7), where);
    }
  });
}

// ---------------------------------------------------------------------------
// Links

QHash<QString, double> TSewageImport::ElevationInverts() {
  QHash<QString, double> inverts;
  TSection options(Set, "OPTIONS");
  const Inp::TRows rows = options.RowsBy(0, QStringLiteral("LINK_OFFSETS"));
  if (rows.isEmpty() || options.Word(rows.first(), 1).compare(QLatin1String("ELEVATION"), Qt::CaseInsensitive) != 0)
    return inverts;
  for (const char *section : {"JUNCTIONS", "OUTFALLS", "STORAGE"}) {
    const TSection nodes(Set, section);
    for (int i = 0; i < nodes.Count(); ++i) {
      double invert = 0;
      if (TryStrToFloat(nodes.WordView(nodes.Row(i), 1), invert))
        inverts.insert(Key(nodes.Word(nodes.Row(i), 0)), invert);
    }
  }
  return inverts;
}

void TSewageImport::ReadConduits() {
  TSection s(Set, "CONDUITS");
  if (!Has(s))
    return;
  const TTarget t =
      Model("Model", "Pipe", {"Name", "Length", "Roughness", "InOffset", "OutOffset", "InitFlow", "MaxFlow", "Comment"});
  t.Layer->FastMode();
  const int cols[] = {t["Length"], t["Roughness"], t["InOffset"], t["OutOffset"], t["InitFlow"], t["MaxFlow"]};
  // The model keeps an end's height above its node's invert. A text whose
  // offsets are elevations gets them turned into heights as the engine turns
  // them: "*" stands for the invert itself, and an end below the invert sits
  // on it.
  const QHash<QString, double> inverts = ElevationInverts();
  const bool elevations = !inverts.isEmpty();
  QString height;
  EachRow(s, [&](qint64 row, const QString &name, const TWhere &where) {
    const qint64 obj = AddLink(t, name, s.Word(row, 1), s.Word(row, 2));
    for (int w = 3; w <= 8; ++w) {
      QStringView word = s.WordView(row, w);
      if (elevations && (w == 5 || w == 6) && !word.isEmpty()) {
        double offset = 0;
        const auto node = inverts.constFind(Key(s.Word(row, w == 5 ? 1 : 2)));
        if (word == QLatin1String("*"))
          word = u"0";
        else if (node != inverts.constEnd() && TryStrToFloat(word, offset)) {
          // Twelve digits keep the file's decimals and drop the subtraction's last bits.
          height = offset > *node ? QString::number(offset - *node, 'g', 12) : QStringLiteral("0");
          word = height;
        }
      }
      Put(t, cols[w - 3], obj, word, where);
    }
    // A comment with a blank was written as a quoted word: its closing
    // quote is no part of it. Lines of ";;" are the column headings other
    // programs write above the rows, no comment of a conduit; a TAB of a
    // comment becomes a blank, since the text keeps its words apart by it.
    QString comment = s.Comment(row);
    if (comment.endsWith(QLatin1Char('"')) && comment.count(QLatin1Char('"')) % 2 == 1)
      comment.chop(1);
    if (comment.startsWith(QLatin1Char(';')))
      comment.clear();
    comment.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (!comment.isEmpty())
      t.Sem->Put(t["Comment"], obj, comment, 0);
  });
}

void TSewageImport::ReadPumps() {
  TSection s(Set, "PUMPS");
  if (!Has(s))
    return;
  const TTarget t = Model("Model", "Pump", {"Name", "Curve", "Status", "Startup", "Shutoff"});
  const TTarget status = Model("Settings", "Status", {"Name"});
  EachRow(s, [&](qint64 row, const QString &name, const TWhere &where) {
    const qint64 obj = AddLink(t, name, s.Word(row, 1), s.Word(row, 2));
    Put(t, t["Curve"], obj, CurveRef(FQHCurves, s.Word(row, 3)), where);
    Put(t, t["Status"], obj, Keyword(status, s.Word(row, 4), where), where);
    Put(t, t["Startup"], obj, s.WordView(row, 5), where);
    Put(t, t["Shutoff"], obj, s.WordView(row, 6), where);
  });
}

void TSewageImport::ReadCrossSections() {
  TSection s(Set, "XSECTIONS");
  if (!Has(s))
    return;
  const TTarget t = Model("Model", "Pipe", {"Shape", "Size", "Roughness", "Barrels", "Culvert"});
  const TTarget shapes = Model("Settings", "ShapeType", {"Name"});
  QString mm; // the sizes of a row, in one buffer for all rows
  for (int i = 0; i < s.Count(); ++i) {
    const qint64 row = s.Row(i);
    const QString name = s.Word(row, 0);
    const auto link = Links.constFind(Key(name));
    if (link == Links.constEnd() || link->Layer != t.Layer)
      continue;
    const TWhere where{&s, row};
    AtLine(where, name, [&] {
      const QString shape = s.Word(row, 1);
      const QString shapeId = Keyword(shapes, shape, where);
      Put(t, t["Shape"], link->ID, shapeId, where);
      // A size that is no number (the shape curve of a custom section, a
      // damaged word) becomes 0; the user is told. Words of a shape the model
      // does not know were listed with it.
      const int last = shape == QLatin1String("FORCE_MAIN") ? 2 : 5;
      for (int w = 2; !shapeId.isEmpty() && w <= last; ++w) {
        double d = 0;
        if (const QStringView v = s.WordView(row, w);
            !v.isEmpty() && !TryStrToFloat(v.toString().replace(QLatin1Char(','), QLatin1Char('.')), d))
          Skip(QStringLiteral("Не число, значение не импортировано"), where.Text() + QStringLiteral(": ") + v.toString());
      }
      if (shape == QLatin1String("FORCE_MAIN")) {
        Put(t, t["Size"], link->ID, Swmm::MmFromMetres(s.WordView(row, 2)), where);
        Put(t, t["Roughness"], link->ID, s.WordView(row, 3), where);
      } else {
        mm.resize(0);
        for (int w = 2; w <= 5; ++w) {
          if (w > 2)
            mm += QLatin1String("\r\n");
          mm += Swmm::MmFromMetres(s.WordView(row, w));
        }
        Put(t, t["Size"], link->ID, mm, where);
      }
      Put(t, t["Barrels"], link->ID, s.WordView(row, 6), where);
      if (s.Width() > 7)
        Put(t, t["Culvert"], link->ID, s.WordView(row, 7), where);
    });
  }
}

void TSewageImport::ReadDryWeather() {
  TSection s(Set, "DWF");
  if (!Has(s))
    return;
  QHash<VGLayer *, TTarget> layers;
  for (const char *l : {"Junction", "Outfall", "Tank"}) {
    const TTarget t = Model("Model", l, {"DWFlow", "DWPattern"});
    layers.insert(t.Layer, t);
  }
  for (int i = 0; i < s.Count(); ++i) {
    const qint64 row = s.Row(i);
    const QString name = s.Word(row, 0);
    const auto node = Nodes.constFind(Key(name));
    if (node == Nodes.constEnd() || !layers.contains(node->Layer))
      continue;
    const TWhere where{&s, row};
    // A pollutant's inflow is no flow: it would overwrite the node's.
    if (s.Word(row, 1).toUpper() != QLatin1String("FLOW")) {
      Skip(QStringLiteral("Приток загрязнения не импортирован"), where.Text() + QStringLiteral(": ") + name);
      continue;
    }
    const TTarget &t = layers[node->Layer];
    AtLine(where, name, [&] {
      Put(t, t["DWFlow"], node->ID, s.WordView(row, 2), where);
      // A node's row written again replaces the first one, patterns too.
      if (t.Sem->SubCnt(t["DWPattern"], node->ID) > 0)
        t.Sem->PutView(t["DWPattern"], node->ID, QStringView(), 0);
      for (int w = 3; w < s.WordCount(row); ++w) {
        const auto p = FPatterns.constFind(Key(s.Word(row, w)));
        if (p != FPatterns.constEnd())
          PutLine(t, t["DWPattern"], node->ID, QString::number(p->ID));
      }
    });
  }
}

void TSewageImport::ReadLosses() {
  TSection s(Set, "LOSSES");
  if (!Has(s))
    return;
  const TTarget t = Model("Model", "Pipe", {"StartLoss", "FinalLoss", "MiddlLoss", "LossSpeed", "FlapGate"});
  const TTarget flags = Model("Settings", "Bool", {"Name"});
  for (int i = 0; i < s.Count(); ++i) {
    const qint64 row = s.Row(i);
    const QString name = s.Word(row, 0);
    const auto link = Links.constFind(Key(name));
    if (link == Links.constEnd() || link->Layer != t.Layer)
      continue;
    const TWhere where{&s, row};
    AtLine(where, name, [&] {
      int w = 1;
      for (const char *c : {"StartLoss", "FinalLoss", "MiddlLoss"})
        Put(t, t[c], link->ID, s.WordView(row, w++), where);
      Put(t, t["FlapGate"], link->ID, Keyword(flags, s.Word(row, 4), where), where);
      Put(t, t["LossSpeed"], link->ID, s.WordView(row, 5), where);
    });
  }
}

// ---------------------------------------------------------------------------
// Options

void TSewageImport::ReadSewageOptions() {
  TSection s(Set, "OPTIONS");
  if (!Has(s))
    return;
  const TTarget t = Model("Model", "Option",
                          {"VolUnit", "FlowRout", "AllowPond", "InertDamp", "SurfArea", "Trials", "Accuracy", "StartDT",
                           "EndDT", "ReportDT", "ReportStep", "WetStep", "DryStep", "RoutStep", "VarStep"});
  if (t.Sem->Count() == 0)
    throw ERvError(QStringLiteral("Нет строки параметров расчета: ") + t.Layer->Caption);
  const qint64 id = t.Sem->GetKey(0);
  // The first row of the key, or -1.
  auto rowOf = [&](const char *Key) {
    const Inp::TRows rows = s.RowsBy(0, QString::fromLatin1(Key));
    return rows.isEmpty() ? qint64(-1) : rows.first();
  };
  for (const Swmm::TKeywordOption &o : Swmm::kKeywordOptions)
    if (const qint64 row = rowOf(o.Key); row >= 0) {
      const TWhere where{&s, row};
      QString word = s.Word(row, 1);
      if (QLatin1String(o.Key) == QLatin1String("FLOW_ROUTING"))
        word = Swmm::RoutingWord(word);
      if (const QString v = Keyword(Model("Settings", o.Settings, {"Name"}), word, where); !v.isEmpty())
        AtLine(where, QString::fromLatin1(o.Key), [&] { Put(t, t[o.Column], id, v, where); });
    }
  const std::pair<const char *, const char *> plain[] = {
      {"MIN_SURFAREA", "SurfArea"}, {"MAX_TRIALS", "Trials"}, {"HEAD_TOLERANCE", "Accuracy"}, {"VARIABLE_STEP", "VarStep"}};
  // The lambdas take copies of the loop's names: a structured binding cannot
  // be captured before C++20's later fixes, which not every compiler has.
  for (const auto &[key, col] : plain)
    if (const qint64 row = rowOf(key); row >= 0) {
      const TWhere where{&s, row};
      const char *column = col;
      AtLine(where, QString::fromLatin1(key), [&] { Put(t, t[column], id, s.WordView(row, 1), where); });
    }
  for (const auto &[key, col] : Swmm::kMomentOptions) {
    qint64 date = rowOf((QByteArray(key) + "_DATE").constData());
    qint64 time = rowOf((QByteArray(key) + "_TIME").constData());
    // The engine starts the report with the run when the file does not say
    // otherwise; the model's own report start could come after the file's end.
    if (date < 0 && QByteArray(key) == "REPORT_START") {
      date = rowOf("START_DATE");
      time = rowOf("START_TIME");
    }
    if (date < 0)
      continue;
    const TWhere where{&s, date};
    const char *column = col;
    AtLine(where, QString::fromLatin1(key), [&] {
      QString clock = time >= 0 ? s.Word(time, 1) : QString();
      // "6:00 PM" stands as two words.
      if (const QString half = time >= 0 ? s.Word(time, 2).toUpper() : QString();
          half == QLatin1String("AM") || half == QLatin1String("PM"))
        clock += QLatin1Char(' ') + half;
      t.Sem->Put(t[column], id, Swmm::ReadMoment(s.Word(date, 1), clock), 0);
    });
  }
  for (const auto &[key, col] : Swmm::kStepOptions)
    if (const qint64 row = rowOf(key); row >= 0) {
      const TWhere where{&s, row};
      const char *column = col;
      const bool routing = QByteArray(key) == "ROUTING_STEP";
      AtLine(where, QString::fromLatin1(key), [&] {
        // The engine reads a plain number of the routing step as seconds.
        const QString word = s.Word(row, 1);
        double seconds = 0;
        const bool plain = routing && !word.contains(QLatin1Char(':')) &&
                           TryStrToFloat(word, seconds) && seconds >= 0 && seconds < 1e9;
        // The model holds whole seconds and reads 0 as no step given: a
        // positive step under half a second keeps the shortest it holds.
        const qint64 whole = plain ? (seconds > 0 ? std::max<qint64>(1, std::llround(seconds)) : 0)
                                   : Swmm::ClockToSeconds(word);
        Put(t, t[column], id, QString::number(whole), where);
      });
    }
}

void TSewageImport::Run() {
  const TUndoTransaction step(kUndoCaption);
  // The objects made here go as a whole when the step is undone.
  const TFreshRowsScope fresh;
  FCoords = TSection(Set, "COORDINATES");
  FVertices = TSection(Set, "VERTICES");
  // The whole text is checked before the model changes.
  CheckWords(Set, {"TITLE"});
  {
    const TSection junctions(Set, "JUNCTIONS"), outfalls(Set, "OUTFALLS"), storage(Set, "STORAGE");
    const TSection conduits(Set, "CONDUITS"), pumps(Set, "PUMPS");
    CheckUniqueIds({&junctions, &outfalls, &storage}, QStringLiteral("узла"));
    CheckUniqueIds({&conduits, &pumps}, QStringLiteral("звена"));
  }
  CheckCoordinates(FCoords, 1);
  CheckCoordinates(FVertices, 1);
  // Sizes only: each section is read by its own step below.
  const auto count = [&](const char *Name) {
    const TTextSection *text = Set.GetText(QString::fromLatin1(Name));
    return text ? text->Count() : 0;
  };
  Nodes.reserve(count("JUNCTIONS") + count("OUTFALLS") + count("STORAGE"));
  Links.reserve(count("CONDUITS") + count("PUMPS"));
  ReadCurves();
  ReadPatterns();
  {
    // Every write to these layers below goes to objects made here.
    const auto layer = [&](const char *Name) { return R.GetLayer(Full("Model", Name)); };
    const THeldEvents held{layer("Junction"), layer("Outfall"), layer("Tank"), layer("Pipe"), layer("Pump")};
    ReadJunctions();
    ReadOutfalls();
    ReadStorage();
    ReadConduits();
    ReadPumps();
    ReadCrossSections();
    ReadDryWeather();
    ReadLosses();
  }
  ListUnused(FCoords, Nodes, QStringLiteral("Координаты без узла не перенесены"),
             QStringLiteral("Повторные координаты узла не перенесены"));
  ListUnused(FVertices, Links, QStringLiteral("Точки излома без звена не перенесены"), QString());
  ReadSewageOptions();
  ListUncarried();
}

void TSewageImport::ListUncarried() {
  using Inp::TSectionRule;
  Inp::ListUncarried(
      Set,
      {{"CURVES", TSectionRule::Carried},   {"PATTERNS", TSectionRule::Carried}, {"JUNCTIONS", TSectionRule::Carried},
       {"OUTFALLS", TSectionRule::Carried}, {"STORAGE", TSectionRule::Carried},  {"CONDUITS", TSectionRule::Carried},
       {"PUMPS", TSectionRule::Carried},    {"XSECTIONS", TSectionRule::Carried}, {"DWF", TSectionRule::Carried},
       {"LOSSES", TSectionRule::Carried},   {"COORDINATES", TSectionRule::Carried}, {"VERTICES", TSectionRule::Carried},
       {"MAP", TSectionRule::Ignored},      {"POLYGONS", TSectionRule::Ignored}, {"SYMBOLS", TSectionRule::Ignored},
       {"LABELS", TSectionRule::Ignored},   {"BACKDROP", TSectionRule::Ignored}, {"PROFILES", TSectionRule::Ignored},
       // The title and what the engine writes into its own report file: the run is the same without them.
       {"TITLE", TSectionRule::Ignored},    {"REPORT", TSectionRule::Ignored},
       {"OPTIONS",
        TSectionRule::KeyRows,
        {{"FLOW_UNITS", nullptr},          {"FLOW_ROUTING", nullptr},       {"ALLOW_PONDING", nullptr},
         {"INERTIAL_DAMPING", nullptr},    {"MIN_SURFAREA", nullptr},       {"MAX_TRIALS", nullptr},
         {"HEAD_TOLERANCE", nullptr},      {"VARIABLE_STEP", nullptr},      {"START_DATE", nullptr},
         {"START_TIME", nullptr},          {"END_DATE", nullptr},           {"END_TIME", nullptr},
         {"REPORT_START_DATE", nullptr},   {"REPORT_START_TIME", nullptr},  {"REPORT_STEP", nullptr},
         {"WET_STEP", nullptr},            {"DRY_STEP", nullptr},           {"ROUTING_STEP", nullptr},
         {"INFILTRATION", "HORTON"},       {"LINK_OFFSETS", nullptr},       {"FORCE_MAIN_EQUATION", "H-W"},
         {"IGNORE_RAINFALL", "NO"},        {"IGNORE_SNOWMELT", "NO"},       {"IGNORE_GROUNDWATER", "NO"},
         {"IGNORE_RDII", "NO"},            {"IGNORE_ROUTING", "NO"},        {"IGNORE_QUALITY", "NO"},
         {"SKIP_STEADY_STATE", "NO"},      {"SYS_FLOW_TOL", "5"},           {"LAT_FLOW_TOL", "5"},
         {"SWEEP_START", "1/1"},           {"SWEEP_END", "12/31"},          {"DRY_DAYS", "0"},
         {"RULE_STEP", "0"},               {"LENGTHENING_STEP", "0"},       {"MINIMUM_STEP", "0.5"},
         {"NORMAL_FLOW_LIMITED", "BOTH"},  {"SURCHARGE_METHOD", "EXTRAN"},  {"MIN_SLOPE", "0"},
         {"THREADS", "1"},                 {"TEMPDIR", "*"}}},
       {"EVAPORATION", TSectionRule::KeyRows, {{"CONSTANT", "0"}, {"DRY_ONLY", "NO"}}}},
      Warnings);
}

} // namespace

void ImportSewageModel(TAlphaRender &Render, TMultyTable &Table, TLoadWarnings &Warnings) {
  TSewageImport(Render, Table, Warnings).Run();
}
