#pragma once

class QCoreApplication;

// The application object of a test program: a QGuiApplication for programs
// without widgets, a QApplication for widget tests (two small libraries).
QCoreApplication *CreateTestApplication(int &argc, char **argv);
