/*
 * Walks the tree depth first, adding each node, the root included, to one shared NodeCount; a null
 * root leaves both counts at zero.
 */
#include "platform/headless/node_finder.h"

#include "engine/scene/particle_system.h"

namespace headless {

namespace {
void countInto(const reef::Node* n, NodeCount& c) {
  ++c.all;
  if (auto* p = dynamic_cast<const reef::ParticleSystem*>(n))
    if (!p->isActive() && p->getParticleCount() == 0) ++c.finishedEmitters;
  for (const reef::Node* child : n->getChildren()) countInto(child, c);
}
}  // namespace

NodeCount countNodes(const reef::Node* root) {
  NodeCount c;
  if (root) countInto(root, c);
  return c;
}

}  // namespace headless
