// The report's detail lines on synthetic data: the line formats, and which
// sections AddDetailSections writes.
#include "core/ReportFormat.h"
#include "diagnostics/CodeLocations.h"
#include "diagnostics/ModuleList.h"
#include "diagnostics/SystemFacts.h"
#include "support/OddFiles.h"
#include "ui/exception_report/TExceptionDialog.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers the type with Qt's meta-type system so that stackLineForms_data can keep it in a table
// column. The macro has to stand at global scope, above the unnamed namespace.
Q_DECLARE_METATYPE(CodeLocation)
Q_DECLARE_METATYPE(ModuleVersion)

namespace {

// A separator is recognised by comparing the whole line with this one, so its length and character
// must match the report's exactly.
const QString kSeparator(100, QLatin1Char('-'));
const QString kIndent(ReportFormat::kModuleIndentWidth, QLatin1Char(' '));

// Expected lines go through the same formatter as the report, so a wrong digit count would cancel
// out in those comparisons. Only addressesAreAsWideAsAPointer checks the format against literals.
QString addr(quintptr value)
{
    return ReportFormat::address(value);
}

// A dialog whose facts come from the test.
class FakeFactsDialog : public TExceptionDialog
{
public:
    // Becomes the result of EnumerateModules. With false the whole modules section is left out,
    // which differs from a successful but empty list (see emptyEnumeration).
    bool enumerationSucceeds = true;
    std::vector<LoadedModule> modules;
    // Keyed by module path. A path without an entry yields a default ModuleVersion, which the
    // report shows as "(no version info)".
    std::map<QString, ModuleVersion> versions;
    std::map<QString, quintptr> preferredBases;

    bool EnumerateModules(std::vector<LoadedModule> &out) override
    {
        // The list is handed over even when the call reports failure, so the "failed enumeration"
        // row proves that the result is obeyed and not merely that the list was empty. Being a
        // copy, it also leaves the order of modules here untouched by sorting in the dialog.
        out = modules;
        return enumerationSucceeds;
    }
    std::optional<quintptr> PreferredImageBase(const LoadedModule &module) override
    {
        const auto it = preferredBases.find(module.path);
        // No entry means that no preferred base is known, and the module's version line then
        // starts with plain blanks instead of an address in angle brackets.
        if (it == preferredBases.end())
            return std::nullopt;
        return it->second;
    }
    ModuleVersion VersionOf(const QString &path) override
    {
        const auto it = versions.find(path);
        return it == versions.end() ? ModuleVersion() : it->second;
    }
    OsFacts OperatingSystem() override
    {
        return {QStringLiteral("Debian"), QStringLiteral("12"), 6, 1, 76, QStringLiteral("#1 SMP")};
    }
    ProcessorFacts Processor() override
    {
        // The last two values are MMX present and division check not failed.
        return {QStringLiteral("GenuineIntel"), QStringLiteral("Core"), 3000, true, false};
    }
};

// Gives an address inside the calling function. It must not be inlined: the builtin would then
// return the address that the caller itself returns to, one level too far up.
[[gnu::noinline]] quintptr codeAddressHere()
{
    // The return address is that of the instruction after the call. One byte less falls inside the
    // call itself, so a lookup finds the calling line even if the call ends a block of code.
    return reinterpret_cast<quintptr>(__builtin_return_address(0)) - 1;
}

} // namespace

