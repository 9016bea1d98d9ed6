// Sewage engine binding: loading, stepping and the result record.

#include "calc/SewerEngineBinding.h"

// The library's C interface shares entry-point names with the water
// engine's, so only this unit sees it.
#include "SewageEngine.h"

#include "calc/CalcLog.h"
#include "calc/EngineLibrary.h"
#include "core/Errors.h"
#include "core/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QIODevice>
#include <QLibrary>

#include <cstring>

struct TSWMMEngine::TEntries {
#define RV_FIELD(name) decltype(&::name) name = nullptr;
  RV_SEWAGE_ENTRY_POINTS(RV_FIELD)
#undef RV_FIELD
};

namespace {
// The binding whose thread is calling the library right now: the library's
// message hook carries no user data.
thread_local TSWMMEngine *CallingSewage = nullptr;
} // namespace

class TSWMMEngine::TCallScope {
public:
  explicit TCallScope(TSWMMEngine *B) : FPrev(CallingSewage) { CallingSewage = B; }
  ~TCallScope() { CallingSewage = FPrev; }
  TCallScope(const TCallScope &) = delete;
  TCallScope &operator=(const TCallScope &) = delete;

private:
  TSWMMEngine *FPrev;
};

void SewageEngineMessage(const char *Text) {
  TSWMMEngine *b = CallingSewage;
  if (b && b->FLog && Text)
    b->FLog->Add(AnsiToString(QByteArray(Text)));
}

QString TSWMMEngine::DefaultLibPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(RIVELO_SEWAGE_ENGINE_FILE));
}

TSWMMEngine::TSWMMEngine(const QString &LibPath) {
  try {
    DLLHandle = EngineLibrary::Load(LibPath.isEmpty() ? DefaultLibPath() : LibPath);
    EN = std::make_unique<TEntries>();
#define RV_RESOLVE(name) EngineLibrary::Resolve(*DLLHandle, EN->name, #name);
    RV_SEWAGE_ENTRY_POINTS(RV_RESOLVE)
#undef RV_RESOLVE
  } catch (...) {
    Unload();
    throw;
  }
}

TSWMMEngine::~TSWMMEngine() { Unload(); }

void TSWMMEngine::Unload() {
  if (EN && EN->ENSetWriteCB)
    EN->ENSetWriteCB(nullptr);
  EN.reset();
  // Every binding loads the one library file, and an explicit unload by one
  // of them unmaps it under the others (a run that has not yet freed itself
  // while the next start opens the engine). Dropping the handle keeps the
  // library loaded for whoever still uses it.
  DLLHandle.reset();
}

int TSWMMEngine::OpenM(const QByteArray &Text) {
  TCallScope scope(this);
  return EN->swmm_openmem(Text.constData(), int(Text.size()));
}

int TSWMMEngine::Start() {
  FJuncCnt = FOutfCnt = FStorCnt = FDivCnt = 0;
  FCondCnt = FPumpCnt = FOrifCnt = FWeirCnt = FOutletCnt = 0;
  FNodeCnt = FLinkCnt = 0;
  TCallScope scope(this);
  const int code = EN->swmm_start(1);
  if (code == 0) {
    EN->ENnodes(&FJuncCnt, &FOutfCnt, &FStorCnt, &FDivCnt);
    EN->ENlinks(&FCondCnt, &FPumpCnt, &FOrifCnt, &FWeirCnt, &FOutletCnt);
    FNodeCnt = FJuncCnt + FOutfCnt + FStorCnt + FDivCnt;
    FLinkCnt = FCondCnt + FPumpCnt + FOrifCnt + FWeirCnt + FOutletCnt;
  }
  for (std::vector<float> *a : {&Flow, &Depth, &Velocity, &Volume, &Capacity})
    a->assign(std::size_t(qMax(FLinkCnt, 0)), 0.0f);
  return code;
}

int TSWMMEngine::Step(double &ElapsedTime) {
  TCallScope scope(this);
  return EN->swmm_step(&ElapsedTime);
}

void TSWMMEngine::SetWriteCallback(TCalcLog *Log) {
  FLog = Log;
  EN->ENSetWriteCB(Log ? &SewageEngineMessage : nullptr);
}

int TSWMMEngine::GetReportStep() { return EN->ENGetReportStep(); }

void TSWMMEngine::SetLayerObj(int Index, quint64 Layer) {
  EN->SetLayerObj(Index, reinterpret_cast<void *>(static_cast<quintptr>(Layer)));
}

int TSWMMEngine::QualCnt() {
  int q = 0;
  EN->ENReportReq(&q);
  return q;
}

qint64 TSWMMEngine::RecordSize(int Q) const {
  return 12 + 4 * (qint64(Q) + SewageNodeValues) * FNodeCnt + 4 * (qint64(Q) + SewageLinkValues) * FLinkCnt;
}

bool TSWMMEngine::HydraulToStream(QIODevice &Stream, qint32 lTime, qint32 lStep) {
  TCallScope scope(this);
  int q = 0;
  if (!EN->ENReportReq(&q))
    return false;
  // A library that reports a negative count of constituents gets none.
  q = qMax(q, 0);
  std::vector<float> nodes(std::size_t(q + SewageNodeValues) * std::size_t(qMax(FNodeCnt, 0)));
  std::vector<float> links(std::size_t(q + SewageLinkValues) * std::size_t(qMax(FLinkCnt, 0)));
  qint32 counter = 0;
  EN->ENGetNodeRes(nodes.data(), &counter);
  EN->ENGetPipeRes(links.data(), &counter);
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the results file is little-endian");
  QByteArray buf(qsizetype(12 + 4 * (nodes.size() + links.size())), Qt::Uninitialized);
  char *p = buf.data();
  for (qint32 v : {lTime, lStep, counter}) {
    std::memcpy(p, &v, 4);
    p += 4;
  }
  if (!nodes.empty())
    std::memcpy(p, nodes.data(), 4 * nodes.size());
  p += 4 * nodes.size();
  if (!links.empty())
    std::memcpy(p, links.data(), 4 * links.size());
  if (Stream.write(buf) != buf.size())
    throw ERvError(QStringLiteral("Ошибка записи файла расчета: ") + Stream.errorString());
  EN->ENNextReport();
  return true;
}

void TSWMMEngine::Stop_() {
  try {
    TCallScope scope(this);
    EN->swmm_end();
  } catch (const std::exception &e) {
    RV_ASSERT_FAIL(FailureText(e));
  } catch (...) {
    RV_ASSERT_FAIL(QStringLiteral("Ошибка завершения расчета канализации"));
  }
}
