#include "EngineLib.h"

#include <QFile>

namespace {
// Messages of the library currently being called. The tests call one
// library at a time, so one receiver is enough.
TEngineLib *Receiver = nullptr;
void OnMessage(const char *text) {
  if (Receiver) Receiver->Messages.emplace_back(text);
}
}  // namespace

TEngineLib::TEngineLib(bool privateCopy) {
  QString path = QStringLiteral(RIVELO_WATER_ENGINE_PATH);
  if (privateCopy) {
    FDir = std::make_unique<QTemporaryDir>();
    const QString copy = FDir->filePath(QStringLiteral("libEngine64.so"));
    if (!QFile::copy(path, copy)) {
      FError = QStringLiteral("copy failed");
      return;
    }
    path = copy;
  }
  FLib.setFileName(path);
  if (!FLib.load()) {
    FError = FLib.errorString();
    return;
  }
#define WE_FN(name)                                                              \
  name = reinterpret_cast<decltype(name)>(FLib.resolve(#name));                  \
  if (!name) FMissing.push_back(#name);
  WE_FN(ENopen) WE_FN(ENopenmem) WE_FN(ENsethtime) WE_FN(ENsetqtime) WE_FN(ENpress)
  WE_FN(ENhead) WE_FN(ENdemand) WE_FN(ENflow) WE_FN(ENsett) WE_FN(ENstat) WE_FN(ENnodes)
  WE_FN(ENlinks) WE_FN(ENsetdem) WE_FN(ENrestdem) WE_FN(ENopenH) WE_FN(ENinitH) WE_FN(ENrunH)
  WE_FN(ENrunH2) WE_FN(ENnextH) WE_FN(ENclose) WE_FN(ENcloseH) WE_FN(ENgetnodeindex)
  WE_FN(ENgetlinkindex) WE_FN(ENgetnodeid) WE_FN(ENgetlinkid) WE_FN(ENgetlinknodes)
  WE_FN(ENsetlinkset) WE_FN(ENopenQ) WE_FN(ENinitQ) WE_FN(ENrunQ) WE_FN(ENnextQ) WE_FN(ENstepQ)
  WE_FN(ENcloseQ) WE_FN(demands) WE_FN(controls) WE_FN(GetIntVar) WE_FN(SetIntVar)
  WE_FN(SetTank) WE_FN(ENsetnodevalue) WE_FN(SetPumpPress) WE_FN(GetPumpVal)
  WE_FN(EraseLinkRules) WE_FN(ENGetPumpEnergy) WE_FN(ENGetNodeValue) WE_FN(ENGetPumpInt)
  WE_FN(ENSetPumpInt) WE_FN(ENGetLinkChar) WE_FN(ENSetLinkChar) WE_FN(ENGetLinkFlt)
  WE_FN(ENSetLinkFlt) WE_FN(ENDemandCnt) WE_FN(ENGetK) WE_FN(ENGetS) WE_FN(ENSetWriteCB)
  WE_FN(SetSaveFlag) WE_FN(ENSetH) WE_FN(ENSetD) WE_FN(ENSetQ) WE_FN(ENSetS) WE_FN(ENSetK)
  WE_FN(ENnodequal) WE_FN(ENlinkqual) WE_FN(initsegs) WE_FN(reorientsegs) WE_FN(SetLayerObj)
  WE_FN(ENSetQualType) WE_FN(ENGetNodeDemand) WE_FN(ENSetNodeDemand) WE_FN(ENsetlinkvalue)
  WE_FN(EN_setlinkdiam) WE_FN(GetQPtr) WE_FN(ratecoeffs)
#undef WE_FN
  FLoaded = FMissing.empty();
  if (FLoaded) {
    Receiver = this;
    ENSetWriteCB(&OnMessage);
  }
}

TEngineLib::~TEngineLib() {
  if (FLoaded) {
    ENSetWriteCB(nullptr);
    ENclose();
  }
  if (Receiver == this) Receiver = nullptr;
  FLib.unload();
}

int TEngineLib::Open(const std::string &text) {
  Receiver = this;
  Messages.clear();
  return ENopenmem(text.data(), int(text.size()));
}

std::string ReadWholeFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  return std::string(data.constData(), std::size_t(data.size()));
}

std::string Cp1251ToUtf8(const std::string &text) {
  QString out;
  for (unsigned char c : text) {
    if (c < 0x80) out += QChar(c);
    else if (c >= 0xC0) out += QChar(char16_t(0x410 + (c - 0xC0)));
    else if (c == 0xA8) out += QChar(char16_t(0x401));
    else if (c == 0xB8) out += QChar(char16_t(0x451));
    else if (c == 0xAB) out += QChar(char16_t(0xAB));
    else if (c == 0xBB) out += QChar(char16_t(0xBB));
    else out += QChar('?');
  }
  return out.toStdString();
}

std::string JoinedMessages(const TEngineLib &lib) {
  std::string all;
  for (const std::string &m : lib.Messages) all += Cp1251ToUtf8(m) + "\n";
  return all;
}
