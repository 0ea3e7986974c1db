#include "dialogs/journalNotesDialog.h"

#include "DormLib/common/fileUtils.h"
#include "DormLib/common/logger.h"
#include "DormLib/common/messageBox.h"
#include "DormLib/database/appPreferencesRepository.h"
#include "DormLib/database/databaseManager.h"
#include "DormLib/database/profileRepository.h"
#include "DormLib/profiles/profile.h"
#include "DormLib/profiles/userInfo.h"
#include "dialogs/elidingComboBox.h"
#include "dialogs/newProfile.h"
#include "dialogs/profileDialogFields.h"
#include "dialogs/saveFileChoice.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kCategory = QStringLiteral("JournalNotesDialog");
constexpr int kNotesChannel = 0xD000;
constexpr int kFeelingsChannel = 0x807;
constexpr int kWeightChannel = 0x803;
constexpr int kJournalMachineType = 4;

bool storedBool(const QString &text)
{
    return text == QLatin1String("true") || text == QLatin1String("1");
}

} // namespace

JournalNotesDialog::JournalNotesDialog(QWidget *parent, std::function<QString()> selectedProfileName)
    : QDialog(parent), m_selectedProfileName(std::move(selectedProfileName))
{
    buildForm();
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setupDateEdits();
    loadProfiles();
    loadSettings();
    m_fromDate->setDate(QDate::currentDate());
    m_toDate->setDate(QDate::currentDate());
    applyRange(m_rangeCombo->currentText());
}

JournalNotesDialog::~JournalNotesDialog() = default;

