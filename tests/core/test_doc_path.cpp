// A path keeps the system's bytes however it is taken apart and put
// together, and shows itself one way only.
#include "core/DocPath.h"

#include <QSet>
#include <QTest>

// Runs DocPath through tables of raw byte strings: Qt Test calls each slot once per row of the
// slot of the same name ending in _data, and QFETCH picks the columns by name and type. Paths go
// in through fromBytes and expected paths are mostly compared as bytes, because the shown text
// can't tell one undecodable byte from another. The last slot needs no table and checks equality,
// order and hashing on a single pair.
class TestDocPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytesAndDisplay_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // True where some byte does not decode as UTF-8. The folder column keeps its closing
        // separator, so folder and name put end to end give the bytes column again.
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("ascii") << QByteArray("/w/index.html") << QStringLiteral("/w/index.html") << false
                               << QByteArray("/w/") << QByteArray("index.html");
        QTest::newRow("utf-8") << QByteArray("/w/caf\xc3\xa9.html") << QStringLiteral("/w/café.html") << false
                               << QByteArray("/w/") << QByteArray("caf\xc3\xa9.html");
        QTest::newRow("latin-1 name") << QByteArray("/w/caf\xe9.html") << QStringLiteral("/w/caf\uFFFD.html") << true
                                      << QByteArray("/w/") << QByteArray("caf\xe9.html");
        QTest::newRow("latin-1 folder") << QByteArray("/\xe9t\xe9/a.htm") << QStringLiteral("/\uFFFDt\uFFFD/a.htm")
                                        << true << QByteArray("/\xe9t\xe9/") << QByteArray("a.htm");
        // 0xC3 announces a two-byte character, but the separator follows. It must become a
        // replacement character by itself and leave the separator standing, or the split into
        // folder and name would move.
        QTest::newRow("cut sequence before the separator")
            << QByteArray("/a\xc3/b.htm") << QStringLiteral("/a\uFFFD/b.htm") << true << QByteArray("/a\xc3/")
            << QByteArray("b.htm");
        // The first four bytes are one valid character, which takes two UTF-16 units in a QString.
        // The 0xFF after it can't occur in UTF-8 and shows as one replacement character of its
        // own.
        QTest::newRow("raw byte after a pair")
            << QByteArray("/\xf0\x9f\x98\x80\xff") << QStringLiteral("/\U0001F600\uFFFD") << true << QByteArray("/")
            << QByteArray("\xf0\x9f\x98\x80\xff");
        // With no separator the whole path is the name and the folder is empty. Joining the two
        // again must not put a separator in front.
        QTest::newRow("no separator") << QByteArray("x\x80.htm") << QStringLiteral("x\uFFFD.htm") << true
                                      << QByteArray() << QByteArray("x\x80.htm");
        QTest::newRow("a folder") << QByteArray("/w/") << QStringLiteral("/w/") << false << QByteArray("/w/")
                                  << QByteArray();
    }

    void bytesAndDisplay()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(bool, raw);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        const DocPath path = DocPath::fromBytes(bytes);
        QCOMPARE(path.bytes(), bytes);
        QCOMPARE(path.display(), shown);
        QCOMPARE(path.hasRawBytes(), raw);
        // The kept text gives back the very bytes; the shown text does not
        // where it lost some.
        QCOMPARE(DocPath::fromText(path.text()), path);
        QCOMPARE(DocPath::fromText(path.display()) == path, !raw);
        QCOMPARE(path.folder().bytes(), folder);
        QCOMPARE(path.fileName().bytes(), name);
        // Taking apart and joining undo each other on every row, including those where the folder
        // or the name is empty.
        QCOMPARE(path.folder().join(path.fileName()), path);
    }

    void join_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("joined");
        QTest::newRow("folder with separator") << QByteArray("/w/") << QByteArray("a.htm") << QByteArray("/w/a.htm");
        // A separator is added where the folder lacks one and not doubled where it has one: "/w"
        // and "/w/" both give "/w/a.htm".
        QTest::newRow("folder without one") << QByteArray("/w") << QByteArray("a.htm") << QByteArray("/w/a.htm");
        QTest::newRow("root") << QByteArray("/") << QByteArray("a.htm") << QByteArray("/a.htm");
        // An empty folder adds nothing; a separator here would turn a relative name into a path
        // from the root.
        QTest::newRow("no folder") << QByteArray() << QByteArray("a.htm") << QByteArray("a.htm");
        QTest::newRow("raw bytes both sides")
            << QByteArray("/\xe9") << QByteArray("\xff.htm") << QByteArray("/\xe9/\xff.htm");
        // A byte cut off a sequence in the folder stays its own byte: it
        // does not join up with the name's bytes into another character.
        QTest::newRow("cut sequence at the seam")
            << QByteArray("/w/\xc3") << QByteArray("\xa9.htm") << QByteArray("/w/\xc3/\xa9.htm");
    }

    void join()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, joined);
        QCOMPARE(DocPath::fromBytes(folder).join(DocPath::fromBytes(name)).bytes(), joined);
    }

    void prefixedCopy_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("copy");
        QTest::newRow("ascii") << QByteArray("/w/a.htm") << QStringLiteral("new_") << QByteArray("/w/new_a.htm");
        QTest::newRow("typed prefix becomes utf-8")
            << QByteArray("/w/a.htm") << QStringLiteral("é_") << QByteArray("/w/\xc3\xa9_a.htm");
        // The prefix goes between the last separator and the name, and the undecodable bytes on
        // both sides of it come through unchanged.
        QTest::newRow("raw name kept") << QByteArray("/\xe9/\xe9.htm") << QStringLiteral("x")
                                       << QByteArray("/\xe9/x\xe9.htm");
        QTest::newRow("no folder") << QByteArray("a.htm") << QStringLiteral("p") << QByteArray("pa.htm");
    }

    void prefixedCopy()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, prefix);
        QFETCH(QByteArray, copy);
        QCOMPARE(DocPath::fromBytes(path).withNamePrefix(prefix).bytes(), copy);
    }

    // Two names that show alike are still two paths.
    void namesThatShowAlikeStayApart()
    {
        // Neither 0xE9 nor 0xE8 followed by a dot is valid UTF-8, so both show as the same
        // replacement character.
        const DocPath latin1 = DocPath::fromBytes("/w/\xe9.htm");
        const DocPath other = DocPath::fromBytes("/w/\xe8.htm");
        QCOMPARE(latin1.display(), other.display());
        QVERIFY(latin1 != other);
        // The order has to separate them too, here 0xE8 before 0xE9; if neither came before the
        // other, a sorted container would take them for one path.
        QVERIFY(other < latin1);
        // The first and third entries hold the same bytes, so three entries leave two. This needs
        // the hash to agree with equality.
        const QSet<DocPath> both{latin1, other, DocPath::fromBytes("/w/\xe9.htm")};
        QCOMPARE(both.size(), 2);
    }
};

QTEST_APPLESS_MAIN(TestDocPath)
#include "test_doc_path.moc"
