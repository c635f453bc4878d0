// Option texts become arguments: an argument never holds a separator it was
// not quoted with, nor a quotation mark; the write-back switches, once taken
// out, are gone; tidy's shown configuration is read without surprises.
#include "FuzzCheck.h"
#include "core/TidyCommand.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList arguments = TidyCommand::splitArguments(text);
    for (const QString &argument : arguments)
        FUZZ_CHECK(!argument.contains(QLatin1Char('"')));
    if (!text.contains(QLatin1Char('"'))) {
        QStringList plain;
        QString current;
        for (const QChar c : text) {
            if (c.unicode() <= ' ') {
                if (!current.isEmpty())
                    plain << current;
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.isEmpty())
            plain << current;
        FUZZ_CHECK(arguments == plain);
    }

    const QStringList kept = TidyCommand::withoutWriteBack(arguments);
    FUZZ_CHECK(!TidyCommand::writesBack(kept));
    FUZZ_CHECK(kept.size() <= arguments.size());

    const TidyCommand::ShownConfig shown = TidyCommand::parseShownConfig(text);
    if (!shown.known)
        FUZZ_CHECK(!shown.writesBack());
    return 0;
}
