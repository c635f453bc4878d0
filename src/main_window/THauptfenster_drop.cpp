// Files and folders dropped on the file list.
#include "main_window/THauptfenster.h"

#include "core/PathCodec.h"
#include "exception_report/AppExceptionRoute.h"
#include "main_window/BusyCursor.h"
#include "main_window/FileListModel.h"
#include "main_window/OutputListBox.h"
#include "platform/DocumentReader.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/FolderSearch.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// The local paths a drop offers, as the bytes the addresses stand for: a
// name that is not UTF-8 arrives percent-encoded and keeps its bytes.
QStringList localPaths(const QMimeData &data)
{
    QStringList paths;
    if (!data.hasUrls())
        return paths;
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // A folder's address may end in a separator; the entry rule wants none.
        while (bytes.size() > 1 && bytes.endsWith('/'))
            bytes.chop(1);
        if (!bytes.isEmpty())
            paths << decodePath(bytes);
    }
    return paths;
}

// Takes the drag and drop events of the file list's viewport: the list's own
// model knows nothing of files.
class FileDropFilter : public QObject
{
public:
    explicit FileDropFilter(THauptfenster *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            if (m_window->acceptsDrop(*drag->mimeData())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!m_window->acceptsDrop(*drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            runGuarded([&] { m_window->dropOnFileList(*drop->mimeData()); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    THauptfenster *m_window;
};

} // namespace

void THauptfenster::installFileDrop()
{
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->setDragDropMode(QAbstractItemView::DropOnly);
    ListView1->viewport()->installEventFilter(new FileDropFilter(this));
}

bool THauptfenster::acceptsDrop(const QMimeData &data) const
{
    // The list's add actions wait for the run's end; so does a drop.
    return !isRunning() && !localPaths(data).isEmpty();
}

void THauptfenster::dropOnFileList(const QMimeData &data)
{
    if (isRunning())
        return;
    // Taken now: the drag's data may be gone once events are served.
    dropPaths(localPaths(data));
}

void THauptfenster::dropPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const auto notAdded = [this](const QString &path, const QString &why) {
        ListBox2->addItem(QStringLiteral("%1: %2, not added").arg(PathCodec::display(path), why));
    };

    // Everything dropped goes into the list at once, in the order dropped,
    // each folder's files in the order the folder import finds them.
    FoundFileList found;
    {
        BusyCursor cursor;
        bool searching = false;
        struct StopAtEnd
        {
            QTimer *timer;
            ~StopAtEnd() { timer->stop(); }
        } spinner{Timer1};
        for (const QString &path : paths) {
            if (isExistingFolder(path)) {
                if (!searching) {
                    searching = true;
                    Timer1->start();
                    setStatusText(0, QStringLiteral("Adding files, pls wait..."));
                    QCoreApplication::processEvents();
                }
                FoundFileList inFolder;
                findFiles(withTrailingSeparator(path), inFolder);
                const quint32 offset = quint32(found.folders.size());
                found.folders += inFolder.folders;
                for (FoundFile &file : inFolder.files) {
                    if (file.error != 0) {
                        notAdded(inFolder.folders.at(file.folder) + file.name, systemErrorText(file.error));
                        continue;
                    }
                    file.folder += offset;
                    found.files.push_back(std::move(file));
                }
                continue;
            }
            int error = 0;
            switch (DocumentReader::kindOf(path, &error)) {
            case DocumentReader::Kind::Regular:
                break;
            case DocumentReader::Kind::NotRegular:
                notAdded(path, QStringLiteral("not a regular file"));
                continue;
            case DocumentReader::Kind::Missing:
            case DocumentReader::Kind::Unreadable:
                notAdded(path, systemErrorText(error));
                continue;
            }
            quint64 size = 0;
            try {
                size = fileSizeOf(path);
            } catch (const EOSError &e) {
                notAdded(path, systemErrorText(e.code()));
                continue;
            }
            const QString folder = folderPart(path);
            if (found.folders.isEmpty() || found.folders.constLast() != folder)
                found.folders.append(folder);
            found.files.push_back(FoundFile{namePart(path), quint32(found.folders.size() - 1), 0, size});
        }
        appendFoundFiles(found);
    }
    writeCountText();
    setStatusText(0, QStringLiteral("Idle"));
    if (m_fileList->count() > 0)
        SpeedButton2->setEnabled(true);
}
