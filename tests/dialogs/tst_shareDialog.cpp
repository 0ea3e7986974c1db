#include <QtTest>

#include "dialogs/shareDialog.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/common/unzipFile.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/profiles/preferences.h"

#include "support/httpStandIn.h"
#include "support/isolatedSettings.h"
#include "support/modalAnswers.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

using namespace recordedrows;

namespace {

const QString kJo = QStringLiteral("Jo Smith");
const QString kUpload = QStringLiteral("/2/files/upload");
const QString kLink = QStringLiteral("/2/sharing/create_shared_link_with_settings");

template <typename T>
T *child(QObject *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Answers the medical-data question: ticks the box and presses Continue, or presses Cancel.
ModalAnswers::DialogAnswer answerConfirmation(bool understood)
{
    return [understood](QWidget *modal) {
        if (modal->windowTitle() != QLatin1String("Sharing Medical Data"))
            return false;
        auto *buttons = modal->findChild<QDialogButtonBox *>();
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        if (understood && !ok->isEnabled()) {
            modal->findChild<QCheckBox *>()->setChecked(true);
            QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Cancel), &QAbstractButton::click,
                                      Qt::QueuedConnection);
        }
        return true;
    };
}

} // namespace

class tst_shareDialog : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings m_settings;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<HttpStandIn> m_server;
    qint64 m_jo = 0;
    QList<QUrl> m_opened;

    std::unique_ptr<ShareDialog> dialog(const QString &selected = kJo)
    {
        ShareDialogHooks hooks;
        hooks.selectedProfileName = [selected] { return selected; };
        hooks.openUrl = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        return std::make_unique<ShareDialog>(nullptr, hooks);
    }
    void session(qint64 machine, int number, const QDateTime &start)
    {
        const qint64 ms = start.toMSecsSinceEpoch();
        QVERIFY(
            m_db->exec(QStringLiteral("INSERT INTO sessions (session_id, machine_id, start_time, end_time, duration) "
                                      "VALUES (?, ?, ?, ?, 3600)"),
                       {number, machine, ms, ms + 3600000}));
    }
    static void choose(ShareDialog *d, const QString &destination)
    {
        child<QComboBox>(d, "destinationCombo")->setCurrentText(destination);
    }
    static QString status(ShareDialog *d) { return child<QLabel>(d, "statusLabel")->text(); }
    static QString tempPackage(const QString &name) { return QDir::tempPath() + QLatin1Char('/') + name; }
    // The package name of the last week, or of the most recent day.
    QString expectedName(bool week = true) const
    {
        return week ? QStringLiteral("share_p%1_20250325_7.quilm").arg(m_jo)
                    : QStringLiteral("share_p%1_20250331_1.quilm").arg(m_jo);
    }

