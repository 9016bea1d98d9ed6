#pragma once
// What the update server's folder says about the program's files, read and
// checked before anything is fetched: the listing "update.list" (one line per
// entry in the machine-readable listing form: facts "name=value" separated by
// ";", then the file name), its Ed25519 signature "update.list.sig" (the 64
// raw bytes over the listing's exact bytes) and the description "update.ver"
// (name=size lines). Only a listing whose signature checks against the
// program's key is read at all: the network is never trusted.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// One listing line. Facts the line lacks stay empty; Line keeps the text.
struct TUpdateEntry {
  QString Type;   // "file" for a program file; anything else is skipped
  QString Size;   // bytes, decimal
  QString Modify; // UTC, "yyyymmddhhnnss"
  QString Sha256; // lower-case hex of the file's SHA-256
  QString Sequence; // of a line of type "listing": the listing's number
  QString Name;   // after the last ";", blanks removed
};

// The listing's number: "sequence" of its first line of type "listing"
// ("type=listing;sequence=42; update.list"), 0 for a listing without one.
// Every new listing the publisher signs carries a higher number, so a
// program that installed one can refuse any older one replayed to it.
// Raises ERvError for a number that is not a whole number from 0 up.
qint64 ListingSequence(const QList<TUpdateEntry> &Entries);

// The lines of Listing (CR LF or LF ends; empty lines dropped), each split
// into its facts. Fact names are compared without regard to case.
QList<TUpdateEntry> ParseUpdateListing(const QByteArray &Listing);

// Name=size lines of the description, names in lower case (they are matched
// without regard to case). The text is 8-bit unless it starts with a Unicode
// signature. A size that is not an integer raises ERvError.
QHash<QString, qint64> ParseUpdateDescription(const QByteArray &Text);

// True when Signature is PublicKey's (PEM, Ed25519) signature of Listing.
// Any other key type, a malformed key or signature answers false.
bool UpdateSignatureValid(const QByteArray &Listing, const QByteArray &Signature, const QByteArray &PublicKey);

// A name the update may write: letters, digits, ".", "_" and "-" only, and
// neither "." nor "..", so it can only name a file directly in the folder.
bool SafeUpdateName(const QString &Name);

// The 14 digits "yyyymmddhhnnss" as a number; raises ERvError naming What when
// Text is not an integer.
qint64 UpdateNumber(const QString &Text, const QString &What);
