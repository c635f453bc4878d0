#pragma once

// How many files the process may hold open. A check that shares tidys
// keeps a few descriptors for every document under way, and with many jobs
// that is more than the soft limit most systems start a session with
// (1024), while the hard limit is far higher: the program raises its own
// to the hard limit as it starts, as programs that hold many files do.
namespace OpenFileLimit {

// Raises the soft limit to the hard one (bounded, so that children do not
// inherit a limit beyond what the kernel allows); returns the limit now.
long raise();
// The soft limit as it stands.
long current();
// Puts back the limit the program started with, for a program of the
// user's about to be started in a child (an editor, the desktop's opener):
// some close every descriptor up to their limit, or keep a table of that
// size. Safe between fork and exec: one system call, no memory taken.
void restoreInChild();

} // namespace OpenFileLimit
