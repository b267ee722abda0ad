// Intrusive reference counting, autorelease pool and weak handles.
//
// Every engine object derives from Ref. A new object has a count of 1 owned by
// its creator; `autorelease()` hands that count to the pool, which releases it
// after the current frame (Director::mainLoop drains it). A parent retains its
// children. Weak<T> reads empty (nullptr) once its object has been destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace reef {

class Ref;

namespace detail {
// Shared between an object and its weak handles; outlives the object while any
// weak handle still points at it.
struct WeakBlock {
  Ref* object = nullptr;
  int weakCount = 0;
};
}  // namespace detail

class Ref {
 public:
  Ref();
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  virtual ~Ref();

  void retain();
  void release();                 ///< Destroys the object when the count reaches 0.
  Ref* autorelease();             ///< Pool releases once after the current frame.
  int referenceCount() const { return refCount_; }

  /// Number of Ref objects alive in the process (leak checks, benchmarks).
  static int liveCount();

  detail::WeakBlock* weakBlock();  ///< Created on first use.

 private:
  int refCount_ = 1;
  detail::WeakBlock* weak_ = nullptr;
};

/// Holds the autoreleased objects of the current frame.
class AutoreleasePool {
 public:
  static void add(Ref* object);
  static void drain();  ///< Releases everything added since the last drain.
  static size_t pending();
};

/// Strong (owning) handle.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }  // NOLINT: implicit by design
  RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
  RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~RefPtr() { if (p_) p_->release(); }
  RefPtr& operator=(RefPtr o) { std::swap(p_, o.p_); return *this; }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T*() const { return p_; }  // NOLINT
  void reset() { RefPtr().swap(*this); }
  void swap(RefPtr& o) { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

/// Non-owning handle that reads empty once the object is destroyed.
template <class T>
class Weak {
 public:
  Weak() = default;
  Weak(T* p) { assign(p); }  // NOLINT: implicit by design
  Weak(const Weak& o) { assign(o.get()); }
  Weak& operator=(const Weak& o) { if (this != &o) { drop(); assign(o.get()); } return *this; }
  Weak& operator=(T* p) { drop(); assign(p); return *this; }
  ~Weak() { drop(); }

  T* get() const { return block_ && block_->object ? static_cast<T*>(block_->object) : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }  // NOLINT
  bool expired() const { return get() == nullptr; }
  void reset() { drop(); }

 private:
  void assign(T* p) {
    if (!p) return;
    block_ = static_cast<Ref*>(p)->weakBlock();
    ++block_->weakCount;
  }
  void drop();
  detail::WeakBlock* block_ = nullptr;
};

namespace detail {
void releaseWeakBlock(WeakBlock* block);
}

template <class T>
void Weak<T>::drop() {
  if (block_) detail::releaseWeakBlock(block_);
  block_ = nullptr;
}

}  // namespace reef
