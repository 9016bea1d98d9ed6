/*
 * Forwards each call straight to the clipboard object of QGuiApplication and keeps no state, so a
 * QGuiApplication must exist before any call.
 */
#include "ui/main/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void TQtClipboard::SetText(const QString &Text) { QGuiApplication::clipboard()->setText(Text); }

QString TQtClipboard::Text() const { return QGuiApplication::clipboard()->text(); }

void TQtClipboard::SetImage(const QImage &Image) { QGuiApplication::clipboard()->setImage(Image); }

QImage TQtClipboard::Image() const { return QGuiApplication::clipboard()->image(); }
