// PNG writing for screenshots and saved pictures: fast compression (rows
// compressed in bands side by side), sizes close to a default encoder's.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/data/texture.h"

namespace reef {

/// Encodes an RGBA image as PNG bytes.
bool encodePng(const Image& image, std::vector<unsigned char>& out);
/// Encodes and writes atomically; one message and false on failure.
/// `durable` as for Files::writeFileAtomically.
bool writePng(const Image& image, const std::string& path, bool durable = true);

/// Writes pictures as PNG files, one after another in the order given, on a
/// thread of its own, so that the caller goes on meanwhile (where the build
/// has threads; else at once). What fails is reported (a message each) by the
/// caller's thread: from the next write or finish on.
class PngWriter {
 public:
  explicit PngWriter(bool durable = false);
  ~PngWriter();  ///< Finishes.
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  void write(Image image, std::string path);
  /// Waits until every picture given is written; how many failed since the
  /// last finish.
  int finish();

 private:
  struct Job {
    Image image;
    std::string path;
  };
  void work();
  void reportProblems();

  bool durable_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> queue_;
  std::vector<std::string> problems_;
  int unfinished_ = 0;
  bool stopping_ = false;
  int failures_ = 0;
  std::thread worker_;
};

}  // namespace reef
