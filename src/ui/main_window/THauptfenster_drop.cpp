// Files and folders dropped on the file list.
#include "ui/main_window/THauptfenster.h"

#include "core/DocPath.h"
#include "platform/FileSystem.h"
#include "ui/exception_report/AppExceptionRoute.h"
#include "ui/main_window/OutputListBox.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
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
    addPaths(localPaths(data), [this](const QString &path, const QString &why) {
        ListBox2->addItem(QStringLiteral("%1: %2, not added").arg(DocPath::fromText(path).display(), why));
    });
}
