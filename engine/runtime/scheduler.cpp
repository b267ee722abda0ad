/*
 * Runs callbacks, actions and systems from flat lists, in which cancelled entries are marked dead,
 * or nulled for skeletons and particles, instead of being erased on the spot. update() walks the
 * lists phase by phase and raises `walking` meanwhile; compact() takes the marked entries out once
 * it is back to zero, so a callback can cancel or schedule without shifting the index being
 * walked. A record per node ties it to its update entry and its actions and holds its paused flag,
 * while timers are found by scanning the whole list. The frame number stamped on timers and
 * updates keeps them from being credited with a frame already under way.
 */
#include "engine/runtime/scheduler.h"

#include <algorithm>
#include <unordered_map>

#include "engine/actions/action.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/skeleton_node.h"

namespace reef {

namespace {
// Slack for rounding in the summed frame times: a timer due at 1.0 s whose elapsed time has come
// to 0.9999995 fires now instead of a frame late.
constexpr double kTolerance = 1e-6;
}  // namespace

namespace {
// `elapsed`, `lastFire` and `nextDue` are seconds on the timer's own clock, which starts at 0 and
// stands still while it is paused. `fired` counts runs so far and is compared with `repeat`.
struct Timer {
  Node* target = nullptr;
  std::function<void(float)> fn;
  TimerKey key;
  double interval = 0;
  unsigned repeat = 0;
  double elapsed = 0, lastFire = 0, nextDue = 0;
  unsigned fired = 0;
  uint64_t addedFrame = 0;
  bool paused = false;
  bool dead = false;
};

// `seq` breaks ties between equal priorities, so such updates run in the order they were
// scheduled.
struct UpdateEntry {
  Node* target = nullptr;
  int priority = 0;
  uint64_t seq = 0;
  uint64_t addedFrame = 0;
  bool paused = false;
  bool dead = false;
};

// `started` stays false until the first step, which is given 0 s whatever the frame time. The
// entry holds one reference on the action, given back when the entry is removed.
struct ActionEntry {
  Action* action = nullptr;  // retained
  Node* target = nullptr;
  bool paused = false;
  bool started = false;
  bool dead = false;
};

// Neither pointer here owns its entry: the entries belong to the scheduler's lists. An entry must
// be unlinked from the record when it is marked dead, since compact() frees it without looking
// here.
struct TargetRec {
  bool paused = false;
  UpdateEntry* update = nullptr;
  std::vector<ActionEntry*> actions;
};
}  // namespace

struct Scheduler::Impl {
  std::vector<Timer*> timers;           // order of scheduling
  std::vector<UpdateEntry*> updates;    // by priority, then order of scheduling
  std::vector<UpdateEntry*> pendingUpdates;
  std::vector<ActionEntry*> actions;    // order of running
  std::unordered_map<const Node*, TargetRec> targets;
  std::vector<SkeletonNode*> skeletons;
  std::vector<ParticleSystem*> particles;
  uint64_t frame = 0;
  bool frameBegun = false;
  uint64_t seq = 0;
  int walking = 0;
  bool dirty = false;

