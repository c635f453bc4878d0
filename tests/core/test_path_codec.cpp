// Paths keep their bytes through the program, whatever they hold.
#include "core/PathCodec.h"

#include <QTest>

// Sends byte strings through PathCodec::decode and asks three things of the one QString it
// returns: encode must give back the same bytes, display the readable text, and hasRawBytes
// whether a byte was not valid UTF-8. Each row of roundTrip_data feeds one run of roundTrip. The
// last test goes the other way, from a typed QString to plain UTF-8.
class TestPathCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("raw");
        QTest::newRow("ascii") << QByteArray("/w/index.html") << QStringLiteral("/w/index.html") << false;
        QTest::newRow("utf-8") << QByteArray("/w/caf\xc3\xa9.html") << QStringLiteral("/w/café.html") << false;
        QTest::newRow("latin-1 byte") << QByteArray("/w/caf\xe9.html") << QStringLiteral("/w/caf\uFFFD.html") << true;
        QTest::newRow("outside the BMP") << QByteArray("/w/\xf0\x9f\x98\x80.htm") << QStringLiteral("/w/\U0001F600.htm")
                                         << false;
        QTest::newRow("raw byte after a pair")
            << QByteArray("/\xf0\x9f\x98\x80\xff") << QStringLiteral("/\U0001F600\uFFFD") << true;
        // ED A0 80 would stand for U+D800, which UTF-8 forbids, so all three bytes stay raw and
        // each shows as a replacement character of its own.
        QTest::newRow("encoded surrogate")
            << QByteArray("/\xed\xa0\x80") << QStringLiteral("/\uFFFD\uFFFD\uFFFD") << true;
        QTest::newRow("overlong slash") << QByteArray("/\xc0\xaf") << QStringLiteral("/\uFFFD\uFFFD") << true;
        QTest::newRow("cut sequence at the end") << QByteArray("/a\xc3") << QStringLiteral("/a\uFFFD") << true;
        QTest::newRow("every high byte") <<
            [] {
                QByteArray all;
                // The counter is an int because one of 8 bits could never pass 0xFF and the loop
                // would not end.
                for (int b = 0x80; b <= 0xFF; ++b)
                    all.append(char(b));
                return all;
            }() << QString(128, QChar::ReplacementCharacter)
                                         << true;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(bool, raw);
        const QString path = PathCodec::decode(bytes);
        QCOMPARE(PathCodec::encode(path), bytes);
        QCOMPARE(PathCodec::display(path), shown);
        QCOMPARE(PathCodec::hasRawBytes(path), raw);
    }

    void typedNamesEncodeAsUtf8()
    {
        const QString typed = QStringLiteral("/home/ü/日本.html");
        QCOMPARE(PathCodec::encode(typed), typed.toUtf8());
    }
};

QTEST_APPLESS_MAIN(TestPathCodec)
#include "test_path_codec.moc"
