// Screenshots of a run that draws nothing itself (headless), taken without
// holding the run up for the drawing: each frame is recorded as the quads it
// is made of, with the pictures they show (shared, made ready for software
// drawing once, by whichever painter needs them first), then drawn, encoded
// and written by painters on the engine's worker threads, several frames at
// once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/render/renderer.h"

namespace reef {

class SharedPicture;
class SoftwareRenderer;

class ShotPainter {
 public:
  /// Frames of width x height pixels over the design canvas. `painters`: how
  /// many frames are drawn at once (0: paintersFor's choice).
  ShotPainter(int width, int height, Size designSize, unsigned painters = 0);
  ~ShotPainter();  ///< Finishes.
  ShotPainter(const ShotPainter&) = delete;
  ShotPainter& operator=(const ShotPainter&) = delete;

  /// Bytes one painter holds for a frame of width x height: its pixels, the
  /// filtered frame and the frame's PNG at worst.
  static size_t bytesPerPainter(int width, int height);
  /// Painters worth having for such frames: one fewer than the worker
  /// threads (the run's own thread wants one), six at most, and no more than
  /// the memory this process may use holds (half of it, the rest being the
  /// run's); 0 when not even one fits.
  static unsigned paintersFor(int width, int height);

  /// Takes the frame `draw` draws (on the renderer it is given), to be
  /// written as a PNG file at `path`. Pictures not in memory are decoded now,
  /// side by side, so that what a broken one reports comes at this moment, on
  /// this thread, as drawing the frame here would. Files are written in the
  /// order their frames were taken (a path taken twice holds the later
  /// frame). Waits while a few frames are still unpainted: memory stays
  /// bounded. A frame that cannot be painted (no memory for it) is a failure
  /// that finish() counts.
  void take(const std::function<void(Renderer&)>& draw, const std::string& path);
  /// Waits until every frame taken is written; how many could not be since
  /// the last finish. What went wrong is reported (a message each) by the
  /// caller's thread, from the next take or finish on.
  int finish();

  /// How many frames are painted at once.
  unsigned painters() const { return slots_; }

 private:
  struct Item {
    std::shared_ptr<const SharedPicture> picture;  ///< Null: a plain colour.
    Quad quad;
  };
  struct Frame {
    Color4B clear{0, 0, 0, 255};
    std::vector<Item> items;
    std::string path;
    uint64_t number = 0;
  };
  struct Encoded {
    std::string path;
    std::vector<unsigned char> png;  ///< Empty: it failed (problem says why).
    std::string problem;
  };
  class Recording;

  void work();
  Encoded paint(SoftwareRenderer*& renderer, const Frame& frame);
  void written(uint64_t number, Encoded encoded);
  void reportProblems();

  int width_, height_;
  Size design_;
  unsigned slots_;
  std::unique_ptr<Recording> recording_;

  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<Frame> queue_;
  std::vector<std::unique_ptr<SoftwareRenderer>> idle_;  ///< Painters' renderers not in use.
  unsigned running_ = 0;                                 ///< Painters at work.
  std::map<uint64_t, Encoded> ready_;                    ///< Encoded, waiting for their turn.
  bool writing_ = false;
  uint64_t taken_ = 0;       ///< Frames taken so far (the next one's number).
  uint64_t nextWrite_ = 0;   ///< The frame whose file is written next.
  uint64_t unfinished_ = 0;  ///< Taken and not written yet.
  std::vector<std::string> problems_;  ///< To report and count.
  int failures_ = 0;
};

}  // namespace reef
