// Scene: the root of a screen. The director runs one scene at a time.
#pragma once

#include "engine/scene/node.h"

namespace reef {

class Scene : public Node {
 public:
  static Scene* create();  ///< Autoreleased, or null.
  bool init() override;
};

}  // namespace reef
