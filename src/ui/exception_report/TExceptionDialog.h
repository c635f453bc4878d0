#pragma once

#include "diagnostics/ModuleList.h"
#include "diagnostics/SystemFacts.h"
#include "diagnostics/ThrowTracking.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class TReportingThread;
class TSimpleExceptionLog;

// The report shown for an exception that escaped a handler: the message,
// the exception's class and address, and behind "Details" the call stack,
// the system, the loaded modules and the focused controls.
class TExceptionDialog : public QDialog
{
    Q_OBJECT

public:
    // The detail sections, as bits of the set passed to AddDetailSections.
    enum DetailSection {
        StackListSection = 1,
        SystemSection = 2,
        ModulesSection = 4,
        ActiveControlsSection = 8,
    };
    static constexpr int AllDetailSections = 15;

    // Posted to itself by a dialog shown on the main thread, so the details
    // are collected only once it has been painted.
    static constexpr QEvent::Type MSG_BUILD_REPORT = QEvent::Type(QEvent::User + 256);

    // Tag bits.
    static constexpr int TagAppendToLog = 1;
    static constexpr int TagKeepScrollBar = 2;

    // The error icon left of the message: the system's icon size the form
    // was laid out for, its top-left corner at (9, 8).
    static constexpr int ErrorIconSize = 32;

    // The whole details build gets this long; frames not looked up by then
    // keep their addresses only.
    static constexpr int BuildBudgetMs = 2000;
    // A dialog that is never painted (a window system that does not expose
    // it) still gets its details after this long.
    static constexpr int PaintWaitMs = 2000;

    explicit TExceptionDialog(QWidget *parent = nullptr);
    ~TExceptionDialog() override;

    // Binds the application's exception event and the thread list to the
    // report, and starts recording the stack of every throw.
    static void InstallExceptionHandler();
    static void RemoveExceptionHandler();

    // Once the log's folder is known: the crash record goes beside the log,
    // and a thread that ends the program in std::terminate has its exception
    // reported on the main thread first.
    static void InstallCrashReporting();
    // The crash record file: a fixed name in the log's folder.
    static QString CrashRecordFileName();
    // A crash record left by the last run is shown as a report (its stack
    // resolved now), logged when the log is on, and removed.
    static void ShowCrashOfLastRun();
    static void ShowCrashReport(const CrashRecord &record);

    // The entry points run on the main thread (from another they hand the
    // exception over to it) and never throw: a report that fails shows E in
    // the default display instead.
    static void HandleAppException(QObject *Sender, std::exception_ptr E);
    static void HandleThreadException(TReportingThread *Thread);
    static void ReportOnMainThread(std::exception_ptr E, TReportingThread *Thread);
    // Shows the report for E; Thread is null on the application route.
    // Returns when the user has closed the dialog; throws what made the
    // report itself fail, once the dialog is gone. Main thread only.
    static void ShowReport(std::exception_ptr E, TReportingThread *Thread);

    // The dialog of the report in progress, null otherwise.
    static TExceptionDialog *ExceptionDialog;
    static bool ReportInProgress;

    void ShowDetails(bool Show);
    void BuildReport();
    QString ComposeReportText() const;
    void PutReportOnClipboard();
    void FitMessageScrollBar();
    void AppendReportToLog();
    void AddSeparatorLine();
    void AddDetailSections(int Sections);

    virtual int ReportLineWidth() const { return 100; }
    virtual QChar SeparatorChar() const { return QLatin1Char('-'); }

    // The message as shown, with CR LF line breaks.
    QString messageText() const { return m_message; }
    void setMessageText(const QString &text);
    // The header and detail lines, in order.
    QStringList detailLines() const;
    void addDetailLines(const QStringList &lines);

    // The stack recorded for the reported exception; none when it was not
    // recorded.
    void setStackRecord(std::optional<ThrowTracking::StackRecord> record) { m_stack = std::move(record); }

    // Translatable texts of the details.
    static QString stackListHeading() { return tr("Stack list, generated %1"); }
    static QString systemFormat() { return tr("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\""); }
    static QString processorFormat() { return tr("Processor: %1, %2, %3 MHz %4%5"); }
    static QString displayFormat() { return tr("Display  : %1x%2 pixels, %3 bpp"); }
    static QString modulesHeading() { return tr("List of loaded modules:"); }
    static QString noVersionInfo() { return tr("(no version info)"); }
    static QString activeControlsHeading() { return tr("Active Controls hierarchy:"); }
    static QString framesLeftOutLine(int count);
    // The header line of a crash record that was longer than what is read.
    static QString recordCutLine(qint64 fileSize);

    // Where the details' facts come from; a derived dialog may stand in.
    virtual bool EnumerateModules(std::vector<LoadedModule> &modules);
    virtual std::optional<quintptr> PreferredImageBase(const LoadedModule &module);
    virtual ModuleVersion VersionOf(const QString &path);
    virtual OsFacts OperatingSystem();
    virtual ProcessorFacts Processor();

    static int ScreenBitsPerPixel();
    static int CompareModuleBases(const std::vector<LoadedModule> &modules, int first, int second);

    int Tag = 0;

    bool DetailsShown = false;
    bool RaisedOnMainThread = false;
    QPointer<QWidget> ControlAtException;
    int CollapsedHeight = 0;
    int ExpandedClientHeight = 0;
    TSimpleExceptionLog *ReportLog = nullptr;

    QPlainTextEdit *TextLabel = nullptr;
    QPushButton *OkBtn = nullptr;
    QPushButton *DetailsBtn = nullptr;
    QFrame *Bevel1 = nullptr;
    QPlainTextEdit *DetailsMemo = nullptr;

protected:
    virtual void PrepareShow() {}
    virtual void AddReportDetails();
    virtual void ReportDetailsAdded() {}

    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void customEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows one report, its header and stack given; rethrows whatever made
    // the report itself fail, once the dialog is gone.
    static void runReport(const QString &message, const QStringList &header,
                          std::optional<ThrowTracking::StackRecord> stack,
                          std::optional<std::vector<LoadedModule>> modules);
    // The report cannot go on: the dialog closes, and its caller shows the
    // original exception in the default display.
    void failReport(std::exception_ptr error) noexcept;
    void postBuildReport();

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormKeyDown(QKeyEvent *event);
    void DetailsBtnClick();
    void HandleBuildReportMessage();
    void placeControls();
    void setClientHeight(int height);

    void addStackListSection(const QDeadlineTimer &deadline);
    void addSystemSection();
    void addModulesSection();
    void addActiveControlsSection();

    QString m_message;
    std::optional<ThrowTracking::StackRecord> m_stack;
    // The modules of a crashed run, listed instead of this process's.
    std::optional<std::vector<LoadedModule>> m_recordedModules;
    int m_memoBottomMargin = 4;
    bool m_shown = false;
    bool m_buildWaitsForPaint = false;
    bool m_buildPosted = false;
    bool m_building = false;
    QDeadlineTimer m_buildDeadline;
    std::exception_ptr m_failure;
};
