#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QSqlQuery;

// Writes the journal notes of one profile over a range of days into one HTML or Markdown file,
// with the feelings and weight of each day on request. Reads the database only; no profile needs
// to be open.
class JournalNotesDialog : public QDialog
{
    Q_OBJECT

public:
    // selectedProfileName: the profile to preselect when none is open (the main window's choice);
    // may be empty.
    explicit JournalNotesDialog(QWidget *parent = nullptr,
                                std::function<QString()> selectedProfileName = std::function<QString()>());
    ~JournalNotesDialog() override;

    // Exposed for tests, which have no one to answer the file chooser.
    int writeHtml(const QString &fileName, const QDate &first, const QDate &last);
    int writeMarkdown(const QString &fileName, const QDate &first, const QDate &last);
    QString formatExtraData(int feelings, bool outOf100, bool metric, double weight) const;
    static QString extractBody(const QString &notes);

public slots:
    void on_profileCombo_currentIndexChanged(int index);
    void on_rangeCombo_currentTextChanged(const QString &text);
    void on_exportButton_clicked();
    void on_closeButton_clicked();

private:
    void buildForm();
    void setupDateEdits();
    void loadProfiles();
    void loadSettings();
    void saveSettings(const QString &folder);
    void applyRange(const QString &preset);
    qint64 selectedProfileId() const;
    QString selectedProfileName() const;
    QDate firstJournalDate() const;
    QDate lastJournalDate() const;
    QDate journalDate(const char *aggregate) const;
    QString profilePreference(qint64 profileId, const QString &key) const;
    QSqlQuery queryJournalDays(qint64 profileId, const QDate &first, const QDate &last) const;
    // Feelings scale and unit system of the selected profile, as the extras line needs them.
    void extraDataFlags(qint64 profileId, bool *outOf100, bool *metric) const;
    // Calls write with each day of the range that holds journal sessions: its long date, notes
    // HTML and extras line. Returns how many days write took (returned true for).
    using DayWriter = std::function<bool(const QString &day, const QString &notes, const QString &extras)>;
    int forEachDay(const QDate &first, const QDate &last, const DayWriter &write) const;
    static QString rangeText(const QDate &first, const QDate &last);
    static int writeDocument(const QString &fileName, const QString &text, int days);

    std::function<QString()> m_selectedProfileName;
    QList<qint64> m_profileIds;
    QString m_lastDir;

    QLabel *m_introLabel = nullptr;
    QComboBox *m_profileCombo = nullptr;
    QComboBox *m_rangeCombo = nullptr;
    QDateEdit *m_fromDate = nullptr;
    QDateEdit *m_toDate = nullptr;
    QRadioButton *m_htmlRadio = nullptr;
    QRadioButton *m_markdownRadio = nullptr;
    QCheckBox *m_extraDataCheck = nullptr;
    QCheckBox *m_openAfterExportCheck = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_exportButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
