/*
 * Keeps one process-wide clipboard pointer, falling back to a memory clipboard built on first use.
 */
#include "app/Clipboard.h"

namespace {

TClipboard *Installed = nullptr;

TMemoryClipboard &Memory() {
  static TMemoryClipboard clipboard;
  return clipboard;
}

} // namespace

TClipboard &Clipboard() { return Installed ? *Installed : Memory(); }

void SetClipboard(TClipboard *Value) { Installed = Value; }
