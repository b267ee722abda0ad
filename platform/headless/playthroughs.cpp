#include "platform/headless/playthroughs.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>

#include "activities/babybath/Phase3_BabyBath.h"
#include "activities/bath/Phase1_SwinmingView.h"
#include "activities/castle/phase4_CasttleView.h"
#include "activities/coconut/phase2_CoconutView.h"
#include "activities/dolphinplay/phase6_DolfinPlayView.h"
#include "activities/dolphinwash/phase5_DolfinWash.h"
#include "app/globals.h"
#include "components/HintAnimation.h"
#include "engine/base/event_log.h"

namespace headless {

namespace {

using reef::Vec2;

constexpr const char* kClosingSounds[7] = {"",
                                           "HAD FUN IN THE BATH .mp3",
                                           "Ending sparkle.mp3",
                                           "HOPE YOU HAD GREAT TIME .mp3",
                                           "HEY YOUR SAND CASTLE IS READY .mp3",
                                           "HOPE YOU HAD GREAT TIME BATHING .mp3",
                                           "HAD WONDERFUL TIME WITH YOU .mp3"};

// Plays one activity; each step returns false after noting why.
class Player {
 public:
  Player(Harness& h, reef::Node* layer, const std::string& closingSound)
      : h_(h), layer_(layer), alive_(layer), start_(h.now()) {
    // Watched as it is emitted: a long run keeps few events, and scanning the
    // log every frame would slow down with its length.
    listener_ = reef::EventLog::instance().addListener([this, closingSound](const reef::Event& e) {
      if (e.event == "sound" && e.str("name") == closingSound) closed_ = true;
    });
  }
  ~Player() { reef::EventLog::instance().removeListener(listener_); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  const std::string& why() const { return why_; }

  // --- where to touch -------------------------------------------------------

  /// A point of the activity layer on the canvas.
  Vec2 canvas(Vec2 layerPoint) const { return layer_->convertToWorldSpace(layerPoint); }
  /// The canvas point of a node's position.
  static Vec2 at(const reef::Node* n) {
    return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition()) : n->getPosition();
  }
  /// Where on the layer a canvas point falls.
  Vec2 onLayer(Vec2 canvasPoint) const { return layer_->convertToNodeSpace(canvasPoint); }

  // --- touching ---------------------------------------------------------------

  void tap(Vec2 p) { h_.tap(p.x, p.y); }
  void down(Vec2 p) { h_.down(p.x, p.y); }
  void move(Vec2 p) { h_.move(p.x, p.y); }
  void up(Vec2 p) { h_.up(p.x, p.y); }
  /// A finger kept moving on one spot, a move a frame (the rubbing tools count moves).
  void rub(Vec2 p, int moves) {
    for (int i = 0; i < moves; ++i) move(p);
  }
  /// Down at a, `moves` moves a frame apart to b, up at b.
  void slide(Vec2 a, Vec2 b, int moves) {
    down(a);
    for (int i = 1; i <= moves; ++i) move(a + (b - a) * (static_cast<float>(i) / static_cast<float>(moves)));
    up(b);
  }

  // --- waiting ------------------------------------------------------------------

  bool fail(const std::string& what) {
    std::ostringstream s;
    s << what << " (at " << h_.now() - start_ << " s into " << h_.sceneName() << ")";
    why_ = s.str();
    return false;
  }
  /// The activity is no longer the running screen (its nodes may be gone).
  bool left() const { return !alive_ || h_.topLayer() != layer_; }
  /// Frame by frame until `ready` holds; false after `timeout` s, or at once
  /// when the activity was left.
  bool waitFor(const std::function<bool()>& ready, double timeout) {
    for (int f = 0; f < timeout * 60; ++f) {
      if (left()) return false;
      if (ready()) return true;
      h_.step();
    }
    return !left() && ready();
  }
  bool waitFor(const std::function<bool()>& ready, double timeout, const std::string& what) {
    if (waitFor(ready, timeout)) return true;
    return fail(left() ? "the activity was left while waiting for " + what
                       : "waited " + std::to_string(static_cast<int>(timeout)) + " s for " + what);
  }
  /// Until the closing sound has started.
  bool ends(int n, double timeout) {
    return waitFor([&] { return closed_; }, timeout, std::string("\"") + kClosingSounds[n] + "\"");
  }

