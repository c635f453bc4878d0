#pragma once

#include "support/TestSupport.h"

#include <QStringList>

#include <functional>

class THauptfenster;

// The test's own folders, and every prompt and exception of the window
// answered or recorded instead of shown; the real behaviour comes back when
// it goes out of scope.
class WindowTestEnvironment : public TestEnvironment
{
public:
    WindowTestEnvironment();
    ~WindowTestEnvironment();

    // Files the next "Add files..." dialog returns; empty means Cancel.
    QStringList filesToPick;
    // Critical boxes shown so far, as "title|text".
    QStringList criticalBoxes;
    // Questions asked so far, as "title|text", and the answer each gets.
    QStringList questions;
    bool answerYes = true;
    // Exceptions that reached the application's exception route.
    QStringList exceptions;
};

// Runs go on from the event loop after the click that starts them: serves
// events until the window's run (and an automatic run about to begin) is
// over. Gives up with a warning after `timeoutMs`.
void waitForRunEnd(THauptfenster &window, int timeoutMs = 240000);

// Does `action` once the window's next run has announced its first entry,
// however long a busy machine takes to get there (tidy is asked about its
// options first): for tests that act while a run goes. Call it before the
// click that starts the run; `delayMs` more pass before the action.
void whenRunUnderWay(THauptfenster &window, std::function<void()> action, int delayMs = 0);
