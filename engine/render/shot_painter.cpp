#include "engine/render/shot_painter.h"

#include <SDL.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/base/event_log.h"
#include "engine/data/texture.h"
#include "engine/base/workers.h"
#include "engine/render/png.h"
#include "engine/render/sdl_renderer.h"

namespace reef {

namespace {

// Frames painted at once when not told: one for every two cores (the game's
// thread, decoding and encoding want the rest), six at most. Each painter
// holds about a screen's pictures.
constexpr unsigned kMostPainters = 6;

unsigned paintersWorthIt() { return std::max(1u, sideBySideThreads(2 * kMostPainters) / 2); }

}  // namespace

// A renderer of its own and the pictures uploaded into it. Made and unmade
// on the thread that takes the frames; used only by its own thread between.
struct ShotPainter::Painter {
  struct Held {
    std::shared_ptr<const SharedPicture> picture;  ///< Kept alive while uploaded (the key).
    Upload upload;
    uint64_t used = 0;  ///< The last of this painter's frames that drew it.
  };
  ShotPainter* owner = nullptr;
  std::unique_ptr<SdlRenderer> renderer;
  std::unordered_map<const SharedPicture*, Held> uploads;
  uint64_t frames = 0;
  Image frame;  ///< Read back into, frame after frame.
  SDL_Thread* thread = nullptr;
};

// Stands in for a renderer while the frame is drawn: keeps its quads.
class ShotPainter::Recording : public Renderer {
 public:
  Recording(int width, int height) : size_(float(width), float(height)) {}
  void beginFrame(Color4B clear) override {
    clear_ = clear;
    quads_.clear();
  }
  void drawQuad(Texture* texture, const Quad& quad) override { quads_.emplace_back(texture, quad); }
  void endFrame() override {}
  bool readPixels(Image&) override { return false; }  // nothing is drawn here
  Size outputSize() const override { return size_; }

  Color4B clear_{0, 0, 0, 255};
  std::vector<std::pair<Texture*, Quad>> quads_;

 private:
  Size size_;
};

ShotPainter::ShotPainter(int width, int height, Size designSize, unsigned painters)
    : width_(width), height_(height), design_(designSize), wanted_(painters) {}

ShotPainter::~ShotPainter() {
  finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& p : painters_) {
    if (p->thread) SDL_WaitThread(p->thread, nullptr);
    for (auto& [key, held] : p->uploads) p->renderer->release(held.upload);
  }
  painters_.clear();  // the renderers go on this thread, as they came
}

bool ShotPainter::start() {
  if (started_) return !painters_.empty();
  started_ = true;
  recording_ = std::make_unique<Recording>(width_, height_);
  const unsigned wanted = !kHaveThreads ? 1 : wanted_ ? wanted_ : paintersWorthIt();
  for (unsigned i = 0; i < wanted; ++i) {
    auto renderer = SdlRenderer::createSoftware(width_, height_, design_);  // says why not
    if (!renderer) break;
    auto painter = std::make_unique<Painter>();
    painter->owner = this;
    painter->renderer = std::move(renderer);
    painters_.push_back(std::move(painter));
  }
  if (painters_.empty() || !kHaveThreads) return !painters_.empty();
  // Painters whose thread cannot start are dropped; with none, the frames
  // are painted by the caller's thread.
  std::vector<std::unique_ptr<Painter>> running;
  for (auto& p : painters_) {
    p->thread = SDL_CreateThread(&ShotPainter::run, "shot painter", p.get());
    if (p->thread) running.push_back(std::move(p));
  }
  if (!running.empty()) painters_ = std::move(running);
  else painters_.resize(1);
  return true;
}

bool ShotPainter::take(const std::function<void(Renderer&)>& draw, const std::string& path) {
  reportProblems();
  if (!start()) {
    logMessage("screenshot: no off-screen renderer for " + path);
    return false;
  }
  draw(*recording_);
  Frame frame;
  frame.clear = recording_->clear_;
  frame.path = path;
  // The pictures are decoded here, side by side, in the frame's order.
  std::vector<const Texture*> toDecode;
  for (const auto& [texture, quad] : recording_->quads_)
    if (texture && !texture->hasPixels() && !pictureShared(texture)) toDecode.push_back(texture);
  Texture::decodeTogether(toDecode);
  frame.items.reserve(recording_->quads_.size());
  for (const auto& [texture, quad] : recording_->quads_) {
    if (!texture) {
      frame.items.push_back({nullptr, quad});
    } else if (auto picture = sharedPicture(texture)) {
      frame.items.push_back({std::move(picture), quad});
    }  // a picture of no size draws nothing
  }
  recording_->quads_.clear();

  if (!painters_.front()->thread) {
    frame.number = taken_++;
    ++unfinished_;
    paint(*painters_.front(), frame);
    return true;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ < painters_.size() + 2; });
    frame.number = taken_++;
    ++unfinished_;
    queue_.push_back(std::move(frame));
  }
  wake_.notify_one();
  return true;
}

int ShotPainter::run(void* painter) {
  auto* p = static_cast<Painter*>(painter);
  p->owner->work(*p);
  return 0;
}

void ShotPainter::work(Painter& painter) {
  for (;;) {
    Frame frame;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      frame = std::move(queue_.front());
      queue_.pop_front();
    }
    paint(painter, frame);
  }
}

void ShotPainter::paint(Painter& painter, const Frame& frame) {
  std::vector<std::string> messages;
  SdlRenderer& renderer = *painter.renderer;
  const uint64_t now = ++painter.frames;
  renderer.beginFrame(frame.clear);
  for (const Item& item : frame.items) {
    Upload* upload = nullptr;
    if (item.picture) {
      auto it = painter.uploads.find(item.picture.get());
      if (it == painter.uploads.end()) {
        Painter::Held held;
        held.picture = item.picture;
        std::string error;
        if (!renderer.upload(item.picture->prepared(), held.upload, error)) {
          messages.push_back("renderer: " + error);
          renderer.release(held.upload);
          continue;
        }
        it = painter.uploads.emplace(item.picture.get(), std::move(held)).first;
      }
      it->second.used = now;
      upload = &it->second.upload;
    }
    renderer.drawUpload(upload, item.quad);
  }
  renderer.endFrame();
  const bool read = renderer.readPixels(painter.frame);
  // What this frame did not show goes: a painter holds about one screen.
  for (auto it = painter.uploads.begin(); it != painter.uploads.end();) {
    if (it->second.used == now) {
      ++it;
      continue;
    }
    renderer.release(it->second.upload);
    it = painter.uploads.erase(it);
  }

  // Encoded side by side, written in the order taken.
  std::vector<unsigned char> png;
  if (read && !encodePng(painter.frame, png)) png.clear();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return nextWrite_ == frame.number; });
  lock.unlock();
  const std::string problem = read ? writePngBytes(png, frame.path, false) : "cannot read the frame for " + frame.path;
  lock.lock();
  for (std::string& m : messages) messages_.push_back(std::move(m));
  if (!problem.empty()) problems_.push_back(problem);
  ++nextWrite_;
  --unfinished_;
  done_.notify_all();
}

void ShotPainter::reportProblems() {
  std::vector<std::string> messages, problems;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    messages.swap(messages_);
    problems.swap(problems_);
  }
  for (const std::string& m : messages) logMessage(m);
  for (const std::string& p : problems) logMessage(p);
  failures_ += int(problems.size());
}

int ShotPainter::finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ == 0; });
  }
  reportProblems();
  const int failed = failures_;
  failures_ = 0;
  return failed;
}

}  // namespace reef
