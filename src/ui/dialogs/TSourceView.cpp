/*
 * Shows one document as read-only text in a window with line numbers, with a given line and column
 * marked. showDocument drives it: readDocument fetches the text or the reason it cannot be had,
 * long lines are shortened, the notes are put together, and placeCursor marks the spot before the
 * window is raised. A document above the size limit is shown in part, so lines are counted in two
 * ways: in the whole document, and as blocks of the text widget. m_firstLine converts between them
 * and must be set before the gutter, the notes or the cursor use it.
 */
#include "ui/dialogs/TSourceView.h"

#include "core/EncodingChoice.h"

#include "core/DocPath.h"
#include "core/SourceText.h"
#include "platform/DocumentReader.h"
#include "platform/SystemError.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cerrno>

namespace {

// The text with a gutter of line numbers on its left.
class NumberedTextEdit : public QPlainTextEdit
{
public:
    explicit NumberedTextEdit(QWidget *parent) : QPlainTextEdit(parent), m_gutter(new Gutter(this))
    {
        // A change in the number of lines can add or remove a digit, so the margin is worked out
        // again.
        connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { fitGutter(); });
        // A non-zero dy is a vertical scroll, and the gutter's pixels move along with the text;
        // otherwise just the rows of the changed rectangle are painted again.
        connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &rect, int dy) {
            if (dy != 0)
                m_gutter->scroll(0, dy);
            else
                m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
        });
        fitGutter();
    }

    // The number of the first line shown: a long document shows a part.
    void setFirstLineNumber(int number)
    {
        // The number can change while the block count stays the same, in which case
        // blockCountChanged is not emitted; hence the fit and repaint here.
        m_firstNumber = number;
        fitGutter();
        m_gutter->update();
    }

    int gutterWidth() const
    {
        const int digits = QString::number(qMax(1, m_firstNumber + blockCount() - 1)).size();
        return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(3, digits);
    }

    void paintGutter(QPaintEvent *event)
    {
        QPainter painter(m_gutter);
        painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const int current = textCursor().blockNumber();
        QTextBlock block = firstVisibleBlock();
        // The block's top in viewport coordinates. The gutter starts at the same height as the
        // viewport, so the value serves for painting there unchanged.
        int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
        // Starts at the first visible block and stops below the rectangle to be painted, so the
        // cost depends on the window's height and not on the document's length.
        while (block.isValid() && top <= event->rect().bottom()) {
            const int height = qRound(blockBoundingRect(block).height());
            if (block.isVisible() && top + height >= event->rect().top()) {
                QFont font = painter.font();
                font.setBold(block.blockNumber() == current);
                painter.setFont(font);
                painter.drawText(0, top, m_gutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                                 QString::number(m_firstNumber + block.blockNumber()));
            }
            top += height;
            block = block.next();
        }
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        const QRect area = contentsRect();
        m_gutter->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
    }

private:
    // A child of the text edit, which therefore deletes it. It lies in the viewport's left margin,
    // not in the viewport, and leaves the painting to paintGutter, which needs protected block
    // geometry of the edit.
    class Gutter : public QWidget
    {
    public:
        explicit Gutter(NumberedTextEdit *text) : QWidget(text), m_text(text) {}
        QSize sizeHint() const override { return {m_text->gutterWidth(), 0}; }

    protected:
        void paintEvent(QPaintEvent *event) override { m_text->paintGutter(event); }

    private:
        NumberedTextEdit *m_text;
    };

    void fitGutter()
    {
        // The margin pushes the text to the right, and the gutter fills the strip this frees; both
        // must use the same width or they would overlap or leave a gap.
        setViewportMargins(gutterWidth(), 0, 0, 0);
        const QRect area = contentsRect();
        m_gutter->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
    }

    Gutter *m_gutter;
    int m_firstNumber = 1;
};

struct ReadDocument
{
    SourceText::Decoded decoded;
    qint64 totalSize = 0;
    // Only a part is shown: its bytes, its first line, the document's lines.
    bool cut = false;
    qint64 partBytes = 0;
    int firstLine = 1;
    int lines = 0;
    // Not empty when reading failed; the decoded text is then not to be used.
    QString error;
};