  // The record's flag wins when there is one; a node without a record counts as paused as long as
  // it is not running.
  bool isPaused(Node* target) {
    auto it = targets.find(target);
    if (it != targets.end()) return it->second.paused;
    return !target->isRunning();
  }
  // Finds or creates the record. A new one starts with the paused state that isPaused() would have
  // reported, so creating it changes nothing for the node. The reference survives later insertions
  // into the map, but not the erasing of this record.
  TargetRec& rec(Node* target) {
    auto it = targets.find(target);
    if (it != targets.end()) return it->second;
    TargetRec& r = targets[target];
    r.paused = !target->isRunning();
    return r;
  }
  // The paused flag goes with the record; from then on the node's own running state decides again.
  void dropRecIfEmpty(const Node* target) {
    auto it = targets.find(target);
    if (it != targets.end() && !it->second.update && it->second.actions.empty()) targets.erase(it);
  }
  void killTimer(Timer* t) {
    t->dead = true;
    dirty = true;
  }
  // Leaves the node's own list at once, so lookups by tag no longer find the action, but stays in
  // the main list until compact(). The entry is marked and unlinked before stop() runs, so a
  // nested removal of the same entry returns at the first line.
  void killAction(ActionEntry* e, bool stop) {
    if (e->dead) return;
    e->dead = true;
    dirty = true;
    auto it = targets.find(e->target);
    if (it != targets.end()) {
      auto& v = it->second.actions;
      v.erase(std::remove(v.begin(), v.end(), e), v.end());
    }
    if (stop) e->action->stop();
  }
  // Keeps `updates` sorted by priority, then `seq`: with priorities 0, 0, 5 in the list, a new 0
  // goes to index 2. The early break in update() depends on this order.
  void insertUpdate(UpdateEntry* e) {
    auto pos = std::upper_bound(updates.begin(), updates.end(), e, [](UpdateEntry* a, UpdateEntry* b) {
      return a->priority < b->priority || (a->priority == b->priority && a->seq < b->seq);
    });
    updates.insert(pos, e);
  }
  // Removes dead entries. Releasing an action may destroy nodes (a callback
  // holding the last reference), which re-enters the scheduler; the lists are
  // consistent before anything is released.
  void compact() {
    // Called from inside a phase this does nothing; the compact() after that walk does the work.
    // The entry whose callback is running therefore stays allocated until the callback has
    // returned.
    if (walking > 0) return;
    // Merged before the dirty check, because an added update does not set `dirty`. A pending entry
    // that was cancelled meanwhile is merged too and then swept out below.
    for (UpdateEntry* e : pendingUpdates) insertUpdate(e);
    pendingUpdates.clear();
    if (!dirty) return;
    // Cleared before the sweep, so that anything killed while actions are released sets it again
    // and gets its own compact().
    dirty = false;
    std::vector<Timer*> deadTimers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](Timer* t) {
                                  if (!t->dead) return false;
                                  // Only collected here: deleting a timer destroys its callback
                                  // and whatever that captured, which can run foreign code. Update
                                  // entries hold plain data and can be deleted inside the sweep.
                                  deadTimers.push_back(t);
                                  return true;
                                }),
                 timers.end());
    updates.erase(std::remove_if(updates.begin(), updates.end(),
                                 [](UpdateEntry* e) {
                                   if (!e->dead) return false;
                                   delete e;
                                   return true;
                                 }),
                  updates.end());
    std::vector<Action*> deadActions;
    actions.erase(std::remove_if(actions.begin(), actions.end(),
                                 [&](ActionEntry* e) {
                                   if (!e->dead) return false;
                                   deadActions.push_back(e->action);
                                   delete e;
                                   return true;
                                 }),
                  actions.end());
    skeletons.erase(std::remove(skeletons.begin(), skeletons.end(), nullptr), skeletons.end());
    particles.erase(std::remove(particles.begin(), particles.end(), nullptr), particles.end());
    for (Timer* t : deadTimers) delete t;
    for (Action* a : deadActions) a->release();
  }
};

Scheduler::Scheduler() : impl_(std::make_unique<Impl>()) {}

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
  Impl& m = *impl_;
  std::vector<Timer*> timers;
  // The lists are emptied before anything is destroyed, so a destructor that calls back into the
  // scheduler finds no entries half torn down. Actions are released without stop().
  timers.swap(m.timers);
  std::vector<UpdateEntry*> updates;
  updates.swap(m.updates);
  for (UpdateEntry* e : m.pendingUpdates) updates.push_back(e);
  m.pendingUpdates.clear();
  std::vector<ActionEntry*> actions;
  actions.swap(m.actions);
  m.targets.clear();
  m.skeletons.clear();
  m.particles.clear();
  m.dirty = false;
  for (Timer* t : timers) delete t;
  for (UpdateEntry* e : updates) delete e;
  for (ActionEntry* e : actions) {
    Action* a = e->action;
    delete e;
    a->release();
  }
}

// --- timers ------------------------------------------------------------------

void Scheduler::schedule(Node* target, std::function<void(float)> fn, const TimerKey& key, float interval,
                         unsigned repeat, float delay) {
  if (!target || !fn) return;
  Impl& m = *impl_;
  // One live timer per key: scheduling a key again replaces the old timer and starts its count
  // afresh. The old one is only marked, so a callback may reschedule its own key while it runs.
  for (Timer* t : m.timers)
    if (!t->dead && t->key == key) m.killTimer(t);
  auto* t = new Timer;
  t->target = target;
  t->fn = std::move(fn);
  t->key = key;
  t->interval = interval > 0 ? interval : 0;
  t->repeat = repeat;
  // A delay replaces the first interval rather than adding to it: interval 0.5 with delay 2 is due
  // at 2, 2.5, 3; without a delay at 0.5, 1, 1.5.
  t->nextDue = delay > 0 ? delay : t->interval;
  t->addedFrame = m.frame;
  t->paused = m.isPaused(target);
  m.timers.push_back(t);
}

