/*
 * Defines the factory with QGuiApplication; linking TestAppWidgets.cpp too would define it twice.
 */
#include "TestApp.h"

#include <QGuiApplication>

QCoreApplication *CreateTestApplication(int &argc, char **argv) { return new QGuiApplication(argc, argv); }
