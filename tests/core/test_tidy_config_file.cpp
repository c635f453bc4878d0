// tidy's own configuration files, read and written as tidy reads them.
#include "core/TidyConfigFile.h"

#include <QTest>

using Pairs = QList<QPair<QString, QString>>;

namespace {

// Reduces the entries to name and value, in their order and with repeats kept, so that whole lists
// can be compared at once.
Pairs pairsOf(const std::vector<TidyConfigFile::Entry> &entries)
{
    Pairs pairs;
    for (const TidyConfigFile::Entry &entry : entries)
        pairs << qMakePair(entry.name, entry.value);
    return pairs;
}

} // namespace

// Tests reading alone, then writing followed by reading, then the question whether a value
// survives that trip.
class TestTidyConfigFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Pairs>("entries");
        QTest::newRow("plain") << QByteArray("indent: auto\nwrap: 80\n") << Pairs{{"indent", "auto"}, {"wrap", "80"}};
        // A hash or slashes make a comment at the start of a line, blanks before them allowed;
        // within a value the hash is text.
        QTest::newRow("comments and blank lines") << QByteArray("# a\n// b\n\n   # c\nalt-text: x # not a comment\n")
                                                  << Pairs{{"alt-text", "x # not a comment"}};
        // Either mark may enclose a value. The blank before the closing mark is kept, the one
        // after the opening mark is not.
        QTest::newRow("quoted") << QByteArray("doctype: \"-//ACME//DTD HTML 3.14159//EN\"\nalt-text: ' a '\n")
                                << Pairs{{"doctype", "-//ACME//DTD HTML 3.14159//EN"}, {"alt-text", "a "}};
        // tidy ends a quoted value at the next mark of its kind, and drops
        // blanks at its start.
        QTest::newRow("what follows the marks") << QByteArray("alt-text: \"x\" y\ndoctype: 'a\"b\nwrap:\"\"\n")
                                                << Pairs{{"alt-text", "x"}, {"doctype", "a\"b"}, {"wrap", ""}};
        // The break and the indent after it shrink to one blank, and "wrap" at the margin begins
        // the next entry.
        QTest::newRow("continued") << QByteArray("new-blocklevel-tags: x,\n  y,\n\tz\nwrap: 1\n")
                                   << Pairs{{"new-blocklevel-tags", "x, y, z"}, {"wrap", "1"}};
        // Names are lowered, values left alone, and the last line counts without a line end.
        QTest::newRow("case, CRLF, no end")
            << QByteArray("Wrap: 70\r\nindent:auto") << Pairs{{"wrap", "70"}, {"indent", "auto"}};
        // With no colon the whole line is the name and the value is empty.
        QTest::newRow("equals is no colon") << QByteArray("wrap = 70\n") << Pairs{{"wrap = 70", ""}};
        QTest::newRow("no value") << QByteArray("indent\nalt-text:\n") << Pairs{{"indent", ""}, {"alt-text", ""}};
    }

    void parse()
    {
        QFETCH(QByteArray, text);
        QTEST(pairsOf(TidyConfigFile::parse(text)), "entries");
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "auto"
                               << "auto";
        QTest::newRow("blanks inside") << "a picture of it"
                                       << "a picture of it";
        // Needs marks, or the blanks would be lost on reading.
        QTest::newRow("blanks at the end") << "a  "
                                           << "\"a  \"";
        QTest::newRow("empty") << ""
                               << "\"\"";
        // A value that starts with one mark is enclosed in the other.
        QTest::newRow("quote first") << "\"x\" y"
                                     << "'\"x\" y'";
        QTest::newRow("list") << "x, y"
                              << "x, y";
        // Marks inside matter only when the value has to be enclosed, and this one does not.
        QTest::newRow("both marks inside") << "x'y\"z"
                                           << "x'y\"z";
        QTest::newRow("a mark first") << "'x"
                                      << "\"'x\"";
    }

    // Values tidy would read back otherwise are told, so that no file is
    // written that says something else than was chosen.
    void keptExactly_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain") << "a picture" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank at the end") << "a " << true;
        // Marks do not help here, since reading drops blanks after the opening mark.
        QTest::newRow("blank at the start") << " a" << false;
        QTest::newRow("line break") << "a\nb" << false;
        QTest::newRow("both marks inside") << "x'y\"z" << true;
        // The first character forces marks, but each kind also occurs inside and would end the
        // value early.
        QTest::newRow("a mark first, both inside") << "\"x'y" << false;
        // Here it is the blank at the end that forces them.
        QTest::newRow("both marks, blank at the end") << "x'y\" " << false;
    }

    void keptExactly()
    {
        QFETCH(QString, value);
        QTEST(TidyConfigFile::keptExactly(value), "kept");
    }

    void roundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        // The second argument becomes comment lines, one hash for each of its lines.
        const QByteArray text =
            TidyConfigFile::write({{QStringLiteral("alt-text"), value}}, QStringLiteral("one\ntwo"));
        QCOMPARE(text, "# one\n# two\nalt-text: " + written.toUtf8() + "\n");
        // Reading back yields the one entry, so the comment lines are skipped again.
        QCOMPARE(pairsOf(TidyConfigFile::parse(text)), (Pairs{{"alt-text", value}}));
    }
};

QTEST_GUILESS_MAIN(TestTidyConfigFile)
#include "test_tidy_config_file.moc"
