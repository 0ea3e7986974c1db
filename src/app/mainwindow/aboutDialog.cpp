#include "app/mainwindow/aboutDialog.h"

#include "app/mainwindow/platform/urlOpener.h"
#include "DormLib/common/appInfo.h"
#include "DormLib/common/dataFolder.h"
#include "DormLib/common/version.h"
#include "DormLib/profiles/applicationSettings.h"

#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const QString kEnglish = QStringLiteral("en_US");
const QString kLicenseTranslations = QStringLiteral("https://www.gnu.org/licenses/translations.html");

QString language()
{
    return appSettings ? appSettings->language() : kEnglish;
}

QFrame *sunkenLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Outside links open through the program's opener; anchors inside the page scroll to their place.
QTextBrowser *pageBrowser(QWidget *tab, const char *name)
{
    auto *browser = new QTextBrowser(tab);
    browser->setObjectName(QLatin1String(name));
    browser->setOpenLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [browser](const QUrl &url) {
        if (url.isRelative() && url.path().isEmpty())
            browser->scrollToAnchor(url.fragment());
        else
            urlOpener().openUrl(url);
    });
    return browser;
}

void openLinksThroughOpener(QLabel *label)
{
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString &link) { urlOpener().openUrl(QUrl(link)); });
}

} // namespace

struct AboutDialogForm
{
    QTabWidget *tabWidget = nullptr;
    QTextBrowser *aboutText = nullptr;
    QTextBrowser *relnotesText = nullptr;
    QTextBrowser *creditsText = nullptr;
    QLabel *licenceLabel = nullptr;
    QTextBrowser *licenseText = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *infoLabel = nullptr;
    QPushButton *closeButton = nullptr;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("AboutDialog"));
        dialog->resize(757, 610);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        auto *horizontalLayout = new QHBoxLayout(dialog);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));

        tabWidget = new QTabWidget(dialog);
        tabWidget->setObjectName(QStringLiteral("tabWidget"));
        QFont font = tabWidget->font();
        font.setPointSize(10);
        tabWidget->setFont(font);
        tabWidget->setTabPosition(QTabWidget::South);
        tabWidget->setTabShape(QTabWidget::Triangular);

        auto addTab = [this](const char *tabName, const char *layoutName, const QString &title) {
            auto *tab = new QWidget(tabWidget);
            tab->setObjectName(QLatin1String(tabName));
            auto *layout = new QVBoxLayout(tab);
            layout->setObjectName(QLatin1String(layoutName));
            tabWidget->addTab(tab, title);
            return tab;
        };
        QWidget *aboutTab = addTab("aboutTab", "verticalLayout", AboutDialog::tr("About"));
        aboutText = pageBrowser(aboutTab, "aboutText");
        aboutTab->layout()->addWidget(aboutText);
        QWidget *relnotesTab = addTab("relnotesTab", "verticalLayout_2", AboutDialog::tr("Release Notes"));
        relnotesText = pageBrowser(relnotesTab, "relnotesText");
        relnotesTab->layout()->addWidget(relnotesText);
        QWidget *creditsTab = addTab("creditsTab", "verticalLayout_5", AboutDialog::tr("Credits"));
        creditsText = pageBrowser(creditsTab, "creditsText");
        creditsTab->layout()->addWidget(creditsText);
        QWidget *licenseTab = addTab("licenseTab", "verticalLayout_3", AboutDialog::tr("GPL License"));
        licenceLabel = new QLabel(QStringLiteral("TextLabel"), licenseTab);
        licenceLabel->setObjectName(QStringLiteral("licenceLabel"));
        licenceLabel->setWordWrap(true);
        openLinksThroughOpener(licenceLabel);
        licenseTab->layout()->addWidget(licenceLabel);
        licenseText = new QTextBrowser(licenseTab);
        licenseText->setObjectName(QStringLiteral("licenseText"));
        licenseText->setOpenExternalLinks(false);
        licenseTab->layout()->addWidget(licenseText);
        tabWidget->setCurrentIndex(0);
        horizontalLayout->addWidget(tabWidget);

        auto *column = new QVBoxLayout;
        column->setObjectName(QStringLiteral("verticalLayout_4"));
        auto *logo = new QLabel(dialog);
        logo->setObjectName(QStringLiteral("label"));
        logo->setFixedSize(128, 128);
        logo->setPixmap(QPixmap(QStringLiteral(":/icons/logo-lg.png")));
        logo->setScaledContents(true);
        column->addWidget(logo);
        auto *name = new QLabel(QStringLiteral("Quilm"), dialog);
        name->setObjectName(QStringLiteral("label_2"));
        QFont nameFont = name->font();
        nameFont.setPointSize(14);
        nameFont.setWeight(QFont::Bold);
        name->setFont(nameFont);
        name->setAlignment(Qt::AlignCenter);
        column->addWidget(name);
        column->addWidget(sunkenLine(dialog, "line_2"));
        versionLabel = new QLabel(QStringLiteral("[version string]"), dialog);
        versionLabel->setObjectName(QStringLiteral("versionLabel"));
        versionLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(versionLabel);
        infoLabel = new QLabel(QStringLiteral("Build Information"), dialog);
        infoLabel->setObjectName(QStringLiteral("infoLabel"));
        infoLabel->setAlignment(Qt::AlignCenter);
        infoLabel->setWordWrap(true);
        openLinksThroughOpener(infoLabel);
        column->addWidget(infoLabel);
        column->addWidget(sunkenLine(dialog, "line"));
        column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        column->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        column->addWidget(sunkenLine(dialog, "line_3"));
        column->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
        closeButton = new QPushButton(AboutDialog::tr("Close"), dialog);
        closeButton->setObjectName(QStringLiteral("closeButton"));
        closeButton->setDefault(true);
        column->addWidget(closeButton);
        horizontalLayout->addLayout(column);
    }
};