void JournalNotesDialog::buildForm()
{
    setWindowTitle(tr("Export Journal Notes"));
    resize(480, 290);
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));

    m_introLabel = new QLabel(tr("Export journal notes for a range of days to an HTML or Markdown file. "
                                 "Days with no notes are skipped."),
                              this);
    m_introLabel->setObjectName(QStringLiteral("introLabel"));
    m_introLabel->setWordWrap(true);
    m_introLabel->setStyleSheet(QStringLiteral("border: 1px solid; border-radius: 6px; padding: 6px;"));
    mainLayout->addWidget(m_introLabel);

    auto *profileLayout = new QHBoxLayout();
    profileLayout->setObjectName(QStringLiteral("profileLayout"));
    auto *profileLabel = new QLabel(tr("Profile:"), this);
    profileLabel->setObjectName(QStringLiteral("profileLabel"));
    m_profileCombo = new ElidingComboBox(this);
    m_profileCombo->setObjectName(QStringLiteral("profileCombo"));
    profileLayout->addWidget(profileLabel);
    profileLayout->addWidget(m_profileCombo, 1);
    mainLayout->addLayout(profileLayout);

    auto *dateRangeGroup = new QGroupBox(tr("Journal Date Range"), this);
    dateRangeGroup->setObjectName(QStringLiteral("dateRangeGroup"));
    auto *dateRangeLayout = new QGridLayout(dateRangeGroup);
    dateRangeLayout->setObjectName(QStringLiteral("dateRangeLayout"));
    auto *rangeLabel = new QLabel(tr("Range:"), dateRangeGroup);
    rangeLabel->setObjectName(QStringLiteral("rangeLabel"));
    m_rangeCombo = new QComboBox(dateRangeGroup);
    m_rangeCombo->setObjectName(QStringLiteral("rangeCombo"));
    m_rangeCombo->addItems({tr("All"), tr("Last Week"), tr("Last Month"), tr("Last 6 Months"), tr("Last Year"),
                            tr("Custom")});
    auto *fromLabel = new QLabel(tr("From:"), dateRangeGroup);
    fromLabel->setObjectName(QStringLiteral("fromLabel"));
    auto *toLabel = new QLabel(tr("To:"), dateRangeGroup);
    toLabel->setObjectName(QStringLiteral("toLabel"));
    m_fromDate = new QDateEdit(dateRangeGroup);
    m_fromDate->setObjectName(QStringLiteral("fromDate"));
    m_toDate = new QDateEdit(dateRangeGroup);
    m_toDate->setObjectName(QStringLiteral("toDate"));
    dateRangeLayout->addWidget(rangeLabel, 0, 0);
    dateRangeLayout->addWidget(m_rangeCombo, 0, 1, 1, 3);
    dateRangeLayout->addWidget(fromLabel, 1, 0);
    dateRangeLayout->addWidget(m_fromDate, 1, 1);
    dateRangeLayout->addWidget(toLabel, 1, 2);
    dateRangeLayout->addWidget(m_toDate, 1, 3);
    mainLayout->addWidget(dateRangeGroup);

    auto *formatGroup = new QGroupBox(tr("Format"), this);
    formatGroup->setObjectName(QStringLiteral("formatGroup"));
    auto *formatLayout = new QHBoxLayout(formatGroup);
    formatLayout->setObjectName(QStringLiteral("formatLayout"));
    m_htmlRadio = new QRadioButton(tr("HTML (viewable and printable in a browser)"), formatGroup);
    m_htmlRadio->setObjectName(QStringLiteral("htmlRadio"));
    m_htmlRadio->setChecked(true);
    m_markdownRadio = new QRadioButton(tr("Markdown"), formatGroup);
    m_markdownRadio->setObjectName(QStringLiteral("markdownRadio"));
    formatLayout->addWidget(m_htmlRadio);
    formatLayout->addWidget(m_markdownRadio);
    mainLayout->addWidget(formatGroup);

    m_extraDataCheck = new QCheckBox(tr("Include feelings and weight"), this);
    m_extraDataCheck->setObjectName(QStringLiteral("extraDataCheck"));
    mainLayout->addWidget(m_extraDataCheck);
    m_openAfterExportCheck = new QCheckBox(tr("Open file after export"), this);
    m_openAfterExportCheck->setObjectName(QStringLiteral("openAfterExportCheck"));
    mainLayout->addWidget(m_openAfterExportCheck);
    mainLayout->addStretch(1);

    auto *buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setStyleSheet(QStringLiteral("color: #c05000; font-style: italic;"));
    m_exportButton = new QPushButton(tr("Export..."), this);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_closeButton = new QPushButton(tr("Cancel"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    buttonLayout->addWidget(m_statusLabel, 1);
    buttonLayout->addWidget(m_exportButton);
    buttonLayout->addWidget(m_closeButton);
    mainLayout->addLayout(buttonLayout);
}

void JournalNotesDialog::setupDateEdits()
{
    for (QDateEdit *edit : {m_fromDate, m_toDate}) {
        setupRangeDateEdit(edit);
        edit->setSpecialValueText(QStringLiteral(" "));
    }
}

void JournalNotesDialog::loadProfiles()
{
    fillProfileCombo(m_profileCombo, m_profileIds, m_selectedProfileName);
}

void JournalNotesDialog::loadSettings()
{
    for (const AppPreferenceRecord &record : AppPreferencesRepository().loadByCategory(kCategory)) {
        if (record.key == QLatin1String("lastDir"))
            m_lastDir = record.value;
        else if (record.key == QLatin1String("openAfterExport"))
            m_openAfterExportCheck->setChecked(storedBool(record.value));
        else if (record.key == QLatin1String("extraData"))
            m_extraDataCheck->setChecked(storedBool(record.value));
    }
}

void JournalNotesDialog::saveSettings(const QString &folder)
{
    m_lastDir = folder;
    AppPreferencesRepository repository;
    repository.save(kCategory, QStringLiteral("lastDir"), folder);
    repository.save(kCategory, QStringLiteral("openAfterExport"), m_openAfterExportCheck->isChecked());
    repository.save(kCategory, QStringLiteral("extraData"), m_extraDataCheck->isChecked());
}

void JournalNotesDialog::on_profileCombo_currentIndexChanged(int)
{
    applyRange(m_rangeCombo->currentText());
}

void JournalNotesDialog::on_rangeCombo_currentTextChanged(const QString &text)
{
    applyRange(text);
}

void JournalNotesDialog::on_closeButton_clicked()
{
    reject();
}

void JournalNotesDialog::applyRange(const QString &preset)
{
    const bool custom = preset == tr("Custom");
    m_fromDate->setEnabled(custom);
    m_toDate->setEnabled(custom);
    if (custom) {
        m_exportButton->setEnabled(true);
        m_statusLabel->clear();
        return;
    }
    const QDate last = lastJournalDate();
    QDate first;
    if (preset == tr("All"))
        first = last.isValid() ? firstJournalDate() : QDate();
    else if (preset == tr("Last Week"))
        first = last.addDays(-6);
    else if (preset == tr("Last Month"))
        first = last.addMonths(-1).addDays(1);
    else if (preset == tr("Last 6 Months"))
        first = last.addMonths(-6).addDays(1);
    else if (preset == tr("Last Year"))
        first = last.addYears(-1).addDays(1);
    if (!first.isValid() || !last.isValid()) {
        m_exportButton->setEnabled(false);
        m_statusLabel->setText(tr("No journal notes found for this profile."));
        m_fromDate->setDate(m_fromDate->minimumDate());
        m_toDate->setDate(m_toDate->minimumDate());
        return;
    }
    m_exportButton->setEnabled(true);
    m_statusLabel->clear();
    m_fromDate->setDate(first);
    m_toDate->setDate(last);
}

qint64 JournalNotesDialog::selectedProfileId() const
{
    const int index = m_profileCombo->currentIndex();
    if (index < 0 || index >= m_profileIds.size())
        return -1;
    return m_profileIds.at(index);
}

QString JournalNotesDialog::selectedProfileName() const
{
    return m_profileCombo->currentIndex() < 0 ? QString() : m_profileCombo->currentText();
}

QDate JournalNotesDialog::journalDate(const char *aggregate) const
{
    const qint64 id = selectedProfileId();
    if (id < 0)
        return QDate();
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT %1(DATE(s.start_time/1000 - 43200, 'unixepoch', 'localtime')) FROM sessions s "
                                 "JOIN machines m ON s.machine_id = m.id WHERE m.profile_id = :pid AND m.machine_type = 4")
                      .arg(QLatin1String(aggregate)));
    query.bindValue(QStringLiteral(":pid"), id);
    if (!query.exec() || !query.next() || query.value(0).isNull())
        return QDate();
    return QDate::fromString(query.value(0).toString(), Qt::ISODate);
}

