#include "geo/formats/sheets/JpegDecode.h"

#include "core/Errors.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <jpeglib.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// The library reports a fatal error through error_exit, which must not
// return; it jumps back to the decoder, which raises once the C frames are left.
struct TErrorMgr {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  int Code = 0;
  char Message[JMSG_LENGTH_MAX] = {};
};

void ErrorExit(j_common_ptr Info) {
  auto *err = reinterpret_cast<TErrorMgr *>(Info->err);
  err->Code = err->Pub.msg_code;
  err->Pub.format_message(Info, err->Message);
  std::longjmp(err->Jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

#ifdef __linux__
// A sheet of 4000 x 3000 pixels is 36 MB that is written once, front to back.
// Touching that many fresh 4 KB pages costs several times the decoding itself
// (each page is a fault, and under a hypervisor a costly one), so a large
// picture gets its own mapping that the kernel may back with 2 MB pages.
constexpr std::size_t HugePage = std::size_t(1) << 21;

struct TMapping {
  void *Base;
  std::size_t Length;
};

void Unmap(void *Info) {
  const auto *m = static_cast<TMapping *>(Info);
  munmap(m->Base, m->Length);
  delete m;
}

QImage LargeImage(int Width, int Height) {
  const qsizetype line = (qsizetype(Width) * 3 + 3) & ~qsizetype(3);
  const std::size_t length = std::size_t(line) * std::size_t(Height);
  if (length < 2 * HugePage)
    return {};
  // Ask for a spare huge page, then give back the head and tail around the
  // aligned part, so only whole 2 MB blocks of the picture start on a boundary.
  void *raw = mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return {};
  auto *base = static_cast<unsigned char *>(raw);
  auto *start = reinterpret_cast<unsigned char *>((reinterpret_cast<std::uintptr_t>(base) + HugePage - 1) &
                                                  ~std::uintptr_t(HugePage - 1));
  const std::size_t mapped = (length + 4095) & ~std::size_t(4095);
  if (start > base)
    munmap(base, std::size_t(start - base));
  if (base + length + HugePage > start + mapped)
    munmap(start + mapped, std::size_t(base + length + HugePage - (start + mapped)));
  // Only advice: without it the pages stay small.
  madvise(start, mapped, MADV_HUGEPAGE);
  auto *m = new TMapping{start, mapped};
  QImage image(start, Width, Height, line, QImage::Format_BGR888, Unmap, m);
  if (image.isNull())
    Unmap(m);
  return image;
}
#else
QImage LargeImage(int, int) { return {}; }
#endif

// Takes the faults of the whole picture in one call (kernels from 5.14)
// instead of one per block during decoding, which is steadier when the
// machine is busy. Only advice, and only for the whole pages inside the picture.
void Populate(unsigned char *Bits, std::size_t Bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Pictures below the size of their own mapping come from the heap, where a
  // few faults cost less than the call.
  if (Bytes < 2 * HugePage)
    return;
  constexpr std::uintptr_t page = 4096;
  const auto first = reinterpret_cast<std::uintptr_t>(Bits);
  const std::uintptr_t from = (first + page - 1) & ~(page - 1);
  const std::uintptr_t to = (first + Bytes) & ~(page - 1);
  if (to > from)
    madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)Bits;
  (void)Bytes;
#endif
}

// Format_BGR888 keeps blue, green, red in memory, as the library writes them.
QImage NewImage(int Width, int Height) {
  QImage image = LargeImage(Width, Height);
  return image.isNull() ? QImage(Width, Height, QImage::Format_BGR888) : image;
}

ERvError JpegError(int Code, const char *Message) {
  return ERvError(
      QStringLiteral("JPEG error #%1 (%2)").arg(Code).arg(QString::fromLocal8Bit(Message).left(200)));
}

// One decompressor over the shared bytes; every thread has its own.
struct TDecoder {
  jpeg_decompress_struct Info{};
  TErrorMgr Err;
  QSize Oversize; // the picture's size when it was refused for it
};

// The failure of a Start that answered false.
[[noreturn]] void StartFailed(const TDecoder &D) {
  if (D.Oversize.isValid())
    throw ERvError(QStringLiteral("Размер изображения %1 × %2 точек больше допустимого")
                       .arg(D.Oversize.width())
                       .arg(D.Oversize.height()));
  throw JpegError(D.Err.Code, D.Err.Message);
}

// Reads the header and starts the decompressor. After a fatal error it
// returns false with the error in Err and the decompressor destroyed.
bool Start(TDecoder &D, const void *Data, std::size_t Size, bool Quality) {
  D.Info.err = jpeg_std_error(&D.Err.Pub);
  D.Err.Pub.error_exit = ErrorExit;
  D.Err.Pub.emit_message = IgnoreMessage;
  if (setjmp(D.Err.Jump)) {
    jpeg_destroy_decompress(&D.Info);
    return false;
  }
  jpeg_create_decompress(&D.Info);
  jpeg_mem_src(&D.Info, static_cast<const unsigned char *>(Data), static_cast<unsigned long>(Size));
  jpeg_read_header(&D.Info, TRUE);
  if (D.Info.image_width > JDIMENSION(MaxSheetSide) || D.Info.image_height > JDIMENSION(MaxSheetSide) ||
      std::size_t(D.Info.image_width) * D.Info.image_height > MaxSheetPixels) {
    D.Oversize = {int(std::min<JDIMENSION>(D.Info.image_width, INT_MAX)),
                  int(std::min<JDIMENSION>(D.Info.image_height, INT_MAX))};
    jpeg_destroy_decompress(&D.Info);
    return false;
  }
  D.Info.out_color_space = JCS_EXT_BGR;
  D.Info.scale_num = 1;
  D.Info.scale_denom = 1;
  D.Info.do_fancy_upsampling = Quality ? TRUE : FALSE;
  D.Info.do_block_smoothing = Quality ? TRUE : FALSE;
  D.Info.dct_method = Quality ? JDCT_ISLOW : JDCT_IFAST;
  jpeg_start_decompress(&D.Info);
  return true;
}

// Rows [Start, Limit) of the picture, decoded by one decompressor since
// Since; Handed is the end of the rows it has taken so far.
struct TBand {
  JDIMENSION Start = 0, Limit = 0, Handed = 0;
  bool Active = false;
  std::chrono::steady_clock::time_point Since;
};

// Entropy decoding is sequential, but a decompressor can skip rows at about
// three quarters of the cost of decoding them (it still reads their codes,
// but leaves out the inverse transform, upsampling and colour conversion).
// So the caller decodes from the top while helpers skip ahead, each starting
// a band of its own where it would finish together with the band it splits
// off. A worker whose band is done skips on and may split another, so a
// helper the system holds back costs little.
// Band edges lie on whole iMCU rows; with fancy upsampling and block smoothing
// off no output row depends on another iMCU row, so the picture is the same
// byte for byte as one decompressor makes it.
struct TJob {
  using TClock = std::chrono::steady_clock;
  const void *Data = nullptr;
  std::size_t Size = 0;
  unsigned char *Bits = nullptr;
  qsizetype Line = 0;
  std::size_t Bytes = 0;
  JDIMENSION Height = 0;
  JDIMENSION Step = 0;                  // rows of one iMCU row
  bool Fixed = false;                   // the bands are placed before the helpers start
  std::latch Go{1};                     // the bands are set and the helpers may begin
  std::atomic<bool> Unpopulated{false}; // the first helper still has to populate the picture
  TClock::time_point Begin;             // when the caller began its rows
  std::atomic<JDIMENSION> CallerRows{0}; // rows of its first band the caller has decoded,
  std::atomic<double> CallerSeconds{0};  // and when, for the decoding speed
  std::atomic<int> Skipping{0};          // workers looking for a band
  std::atomic<bool> Failed{false};
  std::mutex Lock;          // guards Bands, Code and Message
  std::vector<TBand> Bands; // one per decompressor, the caller's first
  int Code = 0;             // the first fatal error
  char Message[JMSG_LENGTH_MAX] = {};
};

double Seconds(TJob::TClock::time_point Since) {
  return std::chrono::duration<double>(TJob::TClock::now() - Since).count();
}

void Fail(TJob &Job, const TErrorMgr &Err) {
  const std::lock_guard lock(Job.Lock);
  if (!Job.Failed) {
    Job.Code = Err.Code;
    std::memcpy(Job.Message, Err.Message, sizeof Job.Message);
    Job.Failed = true;
  }
}

// How many of the next rows at Row the band may decode; 0 ends it.
JDIMENSION NextRows(TJob &Job, std::size_t Band, JDIMENSION Row, JDIMENSION Batch) {
  const std::lock_guard lock(Job.Lock);
  TBand &band = Job.Bands[Band];
  if (Job.Failed || Row >= band.Limit)
    return 0;
  const JDIMENSION count = std::min(Batch, band.Limit - Row);
  band.Handed = Row + count;
  return count;
}

// The part of the rows left below Row in its band that the gap between that
// band's progress and Row must reach before a skipping worker starts there.
// With r the ratio of skipping speed to decoding speed and m workers
// skipping, bands that finish together shrink by the factor 1 - r each, which
// gives r / (1 - (1 - r)^m): one worker starts halfway, more start earlier.
double StartShare(const TJob &Job, double DecodeSpeed, JDIMENSION Skipped, double SkipSeconds) {
  if (DecodeSpeed <= 0 || Skipped < 2 * Job.Step || SkipSeconds <= 0)
    return std::numeric_limits<double>::infinity(); // no speeds to compare yet
  const double r = std::clamp(DecodeSpeed / (Skipped / SkipSeconds), 0.05, 1.0);
  const int m = std::max(Job.Skipping.load(), 1);
  return r / (1 - std::pow(1 - r, m));
}

// Rows a second the caller decodes, or 0 before it has a measure.
double DecodeSpeed(const TJob &Job) {
  const JDIMENSION decoded = Job.CallerRows.load(std::memory_order_relaxed);
  const double seconds = Job.CallerSeconds.load(std::memory_order_relaxed);
  return decoded < 2 * Job.Step || seconds <= 0 ? 0 : decoded / seconds;
}

enum class TClaim { Started, Wait, Hopeless };

// Splits the band that holds Row at Row into the worker's own slot when the
// gap is wide enough. A band whose worker the system holds back moves slower
// than the caller's rows, and is split the earlier. Hopeless when no band
// below Row has two iMCU rows left to decode: a worker held back until the
// others have passed it would only keep the caller waiting while it skips to
// the bottom.
TClaim Claim(TJob &Job, std::size_t Slot, JDIMENSION Row, double Speed, double Share) {
  const std::lock_guard lock(Job.Lock);
  bool open = false;
  for (TBand &band : Job.Bands) {
    if (!band.Active || band.Limit <= Row)
      continue;
    const JDIMENSION from = std::max(band.Handed, Row);
    open = open || band.Limit - from >= 2 * Job.Step;
    if (Row < band.Start || Row < band.Handed + Job.Step || Row + Job.Step > band.Limit)
      continue;
    // Its own speed once the caller's speed would have made two iMCU rows.
    const double held = Seconds(band.Since);
    const double pace = Speed > 0 && held * Speed >= 2 * Job.Step
                            ? std::min(1.0, (band.Handed - band.Start) / held / Speed)
                            : 1.0;
    if (double(Row - band.Handed) < double(band.Limit - Row) * Share * pace)
      continue;
    const JDIMENSION limit = band.Limit;
    band.Limit = Row;
    Job.Bands[Slot] = TBand{Row, limit, Row, true, TJob::TClock::now()};
    return TClaim::Started;
  }
  return open ? TClaim::Wait : TClaim::Hopeless;
}

// Decodes the bands of one worker into the picture, skipping between them:
// from the first row for the caller, looking for a band for a helper. The
// decompressor is destroyed afterwards, and a fatal error is recorded
// instead of raised.
void Work(TJob &Job, TDecoder &D, std::size_t Slot) {
  if (setjmp(D.Err.Jump)) {
    Fail(Job, D.Err);
    jpeg_destroy_decompress(&D.Info);
    return;
  }
  // With 4:2:0 the merged upsampler makes two rows at once and would
  // otherwise copy one of them.
  const auto batch = JDIMENSION(std::clamp(D.Info.rec_outbuf_height, 1, 4));
  bool decoding = Slot == 0;
  bool timing = decoding; // the caller's first band gives the decoding speed
  bool decodedLast = false;
  JDIMENSION skipFrom = 0;
  auto skipBegin = TJob::TClock::now();
  if (!decoding)
    ++Job.Skipping;
  while (!Job.Failed && D.Info.output_scanline < D.Info.output_height) {
    const JDIMENSION row = D.Info.output_scanline;
    if (decoding) {
      if (const JDIMENSION count = NextRows(Job, Slot, row, batch)) {
        JSAMPROW rows[4];
        for (JDIMENSION i = 0; i < count; ++i)
          rows[i] = Job.Bits + qsizetype(row + i) * Job.Line;
        jpeg_read_scanlines(&D.Info, rows, count);
        decodedLast = D.Info.output_scanline == D.Info.output_height;
        if (timing) {
          Job.CallerRows.store(D.Info.output_scanline, std::memory_order_relaxed);
          Job.CallerSeconds.store(Seconds(Job.Begin), std::memory_order_relaxed);
        }
        continue;
      }
      if (Job.Fixed)
        break;
      decoding = false;
      timing = false;
      skipFrom = row;
      skipBegin = TJob::TClock::now();
      ++Job.Skipping;
      continue;
    }
    const TClaim claim = Job.Fixed ? (row == Job.Bands[Slot].Start ? TClaim::Started : TClaim::Wait)
                                   : Claim(Job, Slot, row, DecodeSpeed(Job),
                                           StartShare(Job, DecodeSpeed(Job), row - skipFrom, Seconds(skipBegin)));
    if (claim == TClaim::Hopeless)
      break;
    if (claim == TClaim::Started) {
      decoding = true;
      --Job.Skipping;
      continue;
    }
    jpeg_skip_scanlines(&D.Info, Job.Step);
  }
  if (!decoding)
    --Job.Skipping;
  // Only the worker that decoded the bottom rows reads on to the end of the
  // stream, so a fault there is raised once, as by a single decompressor.
  if (decodedLast && !Job.Failed)
    jpeg_finish_decompress(&D.Info);
  jpeg_destroy_decompress(&D.Info);
}

void Help(TJob *Job, std::size_t Slot) {
  Job->Go.wait();
  if (Job->Unpopulated.exchange(false))
    Populate(Job->Bits, Job->Bytes);
  TDecoder d;
  if (Start(d, Job->Data, Job->Size, false))
    Work(*Job, d, Slot);
  else
    Fail(*Job, d.Err);
}

// Pictures below this many pixels decode faster than helpers start up.
constexpr std::size_t BandedPixels = std::size_t(1) << 21;
constexpr unsigned MaxHelpers = 3; // past three the bands left to split are too thin to pay for skipping to them

// The threads that want a processor besides the caller: the last minute's
// load, or fewer when fewer run right now, since a decode lasts only tens of
// milliseconds and the average trails a build that has just ended; 0 when
// unknown.
double OtherLoad() {
#ifdef __linux__
  double minute = 0;
  int running = 0;
  if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
    const int read = std::fscanf(f, "%lf %*f %*f %d", &minute, &running);
    std::fclose(f);
    if (read == 2)
      return std::max(0.0, std::min(minute, double(running - 1)));
  }
  double load[1] = {0};
  if (getloadavg(load, 1) == 1)
    return std::max(0.0, load[0]);
#endif
  return 0;
}

