#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// How far a run has come and how long the rest may take, as the status bar
// shows it during a run: "1701 of 2501 - about 2 min left".
namespace RunProgress {

// The time the rest of the entries may take, judged from the pace so far;
// none until the run has gone long enough for a pace to mean anything.
std::optional<qint64> remainingMs(int done, int total, qint64 elapsedMs);

// "about 45 s left", "about 3 min left", "about 2 h 10 min left"; seconds
// are rounded up to fives and minutes up, so the figure never promises
// less than the pace says.
QString remainingText(qint64 ms);

// "17 of 84", followed by " - " and the time left when there is an estimate.
QString text(int done, int total, qint64 elapsedMs);

// A run shorter than this shows no estimate: its first documents say
// little about the rest (tidy's start, a cold disk cache).
inline constexpr qint64 kFirstEstimateMs = 2000;

} // namespace RunProgress
