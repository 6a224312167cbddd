/*
 * Stands in for the person at the screen in tests. A test fills the queues before it triggers the
 * code, which then calls the overrides; each prompt takes the next entry of its queue without
 * blocking, and the public fields keep what was shown for later checks. Notices go to a list of
 * their own and use up no answer.
 */
#pragma once

#include "app/UiServices.h"

#include <QList>
#include <QQueue>

namespace quorvel::test {

// The test seam for everything core asks of a person: records every message
// and answers from a script queued by the test (OK / Yes when the script is
// empty).
class ScriptedUiServices : public UiServices {
public:
    struct Message {
        MsgIcon icon;
        QString title;
        QString text;
        MsgButtons buttons;
    };

    QList<Message> messages;
    // Messages shown without waiting (showNotice), in order.
    QList<Message> notices;
    QQueue<MsgAnswer> answers;
    QQueue<std::optional<QString>> inputs;
    // Open and save dialogs draw from this one queue, so paths must be queued in the order the
    // dialogs will appear.
    QQueue<std::optional<QString>> files;
    int progressMaximum = 0;
    int progressValue = 0;
    // Counts calls of setProgressValue, not the value reached, and is not reset by showProgress,
    // so it adds up over several runs.
    int progressSteps = 0;
    bool progressShown = false;
    bool busy = false;

    MsgAnswer messageBox(
        MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons = MsgButtons::Ok) override
    {
        messages.append({ icon, title, text, buttons });
        // A queued answer is returned as it is, without a check that the buttons offer it.
        if (!answers.isEmpty())
            return answers.dequeue();
        return (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) ? MsgAnswer::Yes
                                                                                    : MsgAnswer::Ok;
    }
    void showNotice(MsgIcon icon, const QString& title, const QString& text) override
    {
        notices.append({ icon, title, text, MsgButtons::Ok });
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        return inputs.isEmpty() ? std::nullopt : inputs.dequeue();
    }
    std::optional<QString> openFileDialog(const QString&, const QString&) override
    {
        return files.isEmpty() ? std::nullopt : files.dequeue();
    }
    std::optional<QString> saveFileDialog(const QString&, const QString&, const QString&) override
    {
        return files.isEmpty() ? std::nullopt : files.dequeue();
    }
    void setBusy(bool b) override { busy = b; }
    void showProgress(int maximum) override
    {
        progressMaximum = maximum;
        progressShown = true;
    }
    void setProgressValue(int value) override
    {
        progressValue = value;
        ++progressSteps;
    }
    void hideProgress() override { progressShown = false; }
    bool progressVisible() const override { return progressShown; }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& m : messages)
            out << m.text;
        return out;
    }
};

} // namespace quorvel::test
