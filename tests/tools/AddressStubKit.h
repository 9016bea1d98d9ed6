#pragma once
// A stand-in for the address service on the loopback address, over HTTPS
// with a certificate of a test CA made at run time, and a secret store that
// holds its keys. The clean endpoint answers each address from a table of
// places; the suggestions endpoint answers the point it was asked for. No
// test ever reaches the real service: the client is always pointed here.

#include "../geo/WebTestKit.h"

#include "calc/SecretStore.h"
#include "core/Numbers.h"
#include "tools/AddressService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace AddressStub {

class TKeys : public TSecretStore {
public:
  std::optional<QString> Password(const QString &Key) const override {
    const auto it = Values.find(Key);
    return it == Values.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  void SetPassword(const QString &Key, const QString &Value) override { Values[Key] = Value; }
  std::optional<QString> AskPassword(const QString &, const QString &) override { return std::nullopt; }
  std::map<QString, QString> Values{{QStringLiteral("edDaDataKey"), QStringLiteral("ключ-123")},
                                    {QStringLiteral("edDaDataSecret"), QStringLiteral("секрет-456")}};
};

// The CA and certificates, made once per test program (openssl is slow).
struct TCerts {
  TTestCA CA{QStringLiteral("Rivelo address test CA")};
  TTestCA Other{QStringLiteral("Someone else")};
  QSslCertificate Good, Stranger, WrongHost;
  QSslKey GoodKey, StrangerKey, WrongHostKey;
  bool Ok = false;
  TCerts() {
    Ok = CA.Ok() && Other.Ok() && CA.Issue(QStringLiteral("127.0.0.1"), Good, GoodKey) &&
         Other.Issue(QStringLiteral("127.0.0.1"), Stranger, StrangerKey) &&
         CA.Issue(QStringLiteral("127.0.0.2"), WrongHost, WrongHostKey);
  }
  static TCerts &Get() {
    static TCerts certs;
    return certs;
  }
};

// A place the clean endpoint knows: its cleaned text and coordinates as the
// service writes them (strings; null when it has none).
struct TPlace {
  QString Result;
  QJsonValue Lat, Lon;
};

// The service on 127.0.0.1 with the test CA's certificate, trusted for the
// stub's life; Service points the client at it.
class TStub {
public:
  TStub()
      : FTrust(TCerts::Get().CA.Cert()),
        Server(QStringLiteral("127.0.0.1"), TCerts::Get().Good, TCerts::Get().GoodKey) {
    Service.CleanBase = Server.Base();
    Service.SuggestBase = Server.Base();
    Service.Secrets = &Keys;
    Service.DeadlineMs = 5000;
    Server.RequestHandler = [this](const TWebRequest &R) { return Answer(R); };
  }

  // The addresses sent to the clean endpoint, in order (each body's string).
  QStringList Sent() const {
    QStringList sent;
    for (const TWebRequest &r : Server.Received())
      if (r.Path == QLatin1String("/api/v1/clean/address"))
        sent.append(QJsonDocument::fromJson(r.Body).array().first().toString());
    return sent;
  }

  TKeys Keys;
  TDaDataService Service;
  std::map<QString, TPlace> Places; // by the address sent
  int Status = 200;                 // of every answer

private:
  TWebAnswer Answer(const TWebRequest &R) {
    if (Status != 200)
      return {Status, "{}", "application/json"};
    if (R.Path == QLatin1String("/api/v1/clean/address")) {
      const QString sent = QJsonDocument::fromJson(R.Body).array().first().toString();
      const auto it = Places.find(sent);
      QJsonObject o{{"source", sent}};
      if (it != Places.end())
        o = QJsonObject{{"source", sent}, {"result", it->second.Result}, {"geo_lat", it->second.Lat},
                        {"geo_lon", it->second.Lon}};
      return {200, QJsonDocument(QJsonArray{o}).toJson(), "application/json"};
    }
    // The address of a point is its own coordinates, so a test sees what was asked.
    const QUrlQuery q(QUrl(R.Path).query());
    const QString value = QStringLiteral("Точка ") + q.queryItemValue(QStringLiteral("lat")) + QLatin1Char(' ') +
                          q.queryItemValue(QStringLiteral("lon"));
    return {200,
            ("<root><suggestions><suggestions><value>" + value + "</value><data/></suggestions>"
             "<suggestions><value>Дальше</value></suggestions></suggestions></root>")
                .toUtf8(),
            "application/xml"};
  }

  TTrustScope FTrust;

public:
  TWebServer Server;
};

} // namespace AddressStub