void Scheduler::unschedule(const TimerKey& key) {
  for (Timer* t : impl_->timers)
    if (!t->dead && t->key == key) impl_->killTimer(t);
  impl_->compact();
}

// A paused timer still counts as scheduled; one in its last run does not, as it is marked dead
// before its callback is called.
bool Scheduler::isScheduled(const TimerKey& key) const {
  for (Timer* t : impl_->timers)
    if (!t->dead && t->key == key) return true;
  return false;
}

// Covers timers, system slots and the per-frame update, but not actions, which
// removeAllActionsFrom() handles.
void Scheduler::unscheduleAllFor(Node* target) {
  Impl& m = *impl_;
  for (Timer* t : m.timers)
    if (!t->dead && t->target == target) m.killTimer(t);
  // A system node destroyed without leaving the stage must not stay listed.
  for (auto& s : m.skeletons)
    if (s && static_cast<Node*>(s) == target) s = nullptr, m.dirty = true;
  for (auto& p : m.particles)
    if (p && static_cast<Node*>(p) == target) p = nullptr, m.dirty = true;
  unscheduleUpdate(target);
  // Needed although unscheduleUpdate() compacts too: that call returns early when the node has no
  // update.
  m.compact();
}

void Scheduler::stopCallbacksOf(Node* target) {
  Impl& m = *impl_;
  for (Timer* t : m.timers)
    if (!t->dead && t->target == target) m.killTimer(t);
  if (auto it = m.targets.find(target); it != m.targets.end())
    for (ActionEntry* e : it->second.actions)
      if (!e->dead) e->action->dropCallbacks();
  m.compact();
}

void Scheduler::scheduleUpdate(Node* target, int priority) {
  if (!target) return;
  Impl& m = *impl_;
  TargetRec& r = m.rec(target);
  if (r.update) {
    // Same priority: the existing entry keeps its place among its equals. A different priority
    // retires it and adds a new entry with a new `seq`, behind those already at that priority.
    if (r.update->priority == priority) return;
    r.update->dead = true;
    m.dirty = true;
  }
  auto* e = new UpdateEntry;
  e->target = target;
  e->priority = priority;
  e->seq = m.seq++;
  e->addedFrame = m.frame;
  e->paused = r.paused;
  r.update = e;
  // Inserting in the middle of `updates` during a walk would shift entries under the index, so one
  // could run twice. New entries wait in `pendingUpdates` until the walk is over.
  if (m.walking > 0)
    m.pendingUpdates.push_back(e);
  else
    m.insertUpdate(e);
}

void Scheduler::unscheduleUpdate(Node* target) {
  Impl& m = *impl_;
  auto it = m.targets.find(target);
  if (it == m.targets.end() || !it->second.update) return;
  it->second.update->dead = true;
  // Must be cleared before dropRecIfEmpty(), which keeps a record that still has an update.
  it->second.update = nullptr;
  m.dirty = true;
  m.dropRecIfEmpty(target);
  m.compact();
}

// Creates a record if there is none, so that updates, actions and timers added later start paused
// as well.
void Scheduler::pauseTarget(Node* target) {
  Impl& m = *impl_;
  TargetRec& r = m.rec(target);
  r.paused = true;
  if (r.update) r.update->paused = true;
  for (ActionEntry* e : r.actions) e->paused = true;
  for (Timer* t : m.timers)
    if (t->target == target) t->paused = true;
}

