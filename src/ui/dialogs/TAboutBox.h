#pragma once

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

// A label that opens its link through the desktop's default handler.
class HyperlinkLabel;

// The about box: not modal, hidden rather than destroyed when closed.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // Sets the version line afresh and shows the box, or brings it to the front.
    void showVersion();

    // Addresses of the two home pages; the project's is empty unless the
    // build sets one (VELQUIN_HOMEPAGE_URL), and its line is hidden then.
    static QString projectHomePage();
    static QString tidyHomePage();

    QFrame *Panel1 = nullptr;
    QLabel *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *CreditLabel = nullptr;
    HyperlinkLabel *JvLabel1 = nullptr;
    HyperlinkLabel *JvLabel2 = nullptr;
    HyperlinkLabel *JvLabel3 = nullptr;
    QPushButton *OKButton = nullptr;

private:
    void FormCreate();
    void OKButtonClick();
};

class HyperlinkLabel : public QWidget
{
    Q_OBJECT

public:
    HyperlinkLabel(const QString &caption, QWidget *parent);

    QString caption() const;
    QString link() const { return m_link; }
    void setLink(const QString &link) { m_link = link; }

    // Asks the desktop to open the link; the answer is not looked at.
    void openLink() const;

    // Replaces the desktop's handler, for tests.
    using OpenHook = std::function<void(const QString &link)>;
    static void setOpenHook(OpenHook hook);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_label;
    QString m_link;
};