AboutDialog::AboutDialog(QWidget *parent, const QString &resourceFolder)
    : QDialog(parent), ui(new AboutDialogForm),
      m_resourceFolder(resourceFolder.isEmpty() ? appResourcePath() : resourceFolder)
{
    ui->setupUi(this);
    ui->aboutText->setHtml(getAbout());
    ui->creditsText->setHtml(getCredits());
    ui->licenseText->setHtml(getLicense());
    ui->relnotesText->setHtml(getRelnotes());
    ui->versionLabel->setText(QString());
    ui->infoLabel->setText(QStringLiteral("<br/><br/><a href=\"file:///") + GetAppData().toHtmlEscaped()
                           + QStringLiteral("\">") + tr("Show data folder") + QStringLiteral("</a>"));
    setWindowTitle(tr("About Quilm %1").arg(getVersion().displayString()));
    setMinimumSize(400, 400);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);

    const int tab = appSettings ? appSettings->showAboutDialog() : 0;
    if (tab > 0 && tab < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(tab);
}

AboutDialog::~AboutDialog()
{
    disconnect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    delete ui;
}

QString AboutDialog::getHtmlFilePath(const QString &name) const
{
    const QString folder = m_resourceFolder + QStringLiteral("/Html/");
    const QString lang = language();
    QString path = folder + name + QLatin1Char('-') + lang + QStringLiteral(".html");
    if (lang == kEnglish || !QFile::exists(path))
        path = folder + name + QStringLiteral(".html");
    qDebug() << "Looking for " + path;
    return path;
}

QString AboutDialog::readPage(const QString &name, const QString &apology) const
{
    const QString path = getHtmlFilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open" << path << "for reading, error code" << file.error() << file.errorString();
        return apology;
    }
    return QString::fromUtf8(file.readAll());
}

QString AboutDialog::getAbout()
{
    return translateLanguagesLine(readPage(QStringLiteral("about"), tr("Sorry, could not locate About file.")));
}

QString AboutDialog::getCredits()
{
    return translateLanguagesLine(readPage(QStringLiteral("credits"), tr("Sorry, could not locate Credits file.")));
}

QString AboutDialog::getRelnotes()
{
    const QString changeLog = readPage(QStringLiteral("release_notes"), tr("Sorry, could not locate Release Notes."));
    QString page = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                  "charset=UTF-8\"></head><body><span style=\"font-size:20pt;\">")
        + tr("Release Notes") + QStringLiteral("</span><br/><span style=\"font-size:14pt;\">")
        + QStringLiteral("Quilm %1").arg(getVersion().toString()) + QStringLiteral("</span><hr/>");
    if (!getVersion().mPrerelease.isEmpty()) {
        page += QStringLiteral("<p><font color='red' size=+1><b>") + tr("Important:")
            + QStringLiteral("</b></font> <font size=+1><i>")
            + tr("As this is a pre-release version, it is recommended that you <b>back up your data folder "
                 "manually</b> before proceeding, because attempting to roll back later may break things.")
            + QStringLiteral("</i></font></p><hr/>");
    }
    page += changeLog + QStringLiteral("</body></html>");
    return translateLanguagesLine(page);
}

QString AboutDialog::getLicense()
{
    QString resource = QStringLiteral(":/docs/GPLv3-") + language();
    if (QFile::exists(resource)) {
        ui->licenceLabel->setVisible(false);
    } else {
        const QString link = QStringLiteral("<a href=\"%1\">%1</a>").arg(kLicenseTranslations);
        ui->licenceLabel->setText(tr("To see if the license text is available in your language, see %1.").arg(link));
        ui->licenceLabel->setVisible(true);
        resource = QStringLiteral(":/docs/GPLv3-en_US");
    }
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Plain text: its "<name of author>" and addresses in angle brackets are text, not markup.
    const QString text = QString::fromUtf8(file.readAll()).toHtmlEscaped();
    return QStringLiteral("<div align=center>") + QString(text).replace(QLatin1Char('\n'), QStringLiteral("<br/>"))
        + QStringLiteral("</div>");
}

QString AboutDialog::translateLanguagesLine(const QString &page) const
{
    const QString english = QStringLiteral("This page in other languages:");
    QString result = page;
    return result.replace(english, QObject::tr("This page in other languages:"));
}
