#include "support/modalAnswers.h"

#include "DormLib/common/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>

namespace {

QString asShown(const QMessageBox *box)
{
    const QString text = box->text();
    const bool rich = box->textFormat() == Qt::RichText
        || (box->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    QString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!result.isEmpty())
            result += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                result += QStringLiteral("[image]");
            else if (format.isAnchor())
                result += QStringLiteral("[link %1]").arg(format.anchorHref()) + it.fragment().text();
            else
                result += it.fragment().text();
        }
    }
    return result;
}

// The button Escape presses: the one the box names, else the one Qt finds as a person presses
// Escape (a rejecting one, else a refusing one, else the only one).
QAbstractButton *escapeOf(const QMessageBox *box)
{
    if (QAbstractButton *named = box->escapeButton())
        return named;
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::NoRole}) {
        for (QAbstractButton *button : buttons) {
            if (box->buttonRole(button) == role)
                return button;
        }
    }
    return buttons.size() == 1 ? buttons.first() : nullptr;
}

} // namespace

ModalAnswers::ModalAnswers(QStringList buttons, DialogAnswer dialogAnswer)
    : m_buttons(std::move(buttons)), m_dialogAnswer(std::move(dialogAnswer))
{
    Prompts::setInteractive(true);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswers::answer);
    m_timer.start(20);
}

ModalAnswers::~ModalAnswers()
{
    Prompts::resetInteractive();
}

void ModalAnswers::answer()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == m_answered)
        return;
    // Answered from the event loop, not from inside this timer, which could not answer a box the
    // answer itself brings up.
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        // A box without buttons only says what is going on, and its owner closes it.
        if (box->buttons().isEmpty())
            return;
        m_answered = modal;
        titles << box->windowTitle();
        texts << box->text();
        shown << asShown(box);
        icons << box->iconPixmap().toImage();
        pictures << box->grab().toImage();
        QAbstractButton *pressed = nullptr;
        if (!m_buttons.isEmpty()) {
            const QString wanted = m_buttons.takeFirst();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')) == wanted)
                    pressed = button;
            }
            if (!pressed)
                pressed = escapeOf(box);
        } else {
            pressed = box->button(QMessageBox::Yes);
            if (!pressed)
                pressed = box->button(QMessageBox::Ok);
        }
        if (pressed)
            QMetaObject::invokeMethod(pressed, &QAbstractButton::click, Qt::QueuedConnection);
    } else if (m_dialogAnswer && m_dialogAnswer(modal)) {
        m_answered = modal;
        titles << modal->windowTitle();
        texts << QString();
        shown << QString();
        icons << QImage();
        pictures << QImage();
    }
}
