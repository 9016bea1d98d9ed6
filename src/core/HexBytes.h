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