// What resumes counts from the next frame, as if scheduled now: a scene
// switched in at the start of a frame must not be credited with that frame's
// time before it existed on stage (its actions only take their first, 0 s,
// step in it).
void Scheduler::resumeTarget(Node* target) {
  Impl& m = *impl_;
  auto it = m.targets.find(target);
  if (it != m.targets.end()) {
    TargetRec& r = it->second;
    r.paused = false;
    // Only what was really paused gets a new frame stamp; an update that was already running must
    // not lose this frame.
    if (r.update && r.update->paused) {
      r.update->paused = false;
      r.update->addedFrame = m.frame;
    }
    // Also wakes actions that were added with `paused` set on a node that was itself running.
    for (ActionEntry* e : r.actions) e->paused = false;
  }
  for (Timer* t : m.timers) {
    if (t->target != target || !t->paused) continue;
    t->paused = false;
    t->addedFrame = m.frame;
  }
}

// --- actions -----------------------------------------------------------------

void Scheduler::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  Impl& m = *impl_;
  TargetRec& r = m.rec(target);
  action->retain();
  auto* e = new ActionEntry;
  e->action = action;
  e->target = target;
  e->paused = paused || r.paused;
  r.actions.push_back(e);
  m.actions.push_back(e);
  // Comes last, when the entry is in both lists, so code run by the action's start can already
  // find or remove it.
  action->startWithTarget(target);
}

void Scheduler::removeAction(Action* action) {
  if (!action) return;
  Impl& m = *impl_;
  for (ActionEntry* e : m.actions) {
    if (!e->dead && e->action == action) {
      m.killAction(e, true);
      break;
    }
  }
  m.compact();
}

void Scheduler::removeAllActionsFrom(Node* target) {
  Impl& m = *impl_;
  auto it = m.targets.find(target);
  if (it == m.targets.end()) return;
  // Works on a copy, because killAction() erases from the record's own vector.
  std::vector<ActionEntry*> list = it->second.actions;
  for (ActionEntry* e : list) m.killAction(e, true);
  m.dropRecIfEmpty(target);
  m.compact();
}

void Scheduler::removeActionByTag(int tag, Node* target) {
  Impl& m = *impl_;
  auto it = m.targets.find(target);
  if (it == m.targets.end()) return;
  for (ActionEntry* e : it->second.actions) {
    if (e->action->getTag() == tag) {
      m.killAction(e, true);
      // The loop must end here: killAction() has just erased from the vector being iterated. Only
      // the first match, in order of running, is removed.
      break;
    }
  }
  m.compact();
}

Action* Scheduler::getActionByTag(int tag, const Node* target) const {
  auto it = impl_->targets.find(target);
  if (it == impl_->targets.end()) return nullptr;
  for (ActionEntry* e : it->second.actions)
    if (e->action->getTag() == tag) return e->action;
  return nullptr;
}

// Paused actions are included; killed ones are not, as they leave this list at once.
size_t Scheduler::numberOfRunningActions(const Node* target) const {
  auto it = impl_->targets.find(target);
  return it == impl_->targets.end() ? 0 : it->second.actions.size();
}

// --- systems -------------------------------------------------------------------

void Scheduler::addSkeleton(SkeletonNode* node) {
  // A node is listed once however often it is added. One added during the skeleton phase lies
  // beyond the count taken at its start and is first stepped next frame.
  if (node && std::find(impl_->skeletons.begin(), impl_->skeletons.end(), node) == impl_->skeletons.end())
    impl_->skeletons.push_back(node);
}

void Scheduler::removeSkeleton(SkeletonNode* node) {
  for (auto& s : impl_->skeletons)
    if (s == node) s = nullptr;
  impl_->dirty = true;
  impl_->compact();
}

void Scheduler::addParticleSystem(ParticleSystem* node) {
  if (node && std::find(impl_->particles.begin(), impl_->particles.end(), node) == impl_->particles.end())
    impl_->particles.push_back(node);
}

void Scheduler::removeParticleSystem(ParticleSystem* node) {
  for (auto& p : impl_->particles)
    if (p == node) p = nullptr;
  impl_->dirty = true;
  impl_->compact();
}

// --- the frame -------------------------------------------------------------------

void Scheduler::beginFrame() {
  ++impl_->frame;
  impl_->frameBegun = true;
}

