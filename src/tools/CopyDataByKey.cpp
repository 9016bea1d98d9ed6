// Transfer by an inexact key: every target key scored against every source
// key on all processors, then the pairs settled best score first.
//
// The workers see only copies of the two key columns made on the
// user-interface thread, never the model. A key of up to 64 characters is
// matched bit-parallel (one word operation per character of the other key);
// longer keys go through the dynamic-programming table of LcsLength.

#include "tools/CopyData.h"
#include "tools/CopyDataPrivate.h"

#include "core/Numbers.h"
#include "core/Prompt.h"
#include "core/CommonSubsequence.h"
#include "core/AttributeTable.h"
#include "geo/VectorLayer.h"
#include "map/MapModel.h"
#include "tools/ParallelRunner.h"
#include "tools/WalkProgress.h"

#include <bit>
#include <new>
#include <queue>

namespace {

// The key texts of one column, and each as indices into the alphabet of all
// keys of both columns.
struct TKeys {
  // One text per row, indexed by row position rather than row id; BestTransferByKey turns a
  // position back into an id with GetKey.
  std::vector<QString> Text;
  // Parallel to Text and empty until Encode runs; the bit-parallel match reads it, while the table
  // match reads Text.
  std::vector<std::vector<quint16>> Code;
};

// Shared by all workers without a lock: the keys are only read, and the worker that draws target t
// writes only row t of Matrix and element t of BestSrc and BestScore. The keys and the matrix
// belong to BestTransferByKey, which must keep them alive and unresized during the run.
struct TByKeyInfo {
  const TKeys *Src = nullptr;
  const TKeys *Dst = nullptr;
  int Alphabet = 0;
  int FixCharCnt = 0;
  quint8 *Matrix = nullptr; // target row t, source s at t × source rows + s
  std::vector<int> BestSrc; // per target: the first source of the best score
  std::vector<quint8> BestScore;
};

// L is at most the shorter length, so the quotient never exceeds 255 and fits the byte. Lengths 4
// and 6 with L = 3 give 510 × 3 / 10 = 153.
quint8 ScoreOf(qint32 L, qint64 LenA, qint64 LenB) {
  return LenA + LenB == 0 ? 0 : quint8(qint64(510) * L / (LenA + LenB));
}

// A key shorter than FixCharCnt is compared whole: with 3, "AB" differs from "ABC" but agrees with
// another "AB". Letter case counts.
bool PrefixDiffers(const QString &A, const QString &B, int FixCharCnt) {
  return FixCharCnt > 0 && QStringView(A).left(FixCharCnt) != QStringView(B).left(FixCharCnt);
}

// Each worker draws the next target row from the shared counter until the rows run out or
// Terminated is set, so long and short keys balance out between threads.
void ScoreRows(std::atomic<int> *NextPos, std::atomic<bool> *Terminated, void *UserInfo, int) {
  auto &info = *static_cast<TByKeyInfo *>(UserInfo);
  const TKeys &src = *info.Src, &dst = *info.Dst;
  const qint64 sources = qint64(src.Text.size());
  // One mask per alphabet code, private to this thread. All entries must be zero when a new target
  // starts.
  std::vector<quint64> masks(size_t(info.Alphabet), 0);
  std::vector<qint32> work;
  while (!Terminated->load()) {
    const int t = NextPos->fetch_add(1);
    if (t >= int(dst.Text.size()))
      return;
    const QString &b = dst.Text[size_t(t)];
    const std::vector<quint16> &codes = dst.Code[size_t(t)];
    // The target key is the pattern, with one bit per character in a 64-bit word. Its masks are
    // built once here and serve every source in the row.
    const bool fast = codes.size() <= 64;
    if (fast)
      for (size_t j = 0; j < codes.size(); ++j)
        masks[codes[j]] |= quint64(1) << j;
    quint8 *row = info.Matrix + qint64(t) * sources;
    int best = 0;
    quint8 bestScore = 0;
    for (qint64 s = 0; s < sources; ++s) {
      const QString &a = src.Text[size_t(s)];
      quint8 score = 0;
      // An empty key scores 0 against everything, so it is never offered a partner.
      if (!PrefixDiffers(a, b, info.FixCharCnt) && !a.isEmpty() && !b.isEmpty()) {
        qint32 l = 0;
        if (fast) {
          l = BitParallelLcs(src.Code[size_t(s)], masks, int(codes.size()));
        } else {
          const size_t cells = size_t(a.size() + 1) * size_t(b.size() + 1);
          if (work.size() < cells)
            work.resize(cells);
          l = LcsLength(a, b, 0, work.data(), qint64(work.size()) - 1);
        }
        score = ScoreOf(l, a.size(), b.size());
      }
      row[s] = score;
      // The strict comparison keeps the first source among equal scores. When nothing scores, best
      // stays 0 with score 0, and the settling tests the score before it uses the index.
      if (score > bestScore) {
        bestScore = score;
        best = int(s);
      }
    }
    info.BestSrc[size_t(t)] = best;
    info.BestScore[size_t(t)] = bestScore;
    // Clearing just the entries this key set costs its length, not the size of the alphabet.
    if (fast)
      for (const quint16 c : codes)
        masks[c] = 0;
  }
}

// The keys of a column, read once on this thread.
TKeys ReadKeys(TMemTable &Sem, int Col) {
  TKeys keys;
  keys.Text.reserve(size_t(Sem.Count()));
  for (int i = 0; i < Sem.Count(); ++i)
    keys.Text.push_back(Sem.Get(Col, Sem.GetKey(i), -1));
  return keys;
}

// Codes are handed out in order of first appearance over both columns, so the masks need n entries
// instead of 65536. "AB" and "BC" become {0,1} and {1,2} with n = 3. Both columns must share one
// numbering, because source codes index masks built from target codes.
int Encode(TKeys &A, TKeys &B) {
  std::vector<int> index(65536, -1);
  int n = 0;
  for (TKeys *keys : {&A, &B}) {
    keys->Code.resize(keys->Text.size());
    for (size_t i = 0; i < keys->Text.size(); ++i) {
      std::vector<quint16> &code = keys->Code[i];
      code.reserve(size_t(keys->Text[i].size()));
      for (const QChar c : keys->Text[i]) {
        int &at = index[c.unicode()];
        if (at < 0)
          at = n++;
        code.push_back(quint16(at));
      }
    }
  }
  return n;
}

// A waiting target: its best score, and when it was offered (the first
// offers in table order; a later offer after the waiting ones of its score).
struct TOffer {
  quint8 Score;
  qint64 Seq;
  int T;
  // The queue's top is the greatest element: the higher score, then the lower Seq. Of two offers
  // scoring 200 with Seq 2 and 5, the one with 2 comes out first.
  bool operator<(const TOffer &O) const { return Score != O.Score ? Score < O.Score : Seq > O.Seq; }
};

} // namespace

