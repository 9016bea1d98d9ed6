/*
 * Defines the factory with QApplication, which widgets need; the caller owns the result.
 */
#include "TestApp.h"

#include <QApplication>

QCoreApplication *CreateTestApplication(int &argc, char **argv) { return new QApplication(argc, argv); }
