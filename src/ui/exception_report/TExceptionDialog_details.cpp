/*
 * Builds the detail lines of a report section by section. AddDetailSections picks the sections
 * from a bit set; each one gathers its lines, hands them over in one addDetailLines call and
 * closes with a separator. The stack, module and control sections return early when they have no
 * data, leaving neither heading nor separator. System and module facts come through virtual
 * methods, so a derived dialog can change their source without touching the layout.
 */
#include "ui/exception_report/TExceptionDialog.h"

#include "core/ReportFormat.h"
#include "diagnostics/CodeLocations.h"
#include "diagnostics/ModuleList.h"
#include "diagnostics/SystemFacts.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>

int TExceptionDialog::ScreenBitsPerPixel()
{
    // One plane of this depth: the depth is the product.
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the depth is given as 0.
    return screen ? screen->depth() : 0;
}

// Orders two list positions by load address. The addresses are compared, not subtracted, because
// their difference may not fit an int. Both positions must lie within the list.
int TExceptionDialog::CompareModuleBases(const std::vector<LoadedModule> &modules, int first, int second)
{
    const quintptr a = modules[size_t(first)].base;
    const quintptr b = modules[size_t(second)].base;
    return a < b ? -1 : a > b ? 1 : 0;
}

bool TExceptionDialog::EnumerateModules(std::vector<LoadedModule> &modules)
{
    if (m_recordedModules) {
        // A crashed run's modules; a record cut short before them has none.
        modules = *m_recordedModules;
        // False makes addModulesSection leave out the whole section, heading included.
        return !modules.empty();
    }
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

QString TExceptionDialog::framesLeftOutLine(int count)
{
    return count == 1 ? tr("(1 more frame left out)") : tr("(%1 more frames left out)").arg(count);
}

// The bits only choose; the order of the sections is fixed. Sections = 5 gives the stack list and
// then the modules. Only the stack list uses the deadline.
void TExceptionDialog::AddDetailSections(int Sections)
{
    // Outside a build the sections get a budget of their own.
    const QDeadlineTimer deadline = m_building ? m_buildDeadline : QDeadlineTimer(BuildBudgetMs);
    // The module list is taken afresh for every report: plugins load late.
    if (Sections & StackListSection)
        addStackListSection(deadline);
    if (Sections & SystemSection)
        addSystemSection();
    if (Sections & ModulesSection)
        addModulesSection();
    if (Sections & ActiveControlsSection)
        addActiveControlsSection();
}

void TExceptionDialog::addStackListSection(const QDeadlineTimer &deadline)
{
    if (!m_stack)
        return;
    QStringList lines{stackListHeading().arg(ReportFormat::dateTimeText(m_stack->stamp))};
    std::vector<CodeLocations::Frame> frames(m_stack->addresses.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].address = m_stack->addresses[i];
        // earlierRun runs parallel to addresses but may be shorter; a frame past its end gets its
        // address only.
        if (i < m_stack->earlierRun.size()) {
            frames[i].fromEarlierRun = true;
            frames[i].modulePath = m_stack->earlierRun[i].modulePath;
            frames[i].moduleOffset = m_stack->earlierRun[i].moduleOffset;
        }
    }
    // Frames not looked up within the budget keep their addresses only.
    const std::vector<CodeLocations::ResolvedFrame> resolved = CodeLocations::resolveStack(frames, deadline);
    // Results are matched to frames by position. One frame may give several lines, which then
    // share its address.
    for (size_t i = 0; i < resolved.size(); ++i) {
        for (const CodeLocation &location : resolved[i].locations)
            lines.append(ReportFormat::stackLine(frames[i].address, location, resolved[i].moduleBase));
    }
    if (m_stack->framesLeftOut > 0)
        lines.append(framesLeftOutLine(m_stack->framesLeftOut));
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
    std::vector<int> order(modules.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Only the positions are sorted, so the modules stay as enumerated, and equal bases keep that
    // order. Bases 0x7000, 0x4000 and 0x5000 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return CompareModuleBases(modules, a, b) < 0; });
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
    // The QPointer turns null when the widget is destroyed; the section is then left out.
    QWidget *control = ControlAtException.data();
    if (!control)
        return;
    QStringList lines{activeControlsHeading()};
    // Innermost first: the control itself, then its parents up to the widget that has none.
    for (; control; control = control->parentWidget())
        lines.append(
            ReportFormat::controlLine(QString::fromLatin1(control->metaObject()->className()), control->objectName()));
    addDetailLines(lines);
    AddSeparatorLine();
}