qint32 BitParallelLcs(const std::vector<quint16> &A, const std::vector<quint64> &Masks, int Len) {
  // Zero bits of v mark the matched length. For pattern "AB" against "AB", v ends in 11, then 10
  // after A, then 00 after B: two zeros, length 2. The addition relies on unsigned wrap-around.
  quint64 v = ~quint64(0);
  for (const quint16 c : A) {
    const quint64 u = v & Masks[c];
    v = (v + u) | (v - u);
  }
  // Shifting a 64-bit word by 64 is undefined, so the full pattern gets its own case. The mask
  // drops bits beyond the pattern.
  const quint64 used = Len == 64 ? ~quint64(0) : (quint64(1) << Len) - 1;
  return qint32(std::popcount(~v & used));
}

// Follows the same prefix, empty-key and score rules as a cell of ScoreRows, but goes through the
// table for every length. A change to one must be made in the other.
quint8 KeyScore(const QString &A, const QString &B, int FixCharCnt, std::vector<qint32> &Work) {
  if (PrefixDiffers(A, B, FixCharCnt) || A.isEmpty() || B.isEmpty())
    return 0;
  const size_t cells = size_t(A.size() + 1) * size_t(B.size() + 1);
  if (Work.size() < cells)
    Work.resize(cells);
  return ScoreOf(LcsLength(A, B, 0, Work.data(), qint64(Work.size()) - 1), A.size(), B.size());
}

