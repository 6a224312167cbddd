#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel {

enum class MsgIcon { None, Information, Question, Warning, Critical };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// Everything core asks of a person. Core never opens a window itself: the UI
// implements this with Qt dialogs, tests with a scripted fake. Texts passed in
// are the system's own, word for word.
class UiServices {
public:
    virtual ~UiServices() = default;

    virtual MsgAnswer messageBox(
        MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons = MsgButtons::Ok)
        = 0;
    // A message that must not hold the caller: shown without waiting for the
    // person (a box that stays open until they close it). Everything the
    // exchange causes is told this way, so nothing in the receive path
    // waits for the operator.
    virtual void showNotice(MsgIcon icon, const QString& title, const QString& text) = 0;
    // Returns the text typed, or nothing when cancelled.
    virtual std::optional<QString> inputBox(
        const QString& prompt, const QString& title, const QString& initial = QString())
        = 0;
    virtual std::optional<QString> openFileDialog(const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> saveFileDialog(
        const QString& title, const QString& filter, const QString& suggested = QString())
        = 0;
    virtual void setBusy(bool busy) = 0;

    // The shared progress window ("发送进度（关闭本窗口可中断传输过程）"). Closing
    // it by hand only hides it; long senders watch progressVisible() and stop.
    virtual void showProgress(int maximum) = 0;
    virtual void setProgressValue(int value) = 0;
    virtual void hideProgress() = 0;
    virtual bool progressVisible() const = 0;
};

// A UiServices that answers nothing and shows nothing: for tools without a
// person in front of them. Every message goes to the log instead.
class SilentUiServices : public UiServices {
public:
    MsgAnswer messageBox(MsgIcon icon, const QString& title, const QString& text,
        MsgButtons buttons = MsgButtons::Ok) override;
    void showNotice(MsgIcon icon, const QString& title, const QString& text) override;
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> openFileDialog(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFileDialog(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void setBusy(bool) override { }
    void showProgress(int maximum) override
    {
        m_visible = true;
        m_max = maximum;
    }
    void setProgressValue(int) override { }
    void hideProgress() override { m_visible = false; }
    bool progressVisible() const override { return m_visible; }

private:
    bool m_visible = false;
    int m_max = 0;
};

} // namespace quorvel