// Qt Test runs each private slot as a test; a slot with a partner named with _data runs once per
// row of that table. A failed QCOMPARE or QVERIFY returns from the slot at once, so cleanup that
// must happen has to come before the checks.
class TestExceptionDetails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // All rows describe the address 0x401234, which stackLineForms passes as a literal; the two
    // must be changed together.
    void stackLineForms_data()
    {
        QTest::addColumn<CodeLocation>("location");
        QTest::addColumn<quintptr>("moduleBase");
        QTest::addColumn<QString>("expected");
        const quintptr a = 0x401234;
        CodeLocation full{true, "Unit1", "TForm1::Button1Click()", "Unit1.cpp", 42, 0x30, 0x6, 40};
        QTest::newRow("line known")
            << full << quintptr(0)
            << QStringLiteral("[%1] Unit1.TForm1::Button1Click() (Line 42, \"Unit1.cpp\" + 2) + $6").arg(addr(a));
        CodeLocation negative = full;
        // The sign is written apart from the digits: -0x1A becomes "- $1A", not a two's complement
        // number.
        negative.lineOffset = -0x1A;
        QTest::newRow("negative line offset")
            << negative << quintptr(0)
            << QStringLiteral("[%1] Unit1.TForm1::Button1Click() (Line 42, \"Unit1.cpp\" + 2) - $1A").arg(addr(a));
        CodeLocation noStartLine = full;
        // Zero stands for an unknown start line. The distance in lines is then dropped, where a
        // plain subtraction would have printed "+ 42".
        noStartLine.procedureStartLine = 0;
        QTest::newRow("procedure start line unknown")
            << noStartLine << quintptr(0)
            << QStringLiteral("[%1] Unit1.TForm1::Button1Click() (Line 42, \"Unit1.cpp\") + $6").arg(addr(a));
        // Without a line number the offset from the start of the procedure, 0x2F, takes the place
        // of the offset from the line.
        CodeLocation noLine{true, "Unit1", "helper", QString(), 0, 0x2F, 0, 0};
        QTest::newRow("no line, unit") << noLine << quintptr(0) << QStringLiteral("[%1] Unit1.helper + $2F").arg(addr(a));
        CodeLocation noUnit{true, QString(), "memcpy", QString(), 0, 0xABC, 0, 0};
        QTest::newRow("no line, no unit") << noUnit << quintptr(0) << QStringLiteral("[%1] memcpy + $ABC").arg(addr(a));
        // The figure in parentheses is the address less the module's base and less another 0x1000:
        // 0x401234 - 0x400000 - 0x1000 = 0x234.
        QTest::newRow("unknown, in a module")
            << CodeLocation() << quintptr(0x400000) << QStringLiteral("(%1) [%2]").arg(addr(0x234), addr(a));
        // With a module base of 0 the 0x1000 is still taken off, so the same address gives
        // 0x400234.
        QTest::newRow("unknown, in no module")
            << CodeLocation() << quintptr(0) << QStringLiteral("(%1) [%2]").arg(addr(a - 0x1000), addr(a));
    }

    void stackLineForms()
    {
        QFETCH(CodeLocation, location);
        QFETCH(quintptr, moduleBase);
        QFETCH(QString, expected);
        QCOMPARE(ReportFormat::stackLine(0x401234, location, moduleBase), expected);
    }

    void addressesAreAsWideAsAPointer()
    {
        // Two hexadecimal digits per byte: 16 in a 64-bit program, 8 in a 32-bit one. The next
        // check cuts its literal from the right by the same count, which leaves 00ABCDEF for 8
        // digits.
        QCOMPARE(ReportFormat::address(0x1A).size(), int(2 * sizeof(void *)));
        QCOMPARE(ReportFormat::address(0xABCDEF), QStringLiteral("0000000000ABCDEF").right(int(2 * sizeof(void *))));
        // Unlike address, hex does not pad: 2600 is 10 * 256 + 2 * 16 + 8, hence A28, and zero is
        // still one digit.
        QCOMPARE(ReportFormat::hex(2600), QStringLiteral("A28"));
        QCOMPARE(ReportFormat::hex(0), QStringLiteral("0"));
    }

    // The lines are composed while the table is built, because the rows use three different
    // formatting functions; systemLines itself only compares.
    void systemLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // Empty names are not closed up: the blank between the two names and the empty pair of
        // quotes stay in the line.
        QTest::newRow("empty names") << ReportFormat::systemLine(TExceptionDialog::systemFormat(),
                                                                 {QString(), QString(), 6, 1, 0, QString()})
                                     << "System   :  , Version: 6.1, Build: 0, \"\"";
        QTest::newRow("build in hex")
            << ReportFormat::systemLine(TExceptionDialog::systemFormat(),
                                        {"Windows XP", "Professional", 5, 1, 2600, "Service Pack 2"})
            << "System   : Windows XP Professional, Version: 5.1, Build: A28, \"Service Pack 2\"";
        QTest::newRow("MMX, failed check") << ReportFormat::processorLine(TExceptionDialog::processorFormat(),
                                                                          {"GenuineIntel", "Pentium", 100, true, true})
                                           << "Processor: GenuineIntel, Pentium, 100 MHz MMX [FDIV Bug]";
        // With neither mark to add, the blank after MHz stays at the end of the line.
        QTest::newRow("no MMX, passed check")
            << ReportFormat::processorLine(TExceptionDialog::processorFormat(), {"AuthenticAMD", "K6", 233, false, false})
            << "Processor: AuthenticAMD, K6, 233 MHz ";
        QTest::newRow("display") << ReportFormat::displayLine(TExceptionDialog::displayFormat(), 1024, 768, 32)
                                 << "Display  : 1024x768 pixels, 32 bpp";
        // A value that looks like a placeholder is inserted as it is.
        QTest::newRow("placeholder in a value")
            << ReportFormat::systemLine(TExceptionDialog::systemFormat(), {"%2", "x", 1, 2, 3, "%1"})
            << "System   : %2 x, Version: 1.2, Build: 3, \"%1\"";
    }

    void systemLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(line, expected);
    }

    void systemFactsParsing()
    {
        // PRETTY_NAME comes before NAME and VERSION_ID before VERSION, so a parser that matched
        // only part of a key would pick up the wrong value. The quotes around the values are not
        // part of the result.
        const OsFacts os = SystemFacts::parseOsRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                                       "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
                                                       "VERSION=\"12 (bookworm)\"\n");
        QCOMPARE(os.releaseName, QStringLiteral("Debian GNU/Linux"));
        QCOMPARE(os.editionName, QStringLiteral("12 (bookworm)"));
        OsFacts kernel;
        SystemFacts::parseKernelRelease("6.1.76-1-amd64", kernel);
        QCOMPARE(kernel.major, 6);
        QCOMPARE(kernel.minor, 1);
        QCOMPARE(kernel.build, 76u);
        // The same structure is used again and still holds build 76, so the 0 below shows that a
        // missing third number is written as zero and not left as it was.
        SystemFacts::parseKernelRelease("5.10", kernel);
        QCOMPARE(kernel.build, 0u);

        // Two processors with different clocks: the result comes from the first, 2993.120, brought
        // to the nominal 3000, and not from the 800.0 of the second.
        const ProcessorFacts cpu =
            SystemFacts::parseCpuInfo("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                      "model name\t: Intel Core\ncpu MHz\t\t: 2993.120\n"
                                      "flags\t\t: fpu vme mmx sse\n\nprocessor\t: 1\ncpu MHz\t\t: 800.0\n");
        QCOMPARE(cpu.vendor, QStringLiteral("GenuineIntel"));
        QCOMPARE(cpu.name, QStringLiteral("Intel Core"));
        QCOMPARE(cpu.mhz, 3000);
        QVERIFY(cpu.mmx);
        // Flags are compared as whole words, so mmxext does not count as mmx. Fields that are
        // absent give "Unknown" and a clock of 0.
        const ProcessorFacts unknown = SystemFacts::parseCpuInfo("flags : fpu mmxext\n");
        QCOMPARE(unknown.vendor, QStringLiteral("Unknown"));
        QCOMPARE(unknown.name, QStringLiteral("Unknown"));
        QCOMPARE(unknown.mhz, 0);
        QVERIFY(!unknown.mmx);
        // A measured clock is moved to a nearby nominal one, which may lie just above it: 1866
        // becomes 1867, and 2397.2 becomes 2400.
        QCOMPARE(SystemFacts::normaliseMHz(1866.0), 1867);
        QCOMPARE(SystemFacts::normaliseMHz(2397.2), 2400);
        QVERIFY(SystemFacts::divisionCheckPasses());
    }

    // The indent is made from the load address and the preferred base, in that order, and is then
    // passed to moduleVersionLines as finished text.
    void moduleLines_data()
    {
        QTest::addColumn<QString>("indent");
        QTest::addColumn<ModuleVersion>("version");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no version info") << ReportFormat::moduleIndent(0x10000, std::nullopt) << ModuleVersion()
                                         << QStringList{kIndent + "(no version info)"};
        QTest::newRow("at its preferred base")
            << ReportFormat::moduleIndent(0x400000, quintptr(0x400000))
            << ModuleVersion{true, "1.2.1.36", "1.2.1.36", QString()} << QStringList{kIndent + "1.2.1.36 - 1.2.1.36"};
        // Loaded at 0x7f0000 instead of 0x400000, so the preferred base stands in the indent. The
        // second version text is empty, yet the dash and its blanks remain.
        QTest::newRow("relocated") << ReportFormat::moduleIndent(0x7f0000, quintptr(0x400000))
                                   << ModuleVersion{true, "6.4.2.0", QString(), QString()}
                                   << QStringList{"<" + addr(0x400000) + "> 6.4.2.0 - "};
        QTest::newRow("description never takes the relocation indent")
            << ReportFormat::moduleIndent(0x7f0000, quintptr(0x400000))
            << ModuleVersion{true, "5.1.2600.0", "5.1.2600.0 (xpsp)", "Shell library"}
            << QStringList{"<" + addr(0x400000) + "> 5.1.2600.0 - 5.1.2600.0 (xpsp)", kIndent + "Shell library"};
    }

    void moduleLines()
    {
        QFETCH(QString, indent);
        QFETCH(ModuleVersion, version);
        QFETCH(QStringList, expected);
        // The blank indent and the one with an address must be equally wide, or the version texts
        // of relocated modules would not line up with the others.
        QCOMPARE(indent.size(), ReportFormat::kModuleIndentWidth);
        QCOMPARE(ReportFormat::moduleVersionLines(indent, version, TExceptionDialog::noVersionInfo()), expected);
    }

    void versionFromFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("version");
        // The numbers after ".so." are filled up with zeros to four parts, so 6.4.2 becomes
        // 6.4.2.0.
        QTest::newRow("three numbers") << "libQt6Core.so.6.4.2"
                                       << "6.4.2.0";
        QTest::newRow("one number") << "libc.so.6"
                                    << "6.0.0.0";
        // Numbers after the fourth are dropped.
        QTest::newRow("five numbers") << "libx.so.1.2.3.4.5"
                                      << "1.2.3.4";
        // Without a number after ".so" the result is empty, not 0.0.0.0.
        QTest::newRow("none") << "libdw.so"
                              << "";
        QTest::newRow("not a library") << "velquin"
                                       << "";
    }

    void versionFromFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, version);
        QCOMPARE(ModuleList::versionFromFileName(fileName), version);
    }

    // Works on the modules of the running test process instead of on given data. The program
    // itself is expected as the first entry of the list.
    void realModuleList()
    {
        std::vector<LoadedModule> modules;
        QVERIFY(ModuleList::enumerate(modules));
        QVERIFY(!modules.empty());
        QCOMPARE(modules.front().path, QCoreApplication::applicationFilePath());
        // Our own test program carries the stamp; a position-independent one
        // asks for no particular base.
        const ModuleVersion own = ModuleList::versionOf(modules.front().path);
        QVERIFY(own.present);
        // The literal has to agree with the version stamped into this test program when it is
        // built.
        QCOMPARE(own.fileVersion, QStringLiteral("1.2.1.36"));
        QVERIFY(!ModuleList::preferredImageBase(modules.front().path));
    }

    void dateTimeText()
    {
        // The expected date is made with the system locale, since the short form differs between
        // machines. A time of exactly midnight is left out; one second later the date is followed
        // by a blank and the time.
        const QDate day(2024, 3, 5);
        const QString date = QLocale::system().toString(day, QLocale::ShortFormat);
        QCOMPARE(ReportFormat::dateTimeText(QDateTime(day, QTime(0, 0, 0))), date);
        QVERIFY(ReportFormat::dateTimeText(QDateTime(day, QTime(0, 0, 1))).startsWith(date + QLatin1Char(' ')));
    }

    // Which sections are written, and one separator closing each.
    void sections_data()
    {
        // The set is a sum of bits: 1 stack, 2 system, 4 modules, 8 controls. Each "without" row
        // takes one of them from 15, as in 15 - 4 = 11 for the modules.
        QTest::addColumn<int>("sections");
        QTest::addColumn<bool>("haveStack");
        QTest::addColumn<bool>("enumerationSucceeds");
        QTest::addColumn<bool>("haveControl");
        QTest::addColumn<QStringList>("headings");
        // The headings in the order in which the report writes them; the other rows pick from this
        // list, so a change of order is made here only.
        const QStringList all{"Stack list", "System", "List of loaded modules:", "Active Controls hierarchy:"};
        QTest::newRow("all four") << 15 << true << true << true << all;
        QTest::newRow("without stack member") << 14 << true << true << true << all.mid(1);
        QTest::newRow("without system member") << 13 << true << true << true << QStringList{all[0], all[2], all[3]};
        QTest::newRow("without modules member") << 11 << true << true << true << QStringList{all[0], all[1], all[3]};
        QTest::newRow("without controls member") << 7 << true << true << true << all.mid(0, 3);
        // The stack bit is set but nothing was recorded: the section disappears with its heading
        // and separator, instead of appearing empty.
        QTest::newRow("no stack recorded") << 15 << false << true << true << all.mid(1);
        QTest::newRow("failed enumeration") << 15 << true << false << true << QStringList{all[0], all[1], all[3]};
        QTest::newRow("no control") << 15 << true << true << false << all.mid(0, 3);
        QTest::newRow("empty set") << 0 << true << true << true << QStringList();
    }

    void sections()
    {
        QFETCH(int, sections);
        QFETCH(bool, haveStack);
        QFETCH(bool, enumerationSucceeds);
        QFETCH(bool, haveControl);
        QFETCH(QStringList, headings);

        // Declared before the dialog and therefore destroyed after it, so the control that
        // ControlAtException points to outlives the dialog. The edit field belongs to the form.
        QWidget form;
        form.setObjectName(QStringLiteral("Form1"));
        auto *edit = new QLineEdit(&form);
        FakeFactsDialog dialog;
        dialog.enumerationSucceeds = enumerationSucceeds;
        dialog.modules = {{"/opt/b.so", 0x20000}, {"/opt/a.so", 0x10000}};
        if (haveStack) {
            ThrowTracking::StackRecord record;
            record.stamp = QDateTime(QDate(2024, 1, 2), QTime(0, 0));
            dialog.setStackRecord(record); // recorded, but without entries
        }
        if (haveControl)
            dialog.ControlAtException = edit;
        dialog.AddDetailSections(sections);

        const QStringList lines = dialog.detailLines();
        QStringList seen;
        int separators = 0;
        // True from a heading until its separator. A separator while it is false closes nothing,
        // and a heading while it is true means that the section before was left open.
        bool expectSeparator = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (line == kSeparator) {
                QVERIFY2(expectSeparator, "a separator that closes no section");
                expectSeparator = false;
                ++separators;
                continue;
            }
            for (const QString &heading :
                 {QStringLiteral("Stack list"), QStringLiteral("System"), QStringLiteral("List of loaded modules:"),
                  QStringLiteral("Active Controls hierarchy:")}) {
                // Only the start is compared, because the stack and system headings continue on
                // the same line with a date or with the system's names.
                if (line.startsWith(heading)) {
                    QVERIFY2(!expectSeparator, "a section without its separator");
                    seen << heading;
                    expectSeparator = true;
                }
            }
        }
        // The loop notices an open section only when another heading follows, so the last section
        // is checked here.
        QVERIFY(!expectSeparator);
        // Compares order and number as well, so a section written twice or in the wrong place
        // fails too.
        QCOMPARE(seen, headings);
        QCOMPARE(separators, int(headings.size()));
        if (haveStack && (sections & 1)) {
            // Recorded at midnight: the date only; no entries: the separator follows.
            QCOMPARE(lines.value(0), QStringLiteral("Stack list, generated ")
                                         + QLocale::system().toString(QDate(2024, 1, 2), QLocale::ShortFormat));
            QCOMPARE(lines.value(1), kSeparator);
        }
    }

    void modulesSortedByBase()
    {
        FakeFactsDialog dialog;
        // Given in the order c, a, b, so that neither the given order nor its reverse is the
        // sorted one.
        dialog.modules = {{"/opt/c.so", 0x30000}, {"/opt/a.so", 0x10000}, {"/opt/b.so", 0x20000}};
        dialog.versions["/opt/b.so"] = {true, "2.0.0.0", "2.0", "Bee"};
        // c.so is loaded at 0x30000, so this other base marks it as relocated. The mark appears
        // even though the module has no version entry.
        dialog.preferredBases["/opt/c.so"] = 0x400000;
        dialog.AddDetailSections(TExceptionDialog::ModulesSection);
        const QStringList expected{"List of loaded modules:",
                                   "[" + addr(0x10000) + "] /opt/a.so",
                                   kIndent + "(no version info)",
                                   "[" + addr(0x20000) + "] /opt/b.so",
                                   kIndent + "2.0.0.0 - 2.0",
                                   kIndent + "Bee",
                                   "[" + addr(0x30000) + "] /opt/c.so",
                                   "<" + addr(0x400000) + "> (no version info)",
                                   kSeparator};
        QCOMPARE(dialog.detailLines(), expected);
        // The arguments are positions in the list, which is still unsorted here: position 0 is
        // c.so at 0x30000 and position 1 is a.so at 0x10000, so the first is greater.
        QCOMPARE(TExceptionDialog::CompareModuleBases(dialog.modules, 0, 1), 1);
        QCOMPARE(TExceptionDialog::CompareModuleBases(dialog.modules, 1, 0), -1);
        QCOMPARE(TExceptionDialog::CompareModuleBases(dialog.modules, 1, 1), 0);
    }

    void emptyEnumeration()
    {
        FakeFactsDialog dialog;
        dialog.AddDetailSections(TExceptionDialog::ModulesSection);
        // The inner parentheses keep the preprocessor from taking the commas in the braces as
        // separators of macro arguments.
        QCOMPARE(dialog.detailLines(), (QStringList{"List of loaded modules:", kSeparator}));
    }

    void controlChain()
    {
        QWidget form;
        form.setObjectName(QStringLiteral("Form1"));
        auto *panel = new QWidget(&form); // no name
        auto *edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("Edit1"));
        FakeFactsDialog dialog;
        // The chain starts at this control and follows the parents up to the form, which has none.
        // The panel without a name still gets its line, with empty quotes.
        dialog.ControlAtException = edit;
        dialog.AddDetailSections(TExceptionDialog::ActiveControlsSection);
        QCOMPARE(dialog.detailLines(), (QStringList{"Active Controls hierarchy:", "QLineEdit \"Edit1\"", "QWidget \"\"",
                                                    "QWidget \"Form1\"", kSeparator}));
    }

    void moduleFileThatIsANamedPipe()
    {
        // A crash record may name a module whose path is by now a named
        // pipe: every look at it returns at once, with nothing.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("module.so"));
        // Opening a named pipe for reading normally blocks until there is a writer, so code that
        // opens a path without first looking at its kind could hang here. The helper notes such a
        // wait for the last check.
        WatchedPipe pipe(path);
        QVERIFY(pipe.isCreated());
        QVERIFY(!ModuleList::preferredImageBase(path));
        QVERIFY(!ModuleList::versionOf(path).present);
        // Looked up, not given up at a deadline that only a wait reaches.
        const std::vector<CodeLocations::ResolvedFrame> resolved =
            CodeLocations::resolveStack({{0x7f0000001234, true, path, 0x234}}, QDeadlineTimer(15000));
        // lookedUp separates a lookup that finished without a result from one that was given up;
        // found is false in both cases.
        QVERIFY(resolved.front().lookedUp);
        QVERIFY(!resolved.front().locations.front().found);
        QVERIFY2(!pipe.someoneWaited(), "a look at the module waited on the named pipe");
    }

    // A lookup that hangs (a module file on a dead network share) costs the
    // report its deadline and no more.
    void stackLookupStopsAtItsDeadline()
    {
        QTemporaryDir dir;
        // The file is never created. The path serves only to let the hook below recognise which
        // lookup it has to hold up.
        const QString hanging = dir.filePath(QStringLiteral("hanging.so"));
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        // The hook refers to local variables of this test and blocks while resolveStack goes on to
        // return. It must therefore be released and removed before the function is left by any
        // path.
        CodeLocations::setModuleFileHook([&](const QString &path) {
            if (path != hanging)
                return;
            std::unique_lock<std::mutex> guard(lock);
            entered = true;
            changed.notify_all();
            // Waiting gives up the mutex, so the test can get it to read entered and to set
            // released. The condition also covers a release that comes before the wait begins.
            changed.wait(guard, [&] { return released; });
        });
        const auto release = [&] {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
            changed.notify_all();
        };

        const quintptr here = codeAddressHere();
        std::vector<CodeLocations::Frame> frames(3);
        // The module's start follows from the recorded values alone: 0x7f0000001234 - 0x234 =
        // 0x7f0000001000. No lookup is needed for it.
        frames[0] = {0x7f0000001234, true, hanging, 0x234};
        // A frame of this process, without path or offset; its module base is expected to come
        // from the address itself.
        frames[1] = {here, false, QString(), 0};
        frames[2] = {0x5000, true, QString(), 0}; // an earlier run's frame in no module
        // The hanging frame is the first, so the one-second deadline passes before the other two
        // get their turn, and all three come back without a lookup.
        const std::vector<CodeLocations::ResolvedFrame> resolved =
            CodeLocations::resolveStack(frames, QDeadlineTimer(1000));
        bool started = false;
        {
            // The guard must be gone before release is called, which locks the same mutex; in one
            // scope the two would deadlock. The wait is bounded in case the hook is never reached.
            std::unique_lock<std::mutex> guard(lock);
            started = changed.wait_for(guard, std::chrono::seconds(10), [&] { return entered; });
        }
        // Comes before every macro below, since each of them may return from the function and end
        // the life of the variables that the hook still uses.
        release();
        CodeLocations::setModuleFileHook({});
        // If the hook was never entered, the deadline passed for some other reason, and the
        // results would say nothing about a hanging lookup.
        if (!started)
            QSKIP("the hanging lookup was never started");

        QCOMPARE(resolved.size(), size_t(3));
        for (const CodeLocations::ResolvedFrame &frame : resolved) {
            QVERIFY(!frame.lookedUp);
            // Even a frame that was given up has one location, with found false, so code that
            // reads the first location needs no check for an empty list.
            QCOMPARE(frame.locations.size(), size_t(1));
            QVERIFY(!frame.locations.front().found);
        }
        // The unresolved form still has the module's start.
        QCOMPARE(resolved[0].moduleBase, quintptr(0x7f0000001000));
        QCOMPARE(resolved[1].moduleBase, CodeLocations::moduleBaseOf(here));
        QCOMPARE(resolved[2].moduleBase, quintptr(0));

        // Later lookups work again.
        const std::vector<CodeLocations::ResolvedFrame> later =
            CodeLocations::resolveStack({frames[1]}, QDeadlineTimer(QDeadlineTimer::Forever));
        // The deadline is endless, so this can only succeed if the earlier hang no longer blocks
        // new lookups.
        QVERIFY(later.front().lookedUp);
        // A frame may have several locations, and this function is expected in the last. The name
        // is searched for as a part, as the class and parameters may surround it.
        QVERIFY(later.front().locations.back().procedureName.contains(QStringLiteral("stackLookupStopsAtItsDeadline")));
    }
};

// The tests create widgets, so they need the application object that this macro sets up. The moc
// file is included below because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TestExceptionDetails)
#include "test_exception_details.moc"
