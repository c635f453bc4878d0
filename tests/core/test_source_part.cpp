// The part of a long document that the source view shows: it holds the
// asked line, whole lines only, within its size, wherever the pieces of the
// document were cut; and it reads in the encoding of the whole document.
#include "core/SourceText.h"

#include <QTest>

namespace {

struct Part
{
    qint64 start;
    qint64 end;
    int firstLine;
    int lines;
    bool operator==(const Part &) const = default;
};

Part find(const QByteArray &document, int line, qint64 partBytes, qsizetype piece)
{
    SourceText::PartFinder finder(line, partBytes);
    for (qsizetype at = 0; at < document.size(); at += piece)
        finder.feed(document.constData() + at, qMin(piece, document.size() - at));
    finder.finish();
    return {finder.start(), finder.end(), finder.firstLine(), finder.lines()};
}

// "line N\n" lines of 8 bytes each (for N below 10; wider above).
QByteArray numbered(int lines, const char *ending = "\n")
{
    QByteArray text;
    for (int i = 1; i <= lines; ++i)
        text += "line " + QByteArray::number(i % 10) + ending;
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Part)

class TestSourcePart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void part_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("line");
        QTest::addColumn<qint64>("partBytes");
        QTest::addColumn<Part>("expected");
        // 100 lines of 7 bytes: 700 bytes and a last, empty line.
        const QByteArray lf = numbered(100);
        QTest::newRow("first line") << lf << 1 << qint64(70) << Part{0, 70, 1, 101};
        // Half the part before the asked line, whole lines: line 50 starts
        // at 343; the part begins at the first start from 308 on.
        QTest::newRow("middle") << lf << 50 << qint64(70) << Part{308, 378, 45, 101};
        QTest::newRow("last lines") << lf << 100 << qint64(70) << Part{658, 700, 95, 101};
        QTest::newRow("beyond the end") << lf << 500 << qint64(70) << Part{665, 700, 96, 101};
        QTest::newRow("part larger than the document") << lf << 50 << qint64(10000) << Part{0, 700, 1, 101};
        // CR LF and lone CR end a line each, as tidy counts them.
        const QByteArray crlf = numbered(100, "\r\n");
        QTest::newRow("CR LF") << crlf << 50 << qint64(80) << Part{352, 432, 45, 101};
        const QByteArray cr = numbered(100, "\r");
        QTest::newRow("lone CR") << cr << 50 << qint64(70) << Part{308, 378, 45, 101};
        QTest::newRow("CR at the very end") << QByteArray("a\rb\r") << 3 << qint64(70) << Part{0, 4, 1, 3};
        // A line longer than the part: its beginning.
        const QByteArray longLine = "a\nb\n" + QByteArray(500, 'x') + "\nc\n";
        QTest::newRow("asked line longer than the part") << longLine << 3 << qint64(100) << Part{4, 104, 3, 5};
        QTest::newRow("long line before the asked one") << longLine << 4 << qint64(100) << Part{505, 507, 4, 5};
        QTest::newRow("empty document") << QByteArray() << 7 << qint64(100) << Part{0, 0, 1, 1};
    }

    void part()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, line);
        QFETCH(qint64, partBytes);
        QFETCH(Part, expected);
        for (const qsizetype piece : {qsizetype(1 << 20), qsizetype(1), qsizetype(2), qsizetype(7)}) {
            const Part got = find(document, line, partBytes, piece);
            QVERIFY2(got == expected, qPrintable(QStringLiteral("pieces of %1: start %2 end %3 first line %4 lines %5")
                                                     .arg(piece)
                                                     .arg(got.start)
                                                     .arg(got.end)
                                                     .arg(got.firstLine)
                                                     .arg(got.lines)));
        }
    }

    // The charset a document declares in its head reads a part without it.
    void partReadInTheWholeDocumentsEncoding()
    {
        QByteArray document = "<meta charset=\"iso-8859-15\">\n";
        for (int i = 0; i < 200; ++i)
            document += "<p>plain</p>\n";
        document += "<p>5 \xa4</p>\n";
        EncodingSniffer sniffer;
        sniffer.feed(document.constData(), document.size());
        const EncodingSniffer::Choice choice = sniffer.finish();
        const QByteArray part = document.right(11);
        const SourceText::Decoded decoded = SourceText::decodePart(part, choice, document.left(100));
        QCOMPARE(decoded.encoding, QStringLiteral("iso-8859-15"));
        QCOMPARE(decoded.text, QStringLiteral("<p>5 \u20ac</p>\n"));
    }
};

QTEST_APPLESS_MAIN(TestSourcePart)
#include "test_source_part.moc"
