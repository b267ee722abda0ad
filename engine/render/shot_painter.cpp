/*
 * Turns drawn frames into PNG files on background painters while the caller goes on to its next
 * frame. take() records a frame's quads, swaps their textures for shared pictures and queues the
 * result; work() paints and encodes it, and written() puts the files out in the order taken. The
 * queue, the counters and the encoded frames are shared under mutex_, with done_ signalling
 * progress. recording_ and failures_ are used without that lock, so take() and finish() must not
 * run at the same time. finish() waits for the files and returns how many failed.
 */
#include "engine/render/shot_painter.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/base/event_log.h"
#include "engine/base/workers.h"
#include "engine/data/texture.h"
#include "engine/render/backends.h"
#include "engine/render/png.h"
#include "engine/render/software_renderer.h"

namespace reef {

namespace {

constexpr unsigned kMostPainters = 6;

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

// Stands in for a renderer while the frame is drawn: keeps its quads.
class ShotPainter::Recording : public Renderer {
 public:
  Recording(int width, int height) : size_(float(width), float(height)) {}
  void beginFrame(Color4B clear) override {
    clear_ = clear;
    quads_.clear();
  }
  // The texture pointers are raw, good only until take() has turned them into shared pictures.
  void drawQuad(Texture* texture, const Quad& quad) override { quads_.emplace_back(texture, quad); }
  void endFrame() override {}
  bool readPixels(Image&) override { return false; }  // nothing is drawn here
  Size outputSize() const override { return size_; }

  Color4B clear_{0, 0, 0, 255};
  std::vector<std::pair<Texture*, Quad>> quads_;

 private:
  Size size_;
};

size_t ShotPainter::bytesPerPainter(int width, int height) {
  // The frame's pixels, the filtered frame being compressed and its PNG: each
  // at worst about as large.
  return 3 * SoftwareRenderer::bytesFor(width, height);
}

// The smaller of the thread and memory limits: with 8 worker threads and 1000 MB usable at 150 MB
// a painter, min(6, 500 / 150) gives 3. It is 0 when not even one fits.
unsigned ShotPainter::paintersFor(int width, int height) {
  const unsigned threads = std::clamp(workerThreads() - 1, 1u, kMostPainters);
  const size_t each = std::max<size_t>(1, bytesPerPainter(width, height));
  const size_t fit = usableMemory() / 2 / each;
  return unsigned(std::min<size_t>(threads, fit));
}

// An explicit painter count skips the memory estimate. An estimate of 0 still gives one slot, so
// that frames are taken and paint() can report the lack of memory.
ShotPainter::ShotPainter(int width, int height, Size designSize, unsigned painters)
    : width_(width), height_(height), design_(designSize),
      slots_(!kHaveThreads ? 1 : painters ? painters : std::max(1u, paintersFor(width, height))),
      recording_(std::make_unique<Recording>(width, height)) {}

ShotPainter::~ShotPainter() {
  finish();
  // The last painters may still be on their way out.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
}

void ShotPainter::take(const std::function<void(Renderer&)>& draw, const std::string& path) {
  reportProblems();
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

  std::unique_lock<std::mutex> lock(mutex_);
  // Bounds the frames held in memory: with 4 slots, take() blocks while 6 are unfinished.
  done_.wait(lock, [this] { return unfinished_ < slots_ + 2; });
  frame.number = taken_++;
  ++unfinished_;
  queue_.push_back(std::move(frame));
  if (running_ < slots_) {
    ++running_;
    // Released first because without threads work() runs inside this call and takes the same
    // mutex.
    lock.unlock();
    runBeside([this] { work(); });  // where the build has no threads, now
  }
}

void ShotPainter::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The empty check and the lowering of running_ share one hold of the lock, so a frame queued
  // meanwhile is either seen here or starts a new painter.
  while (!queue_.empty()) {
    Frame frame = std::move(queue_.front());
    queue_.pop_front();
    std::unique_ptr<SoftwareRenderer> renderer;
    if (!idle_.empty()) {
      renderer = std::move(idle_.back());
      idle_.pop_back();
    }
    lock.unlock();
    SoftwareRenderer* r = renderer.get();
    Encoded encoded = paint(r, frame);
    // paint() hands back a renderer it made as a raw pointer, even when painting failed later;
    // ownership is taken here.
    if (!renderer && r) renderer.reset(r);
    written(frame.number, std::move(encoded));
    lock.lock();
    if (renderer) idle_.push_back(std::move(renderer));
  }
  --running_;
  // Notified under the lock, so the destructor cannot get past its wait and destroy done_ during
  // the call.
  done_.notify_all();
}

ShotPainter::Encoded ShotPainter::paint(SoftwareRenderer*& renderer, const Frame& frame) {
  Encoded e;
  e.path = frame.path;
  try {
    if (!renderer) {
      // Made on first use, kept for the frames after.
      if (usableMemory() / 2 < bytesPerPainter(width_, height_)) throw std::bad_alloc();
      auto made = SoftwareRenderer::create(width_, height_, design_);
      if (!made) throw std::bad_alloc();
      renderer = made.release();
    }
    renderer->beginFrame(frame.clear);
    for (const Item& item : frame.items) {
      if (!item.picture) {
        renderer->drawPicture(nullptr, item.quad);
      } else if (auto picture = item.picture->prepared()) {
        renderer->drawPicture(std::move(picture), item.quad);
      }
    }
    // Drawing may still be under way when the calls return, so this must precede reading the
    // target.
    renderer->flush();
    if (!encodePng(renderer->target(), e.png)) {
      e.png.clear();
      e.problem = "cannot encode the picture for " + frame.path;
    }
  } catch (const std::bad_alloc&) {
    // Assigning a new vector gives the memory back, which clear() would not.
    e.png = std::vector<unsigned char>();
    e.problem = "screenshot: no memory to paint a " + sizeText(width_, height_) + " frame for " + frame.path;
  }
  return e;
}

void ShotPainter::written(uint64_t number, Encoded encoded) {
  // Files are written in the order their frames were taken: whoever holds
  // the next one writes it, and those ready after it.
  std::unique_lock<std::mutex> lock(mutex_);
  ready_.emplace(number, std::move(encoded));
  // If frame 1 is ready before frame 0, its painter leaves it in ready_ and moves on; the painter
  // of frame 0 then writes both.
  if (writing_) return;
  writing_ = true;
  for (auto it = ready_.find(nextWrite_); it != ready_.end(); it = ready_.find(nextWrite_)) {
    Encoded e = std::move(it->second);
    ready_.erase(it);
    lock.unlock();
    std::string problem = e.problem;
    if (problem.empty()) problem = writePngBytes(e.png, e.path, false);
    lock.lock();
    if (!problem.empty()) problems_.push_back(std::move(problem));
    ++nextWrite_;
    // Failed frames count down too, otherwise finish() would wait forever.
    --unfinished_;
    done_.notify_all();
  }
  writing_ = false;
}

void ShotPainter::reportProblems() {
  std::vector<std::string> problems;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that logging happens on the caller's thread without holding up the painters.
    problems.swap(problems_);
  }
  for (const std::string& p : problems) logMessage(p);
  failures_ += int(problems.size());
}

int ShotPainter::finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return unfinished_ == 0; });
  }
  reportProblems();
  // Includes failures already logged by earlier take() calls; the count restarts at 0 for the next
  // batch.
  const int failed = failures_;
  failures_ = 0;
  return failed;
}

}  // namespace reef