QDate JournalNotesDialog::firstJournalDate() const
{
    return journalDate("MIN");
}

QDate JournalNotesDialog::lastJournalDate() const
{
    return journalDate("MAX");
}

QString JournalNotesDialog::profilePreference(qint64 profileId, const QString &key) const
{
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral("SELECT value FROM profile_preferences WHERE profile_id = :pid AND key = :key LIMIT 1"));
    query.bindValue(QStringLiteral(":pid"), profileId);
    query.bindValue(QStringLiteral(":key"), key);
    if (!query.exec() || !query.next())
        return QString();
    return query.value(0).toString();
}

QSqlQuery JournalNotesDialog::queryJournalDays(qint64 profileId, const QDate &first, const QDate &last) const
{
    QSqlQuery query(DatabaseManager::instance().database());
    query.prepare(QStringLiteral(
        "SELECT   DATE(s.start_time/1000 - 43200, 'unixepoch', 'localtime') AS day_date,   "
        "MAX(CASE WHEN ss.channel_id = :notes_id   THEN ss.json_value END) AS notes,   "
        "MAX(CASE WHEN ss.channel_id = :zombie_id  THEN CAST(ss.value AS INTEGER) END) AS feelings,   "
        "MAX(CASE WHEN ss.channel_id = :weight_id  THEN ss.value END) AS weight "
        "FROM sessions s JOIN machines m ON s.machine_id = m.id "
        "LEFT JOIN session_settings ss ON ss.session_id = s.id "
        "WHERE m.profile_id = :pid AND m.machine_type = 4   "
        "AND DATE(s.start_time/1000 - 43200, 'unixepoch', 'localtime')       BETWEEN :start AND :end "
        "GROUP BY day_date ORDER BY day_date"));
    query.bindValue(QStringLiteral(":notes_id"), kNotesChannel);
    query.bindValue(QStringLiteral(":zombie_id"), kFeelingsChannel);
    query.bindValue(QStringLiteral(":weight_id"), kWeightChannel);
    query.bindValue(QStringLiteral(":pid"), profileId);
    query.bindValue(QStringLiteral(":start"), first.toString(Qt::ISODate));
    query.bindValue(QStringLiteral(":end"), last.toString(Qt::ISODate));
    // A failed query is a range without days.
    query.exec();
    return query;
}

