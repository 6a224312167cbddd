#pragma once

#include "app/UiServices.h"

#include <QPointer>
#include <functional>

class QWidget;
class QProgressBar;

namespace quorvel::ui {

class ProgressDialog;

// UiServices with Qt dialogs, parented to the main window.
class WidgetUiServices : public UiServices {
public:
    explicit WidgetUiServices(QWidget* parent = nullptr);
    ~WidgetUiServices() override;
    // Every dialog, the progress window too, belongs to this window: it
    // stays above it and goes when it closes.
    void setParentWidget(QWidget* parent);
    // Called when the operator closes the progress window (the running job
    // is cancelled there).
    void setProgressClosedHook(std::function<void()> hook) { m_progressClosed = std::move(hook); }
    // The progress window, once shown (tests).
    QWidget* progressWindow() const;

    MsgAnswer messageBox(MsgIcon icon, const QString& title, const QString& text,
        MsgButtons buttons = MsgButtons::Ok) override;
    void showNotice(MsgIcon icon, const QString& title, const QString& text) override;
    std::optional<QString> inputBox(
        const QString& prompt, const QString& title, const QString& initial) override;
    std::optional<QString> openFileDialog(const QString& title, const QString& filter) override;
    std::optional<QString> saveFileDialog(
        const QString& title, const QString& filter, const QString& suggested) override;
    void setBusy(bool busy) override;
    void showProgress(int maximum) override;
    void setProgressValue(int value) override;
    void hideProgress() override;
    bool progressVisible() const override;

private:
    ProgressDialog* progress();

    QPointer<QWidget> m_parent;
    QPointer<ProgressDialog> m_progress;
    std::function<void()> m_progressClosed;
    bool m_busy = false;
};

} // namespace quorvel::ui
