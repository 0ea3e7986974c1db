#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QString>

class ImportProfileForm;

// Asks for one Quilm 1.x profile folder and the name of the profile it becomes. Changes no data:
// the caller reads sourcePath and profileName after an accepted exec and runs the importer.
class ImportProfile : public QDialog
{
    Q_OBJECT

public:
    explicit ImportProfile(QWidget *parent = nullptr);
    ~ImportProfile() override;

    QString sourcePath() const { return m_sourcePath; }
    QString profileName() const { return m_profileName; }

    // The program's file-dialog options (fileDialogOptions of start-up), added to the folder chooser's.
    void setFileDialogOptions(QFileDialog::Options options) { m_fileDialogOptions = options; }

    // Bytes of all files below path, hidden ones not counted. Links to folders are followed, each
    // folder once, so that a cycle of links ends.
    static qint64 folderSize(const QString &path);

private slots:
    void on_sourcePathButton_clicked();
    void on_importButton_clicked();
    void on_cancelButton_clicked();
    void on_profileName_textChanged(const QString &text);

private:
    void loadSettings();
    void saveSettings();
    QString defaultSourceDirectory() const;
    bool validateInputs();
    static bool profileNameTaken(const QString &name);
    void setStatus(const QString &status);

    ImportProfileForm *ui;
    QString m_sourcePath;
    QString m_profileName;
    QString m_lastPath;
    QFileDialog::Options m_fileDialogOptions;
};
