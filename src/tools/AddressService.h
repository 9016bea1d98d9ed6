#pragma once
// The client of the address service: one address sent to its clean endpoint
// comes back standardised with its coordinates, and one point sent to its
// suggestions endpoint comes back as the addresses near it. Also the small
// readers of the replies.
//
// Every request goes over HTTPS only (TLS 1.2 or later, the peer's
// certificate and host name verified, no TLS error ever ignored, no
// redirection followed). The API key and the secret are read from the secret
// store at each request and travel only in the request's headers: no log
// line, message or error text ever holds them. A request waits in a local
// event loop on the user's thread: the progress window repaints and its
// Cancel ends the request, and the whole exchange is bounded by a deadline
// however slowly the server answers. User-interface thread only.

#include "geo/Geometry.h"

#include <QString>

class TSecretStore;

// Where and how the client reaches the service. The program passes the
// service's public hosts; tests pass a local stub.
struct TDaDataService {
  QString CleanBase;   // "https://host[:port]" of the clean endpoint
  QString SuggestBase; // "https://host[:port]" of the suggestions endpoint
  const TSecretStore *Secrets = nullptr; // keys edDaDataKey, edDaDataSecret; not owned
  int DeadlineMs = 30000;                // longest a whole request may take, ms
};

// POSTs the address, as a JSON array of one string, to
// "/api/v1/clean/address". Answers the reply's text (UTF-8), or empty when
// the exchange failed; Error then holds the failure (the HTTP status or the
// network's error, never a credential), else it is empty. A request the user
// cancelled answers empty with the error "Запрос прерван".
QString CleanAddress(const QString &Address, QString &Error, const TDaDataService &Service);
// GETs the addresses within 200 m of P (X the longitude, Y the latitude, WGS
// 84 degrees) as XML. Answers the reply's text; empty when the user
// cancelled. A failed exchange raises ERvError with its failure.
QString GeolocateAddress(const TFPoint &P, const TDaDataService &Service);

// The string value of Key in the reply's object (the document's object, or
// the first object of a top-level array that holds Key); empty when Key is
// missing, its value is no string (a number, null), or the text is no JSON.
// Keys inside other values and escaped quotes are read as JSON reads them.
QString JsonValue(const QString &Text, const QString &Key);
// The text of the first element named Tag (attributes allowed); empty when
// there is none or the text is no well-formed XML up to that element's end.
QString XmlValue(const QString &Text, const QString &Tag);
// Text read one byte per character: each 0xD0 c pair becomes the character
// c + 0x380 and each 0xD1 c pair c + 0x3C0 (the two-byte UTF-8 forms of the
// Cyrillic letters); any other character, and a lone 0xD0 or 0xD1 at the
// end, stays as it is.
QString DecodeUtf8Cyrillic(const QString &S);
