#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace quorvel::test {

// The log lines of one logging category ("quorvel.setup") while it lives;
// they go nowhere else meanwhile. One at a time: it replaces the process's
// message handler.
class LogLines {
public:
    struct Line {
        QtMsgType type;
        QString text;
    };

    explicit LogLines(const char* category)
    {
        s_category = category;
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogLines::capture);
    }
    ~LogLines() { qInstallMessageHandler(m_previous); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    const QList<Line>& lines() const { return s_lines; }
    void clear() { s_lines.clear(); }

private:
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && s_category == context.category)
            s_lines.append({ type, text });
    }

    inline static QByteArray s_category;
    inline static QList<Line> s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace quorvel::test
