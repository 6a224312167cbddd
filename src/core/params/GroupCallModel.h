#pragma once

#include "app/DialogServices.h"

#include <QString>
#include <vector>

namespace quorvel {

class ParamTableHost;

// The group-call dialog of a trunk (frmGroupCall, "群呼分机"): up to eight
// extensions that ring together for a call on the trunk. The list is
// CsTrkGroupCall (eight groups of four hex digits, "FFFF" empty) as the
// dialog last heard it; every change queues "CC4213" + trunk + the listed
// ports, and the exchange's "42" echo of item 13 is handed back (setData)
// while the dialog is open. Nothing is sent while the link is down.
class GroupCallModel final : public DialogModel {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 8;

    struct Entry {
        QString code; // the extension number shown
        int port = 0;
    };
    // What an Enter in the entry box did.
    enum class Added { Added, Refused, Unknown };

    GroupCallModel(ParamTableHost& host, int trunk, const QString& data);

    QString formName() const override { return QStringLiteral("frmGroupCall"); }
    int trunk() const { return m_trunk; }
    // sGroupCallData: the 32 characters the list was built from.
    const QString& data() const { return m_data; }
    const std::vector<Entry>& entries() const { return m_entries; }
    // bGroupCallOpen: true from opening until close().
    bool isOpen() const { return m_open; }

    // The exchange reported the trunk's group-call data: the list is built
    // again from it (GroupCallDataToNumber).
    void setData(const QString& data);
    // Enter in txtAdd with the text typed.
    Added enterNumber(const QString& text);
    // A double-click on the list: the entry is removed and the list sent.
    void removeAt(int index);
    // "清除该分机全部群呼分机": the clearing line; the list changes with the echo.
    void clearAll();
    // "关闭" or the window's close box.
    void close();

    // "CC4213" + trunk + the ports in order, padded with "F" to 32.
    static QString groupCallLine(int trunk, const std::vector<int>& ports);

Q_SIGNALS:
    // The list changed (rebuilt or edited).
    void listChanged();

private:
    void GroupCallDataToNumber();
    bool SendGroupCall();
    bool linkUpOrTell();

    ParamTableHost& m_host;
    int m_trunk = 0;
    QString m_data;
    std::vector<Entry> m_entries;
    bool m_open = true;
};

} // namespace quorvel
