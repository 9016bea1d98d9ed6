#pragma once
// Shared by the fuzz harnesses: the application object the readers expect,
// a scratch folder, and the check that turns a broken promise into a crash
// that libFuzzer records (failures with a message are expected outcomes).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace FuzzKit {

// Creates the application object once (offscreen, no display needed).
void Start();
// A folder of this process for files the harness writes.
const QString &ScratchDir();
// Writes Bytes as the file Name in ScratchDir() and answers its path.
QString WriteScratch(const QString &Name, const QByteArray &Bytes);
// The bytes of a file (empty when it cannot be read).
QByteArray FileBytes(const QString &Path);
// Aborts with What when Ok is false.
void Check(bool Ok, const char *What);
// The input as bytes.
inline QByteArray Bytes(const uint8_t *Data, size_t Size) {
  return QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size));
}

} // namespace FuzzKit
