#pragma once
// Colours as the program's data keep them.
//
// A colour value (TColor) is the integer 0x00BBGGRR: red in the low byte, as
// settings, project files and colour texts ("$0000FF" is pure red) carry it.
// TBGR24 is a colour in the byte order of a 24-bit pixel: blue, green, red.

#include <QColor>
#include <QtGlobal>

using TColor = qint32;

// The opaque Qt colour of a colour value, and back (alpha dropped).
inline QColor ColorToQColor(TColor C) { return QColor(C & 255, (C >> 8) & 255, (C >> 16) & 255); }
inline TColor QColorToColor(const QColor &C) { return C.red() | (C.green() << 8) | (C.blue() << 16); }

#pragma pack(push, 1)
struct TBGR24 {
  // The field names are historical: R holds the blue part, G the green part
  // and B the red part, in the memory order of a 24-bit pixel.
  quint8 R = 0;
  quint8 G = 0;
  quint8 B = 0;

  static constexpr TBGR24 Create(qint32 Val) {
    return TBGR24{quint8((Val >> 16) & 255), quint8((Val >> 8) & 255), quint8(Val & 255)};
  }
  // The colour value 0x00BBGGRR back.
  constexpr qint32 AsInteger() const { return (qint32(R) << 16) | (qint32(G) << 8) | qint32(B); }
  constexpr qint32 Gray() const { return (3 * R + 6 * G + B) / 10; }
  QColor ToQColor() const { return QColor(B, G, R); }

  friend constexpr bool operator==(const TBGR24 &A, const TBGR24 &C) {
    return A.R == C.R && A.G == C.G && A.B == C.B;
  }
};
#pragma pack(pop)
static_assert(sizeof(TBGR24) == 3);
