#include <QtTest>

#include "dialogs/journalNotesDialog.h"

#include "support/modalAnswers.h"
#include "support/testDatabase.h"
#include "support/testFiles.h"
#include "support/testMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <memory>

namespace {

// Journal rows of one profile: a journal machine, sessions and their settings.
class JournalRows
{
public:
    JournalRows(TestDatabase &db, const QString &name) : m_db(db)
    {
        db.exec(QStringLiteral("INSERT INTO profiles (username, data_folder) VALUES (?, ?)"), {name, name});
        profileId = db.scalar(QStringLiteral("SELECT id FROM profiles WHERE username = ?"), {name}).toLongLong();
        db.exec(QStringLiteral("INSERT INTO machines (profile_id, machine_id, loader_name, machine_type) "
                               "VALUES (?, ?, 'Journal', 4)"),
                {profileId, profileId});
        m_machine = db.scalar(QStringLiteral("SELECT id FROM machines WHERE profile_id = ?"), {profileId}).toLongLong();
    }

    // A journal session starting at the local date and time; returns its row id.
    qint64 session(const QDateTime &start)
    {
        const qint64 ms = start.toMSecsSinceEpoch();
        m_db.exec(QStringLiteral("INSERT INTO sessions (session_id, machine_id, start_time, end_time, duration) "
                                 "VALUES (?, ?, ?, ?, 0)"),
                  {++m_nextSession, m_machine, ms, ms});
        return m_db.scalar(QStringLiteral("SELECT MAX(id) FROM sessions")).toLongLong();
    }

    void setting(qint64 session, int channel, double value, const QVariant &json = QVariant())
    {
        m_db.exec(QStringLiteral("INSERT INTO session_settings (session_id, profile_id, channel_id, value, json_value) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {session, profileId, channel, value, json});
    }

    // A day's entry at 20:00: notes (none when null), feelings and weight (none when 0).
    void day(const QDate &date, const QString &notes, int feelings = 0, double weight = 0)
    {
        const qint64 s = session(QDateTime(date, QTime(20, 0)));
        if (!notes.isNull())
            setting(s, 0xD000, 0, notes);
        if (feelings)
            setting(s, 0x807, feelings);
        if (weight > 0)
            setting(s, 0x803, weight);
    }

    void preference(const QString &key, const QString &value)
    {
        m_db.exec(QStringLiteral("INSERT INTO profile_preferences (profile_id, category, key, value) "
                                 "VALUES (?, 'Profile', ?, ?)"),
                  {profileId, key, value});
    }

    qint64 profileId = 0;

private:
    TestDatabase &m_db;
    qint64 m_machine = 0;
    int m_nextSession = 0;
};

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

QString longDate(const QDate &date)
{
    return QLocale::system().toString(date, QLocale::LongFormat);
}

} // namespace

class tst_journalNotesDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_out;

    std::unique_ptr<JournalNotesDialog> dialog(const QString &selected)
    {
        return std::make_unique<JournalNotesDialog>(nullptr, [selected] { return selected; });
    }
    template <typename T> static T *child(QObject *dialog, const char *name)
    {
        return dialog->findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        QVERIFY(m_db->open());
    }
    void cleanup() { m_db.reset(); }

