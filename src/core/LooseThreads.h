#pragma once
// Threads let go before their work ended. A thread held by something that
// cannot be cut short (a database connect waiting out its time-out) is not
// waited for by whoever let it go: it owns what it still works on, and is
// deleted here once it has finished.
//
// What such a thread cannot own is the process's shared state: the globals
// of the libraries it runs in, which the static destructors tear down at the
// end. So a program that lets threads go ends through EndProcess: it waits a
// little for them, and when one is still held it ends the process at once,
// so no destructor runs under that thread.

class QThread;

// Takes over Thread (started, made with new); it is deleted once finished.
void LetThreadGo(QThread *Thread);
// Threads let go that still run; the finished ones are deleted here.
int RunningLooseThreads();
// Waits up to BoundMs for every thread let go to finish; true when none runs.
bool WaitLooseThreads(int BoundMs);
// The last step of main: answers Status when every thread let go has
// finished within BoundMs; otherwise flushes the output and ends the process
// here with Status, without running the static destructors.
int EndProcess(int Status, int BoundMs = 2000);
