/*
 * Builds the detail part of an exception report out of the sections whose bits are set in a mask.
 * The sections come in a fixed order, whatever the mask: stack, system, modules, active controls.
 * Each one gathers its facts, has ReportFormat turn them into lines, then adds the lines and a
 * separator. A section without its stack, module list or control returns before adding anything,
 * so it leaves neither a heading nor a stray separator.
 */
#include "exception_report/TExceptionDialog.h"

#include "core/ReportFormat.h"
#include "platform/CodeLocations.h"
#include "platform/ModuleList.h"
#include "platform/SystemFacts.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

int TExceptionDialog::ScreenBitsPerPixel()
{
    // One plane of this depth: the depth is the product.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

int TExceptionDialog::CompareModuleBases(const std::vector<LoadedModule> &modules, int first, int second)
{
    // Compared rather than subtracted: the difference of two addresses is unsigned and may not fit
    // an int, so its sign would be lost.
    const quintptr a = modules[size_t(first)].base;
    const quintptr b = modules[size_t(second)].base;
    return a < b ? -1 : a > b ? 1 : 0;
}

bool TExceptionDialog::EnumerateModules(std::vector<LoadedModule> &modules)
{
    return ModuleList::enumerate(modules);
}

std::optional<quintptr> TExceptionDialog::PreferredImageBase(const LoadedModule &module)
{
    return ModuleList::preferredImageBase(module.path);
}

ModuleVersion TExceptionDialog::VersionOf(const QString &path)
{
    return ModuleList::versionOf(path);
}

OsFacts TExceptionDialog::OperatingSystem()
{
    return SystemFacts::osFacts();
}

ProcessorFacts TExceptionDialog::Processor()
{
    return SystemFacts::processorFacts();
}

void TExceptionDialog::AddDetailSections(int Sections)
{
    // The module list is taken afresh for every report: plugins load late.
    if (Sections & StackListSection)
        addStackListSection();
    if (Sections & SystemSection)
        addSystemSection();
    if (Sections & ModulesSection)
        addModulesSection();
    if (Sections & ActiveControlsSection)
        addActiveControlsSection();
}

void TExceptionDialog::addStackListSection()
{
    if (!m_stack)
        return;
    QStringList lines{stackListHeading().arg(ReportFormat::dateTimeText(m_stack->stamp))};
    for (const quintptr address : m_stack->addresses) {
        const quintptr base = CodeLocations::moduleBaseOf(address);
        // One address can yield several lines, one for each location it resolves to; they all
        // carry the same address and module base.
        for (const CodeLocation &location : CodeLocations::resolve(address))
            lines.append(ReportFormat::stackLine(address, location, base));
    }
    addDetailLines(lines);
    AddSeparatorLine();
}

void TExceptionDialog::addSystemSection()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    addDetailLines({ReportFormat::systemLine(systemFormat(), OperatingSystem()),
                    ReportFormat::processorLine(processorFormat(), Processor()),
                    ReportFormat::displayLine(displayFormat(), size.width(), size.height(), ScreenBitsPerPixel())});
    AddSeparatorLine();
}

void TExceptionDialog::addModulesSection()
{
    std::vector<LoadedModule> modules;
    if (!EnumerateModules(modules))
        return;
    QStringList lines{modulesHeading()};
    // Indices are sorted instead of the modules, which stay in the order they were enumerated:
    // bases 0x5000, 0x1000 and 0x3000 give the order 1, 2, 0. The sort is stable, so modules with
    // equal bases keep their enumerated order.
    std::vector<int> order(modules.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return CompareModuleBases(modules, a, b) < 0; });
    for (const int index : order) {
        const LoadedModule &module = modules[size_t(index)];
        lines.append(ReportFormat::moduleLine(module.base, module.path));
        const QString indent = ReportFormat::moduleIndent(module.base, PreferredImageBase(module));
        lines.append(ReportFormat::moduleVersionLines(indent, VersionOf(module.path), noVersionInfo()));
    }
    addDetailLines(lines);
    AddSeparatorLine();
}

void TExceptionDialog::addActiveControlsSection()
{
    QWidget *control = ControlAtException.data();
    if (!control)
        return;
    QStringList lines{activeControlsHeading()};
    // Walks outwards through the parents, so the control itself comes first and the widget without
    // a parent last: a button in a panel in a window gives three lines, in that order.
    for (; control; control = control->parentWidget())
        lines.append(ReportFormat::controlLine(QString::fromLatin1(control->metaObject()->className()),
                                               control->objectName()));
    addDetailLines(lines);
    AddSeparatorLine();
}
