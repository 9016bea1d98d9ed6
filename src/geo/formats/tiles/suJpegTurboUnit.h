#pragma once
// Decoding of a JPEG held in memory into a 24-bit picture through
// libjpeg-turbo (its libjpeg 6.2 interface), for map sheets that are decoded
// on first sight and kept.

#include <QImage>

#include <cstddef>

// The picture upright, Format_BGR888. Quality chooses fancy upsampling, block
// smoothing and the accurate transform; without it the fast settings. A fatal
// decoder error raises "JPEG error #<code> (<message>)".
QImage DecodeJpegToDIB(const void *Data, std::size_t Size, bool Quality);
