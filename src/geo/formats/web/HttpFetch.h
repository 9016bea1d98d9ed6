#pragma once
// HttpFetch: the one way the web-map layers reach a server. A fetch is a
// plain blocking GET made in the calling thread: it identifies itself with
// the program's user agent, waits no longer than a read time-out between two
// pieces of data, never follows a redirection and takes only http and https
// addresses (a layer file cannot make it read local files). TLS takes the
// system's defaults (TLS 1.2 and up) with the peer's certificate and host
// name verified; a certificate error is never ignored. The answer is the body
// or a failure sorted into the cases the tile workers tell apart.
//
// Threads: each worker thread makes its own fetch (and so its own network
// manager) and uses it only there; Abort may be called from any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;

enum class TFetchFailure {
  None,         // the body arrived with a success status
  HostNotFound, // the name did not resolve
  Moved,        // status 301: the server moved for good
  Tls,          // the TLS handshake or the peer's certificate failed
  Other         // refused, timed out, aborted, another status, a bad address
};

struct TFetchResult {
  TFetchFailure Failure = TFetchFailure::Other;
  int Status = 0; // HTTP status, 0 when none came
  QByteArray Body;
  QString Message;
  bool Ok() const { return Failure == TFetchFailure::None; }
  // The failures after which asking the same server again is pointless.
  bool Fatal() const {
    return Failure == TFetchFailure::HostNotFound || Failure == TFetchFailure::Moved || Failure == TFetchFailure::Tls;
  }
};

// The user agent of every request of the program.
extern const QString HttpUserAgent;

class QIODevice;
class QNetworkReply;

// How a wait for a reply ended.
enum class TReplyWait {
  Finished, // the reply finished by itself (its error, if any, says how)
  TooLarge, // the body passed MaxBytes and the reply was aborted
  Expired,  // the whole transfer passed DeadlineMs and was aborted
  Aborted,  // Abort was set (from any thread) and the reply was aborted
  Canceled  // the user pressed Cancel in the waiting window
};

// Waits for Reply in a local event loop. A server that answers one byte at a
// time can keep a transfer's read time-out from ever firing, so the whole
// transfer is bounded by DeadlineMs. On the user-interface thread the wait
// shows the progress window with Text and its Cancel button (its modality
// holds back every other window's input); elsewhere no input is processed.
TReplyWait AwaitReply(QNetworkReply &Reply, qint64 MaxBytes, int DeadlineMs, const std::atomic<bool> *Abort,
                      const QString &Text);

class IHttpFetch {
public:
  virtual ~IHttpFetch() = default;
  // GET Url; TimeoutMs is the longest wait for the next piece of data.
  virtual TFetchResult Get(const QString &Url, int TimeoutMs) = 0;
  // Ends the running Get and refuses later ones; callable from any thread.
  virtual void Abort() = 0;
};

// Makes a fetch for the calling thread; tests hand the layers doubles.
using TFetchFactory = std::function<std::unique_ptr<IHttpFetch>()>;

class THttpFetch : public IHttpFetch {
public:
  // Largest body accepted; a longer answer is cut off as a failure.
  static constexpr qint64 MaxBodyBytes = 64ll * 1024 * 1024; // bytes
  // Longest a whole request may take, however the server trickles.
  static constexpr int DeadlineMs = 30000;

  THttpFetch();
  ~THttpFetch() override;
  TFetchResult Get(const QString &Url, int TimeoutMs) override;
  void Abort() override { FAborted.store(true); }

  int Deadline = DeadlineMs; // of every request of this fetch, ms

private:
  std::unique_ptr<QNetworkAccessManager> FManager; // made on first use, in the using thread
  std::atomic<bool> FAborted{false};
};

// Reads a picture that a server or a cache holds, refusing it before a pixel
// is decoded when its header gives more than MaxSide pixels either way: a
// picture of a hundred kilobytes may claim gigabytes. Format: "PNG", "JPG" or
// empty to guess. Answers the picture, or a null one: unreadable, or refused
// for its size with the reason in Oversize.
QImage ReadPictureWithin(QIODevice &Source, const char *Format, int MaxSide, QString &Oversize);
// Tiles of a tile server are 256 pixels square; four thousand is plenty.
constexpr int MaxTileSide = 4096;

// The factory of real fetches.
TFetchFactory DefaultFetchFactory();