    void htmlFileLineByLine()
    {
        JournalRows rows(*m_db, QStringLiteral("A<&B"));
        rows.day(QDate(2024, 3, 1), QStringLiteral("<html><head><style>p{}</style></head><body style=\"x\">\n"
                                                   "<p>Slept <b>well</b></p>\n</body></html>"));
        rows.day(QDate(2024, 3, 2), QStringLiteral("   \n"), 73, 80.0); // extras only: skipped while off
        rows.day(QDate(2024, 3, 3), QStringLiteral("plain & simple"));
        rows.day(QDate(2024, 3, 9), QStringLiteral("outside the range"));
        auto d = dialog(QStringLiteral("A<&B"));
        QCOMPARE(child<QComboBox>(d.get(), "profileCombo")->currentText(), QStringLiteral("A<&B"));

        const QString path = m_out.filePath(QStringLiteral("notes.html"));
        QCOMPARE(d->writeHtml(path, QDate(2024, 3, 1), QDate(2024, 3, 5)), 2);
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.mid(0, 5), QStringList({"<!DOCTYPE html>", "<html lang=\"en\">", "<head>",
                                               "<meta charset=\"utf-8\">", "<title>Journal Notes</title>"}));
        QCOMPARE(lines.at(6), QStringLiteral("body  { font-family: sans-serif; font-size: 10pt; max-width: 800px; "
                                             "margin: 2em auto; padding: 0 1em; }"));
        QCOMPARE(lines.at(15), QStringLiteral("<body>"));
        QCOMPARE(lines.mid(16), QStringList({
                                    QStringLiteral("<h1>Journal Notes — A&lt;&amp;B</h1>"),
                                    QStringLiteral("<p class=\"meta\">From %1 to %2</p>")
                                        .arg(longDate(QDate(2024, 3, 1)), longDate(QDate(2024, 3, 5))),
                                    QStringLiteral("<p class=\"day\">%1</p>").arg(longDate(QDate(2024, 3, 1))),
                                    QStringLiteral("<div class=\"notes\"><p>Slept <b>well</b></p></div>"),
                                    QStringLiteral("<p class=\"day\">%1</p>").arg(longDate(QDate(2024, 3, 3))),
                                    QStringLiteral("<div class=\"notes\">plain & simple</div>"),
                                    QStringLiteral("</body>"),
                                    QStringLiteral("</html>"),
                                    QString(),
                                }));
    }

    void extrasAndMarkdown()
    {
        JournalRows rows(*m_db, QStringLiteral("A<&B"));
        rows.preference(QStringLiteral("ZombieMode"), QStringLiteral("True"));
        rows.preference(QStringLiteral("UnitSystem"), QStringLiteral("1"));
        rows.day(QDate(2024, 3, 1), QStringLiteral("<p>Good <b>night</b></p>"), 73, 80.0);
        rows.day(QDate(2024, 3, 2), QString(), 0, 0.0);        // neither notes nor extras
        rows.day(QDate(2024, 3, 3), QStringLiteral("<p></p>"), 0, 0.0); // no Markdown, counts only in HTML
        auto d = dialog(QStringLiteral("A<&B"));
        child<QCheckBox>(d.get(), "extraDataCheck")->setChecked(true);

        const QString md = m_out.filePath(QStringLiteral("notes.md"));
        QCOMPARE(d->writeMarkdown(md, QDate(2024, 3, 1), QDate(2024, 3, 3)), 1);
        QCOMPARE(fileLines(md), QStringList({
                                    QStringLiteral("# Journal Notes — A<&B"),
                                    QString(),
                                    QStringLiteral("From %1 to %2")
                                        .arg(longDate(QDate(2024, 3, 1)), longDate(QDate(2024, 3, 3))),
                                    QString(),
                                    QStringLiteral("##### ") + longDate(QDate(2024, 3, 1)),
                                    QString(),
                                    QStringLiteral("Good **night**"),
                                    QString(),
                                    QStringLiteral("*Feelings: 73/100  Weight: 80.0 kg*"),
                                    QString(),
                                    QString(),
                                }));
        const QString html = m_out.filePath(QStringLiteral("notes.html"));
        QCOMPARE(d->writeHtml(html, QDate(2024, 3, 1), QDate(2024, 3, 3)), 2);
        QVERIFY(fileLines(html).contains(
            QStringLiteral("<p class=\"metrics\">Feelings: 73/100  Weight: 80.0 kg</p>")));
    }

