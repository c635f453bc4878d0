// The source view of a document and the user's editor.
#include "ui/main_window/THauptfenster.h"

#include "core/DocumentResult.h"
#include "core/PathCodec.h"
#include "platform/AppPaths.h"
#include "platform/DesktopOpener.h"
#include "platform/DocumentReader.h"
#include "platform/EditorLauncher.h"
#include "platform/FileSystem.h"
#include "platform/IniStore.h"
#include "ui/dialogs/TSourceView.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/FileListModel.h"
#include "ui/prompts/Prompts.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

void THauptfenster::openSourceAt(int entry, int line, int column)
{
    if (entry < 0 || entry >= m_fileList->count())
        return;
    const DocPath document = m_fileList->entry(entry).fullPath();
    // The original is shown while it is there; after an Undo it is back in
    // the document, and a backup pruned since leaves the document itself.
    // The result follows its entry wherever deletions move it.
    DocPath shown = document;
    const DocumentResult *result = m_fileList->result(entry);
    if (result && !result->original.isEmpty()
        && DocumentReader::kindOf(result->original).valueOr(DocumentReader::Kind::NotRegular)
               == DocumentReader::Kind::Regular)
        shown = result->original;

    if (!m_sourceView) {
        m_sourceView = new TSourceView(this);
        connect(m_sourceView, &TSourceView::openInEditorRequested, this,
                [this](const DocPath &path, int atLine, int atColumn) {
                    runGuarded([&] { openInEditor(path, atLine, atColumn); });
                });
        // Beside the main window where the screen has room for it, else as
        // near to it as the screen allows; never off the screen.
        if (const QScreen *screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            const QRect main = frameGeometry();
            m_sourceView->resize(m_sourceView->size().boundedTo(area.size() - QSize(16, 40)));
            QRect place(QPoint(main.right() + 8, main.top()), m_sourceView->size());
            if (!area.contains(place))
                place.moveRight(main.left() - 8);
            if (!area.contains(place)) {
                place.moveRight(qMin(area.right(), main.right()));
                place.moveLeft(qMax(area.left(), place.left()));
                place.moveTop(qBound(area.top(), place.top(), qMax(area.top(), area.bottom() - place.height())));
            }
            m_sourceView->move(place.topLeft());
        }
    }
    m_sourceView->showDocument(document, shown, line, column);
}

void THauptfenster::openInEditor(const DocPath &document, int line, int column)
{
    // The editor and the desktop take the path as text that gives back its
    // bytes.
    const QString path = document.text();
    // Read at every start, so a command written into the file while the
    // program runs is taken; nothing is written back unless the user did.
    const IniStore store(AppPaths::settingsFilePath());
    const QString configured = store.readString(QStringLiteral("Settings"), QStringLiteral("EditorCommand"), QString());
    const CommandLine command = EditorLauncher::choose(configured, path, line, column);
    if (command.program.isEmpty()) {
        // No editor that takes a line: the file opens where the desktop
        // opens such files. The desktop's opener is watched for a moment,
        // so that one giving up is told instead of nothing happening.
        const Result<DesktopOpener::Outcome> opened = DesktopOpener::open(path, this);
        const bool handedOver = opened
                                && (opened.value() == DesktopOpener::Outcome::HandedOver
                                    || QDesktopServices::openUrl(DesktopOpener::fileUrl(path)));
        if (!handedOver) {
            const QString why =
                opened || opened.failure().text.isEmpty()
                    ? QString()
                    : QStringLiteral(", and the desktop could not open it (%1)").arg(opened.failure().text);
            Prompts::critical(this, Prompts::errorTitle(),
                              QStringLiteral("No editor was found for %1%2. Set one as EditorCommand in %3.")
                                  .arg(document.display(), why, PathCodec::display(AppPaths::settingsFilePath())));
        }
        return;
    }
    const Result<void> started = EditorLauncher::start(command);
    if (!started)
        Prompts::critical(this, Prompts::errorTitle(), started.failure().text);
}
