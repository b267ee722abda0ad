#include "engine/storage/settings.h"

#include "engine/base/event_log.h"
#include "engine/data/files.h"

namespace reef {

Settings& Settings::instance() {
  static Settings s;
  return s;
}

void Settings::open(const std::string& path) {
  path_ = path;
  opened_ = true;
  kept_ = false;
  values_.clear();
  changed_.clear();
  FileBytes bytes = Files::readFile(path, file_limits::kSettings);
  if (!bytes) {
    if (bytes.absent) return;  // no file yet: defaults
    // Something is there that cannot be read (no permission, a directory, a
    // device, far too large): it may hold the player's choices, so it is not
    // written over.
    kept_ = true;
    logMessage("settings: \"" + path + "\" " + bytes.problem +
               "; playing with the defaults, and the file is left as it is for this session");
    return;
  }
  Value root;
  std::string error;
  const std::string text(bytes->begin(), bytes->end());
  if (!plist::parse(text, root, &error) || root.type() != Value::Type::Dictionary) {
    // Damaged or truncated: defaults; the next flush writes the file whole.
    logMessage("settings: damaged file \"" + path + "\" read as empty" + (error.empty() ? "" : ": " + error));
    return;
  }
  values_ = root.asDictionary();
}

void Settings::ensureOpen() const {
  if (opened_) return;
  const_cast<Settings*>(this)->open(Files::instance().getWritablePath() + "settings.plist");
}

bool Settings::getBool(const std::string& key, bool def) const {
  ensureOpen();
  auto it = values_.find(key);
  return it == values_.end() ? def : it->second.asBool();
}

int Settings::getInt(const std::string& key, int def) const {
  ensureOpen();
  auto it = values_.find(key);
  return it == values_.end() ? def : static_cast<int>(it->second.asInt());
}

float Settings::getFloat(const std::string& key, float def) const {
  ensureOpen();
  auto it = values_.find(key);
  return it == values_.end() ? def : it->second.asFloat();
}

bool Settings::has(const std::string& key) const {
  ensureOpen();
  return values_.count(key) > 0;
}

void Settings::set(const std::string& key, Value v, double shown, bool isBool) {
  ensureOpen();
  values_[key] = v;
  changed_[key] = std::move(v);
  EventValue value = isBool ? EventValue(shown != 0) : EventValue(shown);
  EventLog::instance().emit("setting", {{"key", key}, {"value", value}});
}

void Settings::setBool(const std::string& key, bool v) { set(key, Value(v), v ? 1 : 0, true); }
void Settings::setInt(const std::string& key, int v) { set(key, Value(v), v, false); }
void Settings::setFloat(const std::string& key, float v) { set(key, Value(static_cast<double>(v)), v, false); }

void Settings::remove(const std::string& key) {
  ensureOpen();
  values_.erase(key);
  changed_[key] = std::nullopt;
}

bool Settings::flush() {
  ensureOpen();
  if (kept_) return false;  // said so when it was opened
  // Read, change and write under the folder's lock: another player's flush
  // since this one read the file is kept, but for the keys set here.
  const FolderLock lock(path_);
  ValueMap merged = values_;
  FileBytes now = Files::readFile(path_, file_limits::kSettings);
  if (now) {
    Value root;
    if (plist::parse(std::string(now->begin(), now->end()), root) && root.type() == Value::Type::Dictionary) {
      merged = root.asDictionary();
      for (const auto& [key, value] : changed_) {
        if (value) merged[key] = *value;
        else merged.erase(key);
      }
    }
  } else if (!now.absent) {
    logMessage("settings: cannot write \"" + path_ + "\": it " + now.problem + " now; left as it is");
    return false;
  }
  const std::string text = plist::write(Value(merged));
  std::string why;
  if (!Files::writeFileAtomically(path_, text.data(), text.size(), true, &why)) {
    logMessage("settings: cannot write \"" + path_ + "\": " + why);
    return false;
  }
  values_ = std::move(merged);
  changed_.clear();
  return true;
}

void Settings::clear() {
  values_.clear();
  changed_.clear();
  opened_ = true;
  kept_ = false;
}

}  // namespace reef
