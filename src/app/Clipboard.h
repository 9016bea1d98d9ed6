#pragma once
// The clipboard, reached by code below the widgets: the user interface
// installs one over the system's clipboard; until then (and in tests) a
// clipboard in memory answers.

#include <QImage>
#include <QString>

class TClipboard {
public:
  virtual ~TClipboard() = default;
  virtual void SetText(const QString &Text) = 0;
  virtual QString Text() const = 0;
  virtual void SetImage(const QImage &Image) = 0;
  virtual QImage Image() const = 0;
};

// Holds what was put last: a text or a picture.
class TMemoryClipboard : public TClipboard {
public:
  void SetText(const QString &Text) override {
    FText = Text;
    FImage = QImage();
  }
  QString Text() const override { return FText; }
  void SetImage(const QImage &Image) override {
    FImage = Image;
    FText.clear();
  }
  QImage Image() const override { return FImage; }

private:
  QString FText;
  QImage FImage;
};

// The installed clipboard; one in memory when none is installed.
TClipboard &Clipboard();
// Installs the clipboard (not owned; nullptr restores the one in memory).
void SetClipboard(TClipboard *Value);
