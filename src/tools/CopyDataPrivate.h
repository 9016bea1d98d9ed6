#pragma once
// What the transfer and interpolation sources share.

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <vector>

class VGLayer;

// A value turned into the decimal id of the first row of a lookup layer
// whose lookup column holds it (letter case ignored); each distinct value is
// looked up once. Without a lookup layer and column, and for an empty value,
// the value stays as it is. A value the layer lacks raises Format with the
// value for %1.
class TLookup {
public:
  TLookup(VGLayer *Layer, int Col, QString Format);
  bool Active() const { return FLayer && FCol > 0; }
  QString IdOf(const QString &Value);

private:
  VGLayer *FLayer;
  int FCol;
  QString FFormat;
  QHash<QString, QString> FFound;
};

// Length of the longest common subsequence of A and a pattern of Len <= 64
// characters given by its match masks (bit j of Masks[c]: pattern character
// j is c), characters coded as indices of one alphabet. One word operation
// per character of A.
qint32 BitParallelLcs(const std::vector<quint16> &A, const std::vector<quint64> &Masks, int Len);
