#include "engine/base/ref.h"

#include <cassert>

namespace reef {

namespace {
int g_live = 0;
std::vector<Ref*>& pool() {
  static std::vector<Ref*> objects;
  return objects;
}
}  // namespace

Ref::Ref() { ++g_live; }

Ref::~Ref() {
  --g_live;
  if (weak_) {
    weak_->object = nullptr;
    if (weak_->weakCount == 0) delete weak_;
    weak_ = nullptr;
  }
}

void Ref::retain() {
  assert(refCount_ > 0);
  ++refCount_;
}

void Ref::release() {
  assert(refCount_ > 0);
  if (--refCount_ == 0) {
    // Weak handles read empty from the start of destruction, so code running in
    // destructors never sees a half-destroyed object through them. The block is
    // held until the object is gone: a child dropping its weak handle to this
    // parent during the destruction must not free it under ~Ref.
    detail::WeakBlock* block = weak_;
    if (block) {
      block->object = nullptr;
      ++block->weakCount;
      weak_ = nullptr;
    }
    delete this;
    if (block) detail::releaseWeakBlock(block);
  }
}

Ref* Ref::autorelease() {
  AutoreleasePool::add(this);
  return this;
}

int Ref::liveCount() { return g_live; }

detail::WeakBlock* Ref::weakBlock() {
  if (!weak_) {
    weak_ = new detail::WeakBlock;
    weak_->object = this;
  }
  return weak_;
}

namespace detail {
void releaseWeakBlock(WeakBlock* block) {
  if (--block->weakCount == 0 && block->object == nullptr) delete block;
}
}  // namespace detail

void AutoreleasePool::add(Ref* object) {
  if (object) pool().push_back(object);
}

void AutoreleasePool::drain() {
  // Releasing may destroy objects whose destructors autorelease others; those
  // are drained too.
  while (!pool().empty()) {
    std::vector<Ref*> batch;
    batch.swap(pool());
    for (Ref* r : batch) r->release();
  }
}

size_t AutoreleasePool::pending() { return pool().size(); }

}  // namespace reef
