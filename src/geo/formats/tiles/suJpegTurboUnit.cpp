#include "geo/formats/tiles/suJpegTurboUnit.h"

#include "core/Errors.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <jpeglib.h>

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
  // Format_BGR888 keeps blue, green, red in memory, as the library writes them.
  *image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_BGR888);
  if (image->isNull()) {
    jpeg_destroy_decompress(&cinfo);
    throw ERvError(QStringLiteral("JPEG error #0 (picture too large)"));
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image->scanLine(int(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return std::move(*image);
}
