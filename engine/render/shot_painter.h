// Screenshots of a run that draws nothing itself (headless), taken without
// holding the run up for the drawing: each frame is recorded as the quads it
// is made of, with the pixels of the pictures they show, then drawn, read
// back, encoded and written on software renderers of the painter's own,
// several frames at once, each on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/render/renderer.h"

struct SDL_Thread;

namespace reef {

class SharedPicture;

class ShotPainter {
 public:
  /// Frames of width x height pixels over the design canvas. `painters`: how
  /// many frames are drawn at once (0: one for every two cores, up to six).
  /// Where the build has no threads, each frame is painted as it is taken.
  ShotPainter(int width, int height, Size designSize, unsigned painters = 0);
  ~ShotPainter();  ///< Finishes.
  ShotPainter(const ShotPainter&) = delete;
  ShotPainter& operator=(const ShotPainter&) = delete;

  /// Takes the frame `draw` draws (on the renderer it is given), to be
  /// written as a PNG file at `path`. Pictures not in memory are decoded now,
  /// side by side, so that what a broken one reports comes at this moment, on
  /// this thread, as drawing the frame here would. Files are written in the
  /// order their frames were taken (a path taken twice holds the later
  /// frame). Waits while a few frames are still unpainted: memory stays
  /// bounded. False (with a message) only when the painters' renderers cannot
  /// be made.
  bool take(const std::function<void(Renderer&)>& draw, const std::string& path);
  /// Waits until every frame taken is written; how many could not be since
  /// the last finish. What went wrong is reported (a message each) by the
  /// caller's thread, from the next take or finish on.
  int finish();

  /// How many frames are painted at once.
  unsigned painters() const { return unsigned(painters_.size()); }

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
  struct Painter;
  class Recording;

  bool start();
  void paint(Painter& painter, const Frame& frame);
  static int run(void* painter);
  void work(Painter& painter);
  void reportProblems();

  int width_, height_;
  Size design_;
  unsigned wanted_;
  bool started_ = false;
  std::vector<std::unique_ptr<Painter>> painters_;
  std::unique_ptr<Recording> recording_;

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Frame> queue_;
  uint64_t taken_ = 0;       ///< Frames taken so far (the next one's number).
  uint64_t nextWrite_ = 0;   ///< The frame whose file is written next.
  uint64_t unfinished_ = 0;  ///< Taken and not written yet.
  bool stopping_ = false;
  std::vector<std::string> messages_;  ///< To report, not counted.
  std::vector<std::string> problems_;  ///< To report and count.
  int failures_ = 0;
};

}  // namespace reef