void Scheduler::update(float dt) {
  Impl& m = *impl_;
  // Without beginFrame() the number advances here, so what was scheduled before this call carries
  // an older stamp and runs now. After beginFrame() the number is already current, and anything
  // scheduled since then waits a frame.
  if (!m.frameBegun) ++m.frame;
  m.frameBegun = false;
  const uint64_t frame = m.frame;

  // Phase: per-frame updates below the late priority, then timers.
  m.walking++;
  for (size_t i = 0, n = m.updates.size(); i < n; ++i) {
    UpdateEntry* e = m.updates[i];
    // The list is sorted by priority, so the first late entry ends this phase; the late loop below
    // picks up from there.
    if (e->priority >= kLateUpdatePriority) break;
    if (e->dead || e->paused || e->addedFrame == frame) continue;
    e->target->update(dt);
  }
  for (size_t i = 0, n = m.timers.size(); i < n; ++i) {
    Timer* t = m.timers[i];
    if (t->dead || t->paused || t->addedFrame == frame) continue;
    t->elapsed += dt;
    if (t->elapsed + kTolerance < t->nextDue) continue;
    // The callback receives the time since its last run, not the nominal interval: with interval
    // 0.5 and frames of 0.3 s it first runs at 0.6 and gets 0.6.
    float arg = static_cast<float>(t->elapsed - t->lastFire);
    t->lastFire = t->elapsed;
    ++t->fired;
    // With repeat = 2 the third run makes `fired` 3, which exceeds 2, so that run is the last;
    // repeat = 0 ends with the first.
    if (t->repeat != kRepeatForever && t->fired > t->repeat) {
      // Last run: dead before the call, so the callback may schedule the same
      // key again without being cancelled.
      m.killTimer(t);
    } else {
      // Adding to the due time instead of to `elapsed` keeps lateness from piling up: interval 0.5
      // run at 0.6 is next due at 1.0, not 1.1.
      t->nextDue += t->interval;
      // With interval 0.1 and frames of 0.25 s, the first run leaves 0.2 as the due time, which is
      // raised to 0.25; the missed run is dropped, not made up later.
      if (t->nextDue < t->elapsed) t->nextDue = t->elapsed;  // at most one run a frame
    }
    t->fn(arg);
  }
  m.walking--;
  m.compact();

  // Phase: actions. Actions started during this walk get their first step
  // (of 0 s) in it too.
  m.walking++;
  // The size is read afresh on each pass, unlike in the other phases, so that actions appended by
  // a step are reached in this same walk.
  for (size_t i = 0; i < m.actions.size(); ++i) {
    ActionEntry* e = m.actions[i];
    if (e->dead || e->paused) continue;
    float d = e->started ? dt : 0.0f;
    e->started = true;
    e->action->step(d);
    // The step may have removed its own action, so `dead` is checked again; the entry and its
    // reference last until compact().
    if (!e->dead && e->action->isDone()) m.killAction(e, true);
  }
  m.walking--;
  // Compacting between phases merges updates scheduled so far and releases finished actions before
  // the next walk begins.
  m.compact();

  // Phase: skeletons, then particles.
  m.walking++;
  for (size_t i = 0, n = m.skeletons.size(); i < n; ++i)
    if (SkeletonNode* s = m.skeletons[i]) s->step(dt);
  m.walking--;
  m.compact();
  m.walking++;
  for (size_t i = 0, n = m.particles.size(); i < n; ++i)
    if (ParticleSystem* p = m.particles[i]) p->step(dt);
  m.walking--;
  m.compact();

  // Phase: late per-frame updates.
  m.walking++;
  for (size_t i = 0, n = m.updates.size(); i < n; ++i) {
    UpdateEntry* e = m.updates[i];
    if (e->priority < kLateUpdatePriority) continue;
    // Updates scheduled by earlier phases are in the list by now; the frame stamp holds them back
    // until the next frame.
    if (e->dead || e->paused || e->addedFrame == frame) continue;
    e->target->update(dt);
  }
  m.walking--;
  m.compact();
}

// Paused timers are counted, and dead ones awaiting compact() are not; the same goes for the
// totals below.
size_t Scheduler::timerCount(const Node* target) const {
  size_t n = 0;
  for (const Timer* t : impl_->timers) n += !t->dead && t->target == target;
  return n;
}

size_t Scheduler::timerCount() const {
  size_t n = 0;
  for (Timer* t : impl_->timers)
    if (!t->dead) ++n;
  return n;
}

size_t Scheduler::actionCount() const {
  size_t n = 0;
  for (ActionEntry* e : impl_->actions)
    if (!e->dead) ++n;
  return n;
}

}  // namespace reef
