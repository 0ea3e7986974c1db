#include "app/mainwindow/aboutDialog.h"
#include "app/mainwindow/mainWindow.h"
#include "app/mainwindow/platform/urlOpener.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/prompts.h"
#include "DormLib/common/version.h"
#include "DormLib/profiles/applicationSettings.h"

#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

const QString kLanguagesLine = QStringLiteral("This page in other languages:");
const QString kLanguagesLineGerman = QStringLiteral("Diese Seite in anderen Sprachen:");

// Gives the one text the pages translate themselves.
class LanguagesLineTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (QLatin1String(context) == QLatin1String("QObject") && kLanguagesLine == QLatin1String(sourceText))
            return kLanguagesLineGerman;
        return QString();
    }
};

QString plain(const QTextBrowser *browser)
{
    return browser->toPlainText().simplified();
}

} // namespace

class TestAboutDialog : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    std::unique_ptr<ApplicationSettings> m_settings;
    QTemporaryDir m_resources;
    QTemporaryDir m_dataFolder;
    RecordingUrlOpener m_opener;

    void writePage(const QString &name, const QString &text)
    {
        QVERIFY(testfiles::writeFile(m_resources.path() + QStringLiteral("/Html/") + name, text.toUtf8()));
    }
    void removePage(const QString &name) { QFile::remove(m_resources.path() + QStringLiteral("/Html/") + name); }
    template <typename T>
    T *child(AboutDialog &dialog, const char *name)
    {
        T *widget = dialog.findChild<T *>(QLatin1String(name));
        if (!widget)
            qWarning() << "no" << name;
        return widget;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_aboutDialog")));
        QVERIFY(m_resources.isValid());
        QVERIFY(m_dataFolder.isValid());
        SetAppData(m_dataFolder.path(), false);
        m_settings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_settings.get();
        setUrlOpener(&m_opener);
    }
    void cleanupTestCase()
    {
        setUrlOpener(nullptr);
        appSettings = nullptr;
        m_settings.reset();
    }
    void init()
    {
        writePage(QStringLiteral("about.html"), QStringLiteral("<h1>About Quilm</h1><p>") + kLanguagesLine + QStringLiteral(" de</p>"));
        writePage(QStringLiteral("credits.html"), QStringLiteral("<p>Credits in English</p>"));
        writePage(QStringLiteral("release_notes.html"), QStringLiteral("<ul><li>Fixed a thing</li></ul>"));
        writePage(QStringLiteral("about-de_DE.html"), QStringLiteral("<p>Über Quilm</p>"));
        writePage(QStringLiteral("about-en_US.html"), QStringLiteral("<p>never read</p>"));
        appSettings->setLanguage(QStringLiteral("en_US"));
        appSettings->setShowAboutDialog(0);
        m_opener.opened.clear();
        Prompts::resetInteractive();
    }

    void pagesPerLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("about");
        QTest::addColumn<QString>("credits");
        QTest::addColumn<bool>("licenceNotice");
        QTest::newRow("English") << "en_US" << "About Quilm " + kLanguagesLine + " de" << "Credits in English" << false;
        QTest::newRow("German with an About page only")
            << "de_DE" << QStringLiteral("Über Quilm") << "Credits in English" << true;
        QTest::newRow("French without pages") << "fr_FR" << "About Quilm " + kLanguagesLine + " de"
                                              << "Credits in English" << true;
    }
    void pagesPerLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, about);
        QFETCH(QString, credits);
        QFETCH(bool, licenceNotice);
        appSettings->setLanguage(language);

        AboutDialog dialog(nullptr, m_resources.path());
        QCOMPARE(plain(child<QTextBrowser>(dialog, "aboutText")), about);
        QCOMPARE(plain(child<QTextBrowser>(dialog, "creditsText")), credits);
        QCOMPARE(plain(child<QTextBrowser>(dialog, "relnotesText")),
                 QStringLiteral("Release Notes Quilm %1 Fixed a thing").arg(getVersion().toString()));

        auto *notice = child<QLabel>(dialog, "licenceLabel");
        QCOMPARE(notice->isHidden(), !licenceNotice);
        if (licenceNotice) {
            QCOMPARE(notice->text(), QStringLiteral("To see if the license text is available in your language, see <a "
                                                    "href=\"https://www.gnu.org/licenses/translations.html\">"
                                                    "https://www.gnu.org/licenses/translations.html</a>."));
        }
        // The English licence in every language, as text: its angle brackets are not markup.
        const QString licence = child<QTextBrowser>(dialog, "licenseText")->toPlainText();
        QVERIFY(licence.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
        QVERIFY(licence.contains(QStringLiteral("<https://www.gnu.org/licenses/>")));
        QVERIFY(licence.contains(QStringLiteral("<name of author>")));

        dialog.resize(757, 610);
        auto *tabs = child<QTabWidget>(dialog, "tabWidget");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QVERIFY(dialog.grab().save(
                testfiles::picturePath(QStringLiteral("aboutDialog-%1-%2.png").arg(language).arg(i))));
        }
    }

    void licenceLinesStayLines()
    {
        QFile resource(QStringLiteral(":/docs/GPLv3-en_US"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QByteArray text = resource.readAll();
        AboutDialog dialog(nullptr, m_resources.path());
        const QString page = dialog.getLicense();
        QVERIFY(page.startsWith(QStringLiteral("<div align=center>")));
        QVERIFY(page.endsWith(QStringLiteral("</div>")));
        QCOMPARE(page.count(QStringLiteral("<br/>")), int(text.count('\n')));
        QVERIFY(!page.contains(QLatin1Char('\n')));
    }

    void missingPagesApologise()
    {
        removePage(QStringLiteral("about.html"));
        removePage(QStringLiteral("credits.html"));
        removePage(QStringLiteral("release_notes.html"));
        LogCapture log;
        AboutDialog dialog(nullptr, m_resources.path());
        QCOMPARE(plain(child<QTextBrowser>(dialog, "aboutText")), QStringLiteral("Sorry, could not locate About file."));
        QCOMPARE(plain(child<QTextBrowser>(dialog, "creditsText")), QStringLiteral("Sorry, could not locate Credits file."));
        QCOMPARE(plain(child<QTextBrowser>(dialog, "relnotesText")),
                 QStringLiteral("Release Notes Quilm %1 Sorry, could not locate Release Notes.").arg(getVersion().toString()));
        const QStringList warnings = log.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 3);
        for (const char *name : {"about", "credits", "release_notes"}) {
            const QString path = m_resources.path() + QStringLiteral("/Html/") + name + QStringLiteral(".html");
            QVERIFY2(!warnings.filter(QStringLiteral("Could not open \"%1\" for reading, error code").arg(path)).isEmpty(),
                     qPrintable(warnings.join(QLatin1Char('\n'))));
        }
    }

    void languagesLineIsTranslated()
    {
        writePage(QStringLiteral("credits.html"), kLanguagesLine + QStringLiteral(" fr"));
        writePage(QStringLiteral("release_notes.html"), kLanguagesLine + QStringLiteral(" nl"));
        LanguagesLineTranslator translator;
        QCoreApplication::installTranslator(&translator);
        AboutDialog dialog(nullptr, m_resources.path());
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(plain(child<QTextBrowser>(dialog, "aboutText")), "About Quilm " + kLanguagesLineGerman + " de");
        QCOMPARE(plain(child<QTextBrowser>(dialog, "creditsText")), kLanguagesLineGerman + " fr");
        QVERIFY(plain(child<QTextBrowser>(dialog, "relnotesText")).endsWith(kLanguagesLineGerman + " nl"));
    }

    void identityAndDataFolderLink()
    {
        AboutDialog dialog(nullptr, m_resources.path());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Quilm %1").arg(getVersion().displayString()));
        QCOMPARE(child<QLabel>(dialog, "versionLabel")->text(), QString());
        QVERIFY(!child<QLabel>(dialog, "label")->pixmap().isNull());
        auto *info = child<QLabel>(dialog, "infoLabel");
        const QString href = QStringLiteral("file:///") + GetAppData();
        QCOMPARE(info->text(), QStringLiteral("<br/><br/><a href=\"%1\">Show data folder</a>").arg(href));
        // The link opens through the opener, not straight on the desktop.
        QVERIFY(!info->openExternalLinks());
        emit info->linkActivated(href);
        QCOMPARE(m_opener.opened, QList<QUrl>{QUrl(href)});
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.minimumSize(), QSize(400, 400));
    }

    void openingTab_data()
    {
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("tab");
        QTest::newRow("not due") << 0 << 0;
        QTest::newRow("after an upgrade") << 1 << 1;
        QTest::newRow("already shown") << -1 << 0;
        QTest::newRow("beyond the last tab") << 7 << 0;
    }
    void openingTab()
    {
        QFETCH(int, mark);
        QFETCH(int, tab);
        appSettings->setShowAboutDialog(mark);
        AboutDialog dialog(nullptr, m_resources.path());
        QCOMPARE(child<QTabWidget>(dialog, "tabWidget")->currentIndex(), tab);
    }

    // The box after an upgrade: shown once, on the Release Notes tab, and only with someone to see it.
    void shownOnceWhenDue_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<int>("mark");
        QTest::addColumn<int>("shownTab"); // -1: not shown
        QTest::addColumn<int>("markAfter");
        QTest::newRow("due") << false << true << 1 << 1 << -1;
        QTest::newRow("not due") << false << true << 0 << -1 << 0;
        QTest::newRow("shown before") << false << true << -1 << -1 << -1;
        QTest::newRow("batch mode") << true << true << 1 << -1 << 1;
        QTest::newRow("nobody at the screen") << false << false << 1 << -1 << 1;
    }
    void shownOnceWhenDue()
    {
        QFETCH(bool, batch);
        QFETCH(bool, interactive);
        QFETCH(int, mark);
        QFETCH(int, shownTab);
        QFETCH(int, markAfter);

        appSettings->setShowAboutDialog(mark);
        MainWindow window;
        // Window mode would start itself from a timer; Startup is called here instead.
        if (batch)
            window.SetupGUI(true);
        Prompts::setInteractive(interactive);
        int seenTab = -1;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&]() {
            if (auto *about = qobject_cast<AboutDialog *>(QApplication::activeModalWidget())) {
                seenTab = about->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentIndex();
                about->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
            }
        });
        closer.start(20);
        window.Startup();
        QCOMPARE(seenTab, shownTab);
        QCOMPARE(appSettings->showAboutDialog(), markAfter);

        // A second start shows nothing.
        seenTab = -1;
        window.showAboutIfDue();
        QCOMPARE(seenTab, -1);
    }

    void menuCommandOpensAbout()
    {
        appSettings->setShowAboutDialog(-1);
        MainWindow window;
        Prompts::setInteractive(true);
        int seenTab = -1;
        QString title;
        QTimer::singleShot(50, this, [&]() {
            if (auto *about = qobject_cast<AboutDialog *>(QApplication::activeModalWidget())) {
                seenTab = about->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentIndex();
                title = about->windowTitle();
                QCOMPARE(about->parentWidget(), &window);
                about->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
            }
        });
        window.on_action_About_triggered();
        QCOMPARE(seenTab, 0);
        QCOMPARE(title, QStringLiteral("About Quilm %1").arg(getVersion().displayString()));
        QCOMPARE(appSettings->showAboutDialog(), -1);
    }
};

QUILM_TEST_MAIN(TestAboutDialog)
#include "tst_aboutDialog.moc"
