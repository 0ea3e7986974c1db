#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Writes a new variety of a report of the older report tables, or copies one, tests its query
// on the open profile's last 30 days, and saves it into a target report chosen by name.
class ReportVarietyEditor : public QDialog
{
    Q_OBJECT

public:
    explicit ReportVarietyEditor(qint64 sourceVarietyId = 0, QWidget *parent = nullptr);
    ~ReportVarietyEditor() override;

private slots:
    void on_selectReportButton_clicked();
    void on_testQueryButton_clicked();
    void on_saveButton_clicked();
    void on_cancelButton_clicked();
    void on_reportNameEdit_textChanged(const QString &text);
    void on_varietyNameEdit_textChanged(const QString &text);
    void on_queryEdit_textChanged();

private:
    void buildForm();
    void loadForCopy();
    void updateSaveButton();
    bool validateInput();
    bool validateQuery();
    qint64 getOrCreateTargetReport(const QString &name);
    void showTestResults(const QStringList &columns, const QList<QStringList> &rows);
    void refuse(const QString &text, QWidget *focus);

    qint64 m_sourceVarietyId = 0;
    QLabel *m_infoLabel = nullptr;
    QLineEdit *m_reportNameEdit = nullptr;
    QLineEdit *m_varietyNameEdit = nullptr;
    QLineEdit *m_descriptionEdit = nullptr;
    QPlainTextEdit *m_queryEdit = nullptr;
    QPushButton *m_saveButton = nullptr;
};
