// Runs the real `tidelune` binary for the player tests: a fresh folder per
// test under the build directory, the process's exit status, its output and
// the event log it wrote.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace player_test {

namespace fs = std::filesystem;

inline std::string playerBinary() { return std::string(TL_BINARY_DIR) + "/platform/desktop/tidelune"; }

inline std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

/// A fresh folder named after the running test; removed when the test passed.
class RunDir {
 public:
  RunDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = fs::path(TL_BINARY_DIR) / "player_test_runs" / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~RunDir() {
    if (!::testing::Test::HasFailure()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

struct Result {
  int status = -1;  ///< Exit status; -1 when killed or not started.
  std::string out, err;
};

/// Environment changes: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

/// The full path of `name` on PATH, or "" when it is not installed.
inline std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

/// A program started in `cwd` with stdout and stderr going to files there,
/// in a process group of its own; `finish` waits for it and collects them.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
          const EnvChanges& env = {}, const std::string& name = "")
      : program_(program) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      const size_t eq = kv.find('=');
      if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v)
        vars[k] = *v;
      else
        vars.erase(k);
    }
    std::vector<std::string> envText;
    for (const auto& [k, v] : vars) envText.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    for (auto& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);

    const std::string stem = name.empty() ? "" : "." + name;
    outFile_ = cwd / (".stdout" + stem);
    errFile_ = cwd / (".stderr" + stem);
    const std::string cwdText = cwd.string(), outText = outFile_.string(), errText = errFile_.string();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);  // its own group, so a timeout ends everything it started
      const int out = open(outText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || chdir(cwdText.c_str()) != 0) _exit(127);
      dup2(out, 1);
      dup2(err, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // either side may get there first
  }
  ~Process() {
    if (pid_ > 0 && !collected_) {
      ::kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  /// Still running (not yet collected by finish).
  bool running() {
    if (pid_ <= 0) return false;
    return waitpid(pid_, &wstatus_, WNOHANG) == 0 || (collected_ = true, false);
  }
  /// Sends `signal` to the whole group (while it has not been collected).
  void kill(int signal) {
    if (pid_ > 0 && !collected_) ::kill(-pid_, signal);
  }
  /// Waits for the end (killing the group after `timeoutSeconds`, which fails
  /// the test) and returns the status and output.
  Result finish(double timeoutSeconds = 120) {
    Result r;
    if (pid_ <= 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!collected_) {
      if (waitpid(pid_, &wstatus_, WNOHANG) == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-pid_, SIGKILL);
        waitpid(pid_, &wstatus_, 0);
        ADD_FAILURE() << program_ << " did not finish within " << timeoutSeconds << " s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    collected_ = true;
    if (WIFEXITED(wstatus_)) r.status = WEXITSTATUS(wstatus_);
    r.out = readText(outFile_);
    r.err = readText(errFile_);
    fs::remove(outFile_);
    fs::remove(errFile_);
    pid_ = -1;
    return r;
  }

 private:
  std::string program_;
  fs::path outFile_, errFile_;
  pid_t pid_ = -1;
  int wstatus_ = 0;
  bool collected_ = false;
};

/// Runs `program args...` in `cwd` with stdout and stderr captured; kills it
/// and whatever it started after `timeoutSeconds`.
inline Result run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                  const EnvChanges& env = {}, double timeoutSeconds = 120) {
  return Process(program, args, cwd, env).finish(timeoutSeconds);
}

/// Runs the player in `dir` with `args`.
inline Result runPlayer(const RunDir& dir, const std::vector<std::string>& args, const EnvChanges& env = {},
                        double timeoutSeconds = 120) {
  return run(playerBinary(), args, dir.path(), env, timeoutSeconds);
}

/// A headless run of `script` (its text) with the event log, in `dir`; the
/// writable directory is dir/data.
inline Result runScript(const RunDir& dir, const std::string& script, std::vector<std::string> extra = {}) {
  writeText(dir / "script.txt", script);
  std::vector<std::string> args{"--headless", "--data-dir", (dir / "data").string(), "--script",
                                "script.txt", "--events",   "events.jsonl"};
  args.insert(args.end(), extra.begin(), extra.end());
  return runPlayer(dir, args);
}

/// The event log: one JSON object a line (a line that is not one fails the test).
inline std::vector<nlohmann::json> readEvents(const fs::path& file) {
  std::vector<nlohmann::json> events;
  std::ifstream in(file);
  int line = 0;
  for (std::string text; std::getline(in, text);) {
    ++line;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      ADD_FAILURE() << file << ":" << line << " is not a JSON object: " << text;
      continue;
    }
    events.push_back(std::move(j));
  }
  return events;
}

inline std::vector<nlohmann::json> ofType(const std::vector<nlohmann::json>& events,
                                          const std::string& type) {
  std::vector<nlohmann::json> out;
  for (const auto& e : events)
    if (e.value("event", "") == type) out.push_back(e);
  return out;
}

/// Whether a sound effect or voice line of that name started.
inline bool hasSound(const std::vector<nlohmann::json>& events, const std::string& name) {
  for (const auto& e : ofType(events, "sound"))
    if (e.value("name", "") == name) return true;
  return false;
}

inline bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

/// Names of the "scene" events, in order.
inline std::vector<std::string> scenes(const std::vector<nlohmann::json>& events) {
  std::vector<std::string> names;
  for (const auto& e : ofType(events, "scene")) names.push_back(e.value("name", ""));
  return names;
}

/// Lines of text that are not empty.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

}  // namespace player_test
