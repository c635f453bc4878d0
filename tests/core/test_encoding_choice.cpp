// How each document is to be read so that no character is lost.
#include "core/EncodingChoice.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using Kind = EncodingSniffer::Kind;
// The tables below have columns of this type and of the byte order. Qt Test keeps column values in
// QVariant, which needs the types to be known to Qt's meta-type system.
Q_DECLARE_METATYPE(EncodingSniffer::Kind)
Q_DECLARE_METATYPE(QSysInfo::Endian)

namespace {

// Reads a document as a caller would that gets it in blocks: feed() for each piece, the last one
// possibly shorter, then finish() once for the verdict. The piece size must be above zero or the
// loop would not advance. An empty document is never fed and still gets a verdict.
EncodingSniffer::Choice judge(const QByteArray &bytes, qsizetype piece)
{
    EncodingSniffer sniffer;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        sniffer.feed(bytes.constData() + at, qMin(piece, bytes.size() - at));
    return sniffer.finish();
}

// An HTML page as raw bytes. The head text goes before the title, where a charset declaration
// belongs, and nothing is converted, so a row can put any byte sequence into the body.
QByteArray page(const QByteArray &head, const QByteArray &body)
{
    return "<html><head>" + head + "<title>t</title></head><body><p>" + body + "</p></body></html>\n";
}

// The same page as characters, for rows that choose the encoding afterwards through utf16() or
// utf32().
QString page(const QString &body)
{
    return QStringLiteral("<html><head><title>t</title></head><body><p>") + body + QStringLiteral("</p></body></html>\n");
}

// Code unit by code unit, so that a lone surrogate stays what it is.
QByteArray utf16(const QString &text, QSysInfo::Endian order)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        // The length of 1 is given explicitly: high and low are single characters without a
        // closing NUL, and either may be zero itself. "<" becomes 3C 00 in little-endian order and
        // 00 3C in big-endian.
        bytes += order == QSysInfo::LittleEndian ? QByteArray{&low, 1} + high : QByteArray{&high, 1} + low;
    }
    return bytes;
}

QByteArray utf32(const QString &text, QSysInfo::Endian order)
{
    QByteArray bytes;
    // toUcs4() joins a surrogate pair into one code, so a character beyond U+FFFF takes one unit
    // of four bytes and not two.
    for (const char32_t code : text.toUcs4()) {
        QByteArray unit(4, '\0');
        // Byte i counts from the lowest. U+20AC becomes AC 20 00 00 in little-endian order and 00
        // 00 20 AC in big-endian.
        for (int i = 0; i < 4; ++i)
            unit[order == QSysInfo::LittleEndian ? i : 3 - i] = char((code >> (8 * i)) & 0xFF);
        bytes += unit;
    }
    return bytes;
}

// The characters are picked for their width: the euro and the dash lie outside Latin-1, the
// accented letter inside it, and U+1F600 needs a surrogate pair in UTF-16, D83D DE00.
const QString kEuroDashCafe = QStringLiteral(u"5 \u20ac \u2013 caf\u00e9 \U0001F600");
// Mostly ideographs, with what puts zero bytes on the side ASCII does not:
// the ideographic space U+3000 and U+4E00.
const QString kJapanese = QStringLiteral(u"\u3000\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3067\u3059\u3002"
                                         u"\u3000\u4e00\u3064\u76ee\u306f\u3053\u308c\u3067\u3059\u3002");