// The document, or for one longer than `limit` the part of it around `line`,
// as text; never blocks on a pipe or a device that carries an HTML name.
// The whole document is read once, in pieces, to judge its encoding and
// find where its lines start; only the part shown is kept.
ReadDocument readDocument(const DocPath &path, qint64 limit, int line)
{
    ReadDocument result;
    DocumentReader reader;
    const Result<DocumentReader::Kind> opened = reader.open(path);
    if (!opened) {
        result.error = opened.failure().text;
        return result;
    }
    if (opened.value() == DocumentReader::Kind::NotRegular) {
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    EncodingSniffer sniffer;
    SourceText::PartFinder finder(line, limit);
    QByteArray whole;
    QByteArray head;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        const qint64 got = reader.read(piece.data(), piece.size());
        if (got < 0) {
            result.error = systemErrorText(errno);
            return result;
        }
        if (got == 0)
            break;
        sniffer.feed(piece.constData(), got);
        finder.feed(piece.constData(), got);
        // The document's first bytes are kept apart, because a part from further down no longer
        // contains them and decodePart is given them along with the encoding choice.
        if (head.size() < EncodingSniffer::kHeadBytes)
            head.append(piece.constData(), qMin<qint64>(got, EncodingSniffer::kHeadBytes - head.size()));
        total += got;
        // Holds at most `limit` bytes. Once the total has passed the limit it stays empty, as the
        // total only grows; reading goes on for the sniffer and the finder.
        if (total <= limit)
            whole.append(piece.constData(), got);
        else
            whole.clear();
    }
    finder.finish();
    result.totalSize = total;
    result.lines = finder.lines();
    if (total <= limit) {
        result.decoded = SourceText::decode(whole);
        return result;
    }
    const EncodingSniffer::Choice choice = sniffer.finish();
    result.cut = true;
    qint64 start = finder.start();
    qint64 end = finder.end();
    result.firstLine = finder.firstLine();
    // UTF-16 has no lines a byte shows: its beginning, in whole characters.
    const bool wide =
        choice.kind == EncodingSniffer::Kind::Declared && choice.switches.value(0).startsWith(QLatin1String("-utf16"));
    if (wide) {
        start = 0;
        // Rounded down to an even number, as UTF-16 units take two bytes: a limit of 1001 gives
        // 1000. It stays within the document, which is longer than the limit here.
        end = limit & ~qint64(1);
        result.firstLine = 1;
    }
    QByteArray part(end - start, Qt::Uninitialized);
    const qint64 got = reader.readAt(start, part.data(), part.size());
    if (got < 0) {
        result.error = systemErrorText(errno);
        return result;
    }
    // A read may return fewer bytes than asked for, for instance when the file has shrunk since
    // the first pass; the uninitialized rest must not be decoded.
    part.truncate(got);
    result.partBytes = got;
    result.decoded = wide ? SourceText::decode(part) : SourceText::decodePart(part, choice, head);
    return result;
}

