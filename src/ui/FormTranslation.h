#pragma once
// The walk that translates every text of a window, frame or file dialog
// through the program's translator (core/Vocabulary.h).
//
// The section is the class name of a window (its title translated too) or of
// a frame (a widget of the program's own class inside a window), or the
// object name of a file dialog (its title and name filters translated);
// anything else uses "no.name". Then every object below is visited: actions
// (text and tooltip), menus (title), status bar messages, labels, buttons, group boxes, tab titles,
// combo, list and tree items, header titles; a frame is walked as a form of
// its own, a file dialog likewise; any other widget has its tooltip
// translated. An object whose name holds "_" keeps its texts (its children
// are still visited): that is how a form marks texts that are data, not words.

class QObject;

void Form(QObject *Comp);
