#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Words a device, a file or a package could name itself with, which a rich-text box would take as
// an image of a local file, a live link and a heading.
inline const char kMarkupWords[] =
    "<img src=\"file:///etc/passwd\"><a href=\"http://127.0.0.1:9/x\">CLICK</a><h1>BIG</h1>";

// Answers the modal message boxes and dialogs that come up, as a person would, and records the
// titles and texts of what it answered. Prompts may wait for a person while it lives.
//
//     ModalAnswers answers({"Yes", "No"});
//     window.doSomethingThatAsksTwice();
//     QCOMPARE(answers.titles, QStringList({"Question", "Warning"}));
class ModalAnswers : public QObject
{
public:
    // Answers a modal dialog that is no message box; false when it leaves it alone.
    using DialogAnswer = std::function<bool(QWidget *dialog)>;

    // buttons: the text of the button to press on each box in turn ("Yes", "Rebuild Now" ...),
    // the box's escape button when it has no such button; once they run out, Yes where offered,
    // else OK.
    explicit ModalAnswers(QStringList buttons = {}, DialogAnswer dialogAnswer = {});
    ~ModalAnswers() override;

    QStringList titles;
    // The text of each box answered; empty for other dialogs.
    QStringList texts;
    // The same as a person reads it: a text the box shows as rich text without its markup, with
    // each image as "[image]" and each link as "[link <target>]"; a plain text as it stands.
    QStringList shown;
    // The picture each box answered shows in place of an icon; null for other dialogs.
    QList<QImage> icons;
    // Each box answered as it stood on screen; null for other dialogs.
    QList<QImage> pictures;

private:
    void answer();

    QStringList m_buttons;
    DialogAnswer m_dialogAnswer;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
};
