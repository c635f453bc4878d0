#pragma once

#include "core/DocPath.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// A read-only view of one document beside the main window: line numbers, the
// system's fixed-width font, one line highlighted and a column marked. The
// program keeps one and shows every document in it.
class TSourceView : public QWidget
{
    Q_OBJECT

public:
    explicit TSourceView(QWidget *parent = nullptr);

    // Shows the bytes of `shownPath` (the document, or the copy of it as tidy
    // read it) under the name of `documentPath`, with the cursor at tidy's
    // line and column (both 1-based), and brings the window to the front.
    // A path that names no readable regular file shows why instead; of a
    // document longer than kShownBytes the part around the line is shown,
    // with a note.
    void showDocument(const DocPath &documentPath, const DocPath &shownPath, int line, int column);

    const DocPath &documentPath() const { return m_documentPath; }
    int line() const { return m_line; }
    int column() const { return m_column; }
    // The document's line that the view's first line is: a document longer
    // than kShownBytes is shown as the part around the asked line.
    int firstShownLine() const { return m_firstLine; }

    // What is shown of a document at most: enough for any page written by
    // hand, and a size the text view still lays out at once; a longer one
    // shows the part of this size around the asked line.
    static constexpr qint64 kShownBytes = 4 * 1024 * 1024;
    // Characters shown of one line at most: the view lays out a line as a
    // whole, and a page written on one line of megabytes would take it half
    // a minute.
    static constexpr qsizetype kLongestLine = 10000;

    QPlainTextEdit *sourceText() const { return m_text; }
    QLabel *noteLabel() const { return m_note; }
    QPushButton *editorButton() const { return m_editorButton; }

Q_SIGNALS:
    // The user wants the document itself in an editor, at this place.
    void openInEditorRequested(const DocPath &documentPath, int line, int column);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // `columnIndex`: where tidy's column stands in the shown line, or -1.
    void placeCursor(qsizetype columnIndex);

    QPlainTextEdit *m_text = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_editorButton = nullptr;
    DocPath m_documentPath;
    int m_line = 1;
    int m_column = 1;
    int m_firstLine = 1;
};
