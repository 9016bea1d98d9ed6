#pragma once
// TResultsFiles: the results files of the open project, one per model kind.
//
// The main window writes a file's header before a run starts; the run appends
// one fixed-size record per report step through its own handle; the window
// reads the header back through ResFile (the context's read handle), derives
// the number of whole records from the file size and reads single values or
// record blocks of the step that the time slider chose. The header opens with
// the program's file version, so that results of another build are never
// interpreted. All numbers are little-endian; values are 4-byte floats, NaN
// for a missing one.
//
// Water header: version, moment, ReportStep, StartDay, StartSec, seven counts,
// node map, link map. Heat: version, moment, ReportStep, seven counts, supply
// and return node maps, supply and return link maps. Sewage: version, moment,
// ReportStep, RunQualCnt, node, conduit and pump counts, node map, link map.
// The maps are TIntList blocks keyed by object id, unsorted and hashed; the
// data of an object lies in the slot of its position in the map.

#include "calc/WaterEngineBinding.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class QFile;
class QIODevice;
class TAlphaRender;
class TIntList;
struct TMainContext;

// What the header writers of water and heat need from the engine that has
// accepted the input: its counts and its names.
struct TEngineNames {
  int JuncCnt = 0, TankCnt = 0, NodeCnt = 0, PipeCnt = 0, LinkCnt = 0;
  std::function<int(const QString &)> NodeIndex, LinkIndex; // -1 for an unknown name
  static TEngineNames Of(TEpaEngine16 &Engine);
};

// The sewage engine's counts after its start.
struct TSewageCounts {
  int NodeCnt = 0, ConduitCnt = 0, PumpCnt = 0, QualCnt = 0;
};

// ".ResWater", ".ResHeat" or ".ResSewage" by the model's kind ("Water",
// "Heat", "Sewage"); empty for another kind.
QString ResultsExtension(const QString &ModelType);

class TResultsFiles {
public:
  // Ctx and its ResFile are the window's; not owned.
  explicit TResultsFiles(TMainContext &Ctx);

  // The model whose layers the maps describe; not owned, may be null.
  TAlphaRender *Render = nullptr;
  // The running program's file version; a header of another one is refused.
  quint64 ProgramVersion;
  // The status bar shows the moment of the last header (SetLastCalcMoment).
  std::function<void(double Moment)> OnLastCalcMoment;
  // The time slider's range after a header was read: enabled, maximum.
  std::function<void(bool Enabled, int Max)> OnSliderRange;

  // Write the header at position 0 and leave the stream after it. Raise
  // ERvError "Не найдены требуемые слои" when a layer the kind needs is
  // missing; nothing is written then.
  void WriteWaterResultsHeader(QIODevice &Stream, TEpaEngine16 &Engine);
  void WriteWaterResultsHeader(QIODevice &Stream, const TEngineNames &Engine);
  void WriteHeatResultsHeader(QIODevice &Stream, TEpaEngine16 &Engine);
  void WriteHeatResultsHeader(QIODevice &Stream, const TEngineNames &Engine);
  void WriteSewageResultsHeader(QIODevice &Stream, const TSewageCounts &Engine);
  // The lead of a water results header: version, moment, report step, start
  // day and start second, 28 bytes. RewriteWaterLead writes it again at
  // position 0 with the moment and start given and leaves the stream at its
  // end; False when the stream refuses.
  static constexpr qint64 WaterLeadSize = 28;
  bool RewriteWaterLead(QIODevice &Stream, double Moment, qint32 StartDay, qint32 StartSec) const;

  // Read and check a header; True when the file is usable. A missing or empty
  // stream, another version or a header shorter than its maps claim gives
  // False with RunDataStartPos -1.
  bool ReadWaterResultsHeader(QIODevice *Stream);
  bool ReadHeatResultsHeader(QIODevice *Stream);
  bool ReadSewageResultsHeader(QIODevice *Stream);

  qint64 WaterResultRecordSize() const;
  qint64 HeatResultRecordSize() const;
  qint64 SewageResultRecordSize() const;

  // A value of record TimePosition of ResFile; NaN when there is no file, the
  // object is not in the map or the record is not there.
  float ReadWaterNodeValue(qint64 ID, quint8 Field) const;
  float ReadWaterLinkValue(qint64 ID, quint8 Field) const;
  float ReadHeatNodeValue(qint64 ID, quint8 Field) const;
  float ReadHeatLinkValue(qint64 ID, quint8 Field) const;
  float ReadSewageNodeValue(qint64 ID, quint8 Field) const;
  float ReadSewageLinkValue(qint64 ID, quint8 Field) const;

  // Fill the caller's array (its size at most the map's Count) from record
  // Step; the number of bytes read (0 when there is nothing to read).
  qint64 ReadWaterNodeRecords(std::vector<THydNodeRec> &Nodes, qint32 Step) const;
  qint64 ReadWaterLinkRecords(std::vector<THydLinkRec> &Links, qint32 Step) const;

  void SetLastCalcMoment(double Moment);
  // Drops the copy of the record last read; reading a header does it too.
  void ForgetCachedRecord();

  // The results of a loaded project: closes ResFile, forgets the records, the
  // start and the counts of the results open before and, for a named project
  // whose results file of Render's kind exists, opens it for reading (others
  // may write it meanwhile) and reads its header; a file the reader refuses is
  // closed again. True when results are open. Heat and sewage results get the
  // start (and sewage the first record's second) that the model's options
  // give: their headers keep none.
  bool OpenProjectResults(const QString &ProjectFile);

private:
  TMainContext &FCtx;

  void StartHeader(QIODevice &Stream, const QStringList &Layers);
  // The run's object counts of a water-engine text (water and heat) into the context.
  void CountEngineRows(const TEngineNames &E);
  // Closes ResFile and sets every field that a results header fills, with
  // the last calculation's moment, back to a fresh window's.
  void ForgetOpenResults();
  bool BeginRead(QIODevice *Stream);
  bool FinishRead(QIODevice &Stream, qint64 RecordSize);
  // Field of the object's slot in record TimePosition; slot 0 starts SlotStart
  // bytes into the record.
  float ValueAt(const TIntList &Map, qint64 ID, qint64 RecordSize, qint64 SlotStart, qint64 SlotSize,
                quint8 Field) const;
  // The whole record at At, read once; null when it is not all in the file.
  const char *CachedRecord(QFile &File, qint64 At, qint64 Size) const;
  struct TCachedRecord {
    const QFile *File = nullptr;
    qint64 At = -1;
    qint32 Count = -1;
    QByteArray Bytes;
  };
  mutable TCachedRecord FCached;
};
