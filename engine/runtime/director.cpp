#include "engine/runtime/director.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <typeinfo>

#include "engine/base/event_log.h"
#include "engine/data/texture.h"
#include "engine/render/renderer.h"
#include "engine/runtime/scheduler.h"
#include "engine/runtime/transition.h"
#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/scene.h"

namespace reef {

namespace {
enum class Phase { Began, Moved, Ended, Cancelled, Back };

struct QueuedInput {
  Phase phase;
  std::vector<std::pair<int, Vec2>> touches;
};

// Nodes in drawing order (children below z 0, the node, the rest).
void collectInDrawOrder(Node* node, std::vector<Node*>& out) {
  const auto& children = node->getChildren();
  size_t i = 0;
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) collectInDrawOrder(children[i], out);
  out.push_back(node);
  for (; i < children.size(); ++i) collectInDrawOrder(children[i], out);
}

Director* g_director = nullptr;  // null before construction and after destruction

// A transition replaced before it finished (by another scene, another
// transition or a reset): its incoming scene never takes over, so it leaves
// for good now (its timers and actions stop, the transition no longer hands
// it over). When the transition stays on as the next transition's outgoing
// scene, its own progress stops too, so its finish never comes.
void retireTransition(TransitionScene* transition, Scene* incoming) {
  RefPtr<TransitionScene> hold(transition);
  if (Scene* abandoned = transition->getInScene(); abandoned && abandoned != transition->getOutScene()) {
    RefPtr<Scene> keep(abandoned);
    if (abandoned->isRunning()) {
      abandoned->onExitTransitionDidStart();
      abandoned->onExit();
    }
    abandoned->cleanup();
  }
  if (dynamic_cast<TransitionScene*>(incoming)) transition->Node::cleanup();  // its own subtree only
}
}  // namespace

Scheduler* Scheduler::current() { return g_director ? &g_director->getScheduler() : nullptr; }

struct Director::Impl {
  Scheduler scheduler;
  std::vector<QueuedInput> input;
  std::vector<std::function<void()>> posted;
  std::map<int, RefPtr<Touch>> touches;    // fingers down
  std::map<int, Weak<Menu>> claimed;       // touch id -> menu that claimed it
  std::function<std::string(Scene*)> namer;
  bool screenChanged = false;  // a plain scene took over this frame

  // The steps of one queued input, in the order the input is delivered.

  /// The Touch of each finger of `q`, made when it begins, moved and lifted
  /// after; fingers are followed even while nothing is delivered, so a touch
  /// that began during a transition is known (and ignored) later. `hold`
  /// keeps the touches alive through the dispatch.
  TouchSet trackFingers(const QueuedInput& q, std::vector<RefPtr<Touch>>& hold);
  /// Menus first: a beginning touch on an enabled item is claimed by the
  /// topmost menu that takes it; the later phases of a claimed touch go to
  /// that menu. Returns the touches no menu holds.
  TouchSet offerToMenus(Phase phase, const TouchSet& set, const std::vector<Node*>& order);
  /// The back key goes to the topmost running layer with the keypad on.
  static void deliverBackKey(const std::vector<Node*>& order);
  /// Every running layer with touch on, in tree order, gets the touches of
  /// `set` that began while its touch was on.
  static void deliverToLayers(Phase phase, const TouchSet& set, const std::vector<Node*>& order);
};

Director& Director::instance() {
  static Director d;
  return d;
}

Director::Director() : impl_(std::make_unique<Impl>()) {
  // The autorelease pool is made first, so it outlives the director, whose
  // destructor drains it at exit (a run that ends before its first frame
  // still has the launch's objects in it).
  AutoreleasePool::pending();
  g_director = this;
  EventLog::instance().setClock([this] { return totalTime_; });
}

Director::~Director() {
  // Process exit: whatever is still alive is left to the exit; only detach so
  // late destructors and events do not reach a dead director.
  g_director = nullptr;
  EventLog::instance().setClock(nullptr);
  if (next_) next_->release();
  if (running_) running_->release();
  next_ = running_ = nullptr;
  impl_.reset();
  AutoreleasePool::drain();
}

