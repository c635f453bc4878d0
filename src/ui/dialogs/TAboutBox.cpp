/*
 * Builds a fixed-size about box and the clickable labels in it, which hand their links to the
 * desktop. The constructor lays everything out once at fixed pixel positions; afterwards only the
 * version line changes, each time showVersion runs. A click on a label ends in openLink, which
 * calls the hook if one is set and otherwise QDesktopServices. OK merely hides the box, so the
 * same object can be shown again.
 */
#include "ui/dialogs/TAboutBox.h"

#include "diagnostics/BuildInfo.h"
#include "platform/AppPaths.h"
#include "ui/dialogs/ProgramIcon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

// The project's home page, chosen when the program is built; none by default.
#ifndef VELQUIN_HOMEPAGE_URL
#define VELQUIN_HOMEPAGE_URL ""
#endif

namespace {
// Shared by all labels of the process; while it is empty, links go to the desktop.
HyperlinkLabel::OpenHook g_openHook;
} // namespace

HyperlinkLabel::HyperlinkLabel(const QString &caption, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(caption, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    m_label->setPalette(pal);
    setCursor(Qt::PointingHandCursor);
    adjustSize();
}

QString HyperlinkLabel::caption() const
{
    return m_label->text();
}

void HyperlinkLabel::openLink() const
{
    // Without a link a click does nothing, and the hook is not called either.
    if (m_link.isEmpty())
        return;
    if (g_openHook) {
        g_openHook(m_link);
        return;
    }
    const QUrl url = m_link.contains(QLatin1String("://")) ? QUrl(m_link) : QUrl::fromLocalFile(m_link);
    QDesktopServices::openUrl(url);
}

void HyperlinkLabel::setOpenHook(OpenHook hook)
{
    g_openHook = std::move(hook);
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A press dragged off the label still delivers its release here, with a position outside
    // rect(), so the user can cancel a click that way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openLink();
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("about..."));
    setModal(false);
    QFont f = QApplication::font();
    f.setPointSize(8);
    f.setStretch(QFont::Condensed);
    setFont(f);
    setFixedSize(298, 213);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setGeometry(8, 8, 281, 161);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    QIcon icon = programIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ProgramIcon->setPixmap(icon.pixmap(32, 32));
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setGeometry(20, 18, 45, 39);

    // Coordinates are relative to Panel1. The size comes from the content, so the text must be set
    // before this is called.
    const auto place = [](QWidget *w, const char *name, int x, int y) {
        w->setObjectName(QLatin1String(name));
        w->move(x, y);
        w->adjustSize();
    };
    ProductName = new QLabel(QStringLiteral("Velquin"), Panel1);
    place(ProductName, "ProductName", 88, 16);
    Version = new QLabel(QStringLiteral("Version"), Panel1);
    place(Version, "Version", 88, 35);
    CreditLabel = new QLabel(QStringLiteral("Open source software by Orvander"), Panel1);
    place(CreditLabel, "CreditLabel", 66, 65);

    JvLabel1 = new HyperlinkLabel(QStringLiteral("Visit the projects homepage"), Panel1);
    JvLabel1->setLink(projectHomePage());
    place(JvLabel1, "JvLabel1", 73, 113);
    // A build without a home page shows no link that leads nowhere.
    JvLabel1->setVisible(!JvLabel1->link().isEmpty());
    // Gets its link in FormCreate, at the end of the constructor.
    JvLabel2 = new HyperlinkLabel(QStringLiteral("Show GNU public licence"), Panel1);
    JvLabel2->setToolTip(QStringLiteral("click here to show the GNU public licence in the default texteditor"));
    JvLabel2->setStyleSheet(QStringLiteral("QToolTip { background-color: #ffffe1; color: black; }"));
    place(JvLabel2, "JvLabel2", 81, 129);
    JvLabel3 = new HyperlinkLabel(QStringLiteral("Tidy project page at GitHub"), Panel1);
    JvLabel3->setLink(tidyHomePage());
    place(JvLabel3, "JvLabel3", 58, 143);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    // Needs the size set above: on a free area of 1920 x 1080 at the origin, (959, 539) less (148,
    // 106) puts the corner at (811, 433).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

QString TAboutBox::projectHomePage()
{
    return QString::fromUtf8(VELQUIN_HOMEPAGE_URL);
}

QString TAboutBox::tidyHomePage()
{
    return QStringLiteral("https://www.html-tidy.org/");
}

void TAboutBox::FormCreate()
{
    JvLabel2->setLink(AppPaths::licenceFilePath());
}

void TAboutBox::OKButtonClick()
{
    hide();
}

void TAboutBox::showVersion()
{
    QString version;
    GetBuildInfo(version, false);
    Version->setText(QStringLiteral("Version: ") + version);
    // The label was sized for its former text; a longer version would be cut off without this.
    Version->adjustSize();
    show();
    // For a box that is already open show() changes nothing, so these two calls bring it forward.
    raise();
    activateWindow();
}
