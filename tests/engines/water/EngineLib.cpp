/*
 * Binds the water engine's entry points by name and collects the text it reports through a
 * callback. An object counts as loaded only when every name resolves; Open then hands it a model,
 * and the destructor closes the engine. The free functions read CSV files and turn the engine's
 * 8-bit messages into UTF-8.
 */
#include "EngineLib.h"

#include "TestData.h"

#include <QFile>

#include <sstream>

namespace {
// Messages of the library currently being called. The tests call one
// library at a time, so one receiver is enough.
TEngineLib *Receiver = nullptr;
void OnMessage(const char *text) {
  if (Receiver) Receiver->Messages.emplace_back(text);
}
}  // namespace

TEngineLib::TEngineLib(bool privateCopy) {
  if (!LoadTestLibrary(FLib, QStringLiteral(RIVELO_WATER_ENGINE_PATH), privateCopy, QStringLiteral("libEngine64.so"), FDir, FError))
    return;
// Missing names are gathered instead of stopping at the first, so one failed load lists them all.
#define WE_FN(name)                                                              \
  name = reinterpret_cast<decltype(name)>(FLib.resolve(#name));                  \
  if (!name) FMissing.push_back(#name);
  WE_ENTRY_POINTS(WE_FN)
#undef WE_FN
  FLoaded = FMissing.empty();
  if (FLoaded) {
    Receiver = this;
    ENSetWriteCB(&OnMessage);
  }
}

TEngineLib::~TEngineLib() {
  // The engine is called here while the library is still held; after the unload below these
  // pointers may lead nowhere.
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

std::vector<std::string> CsvRows(const QString &path) {
  std::vector<std::string> rows;
  std::istringstream in(ReadWholeFile(path));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rows.push_back(line);
  }
  return rows;
}

// An empty last field is lost: "a,b," gives two fields, while "a,,b" gives three.
std::vector<std::string> Fields(const std::string &row) {
  std::vector<std::string> f;
  std::istringstream in(row);
  std::string s;
  while (std::getline(in, s, ',')) f.push_back(s);
  return f;
}
