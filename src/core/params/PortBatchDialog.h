#pragma once

#include "app/DialogServices.h"
#include "params/PortBatch.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

class ParamTableHost;
struct PortCounts;

// One item box of a batch dialog: its check box (caption, item number) and
// the value box beside it, shown only when one value goes to every port.
struct PortBatchItem {
    enum class Box {
        List,         // a drop-down list of fixed lines
        EditableList, // lines to pick from, or a text typed over them
        Text,         // free text
    };
    QString caption;
    // The item number (the check box's tag); -1 for a box that sends
    // nothing itself (the accumulated deposit of the accounts).
    int item = -1;
    Box box = Box::List;
    QStringList lines;
    // The default: a line of the list, or the text.
    QString value;
    QString toolTip;
};

// The batch dialogs of the port tables (extensions, trunks, accounts): the
// mode, the range, the items ticked and their values. "确定" checks the
// choice and closes with it; the engine of the table then runs it. The form
// shows items() in their order; check boxes and their enabled states follow
// changed().
class PortBatchDialog : public DialogModel {
    Q_OBJECT
public:
    enum class Mode { Read, Replace, Unified };
    using Engine = std::function<std::optional<QString>(ParamTableHost&, const PortBatchChoice&)>;

    ~PortBatchDialog() override;

    // The caption and the range frame's caption.
    virtual QString caption() const = 0;
    virtual QString rangeCaption() const = 0;
    // The extension and trunk dialogs have "全部选择" and "全部取消".
    virtual bool hasSelectAll() const { return true; }

    const std::vector<PortBatchItem>& items() const { return m_items; }
    // The lines of a box of numbers from..to ("1" … "8").
    static QStringList numbers(int from, int to);
    int itemCount() const { return int(m_items.size()); }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    static QString modeName(Mode mode);

    const QString& startText() const { return m_start; }
    const QString& endText() const { return m_end; }
    void setStart(const QString& text) { m_start = text; }
    void setEnd(const QString& text) { m_end = text; }

    bool checked(int index) const;
    bool enabled(int index) const;
    // Ticking a box that is disabled does nothing; ganged boxes follow.
    void setChecked(int index, bool on);
    const QString& value(int index) const;
    void setValue(int index, const QString& text);
    // The index of the box with this caption, or -1.
    int indexOf(const QString& caption) const;

    // "全部选择" / "全部取消": every enabled box.
    void selectAll();
    void clearAll();

    // "确定": checks the range and the values (a message and false keep the
    // dialog open, nothing gathered), then closes and hands the choice to
    // the engine.
    bool accept();
    // "取消", or the form closed any way: no batch runs.
    void cancel();
    bool finished() const { return m_finished; }
    // The choice "确定" handed over (nothing after "取消").
    const std::optional<PortBatchChoice>& choice() const { return m_choice; }

    // Who runs the choice (the table's engine unless a test says otherwise).
    void setEngine(Engine engine) { m_engine = std::move(engine); }

    // Button 1 "批量处理": disables the grid, opens the model's form, and once
    // it closed runs a choice that is not empty and enables the grid again.
    // The model (also when no form could show it).
    static std::shared_ptr<PortBatchDialog> open(
        ParamTableHost& host, std::shared_ptr<PortBatchDialog> model);

Q_SIGNALS:
    // A check box's state or enabled state changed (the mode, a ganged box).
    void changed();

protected:
    PortBatchDialog(ParamTableHost& host, std::vector<PortBatchItem> items, Engine engine);

    // The range as the operator types it: the number of the first port of
    // the table (0 for extensions, 1 for trunks and accounts), and how many
    // are in service (the last index the range may reach is count - 1).
    virtual int firstNumber() const = 0;
    virtual int inService() const = 0;
    // The mode changed: the dialog's disabled boxes.
    virtual void modeChanged() { }
    // Ganged boxes: the boxes that follow index (none by default).
    virtual std::vector<int> gangedWith(int) const { return {}; }
    // In "Unified": adds the entry of a ticked box to choice (or leaves it
    // out); false, told to the operator, keeps the dialog open.
    virtual bool gather(int index, PortBatchChoice& choice) = 0;

    // Shows an information box with the program's title; false.
    bool refuse(const QString& text);
    void setEnabled(int index, bool on);
    // The checked range, available to gather().
    int nStart() const { return m_nStart; }
    int nEnd() const { return m_nEnd; }
    ParamTableHost& host() const { return m_host; }
    const PortCounts& counts() const;
    // The value of a box, trimmed.
    QString trimmed(int index) const { return value(index).trimmed(); }
    // The position of the value in the box's lines, or -1.
    int position(int index) const;
    static QString twoDigits(int item);
    // The box's value as a whole number in min..max, rounded as the grid
    // rounds; else the grid's range message and nothing.
    std::optional<qint64> wholeIn(int index, qint64 min, qint64 max);
    // The box's value as an amount in min..max; else the grid's range
    // message and nothing.
    std::optional<Money> amountIn(int index, qint64 min, qint64 max);

private:
    bool validIndex(int index) const { return index >= 0 && index < itemCount(); }
    void finish(const std::optional<PortBatchChoice>& choice);

    struct State {
        bool checked = false;
        bool enabled = true;
        QString value;
    };

    ParamTableHost& m_host;
    std::vector<PortBatchItem> m_items;
    std::vector<State> m_state;
    Engine m_engine;
    Mode m_mode = Mode::Read;
    QString m_start;
    QString m_end;
    int m_nStart = 0;
    int m_nEnd = 0;
    bool m_finished = false;
    std::optional<PortBatchChoice> m_choice;
    std::function<void()> m_afterFinish;
};

} // namespace quorvel
