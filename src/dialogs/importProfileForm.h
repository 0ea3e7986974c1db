#pragma once

class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The widgets of the import-profile dialog, named so that the dialog's slots connect by name.
class ImportProfileForm
{
public:
    // Builds the widgets into dialog, which owns them.
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QVBoxLayout *verticalLayout = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *descriptionLabel = nullptr;
    QFrame *separator = nullptr;
    QHBoxLayout *sourcePathLayout = nullptr;
    QLabel *sourcePathLabel = nullptr;
    QPushButton *sourcePathButton = nullptr;
    QFrame *separator2 = nullptr;
    QHBoxLayout *profileNameLayout = nullptr;
    QLabel *profileNameLabel = nullptr;
    QLineEdit *profileName = nullptr;
    QLabel *statusLabel = nullptr;
    QHBoxLayout *buttonLayout = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *importButton = nullptr;
};