// Picks the unit by whole thresholds: 1023 gives "1023 bytes", 1536 gives "1.5 KiB" and 1572864
// gives "1.5 MiB".
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QStringLiteral("%1 MiB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
    if (bytes >= 1024)
        return QStringLiteral("%1 KiB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

TSourceView::TSourceView(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SourceView"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(720, 520);

    auto *text = new NumberedTextEdit(this);
    // showDocument casts m_text back to NumberedTextEdit without a check, so it must stay an
    // object of that class.
    m_text = text;
    m_text->setObjectName(QStringLiteral("SourceText"));
    m_text->setReadOnly(true);
    // Read-only, yet with a cursor the keyboard moves, so the column shows.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Eight columns, measured in the fixed font; hence after setFont.
    m_text->setTabStopDistance(m_text->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
    m_text->setCursorWidth(2);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("SourceNote"));
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_note->setWordWrap(true);

    m_editorButton = new QPushButton(QStringLiteral("Open in editor"), this);
    m_editorButton->setObjectName(QStringLiteral("OpenInEditorButton"));
    m_editorButton->setToolTip(QStringLiteral("Opens the document in your editor at this line"));
    // The members are read at the click, so the button follows the latest showDocument. It opens
    // the document itself, even when the text shown came from another path.
    connect(m_editorButton, &QPushButton::clicked, this,
            [this] { Q_EMIT openInEditorRequested(m_documentPath, m_line, m_column); });

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_note, 1);
    bottom->addWidget(m_editorButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_text, 1);
    layout->addLayout(bottom);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// Can be called again while the window is open: text, notes, marks and title are all replaced.
// Lines and columns count from 1, and smaller values are raised to 1.
void TSourceView::showDocument(const DocPath &documentPath, const DocPath &shownPath, int line, int column)
{
    m_documentPath = documentPath;
    m_line = qMax(1, line);
    m_column = qMax(1, column);
    const bool fromBackup = shownPath != documentPath;
    const QString name = documentPath.fileName().display();
    setWindowTitle(fromBackup ? QStringLiteral("%1 (as tidy read it) - Source").arg(name)
                              : QStringLiteral("%1 - Source").arg(name));

    const ReadDocument read = readDocument(shownPath, kShownBytes, m_line);
    QStringList notes;
    notes << documentPath.display();
    // Stays -1 when there is no text, which tells placeCursor to work out the index from the
    // column itself.
    qsizetype columnIndex = -1;
    m_firstLine = read.firstLine;
    static_cast<NumberedTextEdit *>(m_text)->setFirstLineNumber(m_firstLine);
    if (!read.error.isEmpty()) {
        m_text->clear();
        notes << QStringLiteral("cannot be shown: %1").arg(read.error);
    } else {
        const SourceText::Shortened shown =
            SourceText::shortenLongLines(read.decoded.text, kLongestLine, m_line - m_firstLine + 1, m_column);
        columnIndex = shown.columnIndex;
        m_text->setPlainText(shown.text);
        if (fromBackup)
            notes << QStringLiteral("as it was before the run replaced it");
        notes << read.decoded.encoding;
        if (shown.linesCut > 0)
            notes << (shown.linesCut == 1 ? QStringLiteral("1 long line is shortened")
                                          : QStringLiteral("%1 long lines are shortened").arg(shown.linesCut));
        if (read.cut)
            notes << QStringLiteral("lines %1 to %2 of %3 are shown (%4 of %5)")
                         .arg(m_firstLine)
                         .arg(m_firstLine + m_text->blockCount() - 1)
                         .arg(read.lines)
                         .arg(sizeText(read.partBytes), sizeText(read.totalSize));
        // Happens when the line lies past the document's end, or past the beginning shown of a
        // long UTF-16 document.
        if (m_line < m_firstLine || m_line > m_firstLine + m_text->blockCount() - 1)
            notes << QStringLiteral("line %1 is not shown").arg(m_line);
    }
    m_note->setText(notes.join(QStringLiteral(" \u2014 ")));
    // When the text could not be read, the document may still be fit to open, as shownPath can be
    // a different file. A failure to find its kind counts as not regular and disables the button.
    m_editorButton->setEnabled(read.error.isEmpty()
                               || DocumentReader::kindOf(documentPath).valueOr(DocumentReader::Kind::NotRegular)
                                      == DocumentReader::Kind::Regular);
    placeCursor(columnIndex);

    show();
    // Clears just the minimized flag, so a maximized window stays maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    m_text->centerCursor();
}

void TSourceView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centring depends on the height of the view, which may not be final when placeCursor runs
    // before the window is shown.
    m_text->centerCursor();
}

void TSourceView::placeCursor(qsizetype columnIndex)
{
    QTextDocument *document = m_text->document();
    const int shownLine = qBound(1, m_line - m_firstLine + 1, document->blockCount());
    const QTextBlock block = document->findBlockByNumber(shownLine - 1);
    QTextCursor cursor(block);
    // The index from shortening fits the text as shown; the minimum keeps it from running into the
    // next block.
    const qsizetype index = columnIndex >= 0 ? qMin(columnIndex, qsizetype(block.text().size()))
                                             : SourceText::columnToIndex(block.text(), m_column);
    cursor.setPosition(block.position() + int(index));

    // Yellow and orange marks, pale on a light page and deep on a dark one,
    // so that the desktop's text colour stays readable on them.
    const QPalette colours = m_text->palette();
    const bool darkPage = colours.color(QPalette::Base).lightness() < colours.color(QPalette::Text).lightness();
    const QColor text = colours.color(QPalette::Text);
    QList<QTextEdit::ExtraSelection> marks;
    QTextEdit::ExtraSelection lineMark;
    lineMark.format.setBackground(darkPage ? QColor(90, 80, 20) : QColor(255, 246, 170));
    lineMark.format.setForeground(text);
    // Full width applies to a cursor without a selection, as here, and colours the line to the
    // view's edge, even an empty one.
    lineMark.format.setProperty(QTextFormat::FullWidthSelection, true);
    lineMark.cursor = QTextCursor(block);
    marks << lineMark;
    // At the end of a line there is no character to mark, and NextCharacter would select the line
    // break instead.
    if (index < block.text().size()) {
        QTextEdit::ExtraSelection columnMark;
        columnMark.format.setBackground(darkPage ? QColor(160, 90, 0) : QColor(255, 170, 60));
        columnMark.format.setForeground(text);
        columnMark.cursor = cursor;
        columnMark.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        marks << columnMark;
    }
    // Replaces the marks of the previous call. The column's mark comes after the line's, so that
    // its colour shows on top.
    m_text->setExtraSelections(marks);
    m_text->setTextCursor(cursor);
    m_text->centerCursor();
}
