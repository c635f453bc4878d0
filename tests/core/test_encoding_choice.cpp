// How each document is to be read so that no character is lost.
#include "core/EncodingChoice.h"

#include <QTest>

using Kind = EncodingSniffer::Kind;
Q_DECLARE_METATYPE(EncodingSniffer::Kind)

namespace {

EncodingSniffer::Choice judge(const QByteArray &bytes, qsizetype piece)
{
    EncodingSniffer sniffer;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        sniffer.feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
    return sniffer.finish();
}

QByteArray page(const QByteArray &head, const QByteArray &body)
{
    return "<html><head>" + head + "<title>t</title></head><body><p>" + body + "</p></body></html>\n";
}

} // namespace

class TestEncodingChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choice_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("switches");
        const QStringList none;
        QTest::newRow("ascii") << page("", "plain") << Kind::Ascii << none;
        QTest::newRow("utf-8") << page("", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80") << Kind::Utf8
                               << QStringList{"-utf8"};
        QTest::newRow("utf-8 with BOM") << "\xef\xbb\xbf" + page("", "\xc3\xa4") << Kind::Utf8
                                        << QStringList{"-utf8", "--output-bom", "yes"};
        QTest::newRow("latin-1") << page("", "caf\xe9 \xc4\xd6\xdc") << Kind::Latin1 << QStringList{"-latin1"};
        QTest::newRow("latin-1 declared")
            << page("<meta charset=\"ISO-8859-1\">", "caf\xe9") << Kind::Latin1 << QStringList{"-latin1"};
        QTest::newRow("windows-1252 quotes")
            << page("", "\x93quoted\x94 \x80 5") << Kind::Windows1252 << QStringList{"-win1252"};
        QTest::newRow("windows-1252 declared as latin-1")
            << page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">", "\x96 dash")
            << Kind::Windows1252 << QStringList{"-win1252"};
        QTest::newRow("byte undefined in windows-1252") << page("", "\x81 and \x93") << Kind::Unreadable << none;
        QTest::newRow("utf-8 with one bad byte") << page("", "caf\xc3\xa9 na\xc3\xafve \xff") << Kind::Unreadable << none;
        QTest::newRow("utf-8 BOM with bad bytes") << "\xef\xbb\xbf" + page("", "\xe9") << Kind::Unreadable << none;
        QTest::newRow("declared utf-8, latin-1 bytes")
            << page("<meta charset=utf-8>", "caf\xe9") << Kind::Unreadable << none;
        QTest::newRow("koi8-r") << page("<meta charset=\"koi8-r\">", "\xf0\xd2\xc9\xd7\xc5\xd4") << Kind::Unreadable
                                << none;
        QTest::newRow("iso-8859-7 by http-equiv")
            << page("<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=ISO-8859-7\">", "\xe1\xe2")
            << Kind::Unreadable << none;
        QTest::newRow("shift_jis") << page("<meta charset=\"Shift_JIS\">", "\x93\xfa\x96\x7b\x8c\xea") << Kind::Declared
                                   << QStringList{"-shiftjis"};
        QTest::newRow("xml declaration") << "<?xml version=\"1.0\" encoding='big5'?>\n" + page("", "\xa4\xa4")
                                         << Kind::Declared << QStringList{"-big5"};
        QTest::newRow("iso-8859-15 with euro")
            << page("<meta charset=iso-8859-15>", "\xa4 5") << Kind::Declared << QStringList{"-latin0"};
        QTest::newRow("seven-bit iso-2022-jp")
            << page("<meta charset=\"iso-2022-jp\">", "\x1b$B$3$s\x1b(B") << Kind::Declared << QStringList{"-iso2022"};
        QTest::newRow("ascii with a foreign declaration")
            << page("<meta charset=\"koi8-r\">", "plain") << Kind::Ascii << none;
        QTest::newRow("declaration in a comment is none")
            << page("<!-- <meta charset=\"koi8-r\"> -->", "caf\xe9") << Kind::Latin1 << QStringList{"-latin1"};
        QTest::newRow("utf-16le") << QByteArray("\xff\xfe<\x00p\x00>\x00\xe4\x00", 10) << Kind::Declared
                                  << QStringList{"-utf16le", "--output-bom", "yes"};
        QTest::newRow("utf-16be") << QByteArray("\xfe\xff\x00<\x00p\x00>\x00\xe4", 10) << Kind::Declared
                                  << QStringList{"-utf16be", "--output-bom", "yes"};
        QTest::newRow("utf-32") << QByteArray("\xff\xfe\x00\x00<\x00\x00\x00", 8) << Kind::Unreadable << none;
        QTest::newRow("empty") << QByteArray() << Kind::Ascii << none;
    }

    void choice()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Kind, kind);
        QFETCH(QStringList, switches);
        // The verdict must not depend on how the document was cut into pieces:
        // a sequence split across two reads is still one character.
        for (const qsizetype piece : {bytes.size() + 1, qsizetype(1), qsizetype(3), qsizetype(7)}) {
            const EncodingSniffer::Choice choice = judge(bytes, qMax<qsizetype>(piece, 1));
            QCOMPARE(choice.kind, kind);
            QCOMPARE(choice.switches, switches);
            QCOMPARE(choice.reason.isEmpty(), kind != Kind::Unreadable);
        }
    }

    void declarationFarDownIsNotSeen()
    {
        // Only the head is kept; a document of any size is judged in bounded memory.
        QByteArray bytes = page("", QByteArray(EncodingSniffer::kHeadBytes, 'x'));
        bytes += "<meta charset=\"koi8-r\">\xf0";
        QCOMPARE(judge(bytes, 4096).kind, Kind::Latin1);
    }

    void userNamesEncoding_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("names");
        QTest::newRow("none") << QStringList{"-m", "-i"} << false;
        QTest::newRow("utf8") << QStringList{"-m", "-utf8"} << true;
        QTest::newRow("win1252") << QStringList{"-win1252"} << true;
        QTest::newRow("char-encoding") << QStringList{"--char-encoding", "latin1"} << true;
        QTest::newRow("input-encoding with =") << QStringList{"--input-encoding=utf8"} << true;
        QTest::newRow("output encoding only") << QStringList{"--output-encoding", "utf8"} << false;
        QTest::newRow("a value, not a switch") << QStringList{"-o", "-utf8.html"} << false;
    }

    void userNamesEncoding()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, names);
        QCOMPARE(EncodingChoice::namesEncoding(arguments), names);
    }
};

QTEST_APPLESS_MAIN(TestEncodingChoice)
#include "test_encoding_choice.moc"
