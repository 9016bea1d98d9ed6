#pragma once
// The system's clipboard behind the program's clipboard (app/Clipboard.h).

#include "app/Clipboard.h"

class TQtClipboard : public TClipboard {
public:
  void SetText(const QString &Text) override;
  QString Text() const override;
  void SetImage(const QImage &Image) override;
  QImage Image() const override;
};
