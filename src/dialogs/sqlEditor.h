#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// A modal viewer and editor of one SQL text. The caller sets the title and text, then the
// read-only state, runs it, and on Accepted of an editable run reads the text back.
class SQLEditor : public QDialog
{
    Q_OBJECT

public:
    explicit SQLEditor(QWidget *parent = nullptr);
    ~SQLEditor() override;

    void setQuery(const QString &query);
    QString query() const;
    void setReadOnly(bool readOnly);

public slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();

private:
    void retranslateUi();

    QLabel *m_label = nullptr;
    QPlainTextEdit *m_queryEdit = nullptr;
    QLabel *m_helpLabel = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
