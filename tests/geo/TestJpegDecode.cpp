// The fast JPEG decode shared out in bands between threads: every band edge,
// sampling layout and damaged stream gives the picture one decompressor makes,
// byte for byte, and a fatal error from any thread is raised by the caller.

#include "geo/formats/sheets/JpegDecode.h"

#include "core/Errors.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <jpeglib.h>

namespace {

struct TLayout {
  const char *Name;
  int Width, Height;
  int HSamp, VSamp; // of the luma; 0 for a grey picture
  int RestartRows;  // a restart marker after this many MCU rows; 0 for none
};

// Scanner-like content: gradients with noise and sharp edges, so that a
// misplaced block or a wrong row shows in the bytes.
std::vector<unsigned char> Content(int Width, int Height, int Channels) {
  std::vector<unsigned char> pixels(std::size_t(Width) * std::size_t(Height) * std::size_t(Channels));
  unsigned seed = 16;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      for (int c = 0; c < Channels; ++c) {
        seed = seed * 1103515245u + 12345u;
        const int edge = ((x / 37 + y / 23) % 3 == 0) ? 90 : 0;
        pixels[(std::size_t(y) * std::size_t(Width) + std::size_t(x)) * std::size_t(Channels) + std::size_t(c)] =
            static_cast<unsigned char>((x * (c + 1) + y * (3 - c) + edge + int(seed >> 28)) & 0xFF);
      }
  return pixels;
}

// Encodes with the chroma sampling the layout asks for, which the image
// writers of the toolkit do not offer.
QByteArray Encode(const TLayout &L) {
  const int channels = L.HSamp ? 3 : 1;
  const std::vector<unsigned char> pixels = Content(L.Width, L.Height, channels);
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(L.Width);
  info.image_height = JDIMENSION(L.Height);
  info.input_components = channels;
  info.in_color_space = L.HSamp ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  if (L.HSamp) {
    info.comp_info[0].h_samp_factor = L.HSamp;
    info.comp_info[0].v_samp_factor = L.VSamp;
    for (int c = 1; c < 3; ++c)
      info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  }
  info.restart_in_rows = L.RestartRows;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char *>(pixels.data()) +
                   std::size_t(info.next_scanline) * std::size_t(L.Width) * std::size_t(channels);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

// The first row where the two pictures differ, or -1.
int FirstDifferentRow(const QImage &A, const QImage &B) {
  if (A.size() != B.size() || A.format() != B.format())
    return 0;
  for (int y = 0; y < A.height(); ++y)
    if (std::memcmp(A.constScanLine(y), B.constScanLine(y), std::size_t(A.width()) * 3) != 0)
      return y;
  return -1;
}

QImage Decode(const QByteArray &Bytes, const std::vector<int> &Starts) {
  return DecodeJpegInBands(Bytes.constData(), std::size_t(Bytes.size()), Starts);
}

TEST(SuJpegTurboUnit, BandsGiveTheSinglePictureByteForByte) {
  // Odd sizes leave a partial iMCU row at the bottom and a partial MCU at the
  // right; the layouts give iMCU rows of 8 and 16 rows, with and without the
  // merged upsampler.
  const TLayout layouts[] = {
      {"4:2:0", 1801, 1203, 2, 2, 0}, {"4:2:2", 1203, 1001, 2, 1, 0}, {"4:4:4", 1000, 777, 1, 1, 0},
      {"4:4:0", 803, 1001, 1, 2, 0},  {"grey", 999, 1500, 0, 0, 0},   {"4:2:0 restarts", 1280, 960, 2, 2, 1},
  };
  for (const TLayout &layout : layouts) {
    const QByteArray full = Encode(layout);
    // A stream cut short decodes with its missing rows filled; every band must
    // fill them alike.
    for (const QByteArray &bytes : {full, full.left(full.size() * 3 / 5)}) {
      const bool cut = bytes.size() != full.size();
      const QImage single = Decode(bytes, {});
      ASSERT_EQ(single.size(), QSize(layout.Width, layout.Height)) << layout.Name;
      const int h = layout.Height;
      // Edges: at the first iMCU row, inside iMCU rows, two bands that round to
      // one row (an empty band between them), and in the last, partial iMCU row.
      const std::vector<std::vector<int>> starts = {
          {16}, {h / 2}, {h / 3, h / 3 + 1, 2 * h / 3}, {5, 300, 700, h - 1}, {h - 1}};
      for (const std::vector<int> &s : starts)
        EXPECT_EQ(FirstDifferentRow(Decode(bytes, s), single), -1)
            << layout.Name << (cut ? " cut" : "") << " bands from " << s.front() << " of " << s.size();
      const QImage automatic = DecodeJpegToDIB(bytes.constData(), std::size_t(bytes.size()), false);
      EXPECT_EQ(FirstDifferentRow(automatic, single), -1) << layout.Name << (cut ? " cut" : "");
    }
  }
}

TEST(SuJpegTurboUnit, AFatalErrorInAHelperIsRaisedByTheCaller) {
  // After its scan the stream declares a second frame, which the decompressor
  // meets only when it reads on to the end: in the thread of the bottom band.
  QByteArray bytes = Encode({"4:2:0", 1024, 1024, 2, 2, 0});
  ASSERT_TRUE(bytes.endsWith("\xFF\xD9"));
  bytes.chop(2);
  bytes += QByteArray::fromHex("FFC0000B080010001001011100FFD9");
  QString single, banded;
  try {
    Decode(bytes, {});
  } catch (const ERvError &e) {
    single = e.Message();
  }
  try {
    Decode(bytes, {256, 512, 768});
  } catch (const ERvError &e) {
    banded = e.Message();
  }
  EXPECT_TRUE(single.startsWith(QStringLiteral("JPEG error #"))) << single.toStdString();
  EXPECT_EQ(banded.toStdString(), single.toStdString());
  // The caller survives the failed helpers and decodes the next picture.
  const QByteArray good = Encode({"grey", 640, 480, 0, 0, 0});
  EXPECT_EQ(FirstDifferentRow(Decode(good, {100, 200}), Decode(good, {})), -1);
}

} // namespace
