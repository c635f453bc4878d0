/*
 * Composes the arguments tidy is started with, examines arguments given by others, and reads
 * tidy's answers about its options. The functions keep no state between calls, but some depend on
 * each other's text. commonOptionString ends in the encoding switch that withEncoding later looks
 * for and replaces. writesBack and withoutWriteBack recognise the same spellings of the write-back
 * switches, so a change to one belongs in the other. parseShownConfig starts from the cautious
 * defaults of ShownConfig and loosens them by what the table states.
 */
#include "core/TidyCommand.h"

#include "core/MessageSort.h"

namespace TidyCommand {

namespace {
// Constant from the start: a plan or a test may build option strings while
// other files are still being initialised.
constexpr QLatin1String kLatin1("-latin1 ");
} // namespace

// Default TidyOptions give " --tidy-mark n --enclose-text yes -i -w 100 -asxhtml -omit -latin1 ".
// Every piece brings its own closing blank, so pieces can be dropped or added without touching
// their neighbours.
QString commonOptionString(const TidyOptions &o)
{
    QString s = QStringLiteral(" --tidy-mark n --enclose-text yes ");
    if (o.indent)
        s += QStringLiteral("-i ");
    if (o.wrap)
        s += QStringLiteral("-w ") + QString::number(o.wrapWidth) + QLatin1Char(' ');
    // Values other than 2 and 3 add no switch and leave the output format to tidy.
    if (o.targetFormat == 2)
        s += QStringLiteral("-ashtml ");
    if (o.targetFormat == 3)
        s += QStringLiteral("-asxhtml ");
    if (o.clean)
        s += QStringLiteral("-clean ");
    if (o.language)
        s += QStringLiteral("-language ") + o.languageCode + QLatin1Char(' ');
    if (o.omitOptionalEndTags)
        s += QStringLiteral("-omit ");
    // Must stay the last piece: withEncoding replaces it only at the very end of the string.
    s += kLatin1;
    return s;
}

// False covers two cases, pure ASCII (empty input included) and bytes that are not valid UTF-8.
// The first malformed sequence ends the scan, however much valid text came before it.
bool isNonAsciiUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    bool nonAscii = false;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        int follow;
        unsigned min;
        unsigned cp;
        // The lead byte fixes the number of following bytes, the smallest code point that needs
        // this length, and the first bits of the value. C0 and C1 could only spell ASCII in two
        // bytes, F5 and above would pass U+10FFFF, and 80 to BF cannot lead, so these are refused
        // below.
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k <= follow; ++k) {
            // The bounds test comes first, so a sequence cut off by the end of the data is refused
            // without reading past it.
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: C3 A9 starts with 0x03 and becomes (0x03 << 6) |
            // 0x29 = 0xE9.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses what the byte patterns alone let through: overlong forms (E0 80 80 gives 0,
        // below 0x800), surrogates (ED A0 80 gives 0xD800) and values past the end of Unicode (F4
        // 90 80 80 gives 0x110000).
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return nonAscii;
}

QString withEncoding(const QString &commonOptions, const QStringList &encodingSwitches)
{
    // A string that does not end in the Latin-1 switch is returned as it is, even when there are
    // encoding switches to add.
    if (encodingSwitches.isEmpty() || !commonOptions.endsWith(kLatin1))
        return commonOptions;
    return commonOptions.left(commonOptions.size() - kLatin1.size()) + encodingSwitches.join(QLatin1Char(' '))
           + QLatin1Char(' ');
}

bool writesBack(const QStringList &arguments)
{
    // Any word outside this list, misspellings included, counts as no.
    const auto isTrue = [](const QString &text) {
        const QString value = text.toLower();
        return value == QLatin1String("yes") || value == QLatin1String("y") || value == QLatin1String("true")
               || value == QLatin1String("t") || value == QLatin1String("1");
    };
    // Once set this stays set: a later "--write-back no" does not take back an earlier "-m".
    bool writes = false;
    // With its markup turned off tidy writes nothing anywhere, the document
    // included; the last word on it counts.
    bool markup = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("-m") || a == QLatin1String("-modify"))
            writes = true;
        else if (a == QLatin1String("--write-back") && i + 1 < arguments.size())
            writes = writes || isTrue(arguments.at(i + 1));
        else if (a.startsWith(QLatin1String("--write-back=")))
            writes = writes || isTrue(a.mid(13));
        else if (a == QLatin1String("-e") || a == QLatin1String("-errors"))
            markup = false;
        else if (a == QLatin1String("--markup") && i + 1 < arguments.size())
            markup = isTrue(arguments.at(i + 1));
    }
    // Judged after the loop because the order of the two requests does not matter: "-m -e" and "-e
    // -m" both give false, while "-e --markup yes -m" gives true.
    return writes && markup;
}

QStringList withoutWriteBack(const QStringList &arguments)
{
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("-m") || a == QLatin1String("-modify") || a.startsWith(QLatin1String("--write-back=")))
            continue;
        // The value goes whatever it says, "no" included; left behind, it would stand as a word of
        // its own. As the last argument the switch has no value, and the extra step merely ends
        // the loop.
        if (a == QLatin1String("--write-back")) {
            ++i; // its value, if it has one
            continue;
        }
        out << a;
    }
    return out;
}

