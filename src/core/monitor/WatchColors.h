#pragma once

#include "grid/FlexGrid.h"

namespace quorvel::watch {

// The four state colours of the watch grids (and of the legend above them)
// and the two lamp colours of the extension grid's last column.
inline constexpr FlexColor kIdle = FlexColor::rgb(57, 81, 151);      // 空闲
inline constexpr FlexColor kOffHook = FlexColor::rgb(255, 255, 128); // 摘机, trunk seized
inline constexpr FlexColor kRinging = FlexColor::rgb(255, 192, 192); // 振铃
inline constexpr FlexColor kTalking = FlexColor::rgb(192, 255, 192); // 通话
inline constexpr FlexColor kLampOff = FlexColor::rgb(0, 64, 0);
inline constexpr FlexColor kLampOn = FlexColor::rgb(0, 255, 0);

} // namespace quorvel::watch
