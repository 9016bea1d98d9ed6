/*
 * Turns the bytes of the update listing and description into entries and numbers, and checks the
 * listing's signature with OpenSSL. ParseUpdateListing leaves every fact as text; ListingSequence
 * then picks the listing's number out of the entries, with UpdateNumber as the shared strict
 * conversion. The parsers check neither signature nor names, so a caller has to run
 * UpdateSignatureValid on the same raw bytes first and SafeUpdateName on each name it means to
 * write.
 */
#include "app/UpdateListing.h"

#include "core/Errors.h"
#include "core/TextCodec.h"

#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

constexpr int Ed25519SignatureBytes = 64;

QList<QByteArray> TextLines(const QByteArray &Bytes) {
  QList<QByteArray> lines;
  for (QByteArray line : Bytes.split('\n')) {
    // Splitting at LF leaves the CR of a CR LF ending on the line; one is cut here, other blanks
    // stay.
    if (line.endsWith('\r'))
      line.chop(1);
    if (!line.trimmed().isEmpty())
      lines.append(line);
  }
  return lines;
}

} // namespace

QList<TUpdateEntry> ParseUpdateListing(const QByteArray &Listing) {
  QList<TUpdateEntry> entries;
  for (const QByteArray &line : TextLines(Listing)) {
    // The listing is ours and signed; its names are plain ASCII by the safe
    // pattern, so the 8-bit reading only matters for names refused anyway.
    const QStringList pieces = QString::fromUtf8(line).split(QLatin1Char(';'));
    TUpdateEntry e;
    e.Name = pieces.last().trimmed();
    // Stops before the last piece, which is the name even if it holds "=". For "type=file;size=10;
    // a.exe" the loop sees two facts; a line without ";" is all name.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
      // Only the first "=" separates, so a value may contain more of them. When a fact is
      // repeated, the last one stays.
      const qsizetype eq = pieces[i].indexOf(QLatin1Char('='));
      if (eq < 0)
        continue;
      const QString fact = pieces[i].left(eq).trimmed().toLower();
      const QString value = pieces[i].mid(eq + 1);
      if (fact == QLatin1String("type"))
        e.Type = value;
      else if (fact == QLatin1String("size"))
        e.Size = value;
      else if (fact == QLatin1String("modify"))
        e.Modify = value;
      else if (fact == QLatin1String("sha256"))
        e.Sha256 = value.toLower();
      else if (fact == QLatin1String("sequence"))
        e.Sequence = value.trimmed();
    }
    entries.append(e);
  }
  return entries;
}

qint64 ListingSequence(const QList<TUpdateEntry> &Entries) {
  for (const TUpdateEntry &e : Entries)
    if (e.Type == QLatin1String("listing")) {
      const qint64 n = UpdateNumber(e.Sequence, QStringLiteral("номер списка обновлений"));
      // The conversion accepts a minus sign, so negatives are refused here; an empty sequence has
      // already raised in UpdateNumber.
      if (n < 0)
        throw ERvError(QStringLiteral("Неверный номер списка обновлений: ") + e.Sequence);
      return n;
    }
  return 0;
}

QHash<QString, qint64> ParseUpdateDescription(const QByteArray &Text) {
  QHash<QString, qint64> sizes;
  // The CR LF alternative stands first, so such a pair counts as one break and not two.
  for (const QString &line : DecodeText(Text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
      continue;
    // A name listed twice keeps its last size, since insert replaces the value.
    sizes.insert(line.left(eq).trimmed().toLower(),
                 UpdateNumber(line.mid(eq + 1).trimmed(), QStringLiteral("размер файла ") + line.left(eq)));
  }
  return sizes;
}

bool UpdateSignatureValid(const QByteArray &Listing, const QByteArray &Signature, const QByteArray &PublicKey) {
  if (Signature.size() != Ed25519SignatureBytes)
    return false;
  // The BIO reads PublicKey's memory in place, without a copy. The unique_ptrs free each OpenSSL
  // object on every return path.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(PublicKey.constData(), int(PublicKey.size())),
                                                &BIO_free);
  if (!bio)
    return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                          &EVP_PKEY_free);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
    return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 hashes the message itself: no digest is named, and the message
  // is verified in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  // Compared with 1 because OpenSSL can report errors as negative values, which would convert to
  // true.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(Signature.constData()),
                          size_t(Signature.size()), reinterpret_cast<const unsigned char *>(Listing.constData()),
                          size_t(Listing.size())) == 1;
}

bool SafeUpdateName(const QString &Name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
  // The pattern alone would accept "." and "..", which stand for folders, hence the two
  // comparisons.
  return Name != QLatin1String(".") && Name != QLatin1String("..") && pattern.match(Name).hasMatch();
}

qint64 UpdateNumber(const QString &Text, const QString &What) {
  bool ok = false;
  // Fails for empty text and for values beyond 64 bits as well as for non-digits.
  const qint64 v = Text.toLongLong(&ok);
  if (!ok)
    throw ERvError(QStringLiteral("Неверное число в описании обновления (%1): %2").arg(What, Text));
  return v;
}