// Runs tidy over `bytes` with `arguments` and hands back what it wrote; a
// tidy that fails fails the calling test.
void runTidy(const QString &tidy, const QStringList &arguments, const QByteArray &bytes, QByteArray *output)
{
    // QVERIFY and QCOMPARE return from the function they stand in, which is why this helper is
    // void and hands its output back through a pointer. The caller must look at
    // QTest::currentTestFailed() before it uses the output.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile in(dir.filePath(QStringLiteral("in.html")));
    QVERIFY(in.open(QIODevice::WriteOnly));
    QCOMPARE(in.write(bytes), bytes.size());
    // Closed before tidy starts, so that the buffered bytes are in the file by then.
    in.close();
    QProcess process;
    process.start(tidy, arguments + QStringList{"-q", "-o", dir.filePath(QStringLiteral("out.html")), in.fileName()});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // tidy ends with 1 when it only had warnings and with 2 for errors. A page without a doctype
    // already brings a warning, so 1 has to pass.
    QVERIFY2(process.exitCode() <= 1, process.readAllStandardError().constData());
    QFile out(dir.filePath(QStringLiteral("out.html")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    *output = out.readAll();
}

} // namespace

// Most tests feed a document to EncodingSniffer and compare the kind it settles on, the switches
// for tidy and the reason given when the page is to be skipped. Two tests then run a real tidy
// with the chosen switches, as only its output can show that they keep the text and its label. The
// last one deals with the command line, where the user may have named an encoding already.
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
        // Sequences of two, three and four bytes, so that the small pieces in choice() cut through
        // each length.
        QTest::newRow("utf-8") << page("", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80") << Kind::Utf8
                               << QStringList{"-utf8"};
        // The mark must not get lost, so the switches ask tidy to write one as well.
        QTest::newRow("utf-8 with BOM") << "\xef\xbb\xbf" + page("", "\xc3\xa4") << Kind::Utf8
                                        << QStringList{"-utf8", "--output-bom", "yes"};
        QTest::newRow("latin-1") << page("", "caf\xe9 \xc4\xd6\xdc") << Kind::Latin1 << QStringList{"-latin1"};
        QTest::newRow("latin-1 declared")
            << page("<meta charset=\"ISO-8859-1\">", "caf\xe9") << Kind::Latin1 << QStringList{"-latin1"};
        // The bytes 0x80 to 0x9F are control characters in Latin-1 and mostly printable ones in
        // Windows-1252; 0x93, 0x94 and 0x80 are the quotes and the euro sign. Finding one decides
        // between the two charsets.
        QTest::newRow("windows-1252 quotes")
            << page("", "\x93quoted\x94 \x80 5") << Kind::Windows1252 << QStringList{"-win1252"};
        // The bytes win over the label: 0x96 is a dash in Windows-1252 and nothing printable in
        // ISO-8859-1.
        QTest::newRow("windows-1252 declared as latin-1")
            << page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">", "\x96 dash")
            << Kind::Windows1252 << QStringList{"-win1252"};
        // Windows-1252 has no character at 0x81, so neither of the single-byte charsets reads this
        // page without loss.
        QTest::newRow("byte undefined in windows-1252") << page("", "\x81 and \x93") << Kind::Unreadable << none;
        // The valid sequences show that the page is meant as UTF-8. Reading it as Latin-1 for the
        // sake of the one bad byte would turn each accented letter into two wrong characters.
        QTest::newRow("utf-8 with one bad byte") << page("", "caf\xc3\xa9 na\xc3\xafve \xff") << Kind::Unreadable << none;
        QTest::newRow("utf-8 BOM with bad bytes") << "\xef\xbb\xbf" + page("", "\xe9") << Kind::Unreadable << none;
        QTest::newRow("declared utf-8, latin-1 bytes")
            << page("<meta charset=utf-8>", "caf\xe9") << Kind::Unreadable << none;
        // A declared charset that tidy has no switch for. Taken for Latin-1 the bytes would pass
        // as letters, but as the wrong ones, so the page is skipped.
        QTest::newRow("koi8-r") << page("<meta charset=\"koi8-r\">", "\xf0\xd2\xc9\xd7\xc5\xd4") << Kind::Unreadable
                                << none;
        QTest::newRow("iso-8859-7 by http-equiv")
            << page("<META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=ISO-8859-7\">", "\xe1\xe2")
            << Kind::Unreadable << none;
        // These bytes would be valid Windows-1252 as well; here the declaration decides.
        QTest::newRow("shift_jis") << page("<meta charset=\"Shift_JIS\">", "\x93\xfa\x96\x7b\x8c\xea") << Kind::Declared
                                   << QStringList{"-shiftjis"};
        QTest::newRow("xml declaration") << "<?xml version=\"1.0\" encoding='big5'?>\n" + page("", "\xa4\xa4")
                                         << Kind::Declared << QStringList{"-big5"};
        // 0xA4 is the euro sign in ISO-8859-15 and the general currency sign in Latin-1, so
        // guessing from the bytes alone would change the character.
        QTest::newRow("iso-8859-15 with euro")
            << page("<meta charset=iso-8859-15>", "\xa4 5") << Kind::Declared << QStringList{"-latin0"};
        // This encoding uses seven-bit bytes and switches character sets with escape sequences. A
        // test for high bytes would take the page for plain ASCII.
        QTest::newRow("seven-bit iso-2022-jp")
            << page("<meta charset=\"iso-2022-jp\">", "\x1b$B$3$s\x1b(B") << Kind::Declared << QStringList{"-iso2022"};
        // ASCII characters have the same codes in KOI8-R, so a declaration that tidy cannot follow
        // does no harm as long as no high byte occurs.
        QTest::newRow("ascii with a foreign declaration")
            << page("<meta charset=\"koi8-r\">", "plain") << Kind::Ascii << none;
        QTest::newRow("declaration in a comment is none")
            << page("<!-- <meta charset=\"koi8-r\"> -->", "caf\xe9") << Kind::Latin1 << QStringList{"-latin1"};
        // The length is given because the text holds zero bytes, at which a plain string literal
        // would end.
        QTest::newRow("utf-16le") << QByteArray("\xff\xfe<\x00p\x00>\x00\xe4\x00", 10) << Kind::Declared
                                  << QStringList{"-utf16le", "--output-bom", "yes"};
        QTest::newRow("utf-16be") << QByteArray("\xfe\xff\x00<\x00p\x00>\x00\xe4", 10) << Kind::Declared
                                  << QStringList{"-utf16be", "--output-bom", "yes"};
        // The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to
        // be considered before the shorter one is believed.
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
            // The first piece size is larger than the document and feeds it whole; the size of 1
            // splits every sequence and every tag.
            const EncodingSniffer::Choice choice = judge(bytes, qMax<qsizetype>(piece, 1));
            QCOMPARE(choice.kind, kind);
            QCOMPARE(choice.switches, switches);
            // A reason is given exactly when the page is skipped.
            QCOMPARE(choice.reason.isEmpty(), kind != Kind::Unreadable);
        }
    }

    void declaredCharset_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QString>("reason");
        const QStringList none;
        const QString noReason;
        // Three ways to declare a charset: the short meta element, the http-equiv form and the XML
        // declaration. The rows mix them with different spellings, as names are compared without
        // regard to case.
        const auto meta = [](const QByteArray &charset) { return page("<meta charset=\"" + charset + "\">", "plain"); };
        const auto httpEquiv = [](const QByteArray &charset) {
            return page("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">", "plain");
        };
        const auto xml = [](const QByteArray &charset) {
            return "<?xml version=\"1.0\" encoding=\"" + charset + "\"?>\n" + page("", "plain");
        };

        // ASCII is valid in whatever it declares.
        QTest::newRow("ascii, meta utf-8") << meta("utf-8") << Kind::Declared << QStringList{"-utf8"} << noReason;
        QTest::newRow("ascii, meta UTF-8") << meta("UTF-8") << Kind::Declared << QStringList{"-utf8"} << noReason;
        QTest::newRow("ascii, meta UTF8") << meta("UTF8") << Kind::Declared << QStringList{"-utf8"} << noReason;
        QTest::newRow("ascii, http-equiv utf-8")
            << httpEquiv("utf-8") << Kind::Declared << QStringList{"-utf8"} << noReason;
        QTest::newRow("ascii, HTTP-EQUIV UTF-8")
            << page("<META HTTP-EQUIV=\"CONTENT-TYPE\" CONTENT=\"TEXT/HTML; CHARSET=UTF-8\">", "plain")
            << Kind::Declared << QStringList{"-utf8"} << noReason;
        QTest::newRow("ascii, xml utf-8") << xml("utf-8") << Kind::Declared << QStringList{"-utf8"} << noReason;
        // A page made of single ASCII bytes cannot be UTF-16 whatever it declares, and as UTF-8 it
        // reads unchanged.
        QTest::newRow("ascii, meta utf-16") << meta("utf-16") << Kind::Declared << QStringList{"-utf8"} << noReason;
        QTest::newRow("ascii, meta latin1") << meta("latin1") << Kind::Declared << QStringList{"-latin1"} << noReason;
        QTest::newRow("ascii, http-equiv ISO-8859-1")
            << httpEquiv("ISO-8859-1") << Kind::Declared << QStringList{"-latin1"} << noReason;
        QTest::newRow("ascii, meta iso-8859-15")
            << meta("iso-8859-15") << Kind::Declared << QStringList{"-latin0"} << noReason;
        QTest::newRow("ascii, xml ISO-8859-15")
            << xml("ISO-8859-15") << Kind::Declared << QStringList{"-latin0"} << noReason;
        // The declaration is followed here because the page is pure ASCII. With high bytes the
        // same label has no say, as the last two rows of this table show.
        QTest::newRow("ascii, meta windows-1252")
            << meta("windows-1252") << Kind::Declared << QStringList{"-win1252"} << noReason;
        QTest::newRow("ascii, http-equiv CP1252")
            << httpEquiv("CP1252") << Kind::Declared << QStringList{"-win1252"} << noReason;
        QTest::newRow("ascii, meta us-ascii") << meta("us-ascii") << Kind::Declared << QStringList{"-ascii"} << noReason;
        // tidy's Shift_JIS and Big5 writers mangle character references, so
        // an ASCII page declaring them is read as the default.
        QTest::newRow("ascii, meta shift_jis") << meta("shift_jis") << Kind::Ascii << none << noReason;
        QTest::newRow("ascii, xml SHIFT_JIS") << xml("SHIFT_JIS") << Kind::Ascii << none << noReason;
        QTest::newRow("ascii, http-equiv big5") << httpEquiv("big5") << Kind::Ascii << none << noReason;
        QTest::newRow("ascii, meta iso-2022-jp")
            << meta("iso-2022-jp") << Kind::Declared << QStringList{"-iso2022"} << noReason;
        // Nothing tidy reads declared: the caller's default.
        QTest::newRow("ascii, no declaration") << page("", "plain") << Kind::Ascii << none << noReason;
        QTest::newRow("ascii, declaration in a comment")
            << page("<!-- <meta charset=\"utf-8\"> -->", "plain") << Kind::Ascii << none << noReason;
        QTest::newRow("ascii, unknown charset") << meta("koi8-r") << Kind::Ascii << none << noReason;

        // The kind is Utf8 and not Declared: the bytes prove the encoding by themselves, and the
        // label merely agrees.
        QTest::newRow("utf-8 declared, utf-8 bytes") << page("<meta charset=\"utf-8\">", "caf\xc3\xa9 \xe2\x82\xac")
                                                     << Kind::Utf8 << QStringList{"-utf8"} << noReason;
        // Declared one way and valid only another: skipped, saying what the
        // bytes are.
        QTest::newRow("utf-8 declared, windows-1252 bytes")
            << page("<meta charset=\"utf-8\">", "\x93quoted\x94 caf\xe9") << Kind::Unreadable << none
            << QStringLiteral("it declares UTF-8 but its bytes are Windows-1252");
        QTest::newRow("utf-8 declared by http-equiv, windows-1252 bytes")
            << page("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">", "\x80 5")
            << Kind::Unreadable << none << QStringLiteral("it declares UTF-8 but its bytes are Windows-1252");
        // 0xE9 is the same letter in both single-byte charsets. ISO-8859-1 is named as long as no
        // byte between 0x80 and 0x9F calls for Windows-1252.
        QTest::newRow("utf-8 declared by xml, latin-1 bytes")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + page("", "caf\xe9") << Kind::Unreadable << none
            << QStringLiteral("it declares UTF-8 but its bytes are ISO-8859-1");
        // Each of these bytes exists in Windows-1252 too, but the intact sequence C3 A9 speaks for
        // damaged UTF-8, so no other charset is suggested.
        QTest::newRow("utf-8 declared, damaged utf-8")
            << page("<meta charset=\"utf-8\">", "caf\xc3\xa9 \x93") << Kind::Unreadable << none
            << QStringLiteral("it declares UTF-8 but holds bytes that are not UTF-8");
        QTest::newRow("utf-8 declared, bytes of no single-byte charset")
            << page("<meta charset=\"utf-8\">", "\x81 \x93") << Kind::Unreadable << none
            << QStringLiteral("it declares UTF-8 but holds bytes that are not UTF-8");
        // Beyond ASCII, tidy keeps no Windows-1252 declaration without losing
        // characters; these are read as an undeclared page is.
        QTest::newRow("windows-1252 declared, latin-1 bytes")
            << page("<meta charset=\"windows-1252\">", "caf\xe9") << Kind::Latin1 << QStringList{"-latin1"} << noReason;
        QTest::newRow("windows-1252 declared, windows-1252 bytes")
            << page("<meta charset=\"windows-1252\">", "\x93q\x94") << Kind::Windows1252 << QStringList{"-win1252"}
            << noReason;
    }

    void declaredCharset()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Kind, kind);
        QFETCH(QStringList, switches);
        QFETCH(QString, reason);
        // One byte at a time also cuts the declaration itself apart, so it has to be found across
        // pieces.
        for (const qsizetype piece : {bytes.size() + 1, qsizetype(1), qsizetype(5), qsizetype(64)}) {
            const EncodingSniffer::Choice choice = judge(bytes, piece);
            QCOMPARE(choice.kind, kind);
            QCOMPARE(choice.switches, switches);
            QCOMPARE(choice.reason, reason);
        }
    }

    // A page skipped for declaring one charset while its bytes are another
    // names the charset to read it as, and nothing when no single one fits.
    void skippedPageNamesItsBytes_data()
    {
        // The charset is the name shown to the user and the switches are what tidy would need for
        // it; both are empty or both are set.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QStringList>("switches");
        QTest::newRow("windows-1252 bytes") << page("<meta charset=\"utf-8\">", "\x93quoted\x94 caf\xe9 \x80")
                                            << "Windows-1252" << QStringList{"-win1252"};
        QTest::newRow("latin-1 bytes") << page("<meta charset=\"UTF-8\">", "caf\xe9") << "ISO-8859-1"
                                       << QStringList{"-latin1"};
        QTest::newRow("damaged utf-8") << page("<meta charset=\"utf-8\">", "caf\xc3\xa9 \x93") << "" << QStringList();
        QTest::newRow("no single-byte charset") << page("<meta charset=\"utf-8\">", "\x81 \x93") << "" << QStringList();
        // No charset is named here, since the page declares one that tidy cannot read and nothing
        // shows that the bytes are anything else.
        QTest::newRow("charset tidy cannot read") << page("<meta charset=\"koi8-r\">", "\xc1\xc2") << "" << QStringList();
        QTest::newRow("readable") << page("<meta charset=\"utf-8\">", "caf\xc3\xa9") << "" << QStringList();
    }

    void skippedPageNamesItsBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, charset);
        QFETCH(QStringList, switches);
        const EncodingSniffer::Choice choice = judge(bytes, 7);
        QCOMPARE(choice.bytesCharset, charset);
        QCOMPARE(choice.bytesSwitches, switches);
        if (!charset.isEmpty()) {
            QCOMPARE(choice.kind, Kind::Unreadable);
            // The name in the reason and the one in bytesCharset must agree, since the first is
            // read by a person and the second goes with the switches.
            QVERIFY(choice.reason.endsWith(charset));
        }
    }

    // The second column is the charset that tidy's own output declares after a run with the chosen
    // switches, in tidy's spelling: "UTF8" comes back as utf-8 and "latin1" as iso-8859-1.
    void tidyKeepsTheDeclaration_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("written");
        QTest::newRow("meta utf-8") << QByteArray("<meta charset=\"utf-8\">") << QStringLiteral("utf-8");
        QTest::newRow("meta UTF8") << QByteArray("<meta charset=\"UTF8\">") << QStringLiteral("utf-8");
        QTest::newRow("http-equiv UTF-8")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">")
            << QStringLiteral("utf-8");
        QTest::newRow("meta latin1") << QByteArray("<meta charset=\"latin1\">") << QStringLiteral("iso-8859-1");
        // Their writers mangle character references: an ASCII page keeps its
        // text, read as the default, and its label does not survive.
        QTest::newRow("meta shift_jis") << QByteArray("<meta charset=\"shift_jis\">") << QStringLiteral("iso-8859-1");
        QTest::newRow("meta big5") << QByteArray("<meta charset=\"big5\">") << QStringLiteral("iso-8859-1");
        QTest::newRow("meta us-ascii") << QByteArray("<meta charset=\"us-ascii\">") << QStringLiteral("us-ascii");
        QTest::newRow("meta iso-2022-jp")
            << QByteArray("<meta charset=\"iso-2022-jp\">") << QStringLiteral("iso-2022-jp");
        // tidy writes these charsets only as ASCII, and says so; read as
        // Latin-1 they would become iso-8859-1.
        QTest::newRow("meta windows-1252") << QByteArray("<meta charset=\"windows-1252\">") << QStringLiteral("us-ascii");
        QTest::newRow("meta iso-8859-15") << QByteArray("<meta charset=\"iso-8859-15\">") << QStringLiteral("us-ascii");
    }

    void tidyKeepsTheDeclaration()
    {
        const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
        // Without tidy the row is skipped and does not fail, so the other tests stay usable on a
        // machine that lacks it.
        if (tidy.isEmpty())
            QSKIP("tidy is not installed");
        QFETCH(QByteArray, head);
        QFETCH(QString, written);
        // An XML rewrite is where tidy adds a declaration of its own.
        const QByteArray bytes = "<!DOCTYPE html>\n" + page(head, "plain &amp; simple");
        const EncodingSniffer::Choice choice = judge(bytes, bytes.size());
        // A page read as the default gets the window's "-latin1".
        const QStringList switches = choice.switches.isEmpty() ? QStringList{"-latin1"} : choice.switches;
        QByteArray text;
        // The tidy mark is turned off because it is a meta element too, and the search below takes
        // the first one in the output.
        runTidy(tidy, switches + QStringList{"-asxhtml", "--tidy-mark", "no"}, bytes, &text);
        // A failed check inside runTidy() ends just that function, so this one has to stop by
        // itself before it looks at an empty text.
        if (QTest::currentTestFailed())
            return;
        // On the whole text this finds the XML declaration where tidy wrote one, as that comes
        // first; the check below starts at the meta element and so covers the other place.
        QCOMPARE(EncodingSniffer::declaredCharset(text), written);
        // Every declaration tidy writes says the same: the XML one too.
        const qsizetype meta = text.indexOf("<meta");
        // The search gives -1 when there is no meta element, and the text cut from there would not
        // be the one meant.
        QVERIFY(meta > 0);
        QCOMPARE(EncodingSniffer::declaredCharset(text.mid(meta)), written);
    }

    void declarationFarDownIsNotSeen()
    {
        // Only the head is kept; a document of any size is judged in bounded memory.
        QByteArray bytes = page("", QByteArray(EncodingSniffer::kHeadBytes, 'x'));
        // The declaration lies beyond kHeadBytes. Had it been seen, the byte 0xF0 would make the
        // page unreadable as KOI8-R; unseen, the lone high byte is judged as Latin-1.
        bytes += "<meta charset=\"koi8-r\">\xf0";
        QCOMPARE(judge(bytes, 4096).kind, Kind::Latin1);
    }

    void withNulBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QString>("reason");
        const QStringList none;
        const QString noReason;
        const QString nulBytes = QStringLiteral("it holds NUL bytes, which tidy drops");
        const QString utf32Reason = QStringLiteral("tidy cannot read UTF-32");
        const auto le = QSysInfo::LittleEndian;
        const auto be = QSysInfo::BigEndian;
        const QStringList utf16le{"-utf16le"};
        const QStringList utf16be{"-utf16be"};

        // ASCII text in UTF-16 has a zero in each pair: at odd offsets in little-endian order, at
        // even ones in big-endian. That tells the order without a mark, and the switches then do
        // not ask for one in the output.
        QTest::newRow("utf-16le, ascii") << utf16(page(QStringLiteral("plain")), le) << Kind::Declared << utf16le
                                         << noReason;
        QTest::newRow("utf-16be, ascii") << utf16(page(QStringLiteral("plain")), be) << Kind::Declared << utf16be
                                         << noReason;
        QTest::newRow("utf-16le, euro dash cafe")
            << utf16(page(kEuroDashCafe), le) << Kind::Declared << utf16le << noReason;
        QTest::newRow("utf-16be, euro dash cafe")
            << utf16(page(kEuroDashCafe), be) << Kind::Declared << utf16be << noReason;
        // The low byte of U+3000 and U+4E00 is zero, so in little-endian order these characters
        // put zeros at even offsets, against the evidence of the tags. The tags must still win.
        QTest::newRow("utf-16le, japanese") << utf16(page(kJapanese), le) << Kind::Declared << utf16le << noReason;
        QTest::newRow("utf-16be, japanese") << utf16(page(kJapanese), be) << Kind::Declared << utf16be << noReason;
        // Hiragana are two ASCII bytes in UTF-16: stretches a reader may skip
        // unseen, as long as it keeps to the pairs.
        QTest::newRow("utf-16le, hiragana after an ideographic space")
            << utf16(page(QStringLiteral(u"\u3000\u3042\u3044\u3046")), le) << Kind::Declared << utf16le << noReason;
        QTest::newRow("utf-16be, hiragana before an ideographic space")
            << utf16(page(QStringLiteral(u"\u3042\u3044\u3046\u3000")), be) << Kind::Declared << utf16be << noReason;
        // The hiragana U+3042 is the bytes 30 42, which look like the ASCII text "0B". If such a
        // stretch were skipped without noting that other characters came in between, the two
        // halves would pass as a pair.
        QTest::newRow("utf-16be, hiragana between the halves of a surrogate pair")
            << utf16(page(QStringLiteral("x") + QChar(0xd83d) + QStringLiteral(u"\u3042\u3044\u3046\u3048")
                          + QChar(0xde00)),
                     be)
            << Kind::Unreadable << none << QStringLiteral("UTF-16 with an unpaired surrogate");
        // Bare text and no tags: nothing shows it is not something else with NULs.
        QTest::newRow("utf-16le, text without markup")
            << utf16(QStringLiteral("plain text"), le) << Kind::Unreadable << none << nulBytes;
        // Ideographic spaces put as many zero bytes on the other side as the
        // tags do on theirs, and then more.
        const QString unclear = QStringLiteral("UTF-16 without a byte-order mark and of unclear byte order");
        QTest::newRow("utf-16le, as many ideographic spaces as ascii")
            << utf16(QStringLiteral("<p>") + QString(10, QChar(0x3000)) + QStringLiteral("</p>"), le)
            << Kind::Unreadable << none << unclear;
        QTest::newRow("utf-16le, more ideographic spaces than ascii")
            << utf16(QStringLiteral("<p>") + QString(30, QChar(0x3000)) + QStringLiteral("</p>"), le)
            << Kind::Unreadable << none << unclear;
        // A high surrogate must be followed at once by a low one; here a blank follows.
        QTest::newRow("utf-16le, unpaired high surrogate")
            << utf16(page(QStringLiteral("a") + QChar(0xd83d) + QStringLiteral(" b")), le) << Kind::Unreadable << none
            << QStringLiteral("UTF-16 with an unpaired surrogate");
        QTest::newRow("utf-16be, unpaired low surrogate")
            << utf16(page(QStringLiteral("a") + QChar(0xde00) + QStringLiteral(" b")), be) << Kind::Unreadable << none
            << QStringLiteral("UTF-16 with an unpaired surrogate");
        // Nothing comes after the first half, so the missing second one can only be noticed in
        // finish().
        QTest::newRow("utf-16le, high surrogate at the end")
            << utf16(page(QString()) + QChar(0xd83d), le) << Kind::Unreadable << none
            << QStringLiteral("UTF-16 with an unpaired surrogate");
        QTest::newRow("utf-16le, NUL character")
            << utf16(page(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), le) << Kind::Unreadable << none
            << QStringLiteral("UTF-16 with NUL characters, which tidy drops");
        // One byte too many breaks the division into pairs, so the text no longer counts as UTF-16
        // and the zeros are reported as NUL bytes.
        QTest::newRow("utf-16le, odd length") << utf16(page(QStringLiteral("plain")), le) + "\n"
                                              << Kind::Unreadable << none << nulBytes;
        // A mark settles the byte order and nothing more: the content is held to the same rules as
        // without one.
        QTest::newRow("utf-16le with BOM, NUL character")
            << "\xff\xfe" + utf16(page(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), le) << Kind::Unreadable
            << none << QStringLiteral("UTF-16 with NUL characters, which tidy drops");
        QTest::newRow("utf-16be with BOM, unpaired high surrogate")
            << "\xfe\xff" + utf16(page(QStringLiteral("a") + QChar(0xd83d) + QStringLiteral(" b")), be)
            << Kind::Unreadable << none << QStringLiteral("UTF-16 with an unpaired surrogate");
        QTest::newRow("utf-16le with BOM, high surrogate at the end")
            << "\xff\xfe" + utf16(page(QString()) + QChar(0xd83d), le) << Kind::Unreadable << none
            << QStringLiteral("UTF-16 with an unpaired surrogate");
        QTest::newRow("utf-16be with BOM, euro dash cafe")
            << "\xfe\xff" + utf16(page(kEuroDashCafe), be) << Kind::Declared
            << QStringList{"-utf16be", "--output-bom", "yes"} << noReason;

        QTest::newRow("utf-32le") << utf32(page(kEuroDashCafe), le) << Kind::Unreadable << none << utf32Reason;
        QTest::newRow("utf-32be") << utf32(page(kEuroDashCafe), be) << Kind::Unreadable << none << utf32Reason;
        QTest::newRow("utf-32le, japanese") << utf32(page(kJapanese), le) << Kind::Unreadable << none << utf32Reason;
        // The length is given because the big-endian mark starts with two zero bytes.
        QTest::newRow("utf-32be with BOM") << QByteArray("\0\0\xfe\xff", 4) + utf32(page(QStringLiteral("plain")), be)
                                           << Kind::Unreadable << none << utf32Reason;

        // The NUL sits after a long ASCII stretch, and once at an even, once
        // at an odd offset, so each side of a pair is tried.
        const QByteArray withNul = page("", QByteArray("caf\xc3\xa9 and a NUL: \0 here", 24));
        QTest::newRow("utf-8 with a NUL") << withNul << Kind::Unreadable << none << nulBytes;
        // The added line break moves the NUL by one byte, from one side of a pair to the other.
        QTest::newRow("utf-8 with a NUL, a byte later") << "\n" + withNul << Kind::Unreadable << none << nulBytes;
        QTest::newRow("ascii with a NUL") << page("", QByteArray("a\0b", 3)) << Kind::Unreadable << none << nulBytes;
        QTest::newRow("utf-8 BOM with a NUL")
            << "\xef\xbb\xbf" + page("", QByteArray("\xc3\xa4\0", 3)) << Kind::Unreadable << none << nulBytes;
        // In big-endian order these two bytes would be a single letter, U+00D1, but a lone pair
        // without markup is too little to call it UTF-16.
        QTest::newRow("00 d1") << QByteArray("\x00\xd1", 2) << Kind::Unreadable << none << nulBytes;
        QTest::newRow("lone 00") << QByteArray(1, '\0') << Kind::Unreadable << none << nulBytes;
        // Four zeros would also make one unit of UTF-32 or two of UTF-16; neither is claimed, and
        // the reason stays the plain one.
        QTest::newRow("four 00") << QByteArray(4, '\0') << Kind::Unreadable << none << nulBytes;
        // Without the NUL the declaration would be followed, as in choice_data(). tidy would drop
        // the byte, so the page is skipped despite its label.
        QTest::newRow("NUL with declared iso-8859-15")
            << page("<meta charset=iso-8859-15>", QByteArray("\xa4 5\0", 4)) << Kind::Unreadable << none << nulBytes;
        QTest::newRow("NUL with declared shift_jis")
            << page("<meta charset=\"Shift_JIS\">", QByteArray("\x93\xfa\0", 3)) << Kind::Unreadable << none << nulBytes;
    }

    void withNulBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Kind, kind);
        QFETCH(QStringList, switches);
        QFETCH(QString, reason);
        // The whole document in one piece is compared with the table first. The split readings are
        // then compared with this one, so a failure there points to the handling of piece borders.
        const EncodingSniffer::Choice whole = judge(bytes, bytes.size() + 1);
        QCOMPARE(whole.kind, kind);
        QCOMPARE(whole.switches, switches);
        QCOMPARE(whole.reason, reason);
        // Pairs and quadruples are counted from the document's start, not a
        // piece's; pieces of nine and thirteen start the eight-byte skip at
        // every alignment.
        for (const qsizetype piece : {1, 2, 3, 5, 9, 13}) {
            const EncodingSniffer::Choice split = judge(bytes, piece);
            QCOMPARE(split.kind, whole.kind);
            QCOMPARE(split.switches, whole.switches);
            QCOMPARE(split.reason, whole.reason);
        }
    }

    void tidyWritesUtf16BackAsItCame_data()
    {
        QTest::addColumn<QSysInfo::Endian>("order");
        QTest::addColumn<bool>("mark");
        QTest::newRow("utf-16le") << QSysInfo::LittleEndian << false;
        QTest::newRow("utf-16be") << QSysInfo::BigEndian << false;
        QTest::newRow("utf-16le with BOM") << QSysInfo::LittleEndian << true;
        QTest::newRow("utf-16be with BOM") << QSysInfo::BigEndian << true;
    }

    void tidyWritesUtf16BackAsItCame()
    {
        // The switches are only right if tidy writes the document back in
        // the form it came in, every character kept, a mark only where there
        // was one.
        const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
        if (tidy.isEmpty())
            QSKIP("tidy is not installed");
        QFETCH(QSysInfo::Endian, order);
        QFETCH(bool, mark);
        // Both texts together, so that the output has to keep a surrogate pair as well as zero
        // bytes on both sides.
        const QString body = kEuroDashCafe + kJapanese;
        const QByteArray bom = order == QSysInfo::LittleEndian ? "\xff\xfe" : "\xfe\xff";
        // The mark goes in front of the encoded text only for the rows that ask for it, and
        // judge() gets no other hint.
        const QByteArray bytes = (mark ? bom : QByteArray()) + utf16(page(body), order);
        const EncodingSniffer::Choice choice = judge(bytes, bytes.size());
        QCOMPARE(choice.kind, Kind::Declared);
        QByteArray written;
        // Wrapping is turned off because the check below looks for the paragraph in one piece, and
        // a line break put in by tidy would split it.
        runTidy(tidy, choice.switches + QStringList{"--tidy-mark", "no", "--wrap", "0"}, bytes, &written);
        if (QTest::currentTestFailed())
            return;
        // Checks both directions: a mark that was there is kept, and none appears where there was
        // none.
        QCOMPARE(written.startsWith(bom), mark);
        QVERIFY(written.contains(utf16(QStringLiteral("<p>") + body + QStringLiteral("</p>"), order)));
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
        // Naming the output encoding says nothing about how the document is to be read, so the
        // choice is still open.
        QTest::newRow("output encoding only") << QStringList{"--output-encoding", "utf8"} << false;
        // What follows -o is a file name, even when it begins like an encoding switch. The
        // arguments have to be read with their values and not just searched.
        QTest::newRow("a value, not a switch") << QStringList{"-o", "-utf8.html"} << false;
    }

    void userNamesEncoding()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, names);
        QCOMPARE(EncodingChoice::namesEncoding(arguments), names);
    }
};

// Creates a QCoreApplication but no GUI, for the tests that start tidy through QProcess.
QTEST_GUILESS_MAIN(TestEncodingChoice)
#include "test_encoding_choice.moc"
