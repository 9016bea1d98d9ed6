#pragma once
// Decoding of a JPEG held in memory into a 24-bit picture through
// libjpeg-turbo (its libjpeg 6.2 interface), for map sheets that are decoded
// on first sight and kept.

#include <QImage>

#include <cstddef>
#include <vector>

// The largest picture decoded: a header may promise any size in a few bytes,
// and a map sheet of more pixels than this could not be kept in memory
// beside the others anyway. Larger pictures are refused before decoding,
// with "Размер изображения W × H точек больше допустимого".
constexpr std::size_t MaxSheetPixels = 100'000'000; // 300 MB at three bytes a pixel
constexpr int MaxSheetSide = 32767;                  // pixels, the most a painter draws

// The picture upright, Format_BGR888. Quality chooses fancy upsampling, block
// smoothing and the accurate transform; without it the fast settings, and a
// large single-scan picture is decoded in bands on a few threads of its own,
// all joined before the call returns. A fatal decoder error raises
// "JPEG error #<code> (<message>)".
QImage DecodeJpegToDIB(const void *Data, std::size_t Size, bool Quality);

// The fast decode in bands that begin at the given ascending rows (rounded
// down to whole iMCU rows), one thread for each; no rows, one thread in all.
// Lets a caller place the band edges where the automatic split would not.
QImage DecodeJpegInBands(const void *Data, std::size_t Size, const std::vector<int> &Starts);