void JournalNotesDialog::extraDataFlags(qint64 profileId, bool *outOf100, bool *metric) const
{
    *outOf100 = false;
    *metric = true;
    if (!m_extraDataCheck->isChecked() || profileId < 0)
        return;
    const QString zombie = profilePreference(profileId, QStringLiteral("ZombieMode")).toLower();
    *outOf100 = zombie == QLatin1String("true") || zombie == QLatin1String("1");
    *metric = profilePreference(profileId, QStringLiteral("UnitSystem")).toInt() == 1;
}

QString JournalNotesDialog::formatExtraData(int feelings, bool outOf100, bool metric, double weight) const
{
    if (!m_extraDataCheck->isChecked())
        return QString();
    QStringList parts;
    if (feelings > 0) {
        parts << (outOf100 ? QObject::tr("Feelings: %1/100").arg(feelings)
                           : QObject::tr("Feelings: %1/10").arg(QString::number(feelings / 10.0, 'f', 1)));
    }
    if (weight > 0.0001) {
        parts << (metric ? QObject::tr("Weight: %1 kg").arg(QString::number(weight, 'f', 1))
                         : QObject::tr("Weight: %1 lbs").arg(QString::number(weight * 2.204622507095337, 'f', 1)));
    }
    return parts.join(QStringLiteral("  "));
}

QString JournalNotesDialog::extractBody(const QString &notes)
{
    const int body = notes.indexOf(QLatin1String("<body"));
    if (body < 0)
        return notes;
    const int open = notes.indexOf(QLatin1Char('>'), body);
    const int close = notes.lastIndexOf(QLatin1String("</body>"));
    if (open < 0 || close < 0 || close <= open + 1)
        return notes;
    return notes.mid(open + 1, close - open - 1).trimmed();
}

int JournalNotesDialog::writeDocument(const QString &fileName, const QString &text, int days)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning().noquote() << "JournalNotesDialog::writeDocument: Could not open" << terminalSafe(fileName) << ":"
                             << file.errorString();
        return -1;
    }
    file.write(text.toUtf8());
    return days;
}

int JournalNotesDialog::forEachDay(const QDate &first, const QDate &last, const DayWriter &write) const
{
    const qint64 id = selectedProfileId();
    bool outOf100 = false;
    bool metric = true;
    extraDataFlags(id, &outOf100, &metric);
    const QLocale locale = QLocale::system();
    int days = 0;
    QSqlQuery query = queryJournalDays(id, first, last);
    while (query.isActive() && query.next()) {
        const QString extras = formatExtraData(query.value(2).toInt(), outOf100, metric, query.value(3).toDouble());
        const QDate day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        if (write(locale.toString(day, QLocale::LongFormat), query.value(1).toString(), extras))
            ++days;
    }
    return days;
}

QString JournalNotesDialog::rangeText(const QDate &first, const QDate &last)
{
    const QLocale locale = QLocale::system();
    return tr("From %1 to %2").arg(locale.toString(first, QLocale::LongFormat), locale.toString(last, QLocale::LongFormat));
}

int JournalNotesDialog::writeHtml(const QString &fileName, const QDate &first, const QDate &last)
{
    const QString name = selectedProfileName();
    QString text;
    const auto line = [&text](const QString &part) { text += part + QLatin1Char('\n'); };
    line(QStringLiteral("<!DOCTYPE html>"));
    line(QStringLiteral("<html lang=\"en\">"));
    line(QStringLiteral("<head>"));
    line(QStringLiteral("<meta charset=\"utf-8\">"));
    line(QStringLiteral("<title>") + tr("Journal Notes") + QStringLiteral("</title>"));
    text += QStringLiteral(
        "<style>\n"
        "body  { font-family: sans-serif; font-size: 10pt; max-width: 800px; margin: 2em auto; padding: 0 1em; }\n"
        "h1    { border-bottom: 2px solid #555; padding-bottom: 0.3em; }\n"
        ".day  { font-weight: bold; font-size: 11pt; margin-top: 2em; margin-bottom: 0.2em; }\n"
        ".meta { color: #777; font-size: 0.9em; margin-bottom: 1.5em; }\n"
        ".notes   { margin-left: 1.5em; margin-top: 0; }\n"
        ".metrics { text-align: right; font-size: 0.85em; color: #555; margin-top: 0.1em; }\n"
        "@media print { .meta { display: none; } }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n");
    line(QStringLiteral("<h1>") +
         (name.isEmpty() ? tr("Journal Notes") : tr("Journal Notes — %1").arg(name.toHtmlEscaped())) +
         QStringLiteral("</h1>"));
    line(QStringLiteral("<p class=\"meta\">") + rangeText(first, last) + QStringLiteral("</p>"));

    const int days = forEachDay(first, last, [&line](const QString &day, const QString &notes, const QString &extras) {
        const bool hasNotes = !notes.trimmed().isEmpty();
        if (!hasNotes && extras.isEmpty())
            return false;
        line(QStringLiteral("<p class=\"day\">") + day.toHtmlEscaped() + QStringLiteral("</p>"));
        if (hasNotes)
            line(QStringLiteral("<div class=\"notes\">") + extractBody(notes) + QStringLiteral("</div>"));
        if (!extras.isEmpty())
            line(QStringLiteral("<p class=\"metrics\">") + extras.toHtmlEscaped() + QStringLiteral("</p>"));
        return true;
    });
    line(QStringLiteral("</body>"));
    line(QStringLiteral("</html>"));
    return writeDocument(fileName, text, days);
}

