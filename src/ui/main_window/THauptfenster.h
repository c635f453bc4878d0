#pragma once

#include "core/FiledLines.h"
#include "engine/BackupStore.h"
#include "engine/RunController.h"
#include "engine/TidyConfigProbe.h"
#include "ui/main_window/FileListModel.h"
#include "ui/main_window/FileListView.h"

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct DocumentResult;
struct FileEntry;
struct FoundFileList;
class RunOutput;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QModelIndex;
class ResultFilterModel;
class QLabel;
class QMenu;
class RunProgressBar;
class StatusPanel;
class QLineEdit;
class QMimeData;
class OutputListBox;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;
class TAboutBox;
class TPreview;
class TSelectDir;
class TSourceView;
class TTidyOptions;
class TidyOptionsModel;
class MessageKinds;
class QPushButton;
class QSortFilterProxyModel;
struct TidyOptions;
class ProcessRunner;
class StopRequest;

// The main window: file list, options, tool buttons, output lists, status bar.
class THauptfenster : public QWidget
{
    Q_OBJECT

public:
    // `arguments` is the program's command line, argument 0 the program itself.
    explicit THauptfenster(const QStringList &arguments, QWidget *parent = nullptr);
    ~THauptfenster() override;

    void setAboutBox(TAboutBox *box) { m_aboutBox = box; }
    void setSelectDir(TSelectDir *dialog) { m_selectDir = dialog; }
    TSelectDir *selectDir() const { return m_selectDir; }

    // Version text of the program file; false (text untouched) without a stamp.
    bool GetBuildInfo(QString &text, bool longForm) const;

    // Handlers, public so that tests can drive them as a click would.
    void FormCreate();
    void FormShow();
    void FormClose();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void CheckBox1Click();
    void Timer1Timer();
    void AutoTimerTimer();
    // Ends the run that is going: no further entry is started, the running
    // child is terminated. Before its run begins, the automatic mode ends
    // here too: while it searches its folder, lets the list stand or asks
    // tidy about its options.
    void stopRun();
    bool isRunning() const { return m_run != nullptr; }
    // The automatic mode has listed its folder and lets the list stand a
    // moment before its run begins.
    bool isAboutToRun() const { return m_autoPause != nullptr; }
    // Takes back the newest run not undone yet, whichever window or
    // automatic mode made it: puts back the documents it replaced and
    // removes the copies it made. Any other run than the one this window
    // just made is named in a question first. Refused while a run is going.
    void undoLastRun();
    // The file list's context menu for the entry in `row` of the list, with
    // what can be done again with it; null when there is nothing. The
    // caller owns it.
    QMenu *fileListMenuFor(int row);

    // How long a run may go on after the window was closed.
    static constexpr int kStopAfterCloseMs = 10000;

    // How many children a run keeps going at once (the Jobs spin box).
    int jobs() const;

    // Adds paths named on the command line or dropped on the list: a folder
    // through the folder search, a regular file by the entry rule, all in one
    // insertion in the order given. What cannot be added (missing, not a
    // regular file, its size unreadable) is left out and handed to
    // `rejected` with the reason.
    using RejectedPath = std::function<void(const QString &path, const QString &why)>;
    void addPaths(const QStringList &paths, const RejectedPath &rejected);

    // Appends every HTML file under the folder, with its size, to FoundFiles,
    // serving events meanwhile, until `stop` is requested.
    void findFiles(const QString &folder, FoundFileList &FoundFiles, const StopRequest *stop = nullptr);

    // How often the folder search serves events, at the most; 0 means once per entry.
    void setSearchPumpInterval(int milliseconds) { m_searchPumpIntervalMs = milliseconds; }

    // Shows the document of the file list's entry (row `entry`, from 0) in
    // the source view, at tidy's line and column, as tidy read it: the
    // original the run kept when it replaced the document, else the file.
    // Virtual so that a test can see where a message leads.
    virtual void openSourceAt(int entry, int line, int column);
    // The source view once a document was shown, else nullptr.
    TSourceView *sourceView() const { return m_sourceView; }
    // Starts the user's editor on the document at the line and column: the
    // settings' EditorCommand, else a known editor found on PATH, else the
    // desktop's default application for the file.
    void openInEditor(const DocPath &document, int line, int column);

    // Files and folders dropped on the file list: whether any are offered
    // (never during a run), and adding them.
    bool acceptsDrop(const QMimeData &data) const;
    void dropOnFileList(const QMimeData &data);

    void LadeEinstellungen();
    void SpeichereEinstellungen();

    // Writes the results of the list's entries that a run has processed, as
    // CSV or as text by the name the user picks.
    void saveReport();
    // The report's two forms, for the entries that have a result.
    QByteArray reportCsv() const;
    QByteArray reportText() const;