    void formatExtraData_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("feelings");
        QTest::addColumn<bool>("outOf100");
        QTest::addColumn<bool>("metric");
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("expected");
        QTest::newRow("out of 100") << true << 73 << true << true << 0.0 << "Feelings: 73/100";
        QTest::newRow("out of 10") << true << 73 << false << true << 0.0 << "Feelings: 7.3/10";
        QTest::newRow("kg") << true << 0 << false << true << 80.0 << "Weight: 80.0 kg";
        QTest::newRow("lbs") << true << 0 << false << false << 80.0 << "Weight: 176.4 lbs";
        QTest::newRow("both") << true << 50 << true << true << 70.25 << "Feelings: 50/100  Weight: 70.3 kg";
        QTest::newRow("nothing") << true << 0 << true << true << 0.0 << "";
        QTest::newRow("unchecked") << false << 73 << true << true << 80.0 << "";
    }
    void formatExtraData()
    {
        QFETCH(bool, checked);
        QFETCH(int, feelings);
        QFETCH(bool, outOf100);
        QFETCH(bool, metric);
        QFETCH(double, weight);
        QFETCH(QString, expected);
        auto d = dialog(QString());
        child<QCheckBox>(d.get(), "extraDataCheck")->setChecked(checked);
        QCOMPARE(d->formatExtraData(feelings, outOf100, metric, weight), expected);
    }

    void unitsFromProfilePreferences_data()
    {
        QTest::addColumn<QString>("zombie");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("expected");
        QTest::newRow("false, 2") << "false" << "2" << "Feelings: 7.3/10  Weight: 176.4 lbs";
        QTest::newRow("1, 1") << "1" << "1" << "Feelings: 73/100  Weight: 80.0 kg";
        QTest::newRow("none") << QString() << QString() << "Feelings: 7.3/10  Weight: 176.4 lbs";
    }
    void unitsFromProfilePreferences()
    {
        QFETCH(QString, zombie);
        QFETCH(QString, units);
        QFETCH(QString, expected);
        JournalRows rows(*m_db, QStringLiteral("p"));
        if (!zombie.isNull())
            rows.preference(QStringLiteral("ZombieMode"), zombie);
        if (!units.isNull())
            rows.preference(QStringLiteral("UnitSystem"), units);
        rows.day(QDate(2024, 3, 1), QString(), 73, 80.0);
        auto d = dialog(QStringLiteral("p"));
        child<QCheckBox>(d.get(), "extraDataCheck")->setChecked(true);
        const QString path = m_out.filePath(QStringLiteral("units.md"));
        QCOMPARE(d->writeMarkdown(path, QDate(2024, 3, 1), QDate(2024, 3, 1)), 1);
        QCOMPARE(fileLines(path).at(6), QLatin1Char('*') + expected + QLatin1Char('*'));
    }

    void extractBody_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain text") << " plain " << " plain ";
        QTest::newRow("body") << "<body a=1>\n x \n</body>" << "x";
        QTest::newRow("last close") << "<body>a</body>b</body>" << "a</body>b";
        QTest::newRow("empty body") << "<p>t</p><body></body>" << "<p>t</p><body></body>";
        QTest::newRow("no close") << "<body>text" << "<body>text";
    }
    void extractBody()
    {
        QFETCH(QString, notes);
        QFETCH(QString, expected);
        QCOMPARE(JournalNotesDialog::extractBody(notes), expected);
    }

    void rangePresets_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QDate>("lastDay");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDate march31(2024, 3, 31);
        QTest::newRow("All") << "All" << march31 << QDate(2023, 12, 25) << march31;
        QTest::newRow("Last Week") << "Last Week" << march31 << QDate(2024, 3, 25) << march31;
        QTest::newRow("Last Month") << "Last Month" << march31 << QDate(2024, 3, 1) << march31;
        QTest::newRow("Last 6 Months") << "Last 6 Months" << march31 << QDate(2023, 10, 1) << march31;
        QTest::newRow("Last Year leap") << "Last Year" << QDate(2024, 2, 29) << QDate(2023, 3, 1)
                                        << QDate(2024, 2, 29);
    }
    void rangePresets()
    {
        QFETCH(QString, preset);
        QFETCH(QDate, lastDay);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        JournalRows rows(*m_db, QStringLiteral("p"));
        rows.day(QDate(2023, 12, 25), QString()); // every journal session counts, notes or not
        rows.day(lastDay, QStringLiteral("x"));
        auto d = dialog(QStringLiteral("p"));
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(preset);
        QCOMPARE(child<QDateEdit>(d.get(), "fromDate")->date(), from);
        QCOMPARE(child<QDateEdit>(d.get(), "toDate")->date(), to);
        QVERIFY(child<QPushButton>(d.get(), "exportButton")->isEnabled());
        QVERIFY(!child<QDateEdit>(d.get(), "fromDate")->isEnabled());
    }

    void journalDayStartsAtNoon()
    {
        JournalRows rows(*m_db, QStringLiteral("p"));
        rows.session(QDateTime(QDate(2024, 3, 20), QTime(11, 59)));
        rows.session(QDateTime(QDate(2024, 3, 22), QTime(12, 0)));
        auto d = dialog(QStringLiteral("p"));
        QCOMPARE(child<QDateEdit>(d.get(), "fromDate")->date(), QDate(2024, 3, 19));
        QCOMPARE(child<QDateEdit>(d.get(), "toDate")->date(), QDate(2024, 3, 22));
    }

    void noJournalOrNoProfile_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::newRow("profile without journal days") << "p";
        QTest::newRow("no profile selected") << "";
    }
    void noJournalOrNoProfile()
    {
        QFETCH(QString, selected);
        JournalRows rows(*m_db, QStringLiteral("p"));
        auto d = dialog(selected);
        auto *exportButton = child<QPushButton>(d.get(), "exportButton");
        auto *fromDate = child<QDateEdit>(d.get(), "fromDate");
        QVERIFY(!exportButton->isEnabled());
        QCOMPARE(child<QLabel>(d.get(), "statusLabel")->text(), QStringLiteral("No journal notes found for this profile."));
        QCOMPARE(fromDate->date(), fromDate->minimumDate());
        QCOMPARE(fromDate->text(), QStringLiteral(" "));

        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Custom"));
        QVERIFY(exportButton->isEnabled());
        QVERIFY(fromDate->isEnabled());
        QVERIFY(child<QLabel>(d.get(), "statusLabel")->text().isEmpty());

        // An empty range still writes the frame of the document.
        const QString path = m_out.filePath(QStringLiteral("empty.html"));
        QCOMPARE(d->writeHtml(path, QDate(2024, 1, 1), QDate(2024, 1, 2)), 0);
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.at(16), selected.isEmpty() ? QStringLiteral("<h1>Journal Notes</h1>")
                                                  : QStringLiteral("<h1>Journal Notes — p</h1>"));
        QCOMPARE(lines.mid(18), QStringList({"</body>", "</html>", ""}));
    }

    void unwritableFile()
    {
        auto d = dialog(QString());
        QCOMPARE(d->writeHtml(m_out.filePath(QStringLiteral("missing/notes.html")), QDate(2024, 1, 1),
                              QDate(2024, 1, 2)),
                 -1);
        QCOMPARE(d->writeMarkdown(m_out.filePath(QStringLiteral("missing/notes.md")), QDate(2024, 1, 1),
                                  QDate(2024, 1, 2)),
                 -1);
        QVERIFY(!QFileInfo::exists(m_out.filePath(QStringLiteral("missing"))));
    }

    void storedSettings_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        QTest::newRow("true") << "true" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("True") << "True" << false;
        QTest::newRow("false") << "false" << false;
    }
    void storedSettings()
    {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        for (const char *key : {"openAfterExport", "extraData"})
            m_db->exec(QStringLiteral("INSERT INTO app_preferences (category, key, value) VALUES "
                                      "('JournalNotesDialog', ?, ?)"),
                       {QString::fromLatin1(key), stored});
        auto d = dialog(QString());
        QCOMPARE(child<QCheckBox>(d.get(), "openAfterExportCheck")->isChecked(), checked);
        QCOMPARE(child<QCheckBox>(d.get(), "extraDataCheck")->isChecked(), checked);
    }

    void exportRefusesReversedRangeAndCancelStoresNothing()
    {
        JournalRows rows(*m_db, QStringLiteral("p"));
        auto d = dialog(QStringLiteral("p"));
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Custom"));
        child<QDateEdit>(d.get(), "fromDate")->setDate(QDate(2024, 3, 2));
        child<QDateEdit>(d.get(), "toDate")->setDate(QDate(2024, 3, 1));
        {
            ModalAnswers answers;
            child<QPushButton>(d.get(), "exportButton")->click();
            QCOMPARE(answers.texts, QStringList({"The start date must not be later than the end date."}));
        }
        // Nobody answers the file chooser: Cancel, and no setting is stored.
        child<QDateEdit>(d.get(), "toDate")->setDate(QDate(2024, 3, 3));
        child<QPushButton>(d.get(), "exportButton")->click();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM app_preferences WHERE category = "
                                             "'JournalNotesDialog'"))
                     .toInt(),
                 0);
        QCOMPARE(child<QPushButton>(d.get(), "closeButton")->text(), QStringLiteral("Cancel"));
    }

    // A chosen file: the settings are stored first, the document written, the outcome told, and
    // Cancel becomes Close.
    void exportToChosenFile_data()
    {
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("told");
        QTest::newRow("html") << false << QDate(2024, 3, 5) << "Exported notes for 1 day(s).";
        QTest::newRow("markdown") << true << QDate(2024, 3, 5) << "Exported notes for 1 day(s).";
        QTest::newRow("no days") << false << QDate(2024, 3, 2) << "No journal notes found in this date range.";
    }
    void exportToChosenFile()
    {
        QFETCH(bool, markdown);
        QFETCH(QDate, to);
        QFETCH(QString, told);
        JournalRows rows(*m_db, QStringLiteral("p"));
        rows.day(QDate(2024, 3, 3), QStringLiteral("<p>note</p>"));
        auto d = dialog(QStringLiteral("p"));
        child<QComboBox>(d.get(), "rangeCombo")->setCurrentText(QStringLiteral("Custom"));
        child<QDateEdit>(d.get(), "fromDate")->setDate(QDate(2024, 3, 1));
        child<QDateEdit>(d.get(), "toDate")->setDate(to);
        child<QRadioButton>(d.get(), markdown ? "markdownRadio" : "htmlRadio")->setChecked(true);
        child<QCheckBox>(d.get(), "extraDataCheck")->setChecked(true);

        const QString folder = m_out.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + (markdown ? QStringLiteral("/n.md") : QStringLiteral("/n.html"));
        QString offered;
        {
            ModalAnswers answers({}, [&](QWidget *modal) {
                auto *chooser = qobject_cast<QFileDialog *>(modal);
                if (!chooser)
                    return false;
                offered = QFileInfo(chooser->selectedFiles().value(0)).fileName();
                chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file);
                QMetaObject::invokeMethod(chooser, &QDialog::accept, Qt::QueuedConnection);
                return true;
            });
            child<QPushButton>(d.get(), "exportButton")->click();
            // The file chooser, then the box telling the outcome.
            QCOMPARE(answers.texts, QStringList({QString(), told}));
        }
        QCOMPARE(offered, QStringLiteral("p_journal_notes_20240301_%1.%2")
                              .arg(to.toString(QStringLiteral("yyyyMMdd")), markdown ? "md" : "html"));
        QVERIFY(fileLines(file).size() > 3);
        QCOMPARE(child<QPushButton>(d.get(), "closeButton")->text(), QStringLiteral("Close"));
        const auto stored = [this](const char *key) {
            return m_db->scalar(QStringLiteral("SELECT value FROM app_preferences WHERE category = "
                                               "'JournalNotesDialog' AND key = ?"),
                                {QString::fromLatin1(key)})
                .toString();
        };
        QCOMPARE(stored("lastDir"), QFileInfo(file).absolutePath());
        QCOMPARE(stored("extraData"), QStringLiteral("true"));
        QCOMPARE(stored("openAfterExport"), QStringLiteral("false"));
    }

    void rendersReadably()
    {
        JournalRows rows(*m_db, QStringLiteral("p"));
        rows.day(QDate(2024, 3, 1), QStringLiteral("x"));
        auto d = dialog(QStringLiteral("p"));
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QVERIFY(d->grab().save(testfiles::picturePath(QStringLiteral("journalNotesDialog.png"))));
    }
};

QUILM_TEST_MAIN(tst_journalNotesDialog)
#include "tst_journalNotesDialog.moc"