Scheduler& Director::getScheduler() { return impl_->scheduler; }

// --- canvas ----------------------------------------------------------------------

void Director::setFrameSize(Size pixels) {
  if (pixels.width > 0 && pixels.height > 0) frameSize_ = pixels;
}

void Director::setDesignResolutionSize(float w, float h, ResolutionPolicy) {
  if (w > 0 && h > 0) designSize_ = Size(w, h);
}

Vec2 Director::convertToGL(Vec2 viewPoint) const {
  const float sx = designSize_.width / frameSize_.width;
  const float sy = designSize_.height / frameSize_.height;
  return Vec2(viewPoint.x * sx, designSize_.height - viewPoint.y * sy);
}

Vec2 Director::convertToUI(Vec2 glPoint) const {
  const float sx = frameSize_.width / designSize_.width;
  const float sy = frameSize_.height / designSize_.height;
  return Vec2(glPoint.x * sx, (designSize_.height - glPoint.y) * sy);
}

// --- scenes ----------------------------------------------------------------------

std::string Director::typeName(const Ref* object) {
  if (!object) return "";
  const char* mangled = typeid(*object).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  std::free(demangled);
  return name;
}

void Director::setSceneNamer(std::function<std::string(Scene*)> namer) { impl_->namer = std::move(namer); }

std::string Director::sceneName(Scene* scene) const {
  if (!scene) return "";
  if (impl_->namer) return impl_->namer(scene);
  // A screen is one layer alone in its scene.
  const auto& children = scene->getChildren();
  const Node* first = children.empty() ? nullptr : children.front();
  return typeName(first ? static_cast<const Ref*>(first) : scene);
}

void Director::runWithScene(Scene* scene) {
  if (!scene) return;
  if (running_) {
    replaceScene(scene);
    return;
  }
  scene->retain();
  running_ = scene;
  scene->onEnter();
  if (!dynamic_cast<TransitionScene*>(scene)) {
    scene->onEnterTransitionDidFinish();
    EventLog::instance().emit("scene", {{"name", sceneName(scene)}});
  }
}

void Director::replaceScene(Scene* scene) {
  if (!scene) return;
  if (!running_) {
    runWithScene(scene);
    return;
  }
  scene->retain();
  if (next_) next_->release();
  next_ = scene;
}

void Director::setNextScene() {
  Scene* incoming = next_;
  next_ = nullptr;
  Scene* outgoing = running_;
  auto* outgoingTransition = dynamic_cast<TransitionScene*>(outgoing);
  const bool incomingIsTransition = dynamic_cast<TransitionScene*>(incoming) != nullptr;
  // A finishing transition has already entered its incoming scene.
  const bool alreadyEntered = outgoingTransition && outgoingTransition->getInScene() == incoming;

  if (outgoingTransition && !alreadyEntered) retireTransition(outgoingTransition, incoming);
  if (outgoing && !incomingIsTransition) {
    // The transition's own exit takes its outgoing scene out with it.
    if (!outgoingTransition) outgoing->onExitTransitionDidStart();
    outgoing->onExit();
    if (sendCleanup_) outgoing->cleanup();
  }
  // With a transition coming in, the outgoing scene stays entered: the
  // transition holds it and takes it out when it finishes.
  running_ = incoming;
  if (!alreadyEntered) incoming->onEnter();
  if (!incomingIsTransition) {
    if (!alreadyEntered) incoming->onEnterTransitionDidFinish();
    EventLog::instance().emit("scene", {{"name", sceneName(incoming)}});
    impl_->screenChanged = true;
  }
  if (outgoing) outgoing->release();
  // Touches that were down belong to the old scene.
  impl_->claimed.clear();
}

// --- loop ----------------------------------------------------------------------------

