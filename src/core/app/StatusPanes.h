#pragma once

#include "app/Log.h"

#include <QObject>
#include <QString>

namespace quorvel {

// The texts of the main window's status bar, left to right. Core modules
// write them; the window shows them.
class StatusPanes : public QObject {
    Q_OBJECT
public:
    enum Pane { Operator = 0, LinkState = 1, LinkPort = 2, Forwarding = 3, Idle = 4 };
    static constexpr int kCount = 5;

    StatusPanes()
    {
        m_text[Operator] = QStringLiteral("登录帐号：未登录");
        m_text[LinkState] = QStringLiteral("通讯状态");
        m_text[LinkPort] = QStringLiteral("通讯端口");
        m_text[Forwarding] = QStringLiteral("转发话单关闭");
        m_text[Idle] = QStringLiteral("就绪");
    }

    QString text(Pane p) const { return m_text[p]; }
    void setText(Pane p, const QString& t)
    {
        if (m_text[p] == t)
            return;
        m_text[p] = t;
        qCInfo(lcApp).noquote() << "status pane" << int(p) << t;
        Q_EMIT changed(p, t);
    }

Q_SIGNALS:
    void changed(int pane, const QString& text);

private:
    QString m_text[kCount];
};

} // namespace quorvel