private slots:
    void initTestCase() { QVERIFY(m_settings.install(QStringLiteral("tst_shareDialog"))); }
    void init()
    {
        QSettings().clear();
        m_opened.clear();
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        m_server = std::make_unique<HttpStandIn>();
        QVERIFY(m_server->listen());
        pointCloudServicesAt(*m_server);
        QSettings().setValue(QStringLiteral("Cloud/requestTimeoutSeconds"), 5);
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        SetAppData(m_db->dir(), false);
        QVERIFY(addProfile(*m_db, QStringLiteral("Empty")) > 0);
        m_jo = addProfile(*m_db, kJo);
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO user_info (profile_id, first_name, last_name, email) "
                                          "VALUES (?, 'Joanna', 'Smithers', 'jo@example.org')"),
                           {m_jo}));
        const qint64 machine = addMachine(*m_db, m_jo, 1);
        QVERIFY(m_jo > 0 && machine > 0);
        session(machine, 1, QDateTime(QDate(2025, 3, 20), QTime(22, 0)));
        // Before noon: still the night of 31 March.
        session(machine, 2, QDateTime(QDate(2025, 4, 1), QTime(9, 0)));
    }
    void cleanup()
    {
        delete p_pref;
        p_pref = nullptr;
        m_server.reset();
        m_out.reset();
        m_db.reset();
    }

    // The form as it opens: ranges, destinations (never OneDrive), the fixed options, the file page.
    void opens()
    {
        auto d = dialog();
        QCOMPARE(d->windowTitle(), QStringLiteral("Share Profile Data"));
        auto *destinations = child<QComboBox>(d.get(), "destinationCombo");
        QCOMPARE(destinations->count(), 3);
        QCOMPARE(destinations->itemText(0), QStringLiteral("File (save to disk)"));
        QCOMPARE(destinations->itemData(2).toInt(), int(ShareDialog::GoogleDrive));
        QCOMPARE(child<QComboBox>(d.get(), "rangeCombo")->currentText(), QStringLiteral("Most Recent Day"));
        QCOMPARE(child<QDateEdit>(d.get(), "fromDate")->date(), QDate(2025, 3, 31));
        for (const char *name : {"privacyCheck", "simplifyCheck"}) {
            QVERIFY(child<QCheckBox>(d.get(), name)->isChecked());
            QVERIFY(!child<QCheckBox>(d.get(), name)->isEnabled());
        }
        QCOMPARE(child<QPushButton>(d.get(), "shareButton")->text(), QStringLiteral("Create File"));
        QVERIFY(!child<QPushButton>(d.get(), "shareButton")->isEnabled());
        QVERIFY(!(d->windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    // The generated name, or why there is none; Create File is offered exactly with a name.
    void fileNamePreview_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("folder"); // OUT: the output folder
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("placeholder");
        const QDate from(2025, 3, 2);
        QTest::newRow("three days") << kJo << "OUT" << from << QDate(2025, 3, 4) << "share_p%1_20250302_3.quilm"
                                    << "";
        QTest::newRow("one day") << kJo << "OUT" << from << from << "share_p%1_20250302_1.quilm"
                                 << "";
        QTest::newRow("reversed") << kJo << "OUT" << from << QDate(2025, 3, 1) << "share_p%1_20250302_0.quilm"
                                  << "";
        QTest::newRow("no folder") << kJo << "" << from << from << ""
                                   << "(select a directory first)";
        QTest::newRow("missing folder") << kJo << "OUT/gone" << from << from << ""
                                        << "(directory does not exist)";
        QTest::newRow("no profile") << "Nobody"
                                    << "OUT" << from << from << ""
                                    << "(no profile selected)";
    }
    void fileNamePreview()
    {
        QFETCH(QString, profile);
        QFETCH(QString, folder);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, name);
        QFETCH(QString, placeholder);
        auto d = dialog(profile);
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Custom"));
        child<QDateEdit>(d.get(), "fromDate")->setDate(from);
        child<QDateEdit>(d.get(), "toDate")->setDate(to);
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(folder.replace(QLatin1String("OUT"), m_out->path()));
        auto *file = child<QLineEdit>(d.get(), "filenameEdit");
        auto *share = child<QPushButton>(d.get(), "shareButton");
        QCOMPARE(file->text(), name.arg(m_jo));
        if (placeholder.isEmpty()) {
            QVERIFY(file->isEnabled() && share->isEnabled());
            file->setText(QStringLiteral("  "));
            QVERIFY(!share->isEnabled());
        } else {
            QCOMPARE(file->placeholderText(), placeholder);
            QVERIFY(!file->isEnabled() && !share->isEnabled());
        }
    }

    // A share to a folder: a de-identified "share" package of the range, the name without its folder part.
    void shareToFolder()
    {
        auto d = dialog();
        d->show();
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Last Week"));
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(m_out->path());
        QCOMPARE(child<QLineEdit>(d.get(), "filenameEdit")->text(), expectedName());
        child<QLineEdit>(d.get(), "filenameEdit")->setText(QStringLiteral("elsewhere/") + expectedName());
        {
            ModalAnswers answers({}, answerConfirmation(true));
            child<QPushButton>(d.get(), "shareButton")->click();
            QCOMPARE(answers.titles, QStringList{"Sharing Medical Data"});
        }
        const QString package = m_out->filePath(expectedName());
        QVERIFY(QFileInfo::exists(package));
        QCOMPARE(status(d.get()),
                 QStringLiteral("File created: %1  (%2)")
                     .arg(expectedName(),
                          QString::number(QFileInfo(package).size() / 1024.0, 'f', 1) + QStringLiteral(" KB")));

        QTemporaryDir unpacked;
        UnzipFile zip;
        QVERIFY(zip.Open(package) && zip.ExtractAll(unpacked.path()));
        QFile manifestFile(unpacked.filePath(QStringLiteral("manifest.json")));
        QVERIFY(manifestFile.open(QIODevice::ReadOnly));
        const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
        QCOMPARE(manifest.value(QStringLiteral("package_type")).toString(), QStringLiteral("share"));
        QVERIFY(manifest.value(QStringLiteral("export_options"))
                    .toObject()
                    .value(QStringLiteral("privacy_applied"))
                    .toBool());
        QDirIterator scripts(unpacked.path(), QDir::Files, QDirIterator::Subdirectories);
        int sessionsRows = 0;
        while (scripts.hasNext()) {
            QFile script(scripts.next());
            QVERIFY(script.open(QIODevice::ReadOnly));
            const QByteArray text = script.readAll();
            for (const char *personal : {"Joanna", "Smithers", "jo@example.org"})
                QVERIFY2(!text.contains(personal), qPrintable(script.fileName()));
            if (script.fileName().endsWith(QLatin1String("/sessions.sql")))
                sessionsRows = text.count("INSERT INTO");
        }
        QCOMPARE(sessionsRows, 1); // only the session of the last week

        QVERIFY(!child<QPushButton>(d.get(), "shareButton")->isVisible());
        QCOMPARE(child<QPushButton>(d.get(), "closeButton")->text(), QStringLiteral("Close"));
        child<QPushButton>(d.get(), "openFolderButton")->click();
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_out->path())});
        QVERIFY(!child<QComboBox>(d.get(), "profileCombo")->isEnabled());
        QVERIFY(d->grab().save(testfiles::picturePath(QStringLiteral("shareDialogFile.png"))));
    }

    // What stops a share before it starts leaves everything as it was.
    void shareRefused_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("text");
        QTest::newRow("no profile") << "Nobody" << QStringList{"Share Profile"} << "No profile selected.";
        QTest::newRow("declined") << kJo << QStringList{"Sharing Medical Data"} << "";
    }
    void shareRefused()
    {
        QFETCH(QString, profile);
        QFETCH(QStringList, titles);
        QFETCH(QString, text);
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok"));
        auto d = dialog(profile);
        d->show();
        choose(d.get(), QStringLiteral("Dropbox"));
        QVERIFY(child<QPushButton>(d.get(), "shareButton")->isEnabled());
        ModalAnswers answers({}, answerConfirmation(false));
        child<QPushButton>(d.get(), "shareButton")->click();
        QCOMPARE(answers.titles, titles);
        QCOMPARE(answers.texts.value(0), text);
        QCOMPARE(status(d.get()), QString());
        QVERIFY(child<QComboBox>(d.get(), "profileCombo")->isEnabled());
        QCOMPARE(m_server->requests.size(), 0);
    }

    // A share to Dropbox: the package goes up, the link is shown and copied, the temporary package goes.
    void shareToDropbox()
    {
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok"));
        m_server->on("POST", kUpload, HttpStandIn::json(200, "{\"path_display\":\"/x.quilm\"}"));
        m_server->on("POST", kLink, HttpStandIn::json(200, "{\"url\":\"https://dbx.example/s/shared\"}"));
        auto d = dialog();
        d->show();
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Last Week"));
        choose(d.get(), QStringLiteral("Dropbox"));
        QCOMPARE(child<QLabel>(d.get(), "dropboxStatusLabel")->text(), QStringLiteral("Signed in to Dropbox."));
        QCOMPARE(child<QPushButton>(d.get(), "dropboxAuthButton")->text(), QStringLiteral("Sign Out"));
        QCOMPARE(child<QPushButton>(d.get(), "shareButton")->text(), QStringLiteral("Share"));
        QFile stale(tempPackage(expectedName()));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
        stale.close();
        ModalAnswers answers({}, answerConfirmation(true));
        child<QPushButton>(d.get(), "shareButton")->click();
        auto *url = child<QLineEdit>(d.get(), "urlEdit");
        QTRY_VERIFY(url->isVisible());
        QCOMPARE(url->text(), QStringLiteral("https://dbx.example/s/shared"));
        QCOMPARE(QApplication::clipboard()->text(), url->text());
        QCOMPARE(status(d.get()), QStringLiteral("Upload complete. Link copied to clipboard."));
        const auto sent = m_server->requestsTo(kUpload);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().body.startsWith("PK"));
        QVERIFY(sent.first().headers.value("dropbox-api-arg").contains(expectedName().toUtf8()));
        QVERIFY(!QFileInfo::exists(tempPackage(expectedName())));
        QCOMPARE(answers.titles, QStringList{"Sharing Medical Data"});
        QCOMPARE(child<QPushButton>(d.get(), "closeButton")->text(), QStringLiteral("Close"));
        child<QPushButton>(d.get(), "copyLinkButton")->click();
        QCOMPARE(status(d.get()), QStringLiteral("Link copied to clipboard."));
        QVERIFY(d->grab().save(testfiles::picturePath(QStringLiteral("shareDialogLink.png"))));

        bool dropboxRemembered = false;
        for (const AppPreferenceRecord &record :
             AppPreferencesRepository().loadByCategory(QStringLiteral("ShareDialog")))
            dropboxRemembered |= record.key == QLatin1String("lastDestination") && record.value == QLatin1String("1");
        QVERIFY(dropboxRemembered);
        auto again = dialog();
        QCOMPARE(child<QComboBox>(again.get(), "destinationCombo")->currentText(), QStringLiteral("Dropbox"));
    }

    // A failed upload is told in a box; cancelling is not; the next share asks no second confirmation
    // and reports each upload once.
    void uploadFailedAndCancelled()
    {
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok"));
        HttpStandIn::Response stall;
        stall.stall = true;
        m_server->on("POST", kUpload, HttpStandIn::json(500, ""));
        m_server->on("POST", kUpload, stall);
        m_server->on("POST", kUpload, HttpStandIn::json(200, "{\"path_display\":\"/x.quilm\"}"));
        m_server->on("POST", kLink, HttpStandIn::json(200, "{\"url\":\"https://dbx.example/s/3\"}"));
        auto d = dialog();
        d->show();
        choose(d.get(), QStringLiteral("Dropbox"));
        auto *share = child<QPushButton>(d.get(), "shareButton");
        auto *close = child<QPushButton>(d.get(), "closeButton");
        ModalAnswers answers({}, answerConfirmation(true));
        share->click();
        QTRY_COMPARE(status(d.get()), QStringLiteral("Upload failed."));
        QCOMPARE(answers.titles, QStringList({"Sharing Medical Data", "Upload Failed"}));
        QVERIFY(answers.texts.at(1).startsWith(QLatin1String("Dropbox upload failed (HTTP 500): ")));
        QVERIFY(child<QProgressBar>(d.get(), "progressBar")->isVisible());
        QVERIFY(share->isEnabled() && child<QComboBox>(d.get(), "profileCombo")->isEnabled());
        QVERIFY(!QFileInfo::exists(tempPackage(expectedName(false))));

        share->click();
        QTRY_COMPARE(m_server->requestsTo(kUpload).size(), 2);
        close->click();
        QTRY_COMPARE(status(d.get()), QStringLiteral("Share cancelled."));
        QVERIFY(close->isEnabled() && share->isEnabled());
        QCOMPARE(close->text(), QStringLiteral("Cancel"));
        QVERIFY(!QFileInfo::exists(tempPackage(expectedName(false))));

        QSignalSpy copied(QApplication::clipboard(), &QClipboard::dataChanged);
        share->click();
        QTRY_VERIFY(child<QLineEdit>(d.get(), "urlEdit")->isVisible());
        QTest::qWait(20);
        QCOMPARE(copied.size(), 1);
        QCOMPARE(answers.titles, QStringList({"Sharing Medical Data", "Upload Failed"}));
        QVERIFY(d->isVisible());
    }

    // A 401 signs the user out; a failed sign-in afterwards is told on the page, not as a failed upload.
    void signInFailsAfterShare()
    {
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok"));
        m_server->on("POST", kUpload, HttpStandIn::json(401, ""));
        FakeBrowser browser;
        browser.state = FakeBrowser::State::Wrong;
        auto d = dialog();
        d->show();
        choose(d.get(), QStringLiteral("Dropbox"));
        ModalAnswers answers({}, answerConfirmation(true));
        child<QPushButton>(d.get(), "shareButton")->click();
        QTRY_COMPARE(status(d.get()), QStringLiteral("Upload failed."));
        QCOMPARE(answers.texts.value(1), QStringLiteral("Dropbox authentication expired. Please sign in again."));
        auto *label = child<QLabel>(d.get(), "dropboxStatusLabel");
        QVERIFY(!child<QPushButton>(d.get(), "shareButton")->isEnabled());

        child<QPushButton>(d.get(), "dropboxAuthButton")->click();
        QTRY_COMPARE(label->text(), QStringLiteral("Dropbox sign in failed."));
        QTest::qWait(50);
        QCOMPARE(answers.titles, QStringList({"Sharing Medical Data", "Upload Failed"}));
        QCOMPARE(status(d.get()), QStringLiteral("Upload failed."));
    }

    // Closing the dialog during an upload cancels it without a word and removes the temporary package.
    void closedDuringUpload()
    {
        storeSignIn(QStringLiteral("Dropbox"), QStringLiteral("tok"));
        HttpStandIn::Response stall;
        stall.stall = true;
        m_server->on("POST", kUpload, stall);
        auto d = dialog();
        d->show();
        choose(d.get(), QStringLiteral("Dropbox"));
        ModalAnswers answers({}, answerConfirmation(true));
        child<QPushButton>(d.get(), "shareButton")->click();
        QTRY_COMPARE(m_server->requestsTo(kUpload).size(), 1);
        QVERIFY(QFileInfo::exists(tempPackage(expectedName(false))));
        QTest::keyClick(d.get(), Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        d.reset();
        QTest::qWait(50);
        QCOMPARE(answers.titles, QStringList{"Sharing Medical Data"});
        QVERIFY(!QFileInfo::exists(tempPackage(expectedName(false))));
    }

    // The sign-in button signs in through the browser and out again; Share follows the state.
    void signInAndOut_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("signed in") << true;
        QTest::newRow("refused") << false;
    }
    void signInAndOut()
    {
        QFETCH(bool, succeeds);
        m_server->on("POST", QStringLiteral("/token"), HttpStandIn::json(200, "{\"access_token\":\"g\"}"));
        FakeBrowser browser;
        browser.abandon = true;
        auto d = dialog();
        d->show();
        choose(d.get(), QStringLiteral("Google Drive"));
        auto *label = child<QLabel>(d.get(), "googleDriveStatusLabel");
        auto *button = child<QPushButton>(d.get(), "googleDriveAuthButton");
        auto *share = child<QPushButton>(d.get(), "shareButton");
        QCOMPARE(label->text(), QStringLiteral("Sign in to Google Drive to upload and create a share link."));
        QVERIFY(!share->isEnabled());
        ModalAnswers answers;
        button->click();
        QCOMPARE(label->text(), QStringLiteral("Opening browser for sign in..."));
        QVERIFY(!button->isEnabled());
        QCOMPARE(browser.opened.size(), 1);
        // The browser comes back late: the button stays off until then.
        QTest::qWait(20);
        QVERIFY(!button->isEnabled());
        QTcpSocket socket;
        const QUrlQuery page(browser.opened.first());
        const QUrl redirect(page.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        QVERIFY(socket.waitForConnected(2000));
        const QByteArray state = succeeds ? page.queryItemValue(QStringLiteral("state")).toLatin1() : "forged";
        socket.write("GET /callback?code=c&state=" + state + " HTTP/1.1\r\n\r\n");
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(label->text(),
                 succeeds ? QStringLiteral("Signed in to Google Drive.")
                          : QStringLiteral("Google Drive sign in failed."));
        QCOMPARE(share->isEnabled(), succeeds);
        QCOMPARE(answers.titles, QStringList()); // a failed sign-in is told on the page only
        if (!succeeds)
            return;
        QCOMPARE(button->text(), QStringLiteral("Sign Out"));
        button->click();
        QCOMPARE(label->text(), QStringLiteral("Sign in to Google Drive to upload and create a share link."));
        QVERIFY(!share->isEnabled());
        QVERIFY(QSettings().value(QStringLiteral("CloudAuth/GoogleDrive/accessToken")).isNull());
    }
};

QUILM_TEST_MAIN(tst_shareDialog)
#include "tst_shareDialog.moc"
