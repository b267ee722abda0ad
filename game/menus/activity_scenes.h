// The six activities' scenes by their number, as the level cards and the
// loading screen open them.
#pragma once

#include "engine/scene/scene.h"

/// A new scene of activity `level` (1 bath .. 6 dolphin play); null for any
/// other number.
reef::Scene* activityScene(int level);
