// A document is opened only when it is a regular file: whether the reader
// looks at the name itself or takes a folder search's word that the name
// was a regular file, whatever lies under the name by the time it is
// opened gets the same answer, and nothing but a regular file is kept open.
#include "platform/DocumentReader.h"
#include "platform/FileSystem.h"
#include "support/OddFiles.h"
#include "support/TestSupport.h"

#include <QTest>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(DocumentReader::Known)

class TestDocumentReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whatLiesUnderTheName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<DocumentReader::Known>("known");
        // What the open says: "regular", "not regular", or the system's
        // error code of a failure.
        QTest::addColumn<QString>("expected");
        using Known = DocumentReader::Known;
        const QList<QPair<QString, QString>> kinds = {
            {QStringLiteral("file"), QStringLiteral("regular")},
            {QStringLiteral("link to a file"), QStringLiteral("regular")},
            {QStringLiteral("nothing"), QString::number(ENOENT)},
            {QStringLiteral("link to nowhere"), QString::number(ENOENT)},
            {QStringLiteral("folder"), QStringLiteral("not regular")},
            // Found as a file, then a link to a device put in its place: the
            // device is looked at, never opened.
            {QStringLiteral("link to a device"), QStringLiteral("not regular")},
            {QStringLiteral("named pipe"), QStringLiteral("not regular")},
            {QStringLiteral("socket"), QStringLiteral("not regular")},
        };
        for (const auto &[kind, expected] : kinds) {
            QTest::addRow("%s, looked at", qPrintable(kind)) << kind << Known::Nothing << expected;
            QTest::addRow("%s, found a file", qPrintable(kind)) << kind << Known::FoundRegular << expected;
        }
    }

    void whatLiesUnderTheName()
    {
        QFETCH(QString, kind);
        QFETCH(DocumentReader::Known, known);
        QFETCH(QString, expected);
        Scratch dir;
        const QString path = dir.path() + QStringLiteral("page.html");
        const QByteArray name = encodePath(path);
        std::unique_ptr<WatchedPipe> pipe;
        int socket = -1;
        if (kind == QLatin1String("file")) {
            dir.write(QStringLiteral("page.html"), "<p>x</p>\n");
        } else if (kind == QLatin1String("link to a file")) {
            dir.write(QStringLiteral("target.html"), "<p>x</p>\n");
            QCOMPARE(::symlink("target.html", name.constData()), 0);
        } else if (kind == QLatin1String("link to nowhere")) {
            QCOMPARE(::symlink("gone.html", name.constData()), 0);
        } else if (kind == QLatin1String("folder")) {
            dir.mkdir(QStringLiteral("page.html"));
        } else if (kind == QLatin1String("link to a device")) {
            QCOMPARE(::symlink("/dev/null", name.constData()), 0);
        } else if (kind == QLatin1String("named pipe")) {
            // No writer: an open that waited would be let go by the watchdog.
            pipe = std::make_unique<WatchedPipe>(path);
            QVERIFY(pipe->isCreated());
        } else if (kind == QLatin1String("socket")) {
            socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(socket >= 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::copy(name.begin(), name.end(), address.sun_path);
            QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        }

        DocumentReader reader;
        const Result<DocumentReader::Kind> opened = reader.open(DocPath::fromText(path), known);
        if (socket >= 0)
            ::close(socket);
        const QString got = !opened                                           ? QString::number(opened.failure().code)
                            : opened.value() == DocumentReader::Kind::Regular ? QStringLiteral("regular")
                                                                              : QStringLiteral("not regular");
        QCOMPARE(got, expected);
        QCOMPARE(reader.descriptor() >= 0, expected == QLatin1String("regular"));
        if (expected == QLatin1String("regular")) {
            char buffer[64];
            QCOMPARE(reader.read(buffer, sizeof buffer), qint64(9));
            QCOMPARE(reader.size(), qint64(9));
        }
        if (pipe)
            QVERIFY2(!pipe->someoneWaited(), "the named pipe held the open");
    }
};

QTEST_MAIN(TestDocumentReader)
#include "test_document_reader.moc"
