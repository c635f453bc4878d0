// tidy's message identifiers for telling kinds of messages apart: asked for
// where tidy knows them, taken off each line's text, which then reads and is
// sorted as without them, however the output was cut into pieces.
#include "core/FiledLines.h"
#include "core/MessageSort.h"
#include "core/RunPlan.h"
#include "core/TidyCommand.h"
#include "core/TidyOptionSettings.h"

#include <QTest>

class TestMessageIds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void taken_data()
    {
        QTest::addColumn<QStringList>("pieces"); // each repeats the line so far, longer
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<bool>("errors");
        const QString warning = QStringLiteral("line 1 column 1 - Warning: missing <!DOCTYPE> declaration");
        QTest::newRow("whole") << QStringList{warning + " (MISSING_DOCTYPE)"} << warning << "MISSING_DOCTYPE" << true
                               << false;
        // The identifier comes last: until it is whole the line has none.
        QTest::newRow("in pieces") << QStringList{warning, warning + " (MISSING_DO", warning + " (MISSING_DOCTYPE)"}
                                   << warning << "MISSING_DOCTYPE" << true << false;
        QTest::newRow("error") << QStringList{"line 3 column 2 - Error: <foo> is not recognized! (UNKNOWN_ELEMENT)"}
                               << "line 3 column 2 - Error: <foo> is not recognized!"
                               << "UNKNOWN_ELEMENT" << false << true;
        // Parentheses that are no identifier stay.
        QTest::newRow("no identifier") << QStringList{"line 2 column 1 - Warning: <p> (a note)"}
                                       << "line 2 column 1 - Warning: <p> (a note)"
                                       << "" << true << false;
        // The table warning goes to no list, with its identifier as without.
        QTest::newRow("table summary")
            << QStringList{"line 4 column 1 - Warning: <table> lacks \"summary\" attribute (MISSING_ATTRIBUTE)"} << ""
            << "" << false << false;
    }

    void taken()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, progress);
        QFETCH(bool, errors);
        FiledLines lines;
        lines.setTakesIds(true);
        bool first = true;
        for (const QString &piece : pieces) {
            lines.deliver(piece, first);
            first = false;
        }
        if (!progress && !errors) {
            QVERIFY(lines.size() == 0 || !lines.at(0).to.filed());
            return;
        }
        QCOMPARE(lines.size(), 1);
        QTEST(lines.at(0).text, "text");
        QTEST(lines.at(0).id, "id");
        QCOMPARE(lines.at(0).to.progress, progress);
        QCOMPARE(lines.at(0).to.errors, errors);
        // The same bytes, read as they come from tidy.
        FiledLines raw;
        raw.setTakesIds(true);
        raw.deliver(pieces.constLast().toUtf8(), true);
        QTEST(raw.at(0).text, "text");
        QTEST(raw.at(0).id, "id");
    }

    void leftAlone()
    {
        // Not asked for: the text stays as tidy printed it.
        FiledLines lines;
        lines.deliver(QStringLiteral("line 1 column 1 - Warning: x (MISSING_DOCTYPE)"), true);
        QCOMPARE(lines.at(0).text, QStringLiteral("line 1 column 1 - Warning: x (MISSING_DOCTYPE)"));
        QVERIFY(lines.at(0).id.isEmpty());
        lines.setTakesIds(true);
        lines.note(QStringLiteral("/w/a.html: stopped (USER_STOP)"));
        QCOMPARE(lines.at(1).text, QStringLiteral("/w/a.html: stopped (USER_STOP)"));
        QVERIFY(lines.at(1).id.isEmpty());
    }

    // tidy says that it mutes each kind it was told to, once per document
    // and with no line break after it: the user's choice, not an error.
    void muteNotice()
    {
        const QString notice = QStringLiteral("Config: messages of type \"MISSING_ENDTAG_BEFORE\" will not be output");
        for (const QString &line : {notice, notice + notice}) {
            QVERIFY(!MessageSort::destinationOf(line).filed());
            QVERIFY(!MessageSort::destinationOf(line.toUtf8()).filed());
            QCOMPARE(TidyCommand::optionComplaint(line + QLatin1Char('\n')), QString());
        }
        const QString bad = QStringLiteral("Config: option \"mute\" given bad argument \"X\"");
        QCOMPARE(TidyCommand::optionComplaint(notice + QStringLiteral("\n") + bad + QStringLiteral("\n")), bad);
        QVERIFY(MessageSort::destinationOf(bad).errors);
    }

    void askedWhereTidyKnowsThem()
    {
        const QString table = QStringLiteral("write-back  Boolean  no\nmarkup  Boolean  yes\n");
        QVERIFY(!TidyCommand::parseShownConfig(table).messageIds);
        QVERIFY(TidyCommand::parseShownConfig(table + QStringLiteral("mute-id  Boolean  no\n")).messageIds);
    }

    void commandLines_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("optionText");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("window") << false << ""
                                << QStringList{"--tidy-mark", "n",   "--enclose-text", "yes",   "-i",
                                               "-w",          "100", "-asxhtml",       "-omit", "-latin1",
                                               "--alt-text",  "x",   "--mute-id",      "yes",   "-m",
                                               "/w/a.html"};
        // Before the option text, which may say otherwise.
        QTest::newRow("automatic") << true << "-q "
                                   << QStringList{"--mute-id", "yes", "--alt-text", "x", "-q", "/w/a.html"};
        QTest::newRow("the text's own word")
            << true << "--mute-id no " << QStringList{"--alt-text", "x", "--mute-id", "no", "/w/a.html"};
    }

    void commandLines()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, optionText);
        TidyOptionSettings settings;
        settings.set(QStringLiteral("alt-text"), QStringLiteral("x"));
        RunPlan plan = automatic ? RunPlan::forAutomatic(QStringLiteral("tidy"), optionText, false)
                                 : RunPlan::forWindow(QStringLiteral("tidy"), TidyCommand::commonOptionString({}));
        plan.output = DocumentRequest::Output::InPlace;
        plan.setExtraOptions(settings);
        plan.askForMessageIds();
        const DocumentRequest request = plan.requestFor(DocPath::fromBytes("/w/a.html"));
        QCOMPARE(request.messageIds, optionText.isEmpty() || optionText == QLatin1String("-q "));
        QTEST(request.commandLine({}).arguments, "arguments");
    }
};

QTEST_GUILESS_MAIN(TestMessageIds)
#include "test_message_ids.moc"
