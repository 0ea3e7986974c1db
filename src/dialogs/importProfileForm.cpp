#include "dialogs/importProfileForm.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QFrame *horizontalLine(QDialog *dialog, const char *name)
{
    auto *line = new QFrame(dialog);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QSpacerItem *horizontalSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

void ImportProfileForm::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("ImportProfile"));
    dialog->resize(600, 400);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(12);
    verticalLayout->setContentsMargins(20, 20, 20, 20);

    titleLabel = new QLabel(dialog);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = titleLabel->font();
    titleFont.setPointSize(12);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    verticalLayout->addWidget(titleLabel);

    descriptionLabel = new QLabel(dialog);
    descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    descriptionLabel->setWordWrap(true);
    verticalLayout->addWidget(descriptionLabel);

    separator = horizontalLine(dialog, "separator");
    verticalLayout->addWidget(separator);

    sourcePathLayout = new QHBoxLayout();
    sourcePathLayout->setObjectName(QStringLiteral("sourcePathLayout"));
    sourcePathLabel = new QLabel(dialog);
    sourcePathLabel->setObjectName(QStringLiteral("sourcePathLabel"));
    sourcePathLayout->addWidget(sourcePathLabel);
    sourcePathLayout->addItem(horizontalSpacer());
    sourcePathButton = new QPushButton(dialog);
    sourcePathButton->setObjectName(QStringLiteral("sourcePathButton"));
    sourcePathLayout->addWidget(sourcePathButton);
    verticalLayout->addLayout(sourcePathLayout);

    separator2 = horizontalLine(dialog, "separator2");
    verticalLayout->addWidget(separator2);

    profileNameLayout = new QHBoxLayout();
    profileNameLayout->setObjectName(QStringLiteral("profileNameLayout"));
    profileNameLabel = new QLabel(dialog);
    profileNameLabel->setObjectName(QStringLiteral("profileNameLabel"));
    profileNameLayout->addWidget(profileNameLabel);
    profileName = new QLineEdit(dialog);
    profileName->setObjectName(QStringLiteral("profileName"));
    profileNameLayout->addWidget(profileName);
    verticalLayout->addLayout(profileNameLayout);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    statusLabel = new QLabel(dialog);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    QFont statusFont = statusLabel->font();
    statusFont.setItalic(true);
    statusLabel->setFont(statusFont);
    statusLabel->setWordWrap(true);
    verticalLayout->addWidget(statusLabel);

    buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->addItem(horizontalSpacer());
    cancelButton = new QPushButton(dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttonLayout->addWidget(cancelButton);
    importButton = new QPushButton(dialog);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setDefault(true);
    buttonLayout->addWidget(importButton);
    verticalLayout->addLayout(buttonLayout);

    retranslateUi(dialog);
}

void ImportProfileForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("ImportProfile", "Import Profile from Quilm 1.0"));
    titleLabel->setText(QCoreApplication::translate("ImportProfile", "Import Profile from Quilm 1.x"));
    descriptionLabel->setText(
        QCoreApplication::translate("ImportProfile",
                                    "Import a profile from the file-based version of Quilm (Quilm_Data). Select the "
                                    "profile folder from the old Quilm data directory and choose a name for the "
                                    "imported profile."));
    sourcePathLabel->setText(QCoreApplication::translate("ImportProfile", "Source: Not selected"));
    sourcePathButton->setText(QCoreApplication::translate("ImportProfile", "Browse..."));
    profileNameLabel->setText(QCoreApplication::translate("ImportProfile", "New Profile Name:"));
    profileName->setPlaceholderText(QCoreApplication::translate("ImportProfile", "Enter profile name"));
    statusLabel->setText(QCoreApplication::translate("ImportProfile", "Select a source folder to begin."));
    cancelButton->setText(QCoreApplication::translate("ImportProfile", "Cancel"));
    importButton->setText(QCoreApplication::translate("ImportProfile", "Import"));
}
