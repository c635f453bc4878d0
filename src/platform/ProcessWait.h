#pragma once

class QProcess;

// Waits for a started process to end for at most `ms`, serving events
// meanwhile, so that a tool that hangs leaves the window usable until the
// bound. True when the process is no longer running (it ended, or it could
// not be started).
bool waitServed(QProcess &process, int ms);