QStringList keepDocumentSwitches()
{
    return {QStringLiteral("--write-back"), QStringLiteral("no")};
}

ShownConfig parseShownConfig(const QString &text)
{
    // Lines of the table read "<name>  <type>  <value>"; a value may be
    // missing (an empty string option) but never for these two.
    ShownConfig config;
    bool sawWriteBack = false;
    bool sawMarkup = false;
    // Until the table says otherwise, the answer is the one that keeps a
    // document to a tidy of its own.
    bool sawQuiet = false, sawGnuEmacs = false, sawErrorFile = false, sawOutputFile = false;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Runs of blanks shrink to one, so the column widths do not matter. Headings and rules
        // drop out later because their fields fit none of the tests.
        const QStringList fields = line.toString().simplified().split(QLatin1Char(' '));
        if (fields.size() == 3 && fields.at(0) == QLatin1String("show-errors")
            && fields.at(1) == QLatin1String("Integer")) {
            bool ok = false;
            const int value = fields.at(2).toInt(&ok);
            // Zero is a valid count and is kept; only a negative or unreadable number becomes -1,
            // which rules out batches.
            config.showErrors = ok && value >= 0 ? value : -1;
            continue;
        }
        if (fields.size() >= 2 && fields.at(1) == QLatin1String("String")) {
            // An empty value leaves the name and the type alone on the line.
            if (fields.at(0) == QLatin1String("error-file")) {
                config.errorFile = fields.size() > 2;
                sawErrorFile = true;
            } else if (fields.at(0) == QLatin1String("output-file")) {
                config.outputFile = fields.size() > 2;
                sawOutputFile = true;
            }
            continue;
        }
        if (fields.size() != 3 || fields.at(1) != QLatin1String("Boolean"))
            continue;
        // A value that is neither word skips the line before its option is marked as seen, so it
        // counts as missing.
        const bool yes = fields.at(2) == QLatin1String("yes");
        if (!yes && fields.at(2) != QLatin1String("no"))
            continue;
        if (fields.at(0) == QLatin1String("write-back")) {
            config.writeBack = yes;
            sawWriteBack = true;
        } else if (fields.at(0) == QLatin1String("markup")) {
            config.markup = yes;
            sawMarkup = true;
        } else if (fields.at(0) == QLatin1String("force-output")) {
            config.forceOutput = yes;
        } else if (fields.at(0) == QLatin1String("quiet")) {
            config.quiet = yes;
            sawQuiet = true;
        } else if (fields.at(0) == QLatin1String("mute-id")) {
            // Set whatever the value is: being listed at all shows that this tidy has the option.
            config.messageIds = true;
        } else if (fields.at(0) == QLatin1String("gnu-emacs")) {
            config.gnuEmacs = yes;
            sawGnuEmacs = true;
        }
    }
    config.known = sawWriteBack && sawMarkup;
    // One missing line is enough to set quiet, even if the table said no, and that alone makes
    // allowsBatches() false.
    if (!(sawQuiet && sawGnuEmacs && sawErrorFile && sawOutputFile))
        config.quiet = true;
    return config;
}

// Mute notices are passed over before the other tests, so one that would also fit those is not
// reported as a complaint.
QString optionComplaint(const QString &messages)
{
    for (const QStringView line : QStringView(messages).split(QLatin1Char('\n'))) {
        const QStringView text = line.trimmed();
        // Said of each kind of message muted: that is what was asked for.
        if (MessageSort::isMuteNotice(text))
            continue;
        // The unknown option is searched for anywhere in the line because the program's name may
        // stand before it. The text is copied out, as the view points into messages.
        if (text.startsWith(QLatin1String("Config:")) || text.startsWith(QLatin1String("Document:"))
            || text.contains(QLatin1String("unknown option")))
            return text.toString();
    }
    return {};
}

QString optionsRefusedText(const QString &complaint)
{
    return QStringLiteral("tidy does not accept its options, nothing was run: ") + complaint;
}

// Both separators count on every platform, so "..\\x" is caught as well as "out/".
bool prefixLeavesFolder(const QString &prefix)
{
    return prefix.contains(QLatin1Char('/')) || prefix.contains(QLatin1Char('\\'));
}

QStringList splitArguments(const QString &text)
{
    QStringList result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Covers tabs, line breaks and other control characters, but not a no-break space, which stays
    // part of its argument.
    const auto isSeparator = [](QChar c) { return c.unicode() <= ' '; };
    while (true) {
        // Separators and leading pairs of quotes before an argument are skipped.
        while (i < n) {
            if (isSeparator(text[i]))
                ++i;
            else if (text[i] == QLatin1Char('"') && i + 1 < n && text[i + 1] == QLatin1Char('"'))
                i += 2;
            else
                break;
        }
        if (i >= n)
            break;
        QString arg;
        // Quotes may open and close in mid-argument: a"b c"d gives the single argument "ab cd".
        // One that is never closed takes the rest of the text, blanks included.
        bool quoted = false;
        while (i < n) {
            const QChar c = text[i];
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
            } else if (!quoted && isSeparator(c)) {
                break;
            } else {
                arg += c;
            }
            ++i;
        }
        result << arg;
    }
    return result;
}

// Works on a copy, so this process keeps its own locale. LC_ALL outranks the other locale
// variables; English output matters because optionComplaint searches for English words.
QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return env;
}

} // namespace TidyCommand