std::unique_ptr<TStringList> BestTransferByKey(TAlphaRender &Render, const TStringList &Params) {
  VGLayer *src = Render.GetLayer(Params.Values(QStringLiteral("SrcLayer")));
  VGLayer *dst = Render.GetLayer(Params.Values(QStringLiteral("DstLayer")));
  if (!src || !dst)
    return nullptr;
  const QString fixText = Params.Values(QStringLiteral("FixCharCnt")).trimmed();
  const int fixCharCnt = fixText.isEmpty() ? 0 : StrToInt(fixText);
  TMemTable &srcSem = *src->Sem(), &dstSem = *dst->Sem();
  const QString srcField = Params.Values(QStringLiteral("SrcField"));
  const QString dstField = Params.Values(QStringLiteral("DstField"));
  const int srcKey = srcSem.ColID(Params.Values(QStringLiteral("SrcKey")));
  const int srcCol = srcSem.ColID(srcField);
  const int dstKey = dstSem.ColID(Params.Values(QStringLiteral("DstKey")));
  int dstCol = dstSem.ColID(dstField);
  VGLayer *lookupLayer = nullptr;
  // The first underscore splits the name: "A_B_C" means layer A, column B_C. If either is missing
  // the lookup is inactive and values are written unchanged.
  if (const qsizetype cut = dstField.indexOf(QLatin1Char('_')); cut >= 0)
    lookupLayer = Render.GetLayer(dstField.left(cut));
  TLookup lookup(lookupLayer,
                 lookupLayer ? lookupLayer->Sem()->ColID(dstField.mid(dstField.indexOf(QLatin1Char('_')) + 1)) : 0,
                 QStringLiteral("Значение %1 не найдено в справочнике поля"));
  // A missing target column is no reason to stop: it is created only after the scoring has
  // succeeded, so a refusal or cancel leaves the table as it was.
  if (srcCol == 0 || dstKey == 0 || srcKey == 0)
    return nullptr;

  TKeys srcKeys = ReadKeys(srcSem, srcKey), dstKeys = ReadKeys(dstSem, dstKey);
  const qint64 sources = qint64(srcKeys.Text.size()), targets = qint64(dstKeys.Text.size());
  std::vector<quint8> matrix;
  auto refuse = [&] {
    Prompt().Message(TPromptKind::Error, QStringLiteral("Недостаточно памяти для сопоставления ключей: строк источника ") +
                                             QString::number(sources) + QStringLiteral(", строк приемника ") +
                                             QString::number(targets));
    return nullptr;
  };
  // The limit is 2147483648 bytes: 40000 × 50000 rows pass, 50000 × 50000 are refused.
  if (sources * targets > kMaxKeyMatrixBytes)
    return refuse();
  // A size within the limit may still not be available; that ends with the same message.
  try {
    matrix.resize(size_t(sources * targets));
  } catch (const std::bad_alloc &) {
    return refuse();
  }
  TByKeyInfo info;
  info.Src = &srcKeys;
  info.Dst = &dstKeys;
  // Must come before the workers start: they read Code and size their masks from Alphabet.
  info.Alphabet = Encode(srcKeys, dstKeys);
  info.FixCharCnt = fixCharCnt;
  info.Matrix = matrix.data();
  info.BestSrc.assign(size_t(targets), 0);
  info.BestScore.assign(size_t(targets), 0);
  THideProgress hide;
  if (RunParallel(ScoreRows, &info, 0, int(targets)) < 1)
    return nullptr;
  // A missing target column is made like the source column.
  if (dstCol == 0)
    dstCol = dstSem.AddColRecorded(srcField);

  auto report = std::make_unique<TStringList>();
  report->Add(QStringLiteral("Pos=Номер п/п\tSrcKey=Ключ источника\tDstKey=Ключ получателя\tDiff=Соответствие") +
              QChar(0x1A) + QStringLiteral("F\tVal=Значение"));
  // Together these describe the live offers. A priority queue cannot drop an inner entry, so
  // withdrawn offers stay in it and are recognised when popped.
  std::vector<int> offered(size_t(targets), -1); // the source a waiting target is offered, -1: none
  std::vector<qint64> seqOf(size_t(targets), 0);
  auto bySource = std::vector<std::vector<int>>(size_t(sources));
  std::vector<bool> used(size_t(sources), false);
  std::priority_queue<TOffer> queue;
  qint64 seq = 0, pending = 0;
  // Overwriting seqOf makes any earlier queue entry of this target stale. pending counts live
  // offers, not queue entries, so while it is positive the queue cannot be empty.
  auto offer = [&](int T, int S, quint8 Score) {
    offered[size_t(T)] = S;
    seqOf[size_t(T)] = ++seq;
    bySource[size_t(S)].push_back(T);
    queue.push({Score, seq, T});
    ++pending;
  };
  for (int t = 0; t < int(targets); ++t)
    if (info.BestScore[size_t(t)] > 0)
      offer(t, info.BestSrc[size_t(t)], info.BestScore[size_t(t)]);
  TWalkProgress walk;
  while (pending > 0) {
    // Stopping here keeps the transfers already made, and the report lists them.
    if (walk.Show(QString::number(pending), QStringLiteral("Осталось перенести")))
      break;
    const TOffer o = queue.top();
    queue.pop();
    // Seq differs when the target was offered another source later; offered is -1 when it has no
    // live offer.
    if (seqOf[size_t(o.T)] != o.Seq || offered[size_t(o.T)] < 0)
      continue; // withdrawn
    const int s = offered[size_t(o.T)];
    offered[size_t(o.T)] = -1;
    --pending;
    // Positions from ReadKeys become row ids again, so rows must not be added, removed or
    // reordered in between. The value is resolved before Put, so one that raises leaves this cell
    // unwritten.
    const QString value = lookup.IdOf(srcSem.Get(srcCol, srcSem.GetKey(s), -1));
    dstSem.Put(dstCol, dstSem.GetKey(o.T), value, 0);
    // The column line is already in the report, so Count gives 1 for the first transfer. A score
    // of 153 is shown as 60 percent.
    report->Add(QString::number(report->Count()) + QLatin1Char('\t') + srcKeys.Text[size_t(s)] + QLatin1Char('\t') +
                dstKeys.Text[size_t(o.T)] + QLatin1Char('\t') + QString::number(int(o.Score) * 100 / 255) +
                QLatin1Char('\t') + value);
    // Set before the search below, so that no target is offered this source again.
    used[size_t(s)] = true;
    // The other targets offered this source look over the sources left.
    std::vector<int> others = std::move(bySource[size_t(s)]);
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
      const int t = *it;
      // The target just served is still in the list, with offered at -1.
      if (offered[size_t(t)] != s)
        continue;
      offered[size_t(t)] = -1;
      --pending;
      // The scores are still in the matrix, so nothing is matched again. The target held its best
      // unused source before, so its new score cannot be higher than the one just settled.
      const quint8 *row = matrix.data() + qint64(t) * sources;
      int best = -1;
      for (qint64 k = 0; k < sources; ++k)
        if (!used[size_t(k)] && (best < 0 || row[k] > row[best]))
          best = int(k);
      // A target with no positive score left drops out and its cell is not written.
      if (best >= 0 && row[best] > 0)
        offer(t, best, row[best]);
    }
  }
  return report;
}
