#pragma once

// While a run goes, the output lists and the status panels redraw at most ten
// times a second. Held back to the same instants of one shared clock, their
// changes land in one paint pass of the window instead of each waking it on
// a clock of its own.
namespace DisplayTick {

constexpr int kPeriodMs = 100;

// Milliseconds from now to the next shared instant, 1 to kPeriodMs.
int msUntilNext();

} // namespace DisplayTick