    // Status bar: panel 0 the activity, panel 1 the count, panel 2 what the
    // last run came to.
    QString statusText(int panel) const;
    void setStatusText(int panel, const QString &text);

    FileListModel *fileList() const { return m_fileList; }
    // tidy's messages of the run by kind, as the Messages tab shows them.
    MessageKinds *messageKinds() const { return m_messageKinds; }

    // The user's choices for tidy's options that every run adds, and what
    // this window's own controls set; `TidyOptionsModel::changed` tells
    // when the choices change.
    TidyOptionsModel *tidyOptions() const { return m_tidyOptions; }
    // What this window's option controls say now.
    TidyOptions windowTidyOptions() const;
    // Opens the "Tidy options..." window (non-modal), asking tidy for its
    // options the first time.
    void showTidyOptions();
    // The options window once it was opened, else nullptr.
    TTidyOptions *tidyOptionsWindow() const { return m_tidyOptionsWindow; }

    // Controls, named as the form names them.
    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QSpinBox *JvSpinEdit1 = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QLabel *Prefixeditlabel = nullptr;
    QLineEdit *Prefixedit = nullptr;
    QCheckBox *CheckBox7 = nullptr;
    QCheckBox *CheckBox6 = nullptr;
    QLabel *Label2 = nullptr;
    QSpinBox *AccessibilitySpinEdit = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QRadioButton *RadioButton3 = nullptr;
    QCheckBox *CheckBox5 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QWidget *Panel1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QToolButton *SpeedButton6 = nullptr;
    FileListView *ListView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    OutputListBox *ListBox1 = nullptr;
    OutputListBox *ListBox2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *AutoTimer = nullptr;
    ProcessRunner *runT = nullptr;
    QToolButton *StopButton = nullptr;
    QToolButton *UndoButton = nullptr;
    QLabel *JobsLabel = nullptr;
    QSpinBox *JobsSpinEdit = nullptr;
    QComboBox *FilterComboBox = nullptr;
    QToolButton *SaveReportButton = nullptr;
    QCheckBox *OnlySelectedCheckBox = nullptr;
    QToolButton *TidyOptionsButton = nullptr;
    // The Messages tab.
    QWidget *TabSheet3 = nullptr;
    QTableView *MessagesView = nullptr;
    QPushButton *MuteButton = nullptr;
    QPushButton *AllKindsButton = nullptr;

    // The window's commands, each with its picture, hint, key and handler;
    // the tool buttons and keys above trigger these.
    QAction *AddFilesAction = nullptr;
    QAction *AddFolderAction = nullptr;
    QAction *RunAction = nullptr;
    QAction *ClearAction = nullptr;
    QAction *DeleteAction = nullptr;
    QAction *AboutAction = nullptr;
    QAction *StopAction = nullptr;
    // Always enabled: its key answers "Nothing to undo" where the greyed
    // button cannot be clicked.
    QAction *UndoAction = nullptr;
    QAction *SaveReportAction = nullptr;
    QAction *TidyOptionsAction = nullptr;
    // What a run would change, seen before anything is written.
    QAction *PreviewAction = nullptr;
    QToolButton *PreviewButton = nullptr;

