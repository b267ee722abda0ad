// Finding and counting the nodes of a running screen, for the random-play
// driver, the tests and the benchmarks.
#pragma once

#include <cstddef>

#include "engine/scene/node.h"

namespace headless {

/// Nodes under a root; particle systems that have stopped and hold no
/// particle are counted apart (the game keeps finished emitters by design).
struct NodeCount {
  size_t all = 0;
  size_t finishedEmitters = 0;
  size_t kept() const { return all - finishedEmitters; }
};

NodeCount countNodes(const reef::Node* root);

/// First node of type T under root (depth first), or null.
template <class T>
T* findNode(reef::Node* root) {
  if (!root) return nullptr;
  if (auto* t = dynamic_cast<T*>(root)) return t;
  for (reef::Node* child : root->getChildren())
    if (T* t = findNode<T>(child)) return t;
  return nullptr;
}

}  // namespace headless
