#pragma once

#include "services/FirmwareUpgrade.h"
#include "services/TransferTiming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace quorvel {

class SwitchLink;
class TransferReports;
class UiServices;

// The upgrade window "在线升级交换机固件" without its widgets: the loaded file
// (its path, its padded frames for the hex viewer), the frame counts, the
// upgrade, and the question before a close that would break it off. The
// model holds the FirmwareUpgrade, so UpgradeMode lasts exactly as long as
// the window.
class UpgradeModel : public QObject {
    Q_OBJECT
public:
    static inline const QString kNoFile = QStringLiteral("文件未加载，请加载文件再进行升级操作");

    UpgradeModel(SwitchLink& link, TransferReports& reports, UiServices& ui, TransferTiming timing,
        QObject* parent = nullptr);
    ~UpgradeModel() override;

    // cmdLoadFile: asks for the file, checks it and, once the operator has
    // confirmed its size and first bytes, holds it.
    void loadFile();
    // cmdUpgrade.
    void upgrade();
    // The window is about to close: true when it may. A running upgrade is
    // broken off only when the operator says so.
    bool confirmClose();

    QString fileText() const { return m_path.isEmpty() ? kNoFile : m_path; }
    const QByteArray& image() const { return m_image; }
    bool canUpgrade() const { return !m_image.isEmpty() && !m_upgrade->running(); }
    bool running() const { return m_upgrade->running(); }
    int total() const { return m_total; }
    int sent() const { return m_sent; }

Q_SIGNALS:
    void fileChanged();
    void countsChanged(int total, int sent, int remaining);
    void runningChanged(bool running);

private:
    SwitchLink& m_link;
    UiServices& m_ui;
    std::unique_ptr<FirmwareUpgrade> m_upgrade;
    QString m_path;
    QByteArray m_image;
    int m_total = 0;
    int m_sent = 0;
};

} // namespace quorvel
