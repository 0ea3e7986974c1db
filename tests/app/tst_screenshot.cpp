#include "app/mainwindow/mainWindow.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/prompts.h"
#include "DormLib/profiles/applicationSettings.h"
#include "DormLib/profiles/preferences.h"

#include "support/isolatedSettings.h"
#include "support/logCapture.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

QWidget *filled(QWidget *parent, const QColor &colour)
{
    auto *widget = new QWidget(parent);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return widget;
}

} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_isolatedSettings;
    std::unique_ptr<ApplicationSettings> m_settings;
    std::unique_ptr<QTemporaryDir> m_dataFolder;

    QStringList screenshots(const QString &folder) const
    {
        return QDir(folder).entryList({QStringLiteral("*.png"), QStringLiteral("*.PNG"), QStringLiteral("shot")},
                                      QDir::Files);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_isolatedSettings.install(QStringLiteral("tst_screenshot")));
        m_settings = std::make_unique<ApplicationSettings>(nullptr);
        appSettings = m_settings.get();
    }
    void cleanupTestCase()
    {
        appSettings = nullptr;
        m_settings.reset();
    }
    void init()
    {
        m_dataFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dataFolder->isValid());
        SetAppData(m_dataFolder->path(), false);
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        Prompts::resetInteractive();
    }
    void cleanup()
    {
        delete p_pref;
        p_pref = nullptr;
    }

    // Where the picture goes: without a question into the data folder, or where the user says.
    void savedWhereAsked_data()
    {
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<QString>("answer");    // typed into the save dialog; empty: cancelled
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("savedName"); // "*": the dated name in {home}/Screenshots; empty: nothing saved
        QTest::addColumn<bool>("toolBoxVisible");
        QTest::newRow("without asking") << true << QString() << false << "*" << true;
        QTest::newRow("without asking, sidebar hidden before") << true << QString() << false << "*" << false;
        QTest::newRow("answer without suffix") << false << "shot" << true << "shot.png" << true;
        QTest::newRow("answer with capital suffix") << false << "shot.PNG" << true << "shot.PNG" << true;
        QTest::newRow("dialog cancelled") << false << QString() << true << QString() << true;
        QTest::newRow("nobody to ask") << false << QString() << false << QString() << true;
    }
    void savedWhereAsked()
    {
        QFETCH(bool, dontAsk);
        QFETCH(QString, answer);
        QFETCH(bool, interactive);
        QFETCH(QString, savedName);
        QFETCH(bool, toolBoxVisible);

        appSettings->setDontAskWhenSavingScreenshots(dontAsk);
        // Notification boxes of earlier rows stand on their own; they go first.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(widget))
                delete widget;
        MainWindow window;
        QWidget *red = filled(nullptr, Qt::red);
        window.tabWidget()->addTab(red, QStringLiteral("Red"));
        window.tabWidget()->setCurrentWidget(red);
        // The right sidebar stands at the window's right edge; it is left out of the picture.
        QWidget *toolBox = window.findChild<QWidget *>(QStringLiteral("toolBox"));
        QVERIFY(toolBox);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        toolBox->setVisible(toolBoxVisible);
        Prompts::setInteractive(interactive);

        const QString chosenFolder = m_dataFolder->path() + QStringLiteral("/chosen");
        QVERIFY(QDir().mkpath(chosenFolder));
        bool dialogSeen = false;
        QTimer answering;
        connect(&answering, &QTimer::timeout, this, [&]() {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialogSeen)
                return;
            dialogSeen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose where to save screenshot"));
            QVERIFY(!toolBox->isVisible());
            if (answer.isEmpty()) {
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                return;
            }
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(chosenFolder + QLatin1Char('/') + answer);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        });
        answering.start(20);

        LogCapture log;
        window.on_action_Screenshot_triggered();
        QVERIFY(!toolBox->isVisible());
        // The picture is taken a moment later, once the window has laid itself out without the sidebar.
        QTRY_VERIFY(log.texts(QtDebugMsg).filter(QStringLiteral("Screenshot: device pixel ratio")).size() == 1);
        QTRY_COMPARE(toolBox->isVisible(), toolBoxVisible);
        QCOMPARE(dialogSeen, interactive && !dontAsk);

        const QString autoFolder = m_dataFolder->path() + QStringLiteral("/Screenshots");
        QString path;
        if (savedName == QLatin1String("*")) {
            const QStringList files = screenshots(autoFolder);
            QCOMPARE(files.size(), 1);
            QVERIFY2(QRegularExpression(QStringLiteral("^screenshot-\\d{8}-\\d{6}\\.png$")).match(files.first()).hasMatch(),
                     qPrintable(files.first()));
            path = autoFolder + QLatin1Char('/') + files.first();
        } else if (!savedName.isEmpty()) {
            QCOMPARE(screenshots(chosenFolder), QStringList{savedName});
            path = chosenFolder + QLatin1Char('/') + savedName;
        } else {
            QVERIFY(screenshots(chosenFolder).isEmpty());
            QVERIFY(screenshots(autoFolder).isEmpty());
            QVERIFY(log.texts(QtInfoMsg).filter(QStringLiteral("Screenshot saved")).isEmpty());
            return;
        }
        // The notification: a box that closes itself with someone at the screen, else a log line.
        const QString saved = QStringLiteral("Screenshot saved to file \"%1\"").arg(QDir::toNativeSeparators(path));
        const auto notes = [&log]() {
            QStringList texts = log.texts(QtInfoMsg);
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (const auto *box = qobject_cast<QMessageBox *>(widget))
                    texts << box->text();
            return texts;
        };
        QTRY_VERIFY2(!notes().filter(saved).isEmpty(), qPrintable(notes().join(QLatin1Char('\n'))));

        // The window below a header line naming the program.
        QImage picture(path);
        QVERIFY(!picture.isNull());
        const int header = window.fontMetrics().height() + 8;
        // The window as it stood without the sidebar, which may have let it narrow.
        QCOMPARE(picture.height(), window.height() + header);
        QVERIFY2(picture.width() <= window.width() && picture.width() >= window.width() - toolBox->width(),
                 qPrintable(QString::number(picture.width())));
        QCOMPARE(picture.pixelColor(2, 2), QColor(Qt::white));
        int dark = 0;
        for (int x = 8; x < 300; ++x) {
            for (int y = 0; y < header; ++y)
                dark += picture.pixelColor(x, y).lightness() < 100 ? 1 : 0;
        }
        QVERIFY2(dark > 20, "the header has no text");
        // The page is in the picture.
        const QPoint page = red->mapTo(&window, QPoint(10, red->height() / 2));
        QCOMPARE(picture.pixelColor(page.x(), header + page.y()), QColor(Qt::red));
        if (savedName == QLatin1String("*"))
            picture.save(testfiles::picturePath(QStringLiteral("screenshot.png")));
    }

    void failedSaveIsReported()
    {
        appSettings->setDontAskWhenSavingScreenshots(true);
        // A file where the folder would be: the folder cannot be made.
        const QString blocked = m_dataFolder->path() + QStringLiteral("/Screenshots");
        QVERIFY(testfiles::writeFile(blocked, "not a folder"));
        MainWindow window;
        window.resize(300, 200);
        LogCapture log;
        window.on_action_Screenshot_triggered();
        QTRY_VERIFY(!log.texts(QtInfoMsg).filter(QStringLiteral("Screenshot")).isEmpty());
        const QStringList notes = log.texts(QtInfoMsg).filter(QStringLiteral("Screenshot"));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(QStringLiteral("There was an error saving screenshot to file \"%1/screenshot-")
                                            .arg(QDir::toNativeSeparators(blocked))),
                 qPrintable(notes.first()));
        QCOMPARE(testfiles::readFile(blocked), QByteArray("not a folder"));
    }
};

QUILM_TEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
