#pragma once

// What the main window keeps while a run of its own goes, or while the
// automatic mode waits to begin one; its own header so that every part of
// the window sees the whole of it.
#include "core/RunSummary.h"
#include "ui/main_window/BusyCursor.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/LauncherProgress.h"
#include "ui/main_window/RunOutput.h"
#include "ui/main_window/THauptfenster.h"

#include <QElapsedTimer>
#include <QEventLoopLocker>
#include <QTimer>

#include <vector>

// What the window keeps while its run goes: the lists' side of the run,
// its summary and the hourglass.
struct THauptfenster::WindowRun
{
    explicit WindowRun(THauptfenster *window)
        : output(
            window->ListBox1, window->ListBox2, [window](const QString &text) { window->setStatusText(0, text); },
            [window] { return window->m_fileList->count(); }, window->jobs())
    {
        clock.start();
    }

    // Each entry the run takes is known by its tag from then on, so its
    // lines and its result find it wherever deletions move it.
    FileListModel::EntryTag tagAt(int position) const
    {
        return position >= 1 && size_t(position) <= tags.size() ? tags[size_t(position - 1)] : 0;
    }

    // Closing the window does not end the program while its run goes: the
    // run is given its ten seconds (see kStopAfterCloseMs) and ends first.
    QEventLoopLocker keepProgram;
    BusyCursor cursor;
    RunOutput output;
    std::vector<FileListModel::EntryTag> tags;
    // The entries the run took on when it started, for the summary of a
    // run that is stopped.
    int entries = 0;
    // Entries done, for the progress bar.
    int done = 0;
    // Whether the file list has followed an entry into view, and where it
    // left the list then: moved since, the user looks elsewhere.
    bool followed = false;
    int leftAt = 0;
    QElapsedTimer followClock;
    FileListModel::EntryTag lastTaken = 0;
    // Documents go to tidy in batches (see TidyBatches): entries are taken
    // far ahead of those done, so the list follows those done instead.
    bool batched = false;
    // Gone with the run, and the launcher's bar with it.
    LauncherProgress launcher;
    RunSummary summary;
    QElapsedTimer clock;
};

// The automatic mode between its listed folder and its run: the hourglass
// stays and the spinner turns while the list stands for a second.
struct THauptfenster::AutoPause
{
    AutoPause() = default;
    ~AutoPause()
    {
        if (spinner)
            spinner->stop();
    }
    AutoPause(const AutoPause &) = delete;
    AutoPause &operator=(const AutoPause &) = delete;

    QEventLoopLocker keepProgram;
    BusyCursor cursor;
    // Stopped with the pause, however it ends.
    QTimer *spinner = nullptr;
    QTimer wait;
};