    // Opens the preview window over the selected entries, or all when none
    // is selected (PreviewAction).
    void openPreview();
    // The preview window once opened, else nullptr.
    TPreview *previewWindow() const { return m_previewWindow; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Coming back to the window looks at the backups again: another Velquin
    // may have made or undone a run meanwhile.
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void buildOptions();
    void buildActions();
    enum class ButtonState { FollowsAction, OwnState };
    // A button of the tool strip at `x` that triggers the action and shows
    // its picture and hint, and its key in the tip.
    QToolButton *toolButtonFor(QAction *action, const char *name, int x, ButtonState state = ButtonState::FollowsAction);
    void buildToolButtons();
    void buildLists();

    // Appends one entry for the path: name and folder first, then the size.
    void appendFileEntry(const QString &fullPath);
    void writeCountText();
    // Turns the found files into entries, serving events between slices.
    void appendFoundFiles(FoundFileList &FoundFiles);
    // The automatic mode once its folder is listed and the list has stood a
    // second: the run over it with the option text.
    void autoRunAfterPause(const QString &optionText);
    struct AutoPause;
    // The automatic mode is under way and its run has not begun: Esc and
    // Stop end it (see stopRun).
    void setAutoBusy(bool busy);
    // The automatic mode ends without a run, the window stays.
    void endAutoMode();
    // Starts a run over the entries the list holds now, or over the one
    // entry with the tag `only`; it goes on from the event loop, and
    // endRun() says how it ended.
    // `picked`: the entries with these tags instead, in that order, each
    // made a job by `make` (the preview's texts applied).
    void startRun(RunPlan plan, RunController::PlanUpdate update = {}, quint32 only = 0,
                  std::vector<quint32> picked = {}, RunController::JobMaker make = {});
    // The plan of a run from the window's controls and the options the
    // user chose, before tidy is asked about them: the one place where a
    // run and a preview of it get their options.
    RunPlan windowPlan() const;
    // The plan a run would have now, for a preview of it.
    RunPlan previewPlan() const;
    // Puts the previewed texts the user accepted in place, as a run.
    void applyPreview();
    // The run of SpeedButton2Click, with the window's options; `only` and
    // `readAs` run one entry again, read with the given switches.
    void runFromControls(quint32 only = 0, const QStringList &readAs = {});
    void buildFileListMenu();
    void showFileListMenu(const QPoint &at);
    void endRun(bool completed);
    // A run asked for while one goes: refused as the runner refuses a second
    // child, after the second run announced its first entry.
    [[noreturn]] void refuseSecondRun();
    void placeOnScreen();
    // The summary takes the count's room, but not all of it: a count cut to
    // its first digits reads as another number. What is left over for a
    // longer summary is elided, the whole text in its tip.
    void fitSummary();
    // The runs' controller, with runT as the runner of its first slot.
    void buildRunController();
    void updateStopButton();
    void buildUndoButton();
    void updateUndoButton();
    // Ends a run's backups and says in the status bar what the run replaced.
    void showRunEnd(BackupStore &backups);
    // The entries whose file Undo put back or removed say so, with their
    // size as it is now.
    void showUndone(const BackupStore::UndoResult &undo);
    void installFileDrop();
    void buildResultControls();
    // The file list's column widths: a new model for the view resets them.
    void setUpFileListColumns();
    void buildShortcuts();
    void setTabOrders();
    // The file list rows selected in the view, whatever it filters.
    std::vector<std::pair<int, int>> selectedRowRanges() const;
    // Shows in the output lists the lines of the selected entries only, or
    // all lines, as "Only the selected file" says.
    void updateLineFilter();
    void activateLine(OutputListBox *list, const QModelIndex &index);

    QStringList m_arguments;
    FileListModel *m_fileList = nullptr;
    StatusPanel *m_statusPanel0 = nullptr;
    StatusPanel *m_statusPanel1 = nullptr;
    StatusPanel *m_statusPanel2 = nullptr;
    // Takes the summary's place while a run goes.
    RunProgressBar *m_runProgress = nullptr;
    ResultFilterModel *m_filterModel = nullptr;
    QTimer *m_lineFilterTimer = nullptr;
    TAboutBox *m_aboutBox = nullptr;
    TSelectDir *m_selectDir = nullptr;
    QPixmap m_background;
    bool m_shownOnce = false;
    int m_searchPumpIntervalMs = 5;
    RunController *m_controller = nullptr;
    struct WindowRun;
    // The Size column of an entry that a run rewrote.
    void showSizeNow(FileListModel::EntryTag tag);
    // Scrolls the entry a run takes on into view, unless the user has
    // scrolled away from the one before.
    void followIntoView(WindowRun &run, FileListModel::EntryTag tag);
    std::unique_ptr<WindowRun> m_run;
    std::unique_ptr<AutoPause> m_autoPause;
    bool m_autoBusy = false;
    StopRequest *m_autoStop = nullptr;
    // Closing the window lets a run finish, but not for long.
    QTimer *m_closeStopTimer = nullptr;
    bool m_stopAfterClose = false;
    TSourceView *m_sourceView = nullptr;
    // The backups of this window's last run, until Undo takes it back:
    // the one run that Undo takes back without asking.
    QString m_lastRunId;
    TPreview *m_previewWindow = nullptr;
    TidyOptionsModel *m_tidyOptions = nullptr;
    // What tidy said of the window's options, for the next run with them.
    TidyConfigProbe::Remembered m_tidyAnswers;
    TTidyOptions *m_tidyOptionsWindow = nullptr;
    // The options model follows the option controls.
    void buildTidyOptions();
    void buildMessagesTab();
    // The kind chosen in the Messages tab, 0 for none.
    quint32 chosenKind() const;
    void showKindLines();
    void updateMuteButton();
    // A run's output counts its messages by kind.
    void startCountingKinds(RunOutput &output);
    // Folders given to the folder import, whose own tidy.conf applies to
    // the documents below them where the user turned that on.
    void rememberFolders(const QStringList &paths);
    void applyFolderConfigs(RunPlan &plan, const QStringList &folders) const;
    QStringList m_importedFolders;
    MessageKinds *m_messageKinds = nullptr;
    QSortFilterProxyModel *m_messageKindsSorted = nullptr;
};
