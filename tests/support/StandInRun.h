#pragma once

#include "main_window/THauptfenster.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QFile>

#include <memory>

// A shown window with `documents` files listed and only checking, whose runs
// go to the stand-in tidy behaving as `mode` says. The stand-in writes its
// process number to `pidFile`. `Window` is the main window or a test's own
// kind of it.
template <class Window>
struct BasicStandInRun
{
    TestEnvironment env;
    Scratch files;
    QString pidFile;
    std::unique_ptr<Window> window;

    explicit BasicStandInRun(const QByteArray &mode, int documents = 2)
    {
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", mode);
        pidFile = files.path() + QStringLiteral("child.pid");
        qputenv("FAKE_TIDY_PIDFILE", QFile::encodeName(pidFile));
        for (int i = 0; i < documents; ++i)
            env.filesToPick << files.write(QStringLiteral("d%1.htm").arg(i));
        window = std::make_unique<Window>(QStringList{QStringLiteral("velquin")});
        window->show();
        window->SpeedButton1Click();
        // Only check: no document is touched whatever the stand-in does.
        window->CheckBox7->setChecked(true);
    }
    ~BasicStandInRun()
    {
        // What a test told the stand-in must not reach the next test.
        for (const char *name : {"FAKE_TIDY_MODE", "FAKE_TIDY_PIDFILE", "FAKE_TIDY_PIDDIR", "FAKE_TIDY_DELAY",
                                 "FAKE_TIDY_LINES", "FAKE_TIDY_FLIP", "FAKE_TIDY_EXIT", "FAKE_TIDY_BYTES",
                                 "FAKE_TIDY_WRITE_BACK"})
            qunsetenv(name);
    }
    BasicStandInRun(const BasicStandInRun &) = delete;
    BasicStandInRun &operator=(const BasicStandInRun &) = delete;

    QString path(int i) const { return files.path() + QStringLiteral("d%1.htm").arg(i); }
    Window &w() { return *window; }
};

using StandInRun = BasicStandInRun<THauptfenster>;
