#pragma once

class QProcess;
class StopRequest;

// Waits for a started process to end for at most `ms`, serving events
// meanwhile, so that a tool that hangs leaves the window usable until the
// bound. A `stop` requested meanwhile ends the wait at once. True when the
// process is no longer running (it ended, or it could not be started).
bool waitServed(QProcess &process, int ms, const StopRequest *stop = nullptr);
