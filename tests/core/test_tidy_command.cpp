// The common option string built from the options, the automatic mode's
// option text and the encoding test: pure logic, reached without a window.
#include "core/TidyCommand.h"

#include <QTest>

namespace {

// Characters of two bytes (c3 84) and of three (e2 82 ac), so the encoding test meets both lengths
// of a well-formed sequence.
const QByteArray kUtf8Doc = "<html><head><title>t</title></head><body><p>\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f\xe2\x82\xac"
                            "\xe6\x97\xa5\xe6\x9c\xac</p></body></html>\n";
// The same page with c4 d6 dc df as its text: c4 would open a two-byte character in UTF-8, but d6
// cannot continue one, so the bytes are no UTF-8.
const QByteArray kLatin1Doc = "<html><head><title>t</title></head><body><p>\xc4\xd6\xdc\xdf</p></body></html>\n";
// Plain ASCII is well-formed UTF-8 too; it stands for the case where the answer is no although
// nothing is malformed.
const QByteArray kPlainDoc = "<html><head><title>t</title></head><body><p>plain<p>text</body></html>\n";

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table first, then the slot of the same name runs once for each row. Nothing is kept between
// slots, so one can be added or moved without touching the others.
class TestTidyCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The number of the row is the whole input: the four low bits are the switches, the rest is
    // the format. It is also the name of the row, so a failing combination can be run alone.
    void commonOptionString_data()
    {
        QTest::addColumn<int>("bits");
        // Every combination of the visible option controls and the three formats.
        for (int bits = 0; bits < 16 * 3; ++bits)
            QTest::newRow(qPrintable(QString::number(bits))) << bits;
    }

    void commonOptionString()
    {
        // Row 37 is 32 + 4 + 1: indent and clean on, wrap and omit off, and 1 + 37 / 16 gives
        // format 3. The text expected is " --tidy-mark n --enclose-text yes -i -asxhtml -clean
        // -latin1 ".
        QFETCH(int, bits);
        TidyOptions o;
        o.indent = bits & 1;
        o.wrap = bits & 2;
        o.clean = bits & 4;
        o.omitOptionalEndTags = bits & 8;
        // Runs from 1 to 3; format 1 adds no switch below.
        o.targetFormat = 1 + bits / 16;
        // An odd width on purpose: it has to come out as "-w -7", neither clamped nor dropped, and
        // must not show at all while wrap is off.
        o.wrapWidth = -7;
        // The empty string in front becomes the leading blank once the parts are joined. The order
        // in which parts are added below is the order the text must have.
        QStringList parts = {QString(), QStringLiteral("--tidy-mark n --enclose-text yes")};
        if (o.indent)
            parts << QStringLiteral("-i");
        if (o.wrap)
            parts << QStringLiteral("-w -7");
        if (o.targetFormat == 2)
            parts << QStringLiteral("-ashtml");
        if (o.targetFormat == 3)
            parts << QStringLiteral("-asxhtml");
        if (o.clean)
            parts << QStringLiteral("-clean");
        if (o.omitOptionalEndTags)
            parts << QStringLiteral("-omit");
        // The encoding switch closes the text, and the empty string after it leaves the trailing
        // blank.
        parts << QStringLiteral("-latin1") << QString();
        QCOMPARE(TidyCommand::commonOptionString(o), parts.join(QLatin1Char(' ')));
    }

    void commonOptionStringExamples()
    {
        // Pins the defaults of TidyOptions as well: indent, wrap at 100, format 3 and omitted end
        // tags are on, clean is off. Changing a default breaks this line first.
        QCOMPARE(TidyCommand::commonOptionString(TidyOptions{}),
                 QStringLiteral(" --tidy-mark n --enclose-text yes -i -w 100 -asxhtml -omit -latin1 "));
        TidyOptions off;
        off.indent = off.wrap = off.omitOptionalEndTags = false;
        off.targetFormat = 1;
        QCOMPARE(TidyCommand::commonOptionString(off), QStringLiteral(" --tidy-mark n --enclose-text yes -latin1 "));
        // Copied from the bare options, so the language is the one difference. Its code keeps its
        // upper case and goes in before the encoding switch.
        TidyOptions language = off;
        language.language = true;
        language.languageCode = QStringLiteral("DE");
        QCOMPARE(TidyCommand::commonOptionString(language),
                 QStringLiteral(" --tidy-mark n --enclose-text yes -language DE -latin1 "));
    }

