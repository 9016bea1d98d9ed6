#include "geo/formats/tiles/suJpegTurboUnit.h"

#include "core/Errors.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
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
  // Both only advice: without the first the pages stay small; the second
  // (kernels from 5.14) takes all the faults in one call instead of one per
  // block during decoding, which is steadier when the machine is busy.
  madvise(start, mapped, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  madvise(start, mapped, MADV_POPULATE_WRITE);
#endif
  auto *m = new TMapping{start, mapped};
  QImage image(start, Width, Height, line, QImage::Format_BGR888, Unmap, m);
  if (image.isNull())
    Unmap(m);
  return image;
}
#else
QImage LargeImage(int, int) { return {}; }
#endif

// Format_BGR888 keeps blue, green, red in memory, as the library writes them.
QImage NewImage(int Width, int Height) {
  QImage image = LargeImage(Width, Height);
  return image.isNull() ? QImage(Width, Height, QImage::Format_BGR888) : image;
}

} // namespace

QImage DecodeJpegToDIB(const void *Data, std::size_t Size, bool Quality) {
  jpeg_decompress_struct cinfo{};
  TErrorMgr err;
  cinfo.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = ErrorExit;
  err.Pub.emit_message = IgnoreMessage;
  // Made before the jump point and only its contents change after it, so the
  // pointer stays valid across the jump and a failure frees the picture.
  const auto image = std::make_unique<QImage>();
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    throw ERvError(QStringLiteral("JPEG error #%1 (%2)")
                       .arg(err.Code)
                       .arg(QString::fromLocal8Bit(err.Message).left(200)));
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, static_cast<const unsigned char *>(Data), static_cast<unsigned long>(Size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.do_fancy_upsampling = Quality ? TRUE : FALSE;
  cinfo.do_block_smoothing = Quality ? TRUE : FALSE;
  cinfo.dct_method = Quality ? JDCT_ISLOW : JDCT_IFAST;
  jpeg_start_decompress(&cinfo);
  *image = NewImage(int(cinfo.output_width), int(cinfo.output_height));
  if (image->isNull()) {
    jpeg_destroy_decompress(&cinfo);
    throw ERvError(QStringLiteral("JPEG error #0 (picture too large)"));
  }
  // Rows in the batches the library prefers: with 4:2:0 sheets the merged
  // upsampler makes two rows at once and would otherwise copy one of them.
  unsigned char *const bits = image->bits();
  const qsizetype line = image->bytesPerLine();
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[4];
    const JDIMENSION count = std::min<JDIMENSION>(JDIMENSION(std::clamp(cinfo.rec_outbuf_height, 1, 4)),
                                                  cinfo.output_height - cinfo.output_scanline);
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = bits + qsizetype(cinfo.output_scanline + i) * line;
    jpeg_read_scanlines(&cinfo, rows, count);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return std::move(*image);
}
