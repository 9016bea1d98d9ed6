#pragma once
// Byte buffers as hexadecimal text: the form in which project files and layer
// settings carry binary fields (geometry headers, gradients, version numbers).

#include <QByteArray>

// Two upper-case digits per byte in memory order; empty for null or Len <= 0.
QByteArray BytesToHexStr(const void *Data, int Len);
// Decodes the first Len byte pairs of Hex into Buf (Len 0 = all whole pairs)
// and removes them from the front of Hex, so calls read consecutive fields.
// Nothing happens when Hex holds fewer than Len pairs; a bad pair leaves Hex
// as it was (bytes before it are already in Buf).
void HexStrToBytes(QByteArray &Hex, void *Buf, int Len);

// The digits of a hex text not yet read, for readers of many fields: reading
// moves the start on instead of cutting the text, which would copy the rest
// at every step.
struct THexCursor {
  const char *At;
  const char *End;
  qsizetype Size() const { return End - At; }
};
// Takes Len bytes (digit pairs of either case) from the front of Hex into
// Buf; false, with nothing taken, when the text is too short or a digit does
// not decode (the bytes before it may be in Buf already).
bool TakeHexBytes(THexCursor &Hex, void *Buf, int Len);