    // Each row states two results that do not follow from each other: whether tidy would write
    // into the document, and what is left once the write-back switches are taken out.
    // "--write-back no" writes nothing and is taken out all the same, value included.
    void writeBack_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<QStringList>("rest");
        QTest::newRow("-m") << "-m -i" << true << QStringList{"-i"};
        QTest::newRow("-modify") << "-q -modify" << true << QStringList{"-q"};
        QTest::newRow("--write-back yes") << "-i --write-back yes -q" << true << QStringList{"-i", "-q"};
        QTest::newRow("--write-back with another true value") << "--write-back TRUE" << true << QStringList{};
        QTest::newRow("--write-back=yes") << "--write-back=y -i" << true << QStringList{"-i"};
        QTest::newRow("--write-back no") << "--write-back no -i" << false << QStringList{"-i"};
        // A "--write-back" with no value after it goes as well, and does not undo the "-m" before
        // it.
        QTest::newRow("both ways, value last") << "-m --write-back" << true << QStringList{};
        QTest::newRow("neither") << "-i -o \"out.htm\"" << false << QStringList{"-i", "-o", "out.htm"};
        // Switches are compared whole: "-mx" is not "-m", so it stays as the value of "-o".
        QTest::newRow("a value that looks like it") << "-o -mx" << false << QStringList{"-o", "-mx"};
        // "-e" keeps tidy from writing, yet "-m" is still removed from the rest.
        QTest::newRow("only errors shown") << "-e -m" << false << QStringList{"-e"};
        // Without markup there is nothing to write back. The markup option itself stays in the
        // rest, and in the next row the last of its two values decides.
        QTest::newRow("markup off") << "-m --markup no" << false << QStringList{"--markup", "no"};
        QTest::newRow("markup off, then on")
            << "--markup no -m --markup yes" << true << QStringList{"--markup", "no", "--markup", "yes"};
    }

    void writeBack()
    {
        QFETCH(QString, options);
        QFETCH(bool, writes);
        QFETCH(QStringList, rest);
        // Both functions work on the list split here, not on the text, so quotes are already gone
        // when switches are looked for.
        const QStringList arguments = TidyCommand::splitArguments(options);
        QCOMPARE(TidyCommand::writesBack(arguments), writes);
        QCOMPARE(TidyCommand::withoutWriteBack(arguments), rest);
    }

    // The known column tells a readable table from anything else. Where it is false, writesBack
    // must be false too.
    void shownConfig_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("writesBack");
        const QString head = QStringLiteral("Name                        Type       Current Value\n"
                                            "=========================== ========== =====\n"
                                            "indent-with-tabs            Boolean    no\n"
                                            "language                    String     \n");
        // Takes head by reference, which holds because the lambda is used within this function
        // alone. The last two lines of the table are the ones the rows vary.
        const auto table = [&head](const char *writeBack, const char *markup) {
            return head + QStringLiteral("markup                      Boolean    %1\n").arg(QLatin1String(markup))
                   + QStringLiteral("write-back                  Boolean    %1\n").arg(QLatin1String(writeBack));
        };
        QTest::newRow("writes back") << table("yes", "yes") << true << true;
        QTest::newRow("does not") << table("no", "yes") << true << false;
        // The table was understood, so known stays true; it is the markup value that turns the
        // answer to no.
        QTest::newRow("writes back, but no markup") << table("yes", "no") << true << false;
        // Columns may be parted by tabs as well as by runs of blanks, and the carriage return must
        // not become part of "yes".
        QTest::newRow("tabs and carriage returns")
            << QStringLiteral("markup\tBoolean\tyes\r\nwrite-back\tBoolean\tyes\r\n") << true << true;
        QTest::newRow("no write-back line") << head + QStringLiteral("markup  Boolean  yes\n") << false << false;
        // A value that is neither yes nor no makes the whole table unknown instead of counting as
        // no.
        QTest::newRow("a value it does not know") << table("maybe", "yes") << false << false;
        QTest::newRow("an error instead") << QStringLiteral("tidy: unknown option: -show-config\n") << false << false;
    }

    void shownConfig()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        QFETCH(bool, writesBack);
        const TidyCommand::ShownConfig config = TidyCommand::parseShownConfig(text);
        QCOMPARE(config.known, known);
        QCOMPARE(config.writesBack(), writesBack);
    }

    // Several documents may share a tidy only where its messages name their
    // place and summarise each document, on its standard error.
    void batchesAllowed_data()
    {
        // The column holds one line to put in place of the default line with the same first word;
        // an empty text changes nothing.
        QTest::addColumn<QString>("changed");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("tidy's defaults") << QString() << true;
        QTest::newRow("quiet") << "quiet  Boolean  yes" << false;
        QTest::newRow("its own message form") << "gnu-emacs  Boolean  yes" << false;
        QTest::newRow("messages into a file") << "error-file  String  /tmp/errors" << false;
        QTest::newRow("output into a file") << "output-file  String  out.html" << false;
        QTest::newRow("written back") << "write-back  Boolean  yes" << false;
        // A table that does not say is taken to say no.
        QTest::newRow("no quiet line") << "quiet" << false;
        QTest::newRow("no show-errors line") << "show-errors" << false;
    }

    void batchesAllowed()
    {
        QFETCH(QString, changed);
        QFETCH(bool, allowed);
        // The default table allows batches. Its error-file and output-file lines end after the
        // type: a String option with no value.
        QStringList table{"error-file                  String",         "gnu-emacs                   Boolean    no",
                          "markup                      Boolean    yes", "output-file                 String",
                          "quiet                       Boolean    no",  "show-errors                 Integer    6",
                          "write-back                  Boolean    no"};
        for (QString &line : table) {
            // The blank after the name makes it match as a whole word. From "quiet  Boolean  yes"
            // the first section is "quiet", and so the line beginning "quiet " is the one
            // replaced.
            if (!changed.isEmpty() && line.startsWith(changed.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ')))
                line = changed.section(QLatin1Char(' '), 1).isEmpty() ? QString() : changed;
        }
        QCOMPARE(TidyCommand::parseShownConfig(table.join(QLatin1Char('\n'))).allowsBatches(), allowed);
    }

    // tidy 5.6's own messages, asked for its configuration with the option
    // text and no document.
    void optionComplaint_data()
    {
        // An empty complaint means the options were accepted. Otherwise it is a single line, the
        // first that speaks against them.
        QTest::addColumn<QString>("messages");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("nothing") << ""
                                 << "";
        QTest::newRow("accepted, with a blank line") << "\n"
                                                     << "";
        // The value of the unknown option is then taken for a document; that second line is a
        // consequence and is left out.
        QTest::newRow("unknown long option") << "Config: unknown option: indnet\nDocument: \"yes\" is not a file!\n\n"
                                             << "Config: unknown option: indnet";
        QTest::newRow("bad value, said twice") << "Config: missing or malformed argument for option: indent\n"
                                                  "Config: missing or malformed argument for option: indent\n"
                                                  "Document: \"maybe\" is not a file!\n"
                                               << "Config: missing or malformed argument for option: indent";
        // One message per letter, but the first is enough; its carriage return is cut off with the
        // line end.
        QTest::newRow("unknown letters of a short option")
            << "HTML Tidy: unknown option: d\r\nHTML Tidy: unknown option: t\r\n"
            << "HTML Tidy: unknown option: d";
        // With no earlier complaint, this line is itself the complaint: a stray word in the option
        // text.
        QTest::newRow("a value taken for a document") << "Document: \"abc\" is not a file!\n"
                                                      << "Document: \"abc\" is not a file!";
        QTest::newRow("configuration file missing") << "Document: Can't open configuration file \"/no/such\"\n"
                                                    << "Document: Can't open configuration file \"/no/such\"";
        // Said on the way, not against the options: the run goes ahead.
        QTest::newRow("language it lacks") << "Tidy doesn't have language 'zz,' will use 'en' instead.\n"
                                           << "";
    }

    void optionComplaint()
    {
        QFETCH(QString, messages);
        QFETCH(QString, complaint);
        QCOMPARE(TidyCommand::optionComplaint(messages), complaint);
    }

    void splitArguments_data()
    {
        // These rules carry the other tests that split option text: blanks and tabs part
        // arguments, double quotes hold them together.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blanks and tabs") << " -m\t-i  " << QStringList{"-m", "-i"};
        // Quotes may open and close inside an argument: a, "b c" and d join to "ab cd".
        QTest::newRow("quotes group and vanish") << "a\"b c\"d e" << QStringList{"ab cd", "e"};
        // An empty argument therefore cannot be given through the text.
        QTest::newRow("empty quotes are no argument") << "\"\" -m \"\"" << QStringList{"-m"};
        QTest::newRow("leading quote pair dropped") << "\"\"x" << QStringList{"x"};
        // The backslash is an ordinary character and is kept; the quote after it still opens a
        // group that takes in the blank.
        QTest::newRow("no escape") << "a\\\"b c\"" << QStringList{"a\\b c"};
        QTest::newRow("nothing") << "" << QStringList{};
    }

    void splitArguments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(TidyCommand::splitArguments(text), expected);
    }

    void encodingChoice_data()
    {
        // True needs both: at least one byte beyond ASCII, and every sequence well formed.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ascii") << kPlainDoc << false;
        QTest::newRow("utf-8") << kUtf8Doc << true;
        // The mark itself is a three-byte character, so it is enough even when the rest is ASCII.
        QTest::newRow("utf-8 byte-order mark") << QByteArray("\xef\xbb\xbf<p>x</p>") << true;
        QTest::newRow("latin-1") << kLatin1Doc << false;
        // c3 announces one more byte and the text ends there.
        QTest::newRow("cut multibyte at the end") << QByteArray("<p>\xc3") << false;
        // c0 af would spell "/" (2f) in two bytes, a form UTF-8 forbids.
        QTest::newRow("overlong") << QByteArray("<p>\xc0\xaf") << false;
        // ed a0 80 works out to U+D800, half of a surrogate pair and no character of its own.
        QTest::newRow("surrogate") << QByteArray("<p>\xed\xa0\x80") << false;
    }

    void encodingChoice()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, utf8);
        QCOMPARE(TidyCommand::isNonAsciiUtf8(content), utf8);
    }
};

// Gives a main without an application object; a slot that needs one, for an event loop say, would
// need another macro here.
QTEST_APPLESS_MAIN(TestTidyCommand)
#include "test_tidy_command.moc"
