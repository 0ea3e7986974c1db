#include "app/startup/setupChoiceDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout *addDialogHeader(QWidget *dialog, const QString &title)
{
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(600);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);

    auto *heading = new QLabel(title, dialog);
    QFont font = heading->font();
    font.setWeight(QFont::Bold);
    if (font.pointSize() > 0)
        font.setPointSize(font.pointSize() + 2);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);
    return layout;
}

SetupChoiceDialog::SetupChoiceDialog(const QString &title, const QString &message, const QStringList &buttons,
                                     int defaultIndex, Qt::TextFormat format, QWidget *parent)
    : QDialog(parent), choice(int(buttons.size()) - 1)
{
    QVBoxLayout *layout = addDialogHeader(this, title);

    auto *text = new QLabel(message, this);
    text->setTextFormat(format);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();

    auto *row = new QHBoxLayout;
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = new QPushButton(buttons.at(i), this);
        connect(button, &QPushButton::clicked, this, [this, i] {
            choice = i;
            accept();
        });
        if (i == defaultIndex) {
            button->setDefault(true);
            button->setFocus();
        }
        row->addWidget(button);
    }
    layout->addLayout(row);
}
