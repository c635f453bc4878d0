// The manifest of a run's backups: what a run writes is read back the same,
// whatever the names hold, and damaged text is never taken for a record.
#include "core/BackupManifest.h"
#include "core/PathCodec.h"

#include <QTest>

using namespace BackupManifest;

namespace {

// Builds the entry for a file about to be replaced, with the result stamp left unset: replacedLine
// reports that later and is matched to the entry by id. The damage rows below search the written
// line for pieces of these values, such as " 640 " and " 1-x ", so a change here leaves their
// replacements finding nothing.
Entry kept(int id, const QString &path, const FileStamp &original)
{
    Entry e;
    e.kind = Entry::Kind::Replaced;
    e.id = id;
    e.backupName = QStringLiteral("%1-x").arg(id);
    // Octal: the line carries it as 640, without the leading zero.
    e.mode = 0640;
    e.uid = 1000;
    e.gid = 100;
    e.path = DocPath::fromText(path);
    e.original = original;
    return e;
}

} // namespace

class TestBackupManifest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Paths as raw bytes, since a file name on Unix need not be valid text in any encoding.
    void pathsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << QByteArray("/w/index.html");
        QTest::newRow("blanks") << QByteArray("/my docs/ a  b .html");
        QTest::newRow("newline and tab") << QByteArray("/w/a\nb\tc.html");
        // The escape sign itself has to be escaped. Were it written raw, the name's own "%25"
        // would come back as a plain "%".
        QTest::newRow("percent") << QByteArray("/w/100%25%.html");
        QTest::newRow("not UTF-8") << QByteArray("/w/caf\xe9.html");
        QTest::newRow("UTF-8") << QByteArray("/w/\xe6\x97\xa5\xe6\x9c\xac.html");
        // Bytes 1 to 255 behind a slash, 256 bytes in all. Zero is left out because no path can
        // hold it.
        QTest::newRow("every byte") << [] {
            QByteArray all("/");
            for (int b = 1; b <= 255; ++b)
                all.append(char(b));
            return all;
        }();
    }

    // Goes from bytes to text to the escaped form and back, and compares bytes at the end, so a
    // loss in either PathCodec or the escaping shows up.
    void pathsRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        const QString path = PathCodec::decode(bytes);
        const QByteArray escaped = escapePath(path);
        // Blanks separate the fields of a line and newlines end it, so neither may appear raw.
        // Where char is signed, bytes above 127 are negative and fail the first test; where it is
        // unsigned, they fail the second.
        for (const char c : escaped)
            QVERIFY2(c > ' ' && c < 127, escaped.constData());
        // Starts false, so the check below passes only if unescapePath reports success itself.
        bool ok = false;
        QCOMPARE(PathCodec::encode(unescapePath(escaped, &ok)), bytes);
        QVERIFY(ok);
    }

    // Each path has one accepted spelling. Besides broken escapes, this refuses text that could be
    // decoded but that escapePath would not have written.
    void strictUnescape_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cut escape") << QByteArray("/a%4");
        QTest::newRow("escape at the end") << QByteArray("/a%");
        QTest::newRow("not hex") << QByteArray("/a%zz");
        // "%c3%a9" names the same bytes as "%C3%A9", yet only capital hex digits count.
        QTest::newRow("small hex") << QByteArray("/a%c3%a9");
        // "%41" is the letter A, which needs no escape.
        QTest::newRow("escaped letter") << QByteArray("/%41");
        QTest::newRow("raw blank") << QByteArray("/a b");
        QTest::newRow("raw high byte") << QByteArray("/caf\xe9");
    }

    void strictUnescape()
    {
        QFETCH(QByteArray, text);
        // Starts true, so a call that leaves the flag alone fails the test.
        bool ok = true;
        unescapePath(text, &ok);
        QVERIFY(!ok);
    }

    void linesRoundTrip()
    {
        const QString odd = PathCodec::decode("/w/new\nline caf\xe9.html");
        const FileStamp original{1234, 1700000000, 5};
        // Edge values on purpose: seconds before 1970 are negative and valid, and 999999999 is the
        // highest nanosecond count. One more is refused in damagedText.
        const FileStamp result{99, -20, 999999999};
        Entry a = kept(1, odd, original);
        a.backupName = PathCodec::decode("000001-new\nline caf\xe9.html");
        // An empty file has size 0, which must stay distinct from the -1 that stands for no
        // recorded result.
        const FileStamp createdStamp{0, 1700000001, 0};
        const QString copy = QStringLiteral("/w/pre_ a.html");

        // Four records after the header give three entries: the "replaced" line fills in the
        // result of entry 1 instead of adding an entry of its own. Entry 2 has no such line.
        const QByteArray text = headerLine() + keptLine(a) + replacedLine(1, result)
                                + createdLine(DocPath::fromText(copy), createdStamp)
                                + keptLine(kept(2, QStringLiteral("/w/b.html"), original));
        const Manifest m = parse(text);
        QVERIFY(m.valid);
        QVERIFY(!m.undone);
        QCOMPARE(m.unreadableLines, 0);
        QCOMPARE(m.entries.size(), 3);

        const Entry &r = m.entries[0];
        QCOMPARE(r.kind, Entry::Kind::Replaced);
        QCOMPARE(r.id, 1);
        QCOMPARE(r.backupName, a.backupName);
        QCOMPARE(r.mode, 0640u);
        QCOMPARE(r.uid, 1000u);
        QCOMPARE(r.gid, 100u);
        QCOMPARE(r.path.text(), odd);
        QCOMPARE(r.original, original);
        QCOMPARE(r.result, result);

        QCOMPARE(m.entries[1].kind, Entry::Kind::Created);
        QCOMPARE(m.entries[1].path.text(), copy);
        QCOMPARE(m.entries[1].result, createdStamp);

        // Kept, but the run stopped before the replacement was recorded.
        QCOMPARE(m.entries[2].result.size, -1);

        // The undone mark is one more line at the end, so the same text without it was read as not
        // undone above.
        QVERIFY(parse(text + undoneLine()).undone);
    }

    // Dropping id 1 removes that entry and leaves its neighbour, which is checked by path because
    // the position in the list shifts.
    void droppedEntriesAreLeftOut()
    {
        const FileStamp s{1, 2, 3};
        const Manifest m = parse(headerLine() + keptLine(kept(1, QStringLiteral("/a"), s))
                                 + keptLine(kept(2, QStringLiteral("/b"), s)) + droppedLine(1));
        QCOMPARE(m.entries.size(), 1);
        QCOMPARE(m.entries[0].path.bytes(), QByteArray("/b"));
    }

    // The header decides whether the text is valid at all; after it, damage costs only the line it
    // is in. That is why most rows stay valid with one unreadable line, and why the entry count
    // tells whether the "kept" line itself was hit (0) or a line beside it (1).
    void damagedText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("unreadable");

        const FileStamp s{10, 20, 30};
        const QByteArray header = headerLine();
        const QByteArray a = keptLine(kept(1, QStringLiteral("/a"), s));
        QTest::newRow("no header") << a << false << 0 << 0;
        QTest::newRow("other version") << QByteArray("velquin-backups 2\n") + a << false << 0 << 0;
        QTest::newRow("empty") << QByteArray() << false << 0 << 0;
        // The whole first line still yields its entry, while the half line after it counts as
        // unreadable: a run that is cut off while writing loses no earlier record.
        QTest::newRow("last line cut off") << header + a + a.left(a.size() / 2) << true << 1 << 1;
        QTest::newRow("unknown line") << header + "fnord 1 2\n" + a << true << 1 << 1;
        QTest::newRow("replaced of an unknown id") << header + replacedLine(7, s) << true << 0 << 1;
        // The first line with an id wins; the second is refused rather than overwriting it.
        QTest::newRow("second kept with the same id") << header + a + a << true << 1 << 1;
        QTest::newRow("negative size") << header + a + QByteArray("replaced 1 -5 0 0\n") << true << 1 << 1;
        QTest::newRow("nanoseconds out of range") << header + a + "replaced 1 5 0 1000000000\n" << true << 1 << 1;
        // The line is copied before each change, since QByteArray::replace works in place and the
        // rows share the original.
        QTest::newRow("mode not octal") << header + QByteArray(a).replace(" 640 ", " 9 ") << true << 0 << 1;
        // A number the writer never spells so: one line, one reading.
        QTest::newRow("mode between tabs") << header + QByteArray(a).replace(" 640 ", " \t640\t ") << true << 0 << 1;
        QTest::newRow("mode with a leading zero") << header + QByteArray(a).replace(" 640 ", " 0640 ") << true << 0 << 1;
        QTest::newRow("id with leading zeros")
            << header + QByteArray(a).replace("kept 1 ", "kept 001 ") << true << 0 << 1;
        QTest::newRow("minus zero") << header + a + "replaced 1 5 -0 0\n" << true << 1 << 1;
        QTest::newRow("plus sign") << header + a + "replaced 1 +5 0 0\n" << true << 1 << 1;
        // With a slash in it, a backup name could lead out of the folder that holds the backups.
        QTest::newRow("backup name with a slash")
            << header + QByteArray(a).replace(" 1-x ", " ../1-x ") << true << 0 << 1;
        // Undo would open what the system reads up to the NUL, or resolve a
        // relative path against whatever folder it runs in.
        QTest::newRow("NUL in a path") << header + QByteArray(a).replace(" /a\n", " /etc%00/../a\n") << true << 0 << 1;
        // The escape is well formed here, so unescaping alone would not stop it: the decoded NUL
        // is what makes the line unreadable.
        QTest::newRow("NUL in a backup name") << header + QByteArray(a).replace(" 1-x ", " 1-x%00y ") << true << 0 << 1;
        QTest::newRow("relative path kept") << header + QByteArray(a).replace(" /a\n", " a\n") << true << 0 << 1;
        QTest::newRow("relative path created") << header + QByteArray("created 1 2 3 x.html\n") << true << 0 << 1;
        QTest::newRow("path badly escaped") << header + QByteArray("created 1 2 3 /a%zz\n") << true << 0 << 1;
        // A "created" line needs three numbers before its path, and this one has two.
        QTest::newRow("field missing") << header + QByteArray("created 1 2 /a\n") << true << 0 << 1;
    }

    void damagedText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(int, entries);
        QFETCH(int, unreadable);
        const Manifest m = parse(text);
        QCOMPARE(m.valid, valid);
        QCOMPARE(m.entries.size(), entries);
        // Without a valid header the count of unreadable lines carries no meaning, so those rows
        // leave it unchecked.
        if (valid)
            QCOMPARE(m.unreadableLines, unreadable);
    }

    // The id spells the time in UTC: 1700000000123 ms is 2023-11-14 22:13:20.123, followed by the
    // process and sequence numbers. The expected text therefore holds in any time zone.
    void runIdsSortByTime()
    {
        const qint64 t = 1700000000123;
        const QString id = runId(t, 4711, 3);
        QCOMPARE(id, QStringLiteral("20231114-221320-123-4711-3"));
        QVERIFY(isRunId(id));
        QVERIFY(!isRunId(QStringLiteral("20231114-221320-123-4711")));
        QVERIFY(!isRunId(QStringLiteral("manifest")));
        QVERIFY(!isRunId(id + QStringLiteral("-x")));

        // Later milliseconds first by time; within one, by process and then
        // by the sequence number, as numbers rather than as text.
        QVERIFY(runIdLess(runId(t, 99, 9), runId(t + 1, 1, 1)));
        // As text "10" sorts before "9", so a plain string comparison would fail here and on the
        // next line.
        QVERIFY(runIdLess(runId(t, 9, 1), runId(t, 10, 1)));
        QVERIFY(runIdLess(runId(t, 10, 9), runId(t, 10, 10)));
        QVERIFY(!runIdLess(runId(t, 10, 10), runId(t, 10, 9)));
        // An id is not less than itself, as sorting requires of a strict order.
        QVERIFY(!runIdLess(id, id));
        // Across a year and a day boundary the text order is the time order.
        QVERIFY(runIdLess(runId(1704067199999, 1, 1), runId(1704067200000, 1, 1)));
    }

    // The reverse of runId. The last two rows have the shape of an id but name a date or an hour
    // that does not exist, so the digits must be checked as a calendar time.
    void runTimeIsReadBackFromTheId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("msecs"); // -1: no time
        QTest::newRow("made by runId") << runId(1700000000123, 4711, 3) << qint64(1700000000123);
        QTest::newRow("turn of the year") << runId(1704067199999, 1, 1) << qint64(1704067199999);
        QTest::newRow("no run id") << "manifest" << qint64(-1);
        QTest::newRow("no such day") << "20230231-120000-000-1-1" << qint64(-1);
        QTest::newRow("no such hour") << "20230101-250000-000-1-1" << qint64(-1);
    }

    void runTimeIsReadBackFromTheId()
    {
        QFETCH(QString, id);
        QFETCH(qint64, msecs);
        const QDateTime when = runTime(id);
        if (msecs < 0) {
            QVERIFY(!when.isValid());
            return;
        }
        QVERIFY(when.isValid());
        // Compared as milliseconds since the epoch, so the time zone the QDateTime carries does
        // not matter.
        QCOMPARE(when.toMSecsSinceEpoch(), msecs);
    }

    // The expected folder ends in a slash, and is empty only when there are no documents.
    void commonFolderOfARun_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("folder");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("one document") << QStringList{"/home/u/site/a.htm"} << "/home/u/site/";
        QTest::newRow("one folder") << QStringList{"/home/u/site/a.htm", "/home/u/site/b.htm"} << "/home/u/site/";
        QTest::newRow("subfolders") << QStringList{"/home/u/site/a/x.htm", "/home/u/site/b/y.htm", "/home/u/site/z.htm"}
                                    << "/home/u/site/";
        // A name that begins like a folder's name is not inside it.
        QTest::newRow("names share a beginning") << QStringList{"/w/site/a.htm", "/w/site2/b.htm"} << "/w/";
        // The two paths share the characters "/w/a", but the result has to stop at a slash, which
        // leaves "/w/".
        QTest::newRow("folder and a longer name") << QStringList{"/w/a/x.htm", "/w/ab/y.htm"} << "/w/";
        // The first path lies deeper than the second, so a folder taken from the first must shrink
        // from "/w/a/b/c/" to "/w/a/".
        QTest::newRow("deeper first") << QStringList{"/w/a/b/c/x.htm", "/w/a/y.htm"} << "/w/a/";
        QTest::newRow("nothing shared") << QStringList{"/home/x.htm", "/srv/y.htm"} << "/";
        QTest::newRow("blanks and odd bytes")
            << QStringList{"/w/my site/caf\u00e9.htm", "/w/my site/b b.htm"} << "/w/my site/";
    }

    void commonFolderOfARun()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, folder);
        QList<DocPath> documents;
        for (const QString &path : std::as_const(paths))
            documents << DocPath::fromText(path);
        QCOMPARE(commonFolder(documents).text(), folder);
    }
};

// Nothing here needs an application object, so the tests run without one.
QTEST_APPLESS_MAIN(TestBackupManifest)
#include "test_backup_manifest.moc"