int JournalNotesDialog::writeMarkdown(const QString &fileName, const QDate &first, const QDate &last)
{
    const QString name = selectedProfileName();
    QString text;
    const auto line = [&text](const QString &part) { text += part + QLatin1Char('\n'); };
    line(QStringLiteral("# ") + (name.isEmpty() ? tr("Journal Notes") : tr("Journal Notes — %1").arg(name)));
    line(QString());
    line(rangeText(first, last));
    line(QString());

    const int days = forEachDay(first, last, [&line](const QString &day, const QString &notes, const QString &extras) {
        QString markdown;
        if (!notes.trimmed().isEmpty()) {
            QTextDocument document;
            document.setHtml(notes);
            markdown = document.toMarkdown(QTextDocument::MarkdownDialectGitHub).trimmed();
        }
        if (markdown.isEmpty() && extras.isEmpty())
            return false;
        line(QStringLiteral("##### ") + day);
        line(QString());
        if (!markdown.isEmpty()) {
            line(markdown);
            line(QString());
        }
        if (!extras.isEmpty()) {
            line(QLatin1Char('*') + extras + QLatin1Char('*'));
            line(QString());
        }
        return true;
    });
    return writeDocument(fileName, text, days);
}

void JournalNotesDialog::on_exportButton_clicked()
{
    const QString title = tr("Export Journal Notes");
    const QDate first = m_fromDate->date();
    const QDate last = m_toDate->date();
    if (last < first) {
        messageBoxWarning(this, title, tr("The start date must not be later than the end date."), QMessageBox::Ok,
                          QMessageBox::NoButton);
        return;
    }
    const bool html = m_htmlRadio->isChecked();
    const QString filter = html ? tr("HTML Files (*.html)") : tr("Markdown Files (*.md)");
    const QString extension = html ? QStringLiteral("html") : QStringLiteral("md");
    QString folder = m_lastDir;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = documentsFolder();
    const QString name = selectedProfileName().isEmpty() ? QStringLiteral("journal") : selectedProfileName();
    const QString suggested = folder + QLatin1Char('/') +
                              QStringLiteral("%1_journal_notes_%2_%3.%4")
                                  .arg(name, first.toString(QStringLiteral("yyyyMMdd")),
                                       last.toString(QStringLiteral("yyyyMMdd")), extension);
    const QString fileName = saveFileChoice(this, title, suggested, filter);
    if (fileName.isEmpty())
        return;
    saveSettings(QFileInfo(fileName).absolutePath());
    const int days = html ? writeHtml(fileName, first, last) : writeMarkdown(fileName, first, last);
    if (days < 0) {
        messageBoxCritical(this, title, tr("Could not write file:\n%1").arg(fileName), QMessageBox::Ok,
                           QMessageBox::NoButton);
        return;
    }
    if (days == 0) {
        messageBoxInformation(this, title, tr("No journal notes found in this date range."), QMessageBox::Ok,
                              QMessageBox::NoButton);
    } else if (m_openAfterExportCheck->isChecked()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    } else {
        messageBoxInformation(this, title, tr("Exported notes for %1 day(s).").arg(days), QMessageBox::Ok,
                              QMessageBox::NoButton);
    }
    m_closeButton->setText(tr("Close"));
}
