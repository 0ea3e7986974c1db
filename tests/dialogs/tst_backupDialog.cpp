#include <QtTest>

#include "dialogs/backupDialog.h"

#include "DormLib/common/dataFolder.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/profiles/preferences.h"

#include "support/modalAnswers.h"
#include "support/recordedRows.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"
#include "support/zipListing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using namespace recordedrows;

namespace {

const QString kJo = QStringLiteral("Jo Smith/2");
const QString kEverything = QStringLiteral("Everything (including SD card backups)");

template <typename T> T *child(QObject *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

// Answers the security warning: ticks the box when understood and presses Continue, else Cancel.
// continueWasLocked tells whether Continue was disabled until the box was ticked.
ModalAnswers::DialogAnswer answerWarning(bool understood, bool *continueWasLocked = nullptr)
{
    return [understood, continueWasLocked](QWidget *modal) {
        if (modal->windowTitle() != QLatin1String("Security Warning"))
            return false;
        auto *buttons = modal->findChild<QDialogButtonBox *>();
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        if (continueWasLocked)
            *continueWasLocked = !ok->isEnabled() && ok->text() == QLatin1String("Continue");
        if (understood) {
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

class tst_backupDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
    qint64 m_jo = 0;
    qint64 m_empty = 0;

    std::unique_ptr<BackupDialog> dialog(const QString &selected = kJo)
    {
        BackupDialogHooks hooks;
        hooks.selectedProfileName = [selected] { return selected; };
        return std::make_unique<BackupDialog>(nullptr, hooks);
    }
    void session(qint64 machine, int number, const QDateTime &start)
    {
        const qint64 ms = start.toMSecsSinceEpoch();
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO sessions (session_id, machine_id, start_time, end_time, duration) "
                                          "VALUES (?, ?, ?, ?, 3600)"),
                           {number, machine, ms, ms + 3600000}));
    }
    static QStringList packages(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
        m_out = std::make_unique<QTemporaryDir>();
        QVERIFY(m_out->isValid());
        p_pref = new Preferences(QStringLiteral("Preferences"), QString());
        SetAppData(m_db->dir(), false);
        m_empty = addProfile(*m_db, QStringLiteral("Empty"));
        m_jo = addProfile(*m_db, kJo);
        const qint64 machine = addMachine(*m_db, m_jo, 1);
        QVERIFY(m_empty > 0 && m_jo > 0 && machine > 0);
        session(machine, 1, QDateTime(QDate(2024, 1, 10), QTime(22, 0)));
        // Before noon: still the night of 31 March.
        session(machine, 2, QDateTime(QDate(2025, 4, 1), QTime(9, 0)));
    }
    void cleanup()
    {
        delete p_pref;
        p_pref = nullptr;
        m_out.reset();
        m_db.reset();
    }

    // Presets count back from the last session day (noon day split) and lock the dates; Custom
    // keeps them and unlocks them; a profile without sessions gets today.
    void rangePresets_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate last(2025, 3, 31);
        QTest::newRow("everything") << kJo << kEverything << QDate(2024, 1, 10) << last;
        QTest::newRow("day") << kJo << "Most Recent Day" << last << last;
        QTest::newRow("week") << kJo << "Last Week" << QDate(2025, 3, 25) << last;
        QTest::newRow("fortnight") << kJo << "Last Fortnight" << QDate(2025, 3, 18) << last;
        QTest::newRow("month from 31 March") << kJo << "Last Month" << QDate(2025, 3, 1) << last;
        QTest::newRow("6 months") << kJo << "Last 6 Months" << QDate(2024, 10, 1) << last;
        QTest::newRow("year") << kJo << "Last Year" << QDate(2024, 4, 1) << last;
        const QDate today = QDate::currentDate();
        QTest::newRow("no sessions, everything") << "Empty" << kEverything << today << today;
        QTest::newRow("no sessions, day") << "Empty" << "Most Recent Day" << today << today;
        QTest::newRow("no sessions, month") << "Empty" << "Last Month" << today.addMonths(-1).addDays(1) << today;
        QTest::newRow("no profile selected") << "Nobody" << "Last Week" << today.addDays(-6) << today;
    }
    void rangePresets()
    {
        QFETCH(QString, profile);
        QFETCH(QString, preset);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        auto d = dialog(profile);
        auto *range = child<QComboBox>(d.get(), "rangeCombo");
        auto *fromDate = child<QDateEdit>(d.get(), "fromDate");
        auto *toDate = child<QDateEdit>(d.get(), "toDate");
        range->setCurrentText(QStringLiteral("Custom"));
        QVERIFY(fromDate->isEnabled() && toDate->isEnabled());
        range->setCurrentText(preset);
        QCOMPARE(range->currentText(), preset);
        QCOMPARE(fromDate->date(), from);
        QCOMPARE(toDate->date(), to);
        QVERIFY(!fromDate->isEnabled() && !toDate->isEnabled());
        fromDate->setDate(QDate(2020, 2, 2));
        range->setCurrentText(QStringLiteral("Custom"));
        QCOMPARE(fromDate->date(), QDate(2020, 2, 2));
        QCOMPARE(toDate->date(), to);
        QVERIFY(fromDate->isEnabled() && toDate->isEnabled());
    }

