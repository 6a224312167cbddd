#pragma once

#include "app/UiServices.h"

namespace quorvel {

// The state behind frmProgressBar: ShowProgress / HideProgress /
// SetProgressBarValue. The bar wraps to 0 instead of stopping at its maximum.
class ProgressWindow {
public:
    explicit ProgressWindow(UiServices& ui)
        : m_ui(ui)
    { }

    void ShowProgress(int maximum)
    {
        m_max = maximum;
        m_value = 0;
        m_ui.showProgress(maximum);
        m_ui.setProgressValue(0);
    }
    void HideProgress() { m_ui.hideProgress(); }
    // Sets the bar to a value within 0..maximum (a job's steps done).
    void setValue(int value)
    {
        m_value = value < 0 ? 0 : (value > m_max ? m_max : value);
        m_ui.setProgressValue(m_value);
    }
    void SetProgressBarValue()
    {
        m_value = (m_value >= m_max) ? 0 : m_value + 1;
        m_ui.setProgressValue(m_value);
    }
    bool visible() const { return m_ui.progressVisible(); }
    int value() const { return m_value; }
    int maximum() const { return m_max; }

private:
    UiServices& m_ui;
    int m_max = 0;
    int m_value = 0;
};

} // namespace quorvel
