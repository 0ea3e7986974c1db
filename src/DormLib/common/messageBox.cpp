#include "DormLib/common/messageBox.h"

#include "DormLib/common/prompts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <QColorDialog>
#include <QMetaEnum>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QMessageBox::StandardButton safeDefault(QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    if (defaultButton != QMessageBox::NoButton && buttons.testFlag(defaultButton))
        return defaultButton;
    // The button Escape would press: the rejecting one, else the refusing one, else the only one.
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Close,
                                          QMessageBox::No, QMessageBox::NoToAll}) {
        if (buttons.testFlag(b))
            return b;
    }
    const auto bits = uint(buttons.toInt());
    if (bits != 0 && (bits & (bits - 1)) == 0)
        return QMessageBox::StandardButton(bits);
    // A box without buttons shows OK.
    return QMessageBox::Ok;
}

QString buttonName(QMessageBox::StandardButton button)
{
    const char *key = QMetaEnum::fromType<QMessageBox::StandardButtons>().valueToKey(button);
    return key ? QString::fromLatin1(key) : QString::number(button, 16).prepend(QLatin1String("0x"));
}

} // namespace

int messageBoxWithIcon(QMessageBox::Icon icon, QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                       Qt::TextFormat format)
{
    if (!Prompts::isInteractive()) {
        const QMessageBox::StandardButton answer = safeDefault(buttons, defaultButton);
        const bool alarming = icon == QMessageBox::Warning || icon == QMessageBox::Critical;
        Prompts::logUnanswered(alarming ? QtWarningMsg : QtDebugMsg, title, text, buttonName(answer));
        return answer;
    }

    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(format);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

int messageBoxQuestion(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return messageBoxWithIcon(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

int messageBoxInformation(QWidget *parent, const QString &title, const QString &text,
                          QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return messageBoxWithIcon(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

int messageBoxWarning(QWidget *parent, const QString &title, const QString &text,
                      QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return messageBoxWithIcon(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

int messageBoxCritical(QWidget *parent, const QString &title, const QString &text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return messageBoxWithIcon(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QString textInput(const QString &title, const QString &label, const QString &acceptText, const QString &cancelText)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, title, label, cancelText);
        return QString();
    }

    QDialog dialog;
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(label, &dialog);
    layout->addWidget(text, 1);
    auto *edit = new QLineEdit(&dialog);
    layout->addWidget(edit, 1);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(cancelText, &dialog);
    auto *accept = new QPushButton(acceptText, &dialog);
    // Return belongs to the line edit alone: neither button may take it as the default.
    cancel->setAutoDefault(false);
    accept->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(accept);
    layout->addLayout(buttons, 1);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(edit, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // Never null once accepted, so an accepted empty line differs from a cancel.
    return edit->text().isNull() ? QStringLiteral("") : edit->text();
}

QColor colorDialogChoice(QWidget *parent, const QColor &initial, const QString &title)
{
    if (!Prompts::isInteractive()) {
        Prompts::logUnanswered(QtDebugMsg, title, initial.name(QColor::HexArgb), QStringLiteral("Cancel"));
        return QColor();
    }
    QColorDialog dialog(initial, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return QColor();
    return dialog.selectedColor();
}