    // The suggested file name, or why there is none; Backup is offered exactly with a name.
    void fileNamePreview_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("folder"); // "OUT": the output folder
        QTest::addColumn<bool>("privacy");
        QTest::addColumn<bool>("simplify");
        QTest::addColumn<QString>("name"); // a pattern
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("long") << kJo << "OUT" << false << false
                              << "profile_Jo_Smith_2_20250302_20250304_\\d{8}_\\d{6}\\.quilm" << QString();
        QTest::newRow("simplified") << kJo << "OUT" << false << true << "profile_Jo_Smith_2_20250302_3\\.quilm"
                                    << QString();
        QTest::newRow("private") << kJo << "OUT" << true << true << "profile_p%1_20250302_3\\.quilm" << QString();
        QTest::newRow("no folder") << kJo << "" << false << false << "" << "(select a directory first)";
        QTest::newRow("blank folder") << kJo << "   " << false << false << "" << "(select a directory first)";
        QTest::newRow("missing folder") << kJo << "OUT/gone" << false << false << "" << "(directory does not exist)";
        QTest::newRow("no profile") << "Nobody" << "OUT" << false << false << "" << "(no profile selected)";
    }
    void fileNamePreview()
    {
        QFETCH(QString, profile);
        QFETCH(QString, folder);
        QFETCH(bool, privacy);
        QFETCH(bool, simplify);
        QFETCH(QString, name);
        QFETCH(QString, placeholder);
        auto d = dialog(profile);
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Custom"));
        child<QDateEdit>(d.get(), "fromDate")->setDate(QDate(2025, 3, 2));
        child<QDateEdit>(d.get(), "toDate")->setDate(QDate(2025, 3, 4));
        child<QCheckBox>(d.get(), "privacyCheck")->setChecked(privacy);
        child<QCheckBox>(d.get(), "simplifyCheck")->setChecked(simplify);
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(folder.replace(QLatin1String("OUT"), m_out->path()));
        auto *file = child<QLineEdit>(d.get(), "filenameEdit");
        auto *backup = child<QPushButton>(d.get(), "backupButton");
        if (placeholder.isEmpty()) {
            name.replace(QLatin1String("%1"), QString::number(m_jo));
            QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(name)).match(file->text()).hasMatch(),
                     qPrintable(file->text()));
            QVERIFY(file->isEnabled() && backup->isEnabled());
            file->setText(QStringLiteral("  "));
            QVERIFY(!backup->isEnabled());
        } else {
            QCOMPARE(file->text(), QString());
            QCOMPARE(file->placeholderText(), placeholder);
            QVERIFY(!file->isEnabled() && !backup->isEnabled());
        }
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "0.0 KB";
        QTest::newRow("just below 1 MiB") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.0 MB";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(BackupDialog::sizeText(bytes), text);
    }

    // Browse remembers the folder; a later dialog starts there unless it has gone.
    void browseRemembersFolder()
    {
        const QString chosen = m_out->filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        {
            auto d = dialog();
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *files = qobject_cast<QFileDialog *>(modal);
                if (!files)
                    return false;
                files->setDirectory(chosen);
                QMetaObject::invokeMethod(files, &QDialog::accept, Qt::QueuedConnection);
                return true;
            });
            child<QPushButton>(d.get(), "browseButton")->click();
            QCOMPARE(QDir(child<QLineEdit>(d.get(), "outputDirEdit")->text()), QDir(chosen));
            QVERIFY(child<QPushButton>(d.get(), "backupButton")->isEnabled());
        }
        auto again = dialog();
        QCOMPARE(QDir(child<QLineEdit>(again.get(), "outputDirEdit")->text()), QDir(chosen));
        QVERIFY(QDir(chosen).removeRecursively());
        auto gone = dialog();
        QCOMPARE(child<QLineEdit>(gone.get(), "outputDirEdit")->text(), QString());
    }

    // A range backup, after the warning is understood: the package lands in the folder under the
    // typed name without its folder part, and the dialog closes accepted.
    void backupWritesPackage()
    {
        auto d = dialog();
        d->show();
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Last Week"));
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(m_out->path());
        child<QLineEdit>(d.get(), "filenameEdit")->setText(QStringLiteral(" elsewhere/mine.quilm "));
        bool locked = false;
        ModalAnswers answers({}, answerWarning(true, &locked));
        child<QPushButton>(d.get(), "backupButton")->click();
        QVERIFY(locked);
        const QString package = m_out->filePath(QStringLiteral("mine.quilm"));
        QCOMPARE(packages(m_out->path()), QStringList{QStringLiteral("mine.quilm")});
        QVERIFY(testzip::entryNames(package).contains(QStringLiteral("manifest.json")));
        QCOMPARE(answers.titles, QStringList({"Security Warning", "Backup Complete"}));
        QCOMPARE(answers.texts.at(1), QStringLiteral("Backup created successfully.\n\nFile: %1\nSize: %2")
                                          .arg(package, BackupDialog::sizeText(QFileInfo(package).size())));
        QCOMPARE(child<QProgressBar>(d.get(), "progressBar")->value(), 100);
        QCOMPARE(child<QLabel>(d.get(), "statusLabel")->text(), QStringLiteral("Backup complete."));
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(!d->isVisible());
    }

    // The longest profile names give a suggested name that fits one path component, and the backup
    // under it is written.
    void longProfileName_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("simplify");
        const QString ascii(255, QLatin1Char('a'));
        const QString twoByte = QString(127, QChar(0x00e9)) + QLatin1Char('a');
        QTest::newRow("ascii") << ascii << false;
        QTest::newRow("ascii, simplified") << ascii << true;
        QTest::newRow("two-byte letters") << twoByte << false;
        QTest::newRow("two-byte letters, simplified") << twoByte << true;
    }
    void longProfileName()
    {
        QFETCH(QString, profile);
        QFETCH(bool, simplify);
        const qint64 id = addProfile(*m_db, profile);
        QVERIFY(id > 0);
        session(addMachine(*m_db, id, 5), 1, QDateTime(QDate(2025, 3, 2), QTime(22, 0)));
        auto d = dialog(profile);
        d->show();
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Custom"));
        child<QDateEdit>(d.get(), "fromDate")->setDate(QDate(2025, 3, 2));
        child<QDateEdit>(d.get(), "toDate")->setDate(QDate(2025, 3, 4));
        child<QCheckBox>(d.get(), "simplifyCheck")->setChecked(simplify);
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(m_out->path());
        const QString name = child<QLineEdit>(d.get(), "filenameEdit")->text();
        QVERIFY2(name.toUtf8().size() <= 255 && name.toUtf8().size() > 252, qPrintable(name));
        QVERIFY(profile.startsWith(name.mid(8).section(QLatin1Char('_'), 0, 0)));

        ModalAnswers answers({}, answerWarning(true));
        child<QPushButton>(d.get(), "backupButton")->click();
        QCOMPARE(answers.titles, QStringList({"Security Warning", "Backup Complete"}));
        QCOMPARE(packages(m_out->path()), QStringList{name});
        QVERIFY(testzip::entryNames(m_out->filePath(name)).contains(QStringLiteral("manifest.json")));
    }

    // Whatever the profile's name, the dialog fits a small screen: the name it shows is cut, the
    // file name it offers stays whole.
    void fitsASmallScreen_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::newRow("ascii") << QString(255, QLatin1Char('a'));
        QTest::newRow("three-byte letters") << QString(85, QChar(0x1ea0));
    }
    void fitsASmallScreen()
    {
        QFETCH(QString, profile);
        QCOMPARE(profile.toUtf8().size(), 255);
        QVERIFY(addProfile(*m_db, profile) > 0);
        auto d = dialog(profile);
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(m_out->path());
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QVERIFY2(d->sizeHint().width() <= 1280 && d->sizeHint().height() <= 800,
                 qPrintable(QStringLiteral("%1x%2").arg(d->sizeHint().width()).arg(d->sizeHint().height())));
        QVERIFY2(d->width() <= 1280 && d->height() <= 800,
                 qPrintable(QStringLiteral("%1x%2").arg(d->width()).arg(d->height())));
        QCOMPARE(child<QComboBox>(d.get(), "profileCombo")->currentText(), profile);
        const QString name = child<QLineEdit>(d.get(), "filenameEdit")->text();
        QVERIFY2(name.toUtf8().size() <= 255 && name.toUtf8().size() > 252, qPrintable(name));
        for (const char *button : {"backupButton", "closeButton"}) {
            const QWidget *shown = child<QPushButton>(d.get(), button);
            QVERIFY(d->rect().contains(QRect(shown->mapTo(d.get(), QPoint(0, 0)), shown->size())));
        }
        QVERIFY(d->grab().save(testfiles::picturePath(
            QStringLiteral("backupDialogLongName_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')))));
    }

    // What stops a backup before it starts leaves the dialog as it was and writes nothing.
    void backupRefused_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("text");
        QTest::newRow("no profile") << "Nobody" << true << QStringList{"Backup Profile"} << "No profile selected.";
        QTest::newRow("no folder") << kJo << false << QStringList{"Backup Profile"}
                                   << "Please select an output directory.";
        QTest::newRow("warning cancelled") << kJo << true << QStringList{"Security Warning"} << "";
    }
    void backupRefused()
    {
        QFETCH(QString, profile);
        QFETCH(bool, folder);
        QFETCH(QStringList, titles);
        QFETCH(QString, text);
        auto d = dialog(profile);
        d->show();
        if (folder)
            child<QLineEdit>(d.get(), "outputDirEdit")->setText(m_out->path());
        ModalAnswers answers({}, answerWarning(false));
        d->on_backupButton_clicked();
        QCOMPARE(answers.titles, titles);
        QCOMPARE(answers.texts.value(0), text);
        QCOMPARE(packages(m_out->path()), QStringList());
        QCOMPARE(child<QLabel>(d.get(), "statusLabel")->text(), QString());
        QVERIFY(child<QComboBox>(d.get(), "profileCombo")->isEnabled());
        QVERIFY(d->isVisible());
    }

    // A failing backup is shown, in one box that says why, and the dialog stays open for another try.
    void failureShown_data()
    {
        QTest::addColumn<bool>("cardName"); // a card file named as no backup can carry, else the folder goes
        QTest::newRow("output folder gone") << false;
        QTest::newRow("card file name no backup carries") << true;
    }
    void failureShown()
    {
        QFETCH(bool, cardName);
        const QString folder = m_out->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(folder));
        const QString card = p_pref->Expand(QStringLiteral("{home}/Profiles/")) + kJo + QStringLiteral("/M1");
        if (cardName)
            QVERIFY(testfiles::writeFile(card + QStringLiteral("/C:colon"), "card"));
        auto d = dialog();
        d->show();
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(folder);
        if (cardName)
            child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(kEverything);
        else
            QVERIFY(QDir(folder).removeRecursively()); // the stick was pulled
        ModalAnswers answers({}, answerWarning(true));
        child<QPushButton>(d.get(), "backupButton")->click();
        QCOMPARE(answers.titles, QStringList({"Security Warning", "Backup Failed"}));
        const QString why = cardName
            ? QStringLiteral(
                  "The name of %1/C:colon holds a character that a backup cannot carry: a control "
                  "character, \"\\\" or \":\". No backup was made.")
                  .arg(card)
            : QStringLiteral("Output directory does not exist: %1").arg(folder);
        QCOMPARE(answers.texts.at(1), QStringLiteral("The backup could not be completed.\n\n") + why);
        if (cardName)
            QCOMPARE(packages(folder), QStringList());
        QCOMPARE(child<QLabel>(d.get(), "statusLabel")->text(), QStringLiteral("Backup failed."));
        QCOMPARE(child<QProgressBar>(d.get(), "progressBar")->value(), 0);
        for (const char *name : {"backupButton", "profileCombo", "rangeCombo", "browseButton", "filenameEdit",
                                 "closeButton"})
            QVERIFY2(d->findChild<QWidget *>(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(d->isVisible());
    }

    // Cancel during a run stops it without a box and without a package; a second run then works.
    void cancelDuringRun()
    {
        auto d = dialog();
        d->show();
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(m_out->path());
        auto *close = child<QPushButton>(d.get(), "closeButton");
        QString shown;
        auto cancelOnce = connect(child<QProgressBar>(d.get(), "progressBar"), &QProgressBar::valueChanged, close,
                                  [&](int value) {
                                      if (value < 10 || !shown.isEmpty())
                                          return;
                                      close->click();
                                      shown = close->text() + (close->isEnabled() ? " enabled" : " disabled");
                                  });
        {
            ModalAnswers answers({}, answerWarning(true));
            child<QPushButton>(d.get(), "backupButton")->click();
            QCOMPARE(answers.titles, QStringList{"Security Warning"});
        }
        QCOMPARE(shown, QStringLiteral("Cancelling... disabled"));
        QCOMPARE(child<QLabel>(d.get(), "statusLabel")->text(), QStringLiteral("Backup cancelled."));
        QCOMPARE(close->text(), QStringLiteral("Cancel"));
        QVERIFY(close->isEnabled() && d->isVisible());
        QCOMPARE(packages(m_out->path()), QStringList());

        disconnect(cancelOnce);
        ModalAnswers answers({}, answerWarning(true));
        child<QPushButton>(d.get(), "backupButton")->click();
        QCOMPARE(answers.titles, QStringList({"Security Warning", "Backup Complete"}));
        QCOMPARE(packages(m_out->path()).size(), 1);
        QVERIFY(!d->isVisible());
    }

    void render()
    {
        auto d = dialog();
        child<QLineEdit>(d.get(), "outputDirEdit")->setText(m_out->path());
        d->show();
        QVERIFY(d->grab().save(testfiles::picturePath(QStringLiteral("backupDialog.png"))));
    }
};

QUILM_TEST_MAIN(tst_backupDialog)
#include "tst_backupDialog.moc"
