#pragma once

class QWidget;

namespace quorvel {
class CommandMap;
class Session;
} // namespace quorvel

namespace quorvel::ui {

// The ribbon's service commands: 叫醒记录 (modeless), 快速等级 and 快速叫醒
// (input boxes), 语音下传 and 在线升级 (modal windows).
void registerServiceCommands(CommandMap& commands, Session& session, QWidget* parent);

} // namespace quorvel::ui