// Every helper skips most of the picture, so on a busy machine more of them
// take time from the caller and from each other; one still pays there, as a
// helper the system holds back gives up or has its band split again, until
// twice as many threads want to run as there are processors. So past the
// first they are counted from the idle processors, leaving one for the
// caller.
unsigned SpareHelpers() {
  const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
  if (processors < 2)
    return 0;
  const double idle = processors - OtherLoad();
  if (idle < -double(processors))
    return 0;
  return idle < 3 ? 1 : std::min(MaxHelpers, unsigned(idle) - 1);
}

// Decodes the picture Caller has started, with Helpers threads of its own;
// Starts, when given, places their bands.
QImage Decode(TDecoder &Caller, const void *Data, std::size_t Size, unsigned Helpers,
              const std::vector<int> *Starts) {
  const jpeg_decompress_struct &info = Caller.Info;
  QImage image = NewImage(int(info.output_width), int(info.output_height));
  if (image.isNull()) {
    jpeg_destroy_decompress(&Caller.Info);
    throw ERvError(QStringLiteral("JPEG error #0 (picture too large)"));
  }
  TJob job;
  job.Data = Data;
  job.Size = Size;
  job.Bits = image.bits();
  job.Line = image.bytesPerLine();
  job.Bytes = std::size_t(image.sizeInBytes());
  job.Height = info.output_height;
  job.Step = JDIMENSION(info.max_v_samp_factor * DCTSIZE);
  job.Bands.resize(1 + Helpers);
  job.Bands[0] = TBand{0, job.Height, 0, true, {}};
  if (Starts) {
    job.Fixed = true;
    for (std::size_t i = 0; i < Helpers; ++i) {
      TBand &previous = job.Bands[i];
      const JDIMENSION wanted = JDIMENSION(std::clamp((*Starts)[i], 0, int(job.Height)));
      const JDIMENSION start = std::max(wanted / job.Step * job.Step, previous.Start);
      job.Bands[i + 1] = TBand{start, job.Height, start, true, {}};
      previous.Limit = start;
    }
  }
  job.Unpopulated = Helpers > 0;
  if (Helpers == 0)
    Populate(job.Bits, job.Bytes);
  job.Begin = job.Bands[0].Since = TJob::TClock::now();
  {
    // Joined on every path before the job goes. The helpers wait for Go, so
    // the rows of one that cannot be started still go to the band above it.
    std::vector<std::jthread> helpers;
    try {
      helpers.reserve(Helpers);
      for (std::size_t i = 1; i <= Helpers; ++i)
        helpers.emplace_back(Help, &job, i);
    } catch (const std::exception &) {
      if (job.Fixed)
        job.Bands[helpers.size()].Limit = job.Height;
      if (helpers.empty() && job.Unpopulated.exchange(false))
        Populate(job.Bits, job.Bytes);
    }
    job.Go.count_down();
    Work(job, Caller, 0);
  }
  if (job.Failed)
    throw JpegError(job.Code, job.Message);
  return image;
}

} // namespace

QImage DecodeJpegToDIB(const void *Data, std::size_t Size, bool Quality) {
  TDecoder d;
  if (!Start(d, Data, Size, Quality))
    StartFailed(d);
  const std::size_t pixels = std::size_t(d.Info.output_width) * d.Info.output_height;
  unsigned helpers = 0;
  // Fancy upsampling and block smoothing blend rows across iMCU rows, and a
  // stream of several scans is read whole before the first row.
  if (!Quality && !jpeg_has_multiple_scans(&d.Info) && pixels >= BandedPixels)
    helpers = SpareHelpers();
  return Decode(d, Data, Size, helpers, nullptr);
}

QImage DecodeJpegInBands(const void *Data, std::size_t Size, const std::vector<int> &Starts) {
  TDecoder d;
  if (!Start(d, Data, Size, false))
    StartFailed(d);
  return Decode(d, Data, Size, unsigned(Starts.size()), &Starts);
}
