#pragma once

namespace quorvel {

// Title of the system's message boxes.
inline constexpr const char* kProgramTitle = "Quorvel程控电话交换机管理系统";

} // namespace quorvel
