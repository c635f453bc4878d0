#pragma once

#include "support/ui/WindowTestSupport.h"
#include "ui/main_window/THauptfenster.h"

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
    WindowTestEnvironment env;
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
    ~BasicStandInRun() { clearFakeTidySettings(); }
    BasicStandInRun(const BasicStandInRun &) = delete;
    BasicStandInRun &operator=(const BasicStandInRun &) = delete;

    QString path(int i) const { return files.path() + QStringLiteral("d%1.htm").arg(i); }
    Window &w() { return *window; }
};

using StandInRun = BasicStandInRun<THauptfenster>;
