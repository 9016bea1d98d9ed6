#pragma once
// The program update: brings the program folder's files up to date from the
// update server ("https://" + setting UpdateServer + "/" + the description
// path's folder). Trust comes from the signature, not the network: the
// folder's listing "update.list" must carry a valid Ed25519 signature
// "update.list.sig" by the publisher's key, and every file fetched must have
// the listed size and SHA-256. Nothing is installed until every file passed
// and sits staged and flushed beside its target; then the old files go to
// their backups and the new ones are renamed over them. A refusal at any
// point leaves the folder as it was.
//
// Result: the number of files deleted or replaced (0: nothing to do), or a
// negative code:
//   -1000 no connection to the server      -6000 no listing, a bad signature, or
//                                                a listing older than the one
//                                                installed (update.sequence)
//   -2000 no description file              -(2k+1) entry k not describable:
//   -2k   entry k's size differs from the        unknown or unsafe name
//         description (-9000 for k = 0)    -4000/-3000 Cancel before a fetch
//   -7000/-8000 a missing/newer file failed to arrive
//   -5000 a fetched file's length or hash differs from the listing
// Malformed numbers in the signed listing or the description, and a failure
// to write into the program folder, raise ERvError.
//
// User-interface thread only: it blocks on the transfers and shows its
// progress through Progress().

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

class TSettings;

// The description path both callers pass.
extern const QString UpdateDescPath;

class TProgramUpdate {
public:
  // The publisher's key (PEM) and the system's trusted authorities.
  TProgramUpdate();
  // Tests bring their own signing key and authority; the program never does.
  TProgramUpdate(QByteArray PublicKey, QList<QSslCertificate> Authorities);

  // The folder updated; the program file's folder unless set.
  QString ProgramDir;
  // Read for UpdateServer and UndoUpdatesCheck; the program's store unless set.
  TSettings *Settings = nullptr;

  // Log, when given, receives the log lines; it is never cleared.
  int Run(const QString &DescPath, QStringList *Log);

private:
  QByteArray FPublicKey;
  QList<QSslCertificate> FAuthorities;
};

// Runs the update with the publisher's key, on the program's folder.
int UpdateFromServer(const QString &DescPath, QStringList *Log);
