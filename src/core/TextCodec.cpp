#include "core/TextCodec.h"
#include "core/AnsiDecode.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace {

// Characters of the bytes 0x80..0xFF.
constexpr std::array<char16_t, 128> kUpper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// Byte of every character below U+2200 (0 = none); the table's characters all lie there.
struct TReverse {
  std::array<unsigned char, 0x2200> Byte{};
  TReverse() {
    for (int i = 0; i < 128; ++i)
      Byte[kUpper[i]] = static_cast<unsigned char>(0x80 + i);
  }
};

const TReverse &Reverse() {
  static const TReverse r;
  return r;
}

} // namespace

void AnsiToString(const char *Data, qsizetype Len, QString &Out) {
  Out.resize(Len);
  AnsiToChars(Data, Len, reinterpret_cast<char16_t *>(Out.data()));
}

void AnsiToChars(const char *Data, qsizetype Len, char16_t *Out) {
  qsizetype i = 0;
#ifdef __SSE2__
  // Runs of ASCII, most of any file, widen sixteen bytes at a time.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= Len; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Data + i));
    if (_mm_movemask_epi8(bytes) != 0)
      break;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  for (; i < Len; ++i) {
    const auto b = static_cast<unsigned char>(Data[i]);
    Out[i] = b < 0x80 ? char16_t(b) : kUpper[b - 0x80];
  }
}

QString AnsiToString(const char *Data, qsizetype Len) {
  QString s;
  AnsiToString(Data, Len, s);
  return s;
}

QString AnsiToString(const QByteArray &Data) { return AnsiToString(Data.constData(), Data.size()); }

char CharToAnsi(QChar C) {
  const char16_t u = C.unicode();
  if (u < 0x80)
    return static_cast<char>(u);
  if (u < 0x2200) {
    const unsigned char b = Reverse().Byte[u];
    if (b != 0)
      return static_cast<char>(b);
  }
  return '?';
}

namespace {

// Most text is ASCII: its bytes need no table.
void EncodeAnsi(const QChar *In, qsizetype Len, char *Out) {
  for (qsizetype i = 0; i < Len; ++i) {
    const char16_t u = In[i].unicode();
    Out[i] = u < 0x80 ? static_cast<char>(u) : CharToAnsi(In[i]);
  }
}

} // namespace

QByteArray StringToAnsi(const QString &S) {
  QByteArray out(S.size(), Qt::Uninitialized);
  EncodeAnsi(S.constData(), S.size(), out.data());
  return out;
}

void AppendAnsi(QByteArray &Out, QStringView S) {
  const qsizetype at = Out.size();
  Out.resize(at + S.size());
  EncodeAnsi(S.data(), S.size(), Out.data() + at);
}

bool FitsAnsi(QStringView S) {
  for (const QChar c : S)
    if (c.unicode() >= 0x80 && CharToAnsi(c) == '?')
      return false;
  return true;
}

namespace {

// The encoding whose byte-order mark Data begins with, and the mark's length.
TTextEncoding LeadingMark(const QByteArray &Data, int &Len) {
  if (Data.startsWith("\xEF\xBB\xBF")) {
    Len = 3;
    return TTextEncoding::Utf8;
  }
  if (Data.startsWith("\xFF\xFE")) {
    Len = 2;
    return TTextEncoding::Utf16LE;
  }
  if (Data.startsWith("\xFE\xFF")) {
    Len = 2;
    return TTextEncoding::Utf16BE;
  }
  Len = 0;
  return TTextEncoding::Ansi;
}

QStringDecoder::Encoding DecoderOf(TTextEncoding E) {
  switch (E) {
  case TTextEncoding::Utf16LE:
    return QStringDecoder::Utf16LE;
  case TTextEncoding::Utf16BE:
    return QStringDecoder::Utf16BE;
  default:
    return QStringDecoder::Utf8;
  }
}

// Control characters that no text of ours holds; the journal's line-break
// mark U+001A is text.
bool IsStrayControl(QChar C) {
  const char16_t u = C.unicode();
  return u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != 0x1A;
}

// Whether Body is a whole, sound text in E: it decodes without a fault; a
// 16-bit text also holds no stray control character and breaks its lines
// with 16-bit units, so the 8-bit line break CR LF never stands in it as two
// bytes (almost any even run of bytes decodes as UTF-16).
bool SoundIn(TTextEncoding E, const QByteArray &Body) {
  const bool wide = E != TTextEncoding::Utf8;
  if (wide && (Body.size() % 2 != 0 || Body.contains("\r\n")))
    return false;
  QStringDecoder decoder(DecoderOf(E));
  const QString text = decoder.decode(Body);
  if (decoder.hasError())
    return false;
  return !wide || std::none_of(text.cbegin(), text.cend(), IsStrayControl);
}

} // namespace

TTextEncoding DetectBom(const QByteArray &Data, int *BomLen) {
  int len = 0;
  TTextEncoding e = LeadingMark(Data, len);
  // Windows-1251 text may begin with the same bytes ("яю", "юя", "п»ї"):
  // the mark counts only when the whole text is sound in its encoding.
  if (e != TTextEncoding::Ansi && !SoundIn(e, Data.mid(len))) {
    e = TTextEncoding::Ansi;
    len = 0;
  }
  if (BomLen)
    *BomLen = len;
  return e;
}

bool BeginsLikeBom(const QByteArray &Data) {
  int len = 0;
  return LeadingMark(Data, len) != TTextEncoding::Ansi;
}

QByteArray EncodeText(const QString &Text) {
  const QByteArray ansi = StringToAnsi(Text);
  if (!BeginsLikeBom(ansi) || DetectBom(ansi) == TTextEncoding::Ansi)
    return ansi;
  // These 8-bit bytes would read back as another encoding: the text goes out
  // as UTF-8 with its mark, holding what the 8-bit file would have held.
  return QByteArray("\xEF\xBB\xBF") + AnsiToString(ansi).toUtf8();
}

QString DecodeText(const QByteArray &Data) {
  int bom = 0;
  const TTextEncoding e = DetectBom(Data, &bom);
  const QByteArray body = Data.mid(bom);
  QString text;
  switch (e) {
  case TTextEncoding::Utf8:
    text = QString::fromUtf8(body);
    break;
  case TTextEncoding::Utf16LE:
    text = QStringDecoder(QStringDecoder::Utf16LE).decode(body);
    break;
  case TTextEncoding::Utf16BE:
    text = QStringDecoder(QStringDecoder::Utf16BE).decode(body);
    break;
  case TTextEncoding::Ansi:
    return AnsiToString(body);
  }
  // A tool that adds its mark to a text that has one leaves two, and the
  // decoders above skip one more of their own: every mark at the start goes,
  // so that a text reads the same however many it had, and what is written
  // again (with one mark) reads back as it was read.
  qsizetype marks = 0;
  while (marks < text.size() && text[marks] == QChar(0xFEFF))
    ++marks;
  text.remove(0, marks);
  return text;
}
