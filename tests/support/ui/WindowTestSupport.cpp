#include "support/ui/WindowTestSupport.h"

#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/prompts/Prompts.h"

WindowTestEnvironment::WindowTestEnvironment()
{
    Prompts::setOpenFilesHook([this](QWidget *, const Prompts::OpenFilesRequest &) {
        const QStringList picked = filesToPick;
        return picked;
    });
    Prompts::setCriticalHook([this](QWidget *, const QString &title, const QString &text) {
        criticalBoxes << title + QLatin1Char('|') + text;
    });
    AppExceptionRoute::setHandler([this](std::exception_ptr e) { exceptions << AppExceptionRoute::messageOf(e); });
}

WindowTestEnvironment::~WindowTestEnvironment()
{
    Prompts::setOpenFilesHook({});
    Prompts::setCriticalHook({});
    Prompts::setExecHook({});
    AppExceptionRoute::setHandler({});
}
