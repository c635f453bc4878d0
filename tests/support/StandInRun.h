#pragma once

#include "main_window/THauptfenster.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QFile>

#include <memory>

// A shown window with `documents` files listed and only checking, whose runs
// go to the stand-in tidy behaving as `mode` says. The stand-in writes its
// process number to `pidFile`.
struct StandInRun
{
    TestEnvironment env;
    Scratch files;
    QString pidFile;
    std::unique_ptr<THauptfenster> window;

    explicit StandInRun(const QByteArray &mode, int documents = 2)
    {
        installFakeTidy(env);
        qputenv("FAKE_TIDY_MODE", mode);
        pidFile = files.path() + QStringLiteral("child.pid");
        qputenv("FAKE_TIDY_PIDFILE", QFile::encodeName(pidFile));
        for (int i = 0; i < documents; ++i)
            env.filesToPick << files.write(QStringLiteral("d%1.htm").arg(i));
        window = std::make_unique<THauptfenster>(QStringList{QStringLiteral("velquin")});
        window->show();
        window->SpeedButton1Click();
        // Only check: no document is touched whatever the stand-in does.
        window->CheckBox7->setChecked(true);
    }
    ~StandInRun()
    {
        qunsetenv("FAKE_TIDY_PIDFILE");
        qunsetenv("FAKE_TIDY_PIDDIR");
        qunsetenv("FAKE_TIDY_MODE");
        qunsetenv("FAKE_TIDY_DELAY");
    }
    StandInRun(const StandInRun &) = delete;
    StandInRun &operator=(const StandInRun &) = delete;

    QString path(int i) const { return files.path() + QStringLiteral("d%1.htm").arg(i); }
};