void Director::mainLoop(float dt) {
  if (!animating_) {
    std::vector<std::function<void()>> posted;
    posted.swap(impl_->posted);
    for (auto& fn : posted) fn();
    AutoreleasePool::drain();
    return;
  }
  if (dt < 0) dt = 0;
  totalTime_ += dt;
  ++frames_;
  impl_->scheduler.beginFrame();
  if (next_) setNextScene();
  {
    std::vector<std::function<void()>> posted;
    posted.swap(impl_->posted);
    for (auto& fn : posted) fn();
  }
  dispatchInput();
  impl_->scheduler.update(dt);
  if (renderer_ && running_) drawScene();
  AutoreleasePool::drain();
  if (impl_->screenChanged) {
    // The old screen is gone by now: its pictures go too, unless still in use.
    impl_->screenChanged = false;
    TextureCache::instance().removeUnusedTextures();
  }
}

void Director::startAnimation() { animating_ = true; }
void Director::stopAnimation() { animating_ = false; }

void Director::setRenderer(Renderer* renderer) { renderer_ = renderer; }

void Director::drawScene() {
  if (!renderer_) return;
  renderer_->beginFrame(Color4B{0, 0, 0, 255});
  if (running_) running_->visit(*renderer_, AffineTransform::identity(), 1.0f);
  if (overlay_) overlay_(*renderer_);
  renderer_->endFrame();
}

// --- input ------------------------------------------------------------------------------

void Director::touchesBegan(const std::vector<std::pair<int, Vec2>>& t) { impl_->input.push_back({Phase::Began, t}); }
void Director::touchesMoved(const std::vector<std::pair<int, Vec2>>& t) { impl_->input.push_back({Phase::Moved, t}); }
void Director::touchesEnded(const std::vector<std::pair<int, Vec2>>& t) { impl_->input.push_back({Phase::Ended, t}); }
void Director::touchesCancelled(const std::vector<std::pair<int, Vec2>>& t) {
  impl_->input.push_back({Phase::Cancelled, t});
}
void Director::keyBack() { impl_->input.push_back({Phase::Back, {}}); }
void Director::post(std::function<void()> fn) {
  if (fn) impl_->posted.push_back(std::move(fn));
}

void Director::dispatchInput() {
  Impl& m = *impl_;
  std::vector<QueuedInput> queue;
  queue.swap(m.input);
  for (const QueuedInput& q : queue) {
    std::vector<RefPtr<Touch>> hold;
    const TouchSet set = m.trackFingers(q, hold);

    Scene* scene = running_;
    const bool blocked = !scene || dynamic_cast<TransitionScene*>(scene) != nullptr;
    if (blocked) {
      for (Touch* t : set) m.claimed.erase(t->getId());
      continue;
    }
    RefPtr<Scene> sceneHold(scene);
    std::vector<Node*> order;
    collectInDrawOrder(scene, order);
    if (q.phase == Phase::Back) {
      Impl::deliverBackKey(order);
      continue;
    }
    const TouchSet unclaimed = m.offerToMenus(q.phase, set, order);
    if (unclaimed.empty()) continue;
    // A menu callback may have changed the tree (a button swapping its
    // picture frees the old one): walk it afresh.
    order.clear();
    collectInDrawOrder(scene, order);
    Impl::deliverToLayers(q.phase, unclaimed, order);
  }
}

TouchSet Director::Impl::trackFingers(const QueuedInput& q, std::vector<RefPtr<Touch>>& hold) {
  TouchSet set;
  for (const auto& [id, p] : q.touches) {
    RefPtr<Touch> touch;
    if (q.phase == Phase::Began) {
      touch = RefPtr<Touch>(new Touch(id, p));
      touch->release();  // the RefPtr holds it
      touches[id] = touch;
      claimed.erase(id);
    } else {
      auto it = touches.find(id);
      if (it == touches.end()) continue;
      touch = it->second;
      touch->moveTo(p);
      if (q.phase == Phase::Ended || q.phase == Phase::Cancelled) {
        touch->lift();
        touches.erase(it);
      }
    }
    hold.push_back(touch);
    set.push_back(touch.get());
  }
  return set;
}

