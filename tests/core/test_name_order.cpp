// The order of a folder's names: letter case does not count, each character
// compared by its upper case, and names equal so in the order of their bytes.
#include "core/NameOrder.h"
#include "core/PathCodec.h"

#include <QTest>

#include <algorithm>

using Names = QList<QByteArray>;

class TestNameOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<Names>("given");
        QTest::addColumn<Names>("ordered");
        QTest::newRow("reversed") << Names{"p3.htm", "p2.htm", "p1.htm"} << Names{"p1.htm", "p2.htm", "p3.htm"};
        QTest::newRow("capitals among small letters")
            << Names{"b.htm", "C.htm", "a.htm", "B2.htm"} << Names{"a.htm", "b.htm", "B2.htm", "C.htm"};
        // By characters, not by numbers: the platform's own order.
        QTest::newRow("digits as characters")
            << Names{"p10.htm", "p9.htm", "p1.htm"} << Names{"p1.htm", "p10.htm", "p9.htm"};
        // Upper case, not lower case: "_" lies between "Z" and "a".
        QTest::newRow("underscore after the letters")
            << Names{"_x.htm", "b.htm", "A.htm", "1.htm"} << Names{"1.htm", "A.htm", "b.htm", "_x.htm"};
        QTest::newRow("a prefix first") << Names{"ab.htm", "AB", "a"} << Names{"a", "AB", "ab.htm"};
        // Names equal but for their case: by their bytes, capitals first.
        QTest::newRow("same but for case")
            << Names{"page.htm", "Page.htm", "PAGE.htm"} << Names{"PAGE.htm", "Page.htm", "page.htm"};
        QTest::newRow("accented letters by their upper case")
            << Names{"\xC3\xA9t\xC3\xA9.htm", "f.htm", "E.htm", "\xC3\x89t\xC3\xA9.htm"}
            << Names{"E.htm", "f.htm", "\xC3\x89t\xC3\xA9.htm", "\xC3\xA9t\xC3\xA9.htm"};
        // A name that is not UTF-8 keeps a place of its own, the same every time.
        QTest::newRow("bytes that are not UTF-8")
            << Names{"z.htm", "caf\xE9.htm", "cafe.htm", "a.htm"} << Names{"a.htm", "cafe.htm", "caf\xE9.htm", "z.htm"};
    }

    void order()
    {
        QFETCH(Names, given);
        QFETCH(Names, ordered);
        struct Name
        {
            QByteArray bytes;
            QString key;
        };
        for (int turn = 0; turn < 2; ++turn) {
            // Any order in, the same order out.
            if (turn == 1)
                std::reverse(given.begin(), given.end());
            std::vector<Name> names;
            for (const QByteArray &bytes : given)
                names.push_back({bytes, NameOrder::key(PathCodec::decode(bytes))});
            std::sort(names.begin(), names.end(),
                      [](const Name &a, const Name &b) { return NameOrder::less(a.key, a.bytes, b.key, b.bytes); });
            Names got;
            for (const Name &name : names)
                got << name.bytes;
            QCOMPARE(got, ordered);
        }
    }
};

QTEST_APPLESS_MAIN(TestNameOrder)
#include "test_name_order.moc"