  Harness& h_;
  reef::Node* layer_;
  reef::Weak<reef::Node> alive_;
  double start_;
  std::string why_;
  int listener_ = 0;
  bool closed_ = false;
};

// --- 1 the bath: tap, spray, decoration, shampoo, shower, soap, shower, towel --

bool playBath(Player& p, Phase1_SwinmingView* v) {
  // Where each tool works, on the layer (inside the rectangles the tools answer to).
  const Vec2 tub(670, 260), hair(790, 470), finAndBody(450, 150), bodyAndHead(760, 300), shower(684, 692);
  auto touchOn = [&] { return p.waitFor([&] { return v->isTouchEnabled(); }, 12, "touch"); };
  // Picks `icon` once it is lit, holds it `hold` s, works at each place in turn
  // (`moves` moves on the spot: the rubbing tools count them) and lets go at the
  // last; with no place, that is a tap on the icon.
  auto carry = [&](reef::Sprite* icon, std::initializer_list<Vec2> places, int moves, double hold = 0) {
    if (!p.waitFor([&] { return icon->getOpacity() > 240 && v->isTouchEnabled(); }, 12, "a lit icon"))
      return false;
    p.down(Player::at(icon));
    p.h_.advance(hold);
    for (const Vec2 place : places) p.rub(p.canvas(place), moves);
    p.up(places.size() ? p.canvas(*(places.end() - 1)) : Player::at(icon));
    return true;
  };
  auto tapWhenOn = [&](Vec2 canvasPoint) { return touchOn() && (p.tap(canvasPoint), true); };
  const std::function<bool()> steps[8] = {
      [&] { return tapWhenOn(Player::at(v->tapKnobSprite)); },
      [&] {
        return carry(v->sprayIcons[0], {tub}, 1, 1.6);
      },  // held through the pick reaction, as a slow drag
      [&] { return carry(v->decorIcons[0], {}, 0); },
      [&] { return carry(v->shampooIcons[0], {hair}, 251); },
      [&] { return tapWhenOn(p.canvas(shower)); },
      [&] { return carry(v->soapIcons[0], {finAndBody}, 251); },
      [&] { return tapWhenOn(p.canvas(shower)); },
      [&] {
        return carry(v->towelIcons[0], {finAndBody, bodyAndHead}, 251);
      },
  };
  if (!p.waitFor([&] { return v->bathStep >= BathStep::Tap; }, 5, "the first step")) return false;
  for (BathStep step = v->bathStep; step <= BathStep::Towel; step = v->bathStep) {
    if (!steps[number(step) - 1]()) return false;
    if (!p.waitFor([&] { return v->bathStep > step; }, 2,
                   "bath step " + std::to_string(number(step)) + " to end"))
      return false;
  }
  return p.ends(1, 8);
}

// --- 2 the coconut drink: coconut to her mouth, then the friend she wishes for,
// three times ---------------------------------------------------------------------

bool playCoconut(Player& p, phase2_CoconutView* v) {
  reef::Node* friends[3] = {v->jellyFish, v->fish, v->pufferFish};  // in the order she wishes for them
  // The coconut shows 70 above the finger: aim that much below her mouth.
  const Vec2 mouth(phase2_CoconutView::drinkTarget.midX(), phase2_CoconutView::drinkTarget.midY() - 70);
  for (int visit = 0; visit < 3; ++visit) {
    if (!p.waitFor([&] { return number(v->playStep) % 2 == 1 && v->canPickCoconut && v->isPopupOpen(1); }, 25,
                   "the coconut bubble"))
      return false;
    p.slide(canvasCentre(v->coconutSprite), p.canvas(mouth), 20);
    const PlayStep wanted = stepNumbered<PlayStep>(2 + 2 * visit);
    if (!p.waitFor([&] { return v->playStep == wanted && v->isPopupOpen(2 + visit); }, 25,
                   "the bubble of friend " + std::to_string(visit + 1)))
      return false;
    p.tap(canvasCentre(friends[visit]));
    if (!p.waitFor([&] { return v->playStep != wanted; }, 2,
                   "the visit of friend " + std::to_string(visit + 1)))
      return false;
  }
  return p.ends(2, 25);
}

// --- 3 the baby bath: seven tools from their buttons to the baby ------------------

bool playBabyBath(Player& p, Phase3_BabyBath* v) {
  const Vec2 atBaby(440, 250);  // meets every tool's arrival rectangle
  for (BabyTool tool = BabyTool::BubbleBath; tool <= BabyTool::Rattle; tool = after(tool)) {
    reef::Sprite* const buttons[8] = {
        nullptr,        v->bubbleBathButton, v->flowerButton, v->shampooButtons[1],
        v->waterButton, v->soapButtons[2],   v->waterButton,  v->toyButtons[3]};
    reef::Sprite* button = buttons[number(tool)];
    const std::string name = "tool " + std::to_string(number(tool));
    if (!button) return p.fail("no button for " + name);
    if (!p.waitFor(
            [&] { return v->currentTool == tool && v->isTouchEnabled() && button->getOpacity() > 250; }, 12,
            "the offer of " + name))
      return false;
    p.slide(canvasCentre(button), p.canvas(atBaby), 8);
    if (v->currentTool != after(tool)) return p.fail(name + " did not arrive");
  }
  return p.ends(3, 12);
}

// --- 4 the sand castle: three heaps of sand, then seven decorations ---------------

bool playCastle(Player& p, phase4_CasttleView* v) {
  if (!v->handSprite) return p.fail("no pointing hand");
  for (int item : {10, 8, 9, 7, 6, 3, 4, 5, 2, 1}) {
    // Each when the hand shows it.
    if (!p.waitFor([&] { return v->handSprite->getOpacity() > 230; }, 12, "the hand to point")) return false;
    p.tap(canvasCentre(v->itemSprites[item]));
  }
  return p.ends(4, 12);
}

// --- 5 the dolphin wash: each tool the bubble asks for, carried to the ring -------

bool playDolphinWash(Player& p, phase5_DolfinWash* v) {
  const std::pair<int, int> steps[] = {{1, 2}, {2, 1},  {3, 4}, {4, 12},
                                       {5, 7}, {4, 12}, {6, 10}};  // asked, tray item
  for (const auto& step : steps) {
    const int asked = step.first, item = step.second;  // clang before 16 cannot capture a structured binding
    const std::string tool = "tool " + std::to_string(asked);
    const bool ready = p.waitFor(
        [&] {
          const int n = number(v->popupNo);
          return v->toolStep == asked && v->isTouchEnabled() && n >= 1 && n <= 6 &&
                 v->popupSprites[n]->getScale() > 0.99f;
        },
        15);
    if (!ready || !Hintphase5.get()) return p.fail("the wash never asked for " + tool);
    // The ring marks where the tool must go; without its picture nothing does.
    if (!Hintphase5->hintRing) return p.fail("no hint ring to carry " + tool + " to");
    // Picked, the tool shows its ring where it must go; it is carried 50 above the finger.
    const Vec2 from = Player::at(v->toolItems[item]);
    p.down(from);
    const Vec2 ring = p.onLayer(Player::at(Hintphase5->hintRing));
    const Vec2 to = p.canvas(ring - Vec2(0, 50));
    for (int k = 1; k <= 8 && v->dragTool != -1; ++k) p.move(from + (to - from) * (k / 8.0f));
    p.up(to);
    if (v->restHand->isVisible()) return p.fail(tool + " did not reach the ring");
    if (!p.waitFor([&] { return v->restHand->isVisible(); }, 15, tool + " to finish")) return false;
  }
  return p.ends(5, 12);
}

// --- 6 dolphin play: feed, ring, ball, then a ride --------------------------------

bool playDolphinPlay(Player& p, phase6_DolfinPlayView* v) {
  auto pickable = [&] { return p.waitFor([&] { return v->isBubbleOpen() && v->isHandUp(); }, 25); };
  // Carried things show `lift` above the finger (on the layer).
  auto carry = [&](reef::Node* thing, Vec2 target, float lift, int stageAfter) {
    if (!pickable()) return false;
    p.slide(canvasCentre(thing), p.canvas(target - Vec2(0, lift)), 20);
    return v->playStage == stageAfter;
  };
  const Vec2 hand(319.5f, 377.5f), ball(604, 382);
  if (!carry(v->plantItem, hand, 50, 2)) return p.fail("the dolphin was not fed");
  if (!carry(v->ringItem, hand, 50, 3)) return p.fail("no ring jump");
  if (!carry(v->ballItem, ball, 60, 4)) return p.fail("no ball play");
  if (!pickable()) return p.fail("no ride offered");
  // The ride: a tap where the mermaid's head and her body overlap, away from
  // the dolphin's box, so that it is a tap on her alone whatever the boxes of
  // the pack's pictures are.
  const reef::Rect head = v->mermaidFace->getBoundingBox(), body = v->bodySprite->getBoundingBox();
  const float x0 = std::max(head.minX(), body.minX()), x1 = std::min(head.maxX(), body.maxX());
  const float y0 = std::max(head.minY(), body.minY()), y1 = std::min(head.maxY(), body.maxY());
  if (x1 < x0 || y1 < y0) return p.fail("her head and body do not overlap");
  const reef::Rect fin = v->dolphin ? v->dolphin->getBoundingBox() : reef::Rect();
  // The strips of the overlap left, right, below and above the dolphin's box:
  // the centre of the widest one (the whole overlap if the box misses it).
  struct Strip {
    float x0, x1, y0, y1;
  };
  const Strip strips[4] = {{x0, std::min(x1, fin.minX() - 1), y0, y1},
                           {std::max(x0, fin.maxX() + 1), x1, y0, y1},
                           {x0, x1, y0, std::min(y1, fin.minY() - 1)},
                           {x0, x1, std::max(y0, fin.maxY() + 1), y1}};
  const Vec2 centre((x0 + x1) / 2, (y0 + y1) / 2);
  Vec2 tap = centre;
  if (v->dolphin && fin.containsPoint(centre)) {
    float best = -1;
    for (const Strip& s : strips)
      if (s.x1 >= s.x0 && s.y1 >= s.y0 && std::min(s.x1 - s.x0, s.y1 - s.y0) > best) {
        best = std::min(s.x1 - s.x0, s.y1 - s.y0);
        tap = Vec2((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2);
      }
    if (best < 0) return p.fail("the dolphin's box covers the ride");
  }
  p.tap(v->bodySprite->getParent()->convertToWorldSpace(tap));
  return p.ends(6, 25);
}

template <class View>
std::string play(Harness& h, int n, bool (*how)(Player&, View*)) {
  auto* v = h.layer<View>();
  if (!v) return "the activity's layer is missing";
  Player p(h, v, kClosingSounds[n]);
  return how(p, v) ? "" : p.why();
}

}  // namespace

reef::Vec2 canvasCentre(const reef::Node* n) {
  const reef::Rect r = n->getBoundingBox();
  const Vec2 mid(r.midX(), r.midY());
  return n->getParent() ? n->getParent()->convertToWorldSpace(mid) : mid;
}

int activityNumber(const std::string& screen) {
  for (int i = 1; i <= 6; ++i)
    if (screen == kActivityScreens[i]) return i;
  return 0;
}

const char* closingLine(int n) { return n >= 1 && n <= 6 ? kClosingSounds[n] : ""; }

std::string playActivity(Harness& h) {
  switch (activityNumber(h.sceneName())) {
    case 1:
      return play<Phase1_SwinmingView>(h, 1, playBath);
    case 2:
      return play<phase2_CoconutView>(h, 2, playCoconut);
    case 3:
      return play<Phase3_BabyBath>(h, 3, playBabyBath);
    case 4:
      return play<phase4_CasttleView>(h, 4, playCastle);
    case 5:
      return play<phase5_DolfinWash>(h, 5, playDolphinWash);
    case 6:
      return play<phase6_DolfinPlayView>(h, 6, playDolphinPlay);
    default:
      return "no activity runs (" + h.sceneName() + ")";
  }
}

}  // namespace headless