void Director::Impl::deliverBackKey(const std::vector<Node*>& order) {
  for (auto it = order.rbegin(); it != order.rend(); ++it) {  // topmost first
    auto* layer = dynamic_cast<Layer*>(*it);
    if (layer && layer->isRunning() && layer->isKeypadEnabled()) {
      RefPtr<Layer> hold(layer);
      layer->onKeyBack();
      return;
    }
  }
}

TouchSet Director::Impl::offerToMenus(Phase phase, const TouchSet& set, const std::vector<Node*>& order) {
  TouchSet unclaimed;
  if (phase == Phase::Began) {
    std::vector<RefPtr<Menu>> menus;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (auto* menu = dynamic_cast<Menu*>(*it)) menus.emplace_back(menu);
    for (Touch* t : set) {
      bool taken = false;
      for (auto& menu : menus) {
        if (menu->isRunning() && menu->touchBegan(t)) {
          claimed[t->getId()] = menu.get();
          taken = true;
          break;
        }
      }
      if (!taken) unclaimed.push_back(t);
    }
    return unclaimed;
  }
  for (Touch* t : set) {
    auto it = claimed.find(t->getId());
    if (it == claimed.end()) {
      unclaimed.push_back(t);
      continue;
    }
    RefPtr<Menu> menu(it->second.get());
    if (phase != Phase::Moved) claimed.erase(it);
    if (!menu) continue;
    if (phase == Phase::Moved)
      menu->touchMoved(t);
    else if (phase == Phase::Ended)
      menu->touchEnded(t);
    else
      menu->touchCancelled(t);
  }
  return unclaimed;
}

void Director::Impl::deliverToLayers(Phase phase, const TouchSet& set, const std::vector<Node*>& order) {
  std::vector<RefPtr<Layer>> layers;
  for (Node* n : order) {
    auto* layer = dynamic_cast<Layer*>(n);
    if (layer && layer->takesTouches()) layers.emplace_back(layer);
  }
  for (auto& layer : layers) {
    if (!layer->takesTouches()) continue;
    TouchSet mine;
    for (Touch* t : set) {
      if (phase == Phase::Began) {
        layer->noteTouchBegan(t->getId());
        mine.push_back(t);
      } else if (layer->hasSeenTouch(t->getId())) {
        mine.push_back(t);
      }
    }
    if (phase == Phase::Ended || phase == Phase::Cancelled)
      for (Touch* t : mine) layer->forgetTouch(t->getId());
    if (mine.empty()) continue;
    switch (phase) {
      case Phase::Began: layer->onTouchesBegan(mine); break;
      case Phase::Moved: layer->onTouchesMoved(mine); break;
      case Phase::Ended: layer->onTouchesEnded(mine); break;
      case Phase::Cancelled: layer->onTouchesCancelled(mine); break;
      case Phase::Back: break;
    }
  }
}

// --- reset ------------------------------------------------------------------------------

void Director::reset() {
  Impl& m = *impl_;
  m.input.clear();
  m.posted.clear();
  for (auto& [id, touch] : m.touches) touch->lift();
  m.touches.clear();
  m.claimed.clear();
  if (next_) {
    Scene* n = next_;
    next_ = nullptr;
    n->release();
  }
  if (running_) {
    Scene* s = running_;
    running_ = nullptr;
    if (auto* transition = dynamic_cast<TransitionScene*>(s)) retireTransition(transition, nullptr);
    s->onExitTransitionDidStart();
    s->onExit();
    s->cleanup();
    s->release();
  }
  AutoreleasePool::drain();
  m.scheduler.clear();
  AutoreleasePool::drain();
  totalTime_ = 0;
  frames_ = 0;
  animating_ = true;
  sendCleanup_ = true;
  renderer_ = nullptr;
  overlay_ = nullptr;
  m.namer = nullptr;
  EventLog::instance().setClock([this] { return totalTime_; });
}

}  // namespace reef
