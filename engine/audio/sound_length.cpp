#include "engine/audio/sound_length.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace reef {

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t be(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + size_t(i)];
  return v;
}

uint32_t le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

bool tagAt(const Bytes& b, size_t at, const char* tag) {
  const size_t n = std::strlen(tag);
  return b.size() >= at + n && std::memcmp(b.data() + at, tag, n) == 0;
}

SoundLength length(double frames, double rate) {
  if (!(rate >= 1)) return {0, "declares a sample rate of " + std::to_string(int64_t(rate)) + " Hz"};
  return {frames / rate, ""};
}

SoundLength problem(const std::string& why) { return {0, why}; }

// WAV: the data chunk's bytes present (whatever its header claims), at the
// bits per sample of its format (4 for ADPCM-like formats that give none).
SoundLength wav(const Bytes& b) {
  uint32_t channels = 0, rate = 0, bits = 0;
  uint64_t data = 0;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint64_t size = le(b, at + 4, 4);
    const uint64_t present = std::min<uint64_t>(size, b.size() - (at + 8));
    if (tagAt(b, at, "fmt ") && present >= 16) {
      channels = le(b, at + 10, 2);
      rate = le(b, at + 12, 4);
      bits = le(b, at + 22, 2);
      haveFormat = true;
    } else if (tagAt(b, at, "data")) {
      data += present;
    }
    at += 8 + size_t(present) + (present & 1);
  }
  if (!haveFormat) return problem("has no WAV format chunk");
  if (channels == 0) return problem("declares no channel");
  return length(double(data) * 8 / double(bits ? bits : 4) / channels, rate);
}

// An 80-bit IEEE extended number (AIFF's sample rate).
double extended(const Bytes& b, size_t at) {
  const int exponent = int(be(b, at, 2) & 0x7FFF);
  const double mantissa = double(be(b, at + 2, 4)) * 4294967296.0 + double(be(b, at + 6, 4));
  if (exponent == 0 && mantissa == 0) return 0;
  return std::ldexp(mantissa, exponent - 16383 - 63);
}

// AIFF: the sample frames its common chunk gives, no more than its sound
// data holds when uncompressed.
SoundLength aiff(const Bytes& b) {
  const bool compressed = tagAt(b, 8, "AIFC");
  double frames = -1, rate = 0, soundBytes = 0;
  uint32_t channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint64_t size = be(b, at + 4, 4);
    const uint64_t present = std::min<uint64_t>(size, b.size() - (at + 8));
    if (tagAt(b, at, "COMM") && present >= 18) {
      channels = be(b, at + 8, 2);
      frames = be(b, at + 10, 4);
      bits = be(b, at + 14, 2);
      rate = extended(b, at + 16);
    } else if (tagAt(b, at, "SSND")) {
      soundBytes += double(present);
    }
    at += 8 + size_t(present) + (present & 1);
  }
  if (frames < 0) return problem("has no AIFF common chunk");
  if (channels == 0) return problem("declares no channel");
  if (!compressed) frames = std::min(frames, soundBytes / channels / std::max(1.0, std::ceil(bits / 8.0)));
  return length(frames, rate);
}

// MPEG audio: every frame header found (resynchronising over anything else,
// as decoders do), each its samples at its rate.
SoundLength mpeg(const Bytes& b) {
  size_t at = 0;
  if (tagAt(b, 0, "ID3") && b.size() >= 10) {  // ID3v2 tag, syncsafe size
    at = 10 + (size_t(b[6] & 0x7F) << 21 | size_t(b[7] & 0x7F) << 14 | size_t(b[8] & 0x7F) << 7 | size_t(b[9] & 0x7F));
    if (b[5] & 0x10) at += 10;  // footer
  }
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1 layer I
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // layer II
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},      // layer III
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2/2.5 layer I
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // layers II and III
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kRates[3] = {44100, 48000, 32000};
  double seconds = 0;
  size_t frames = 0;
  while (at + 4 <= b.size()) {
    const unsigned char* p = b.data() + at;
    const int version = (p[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((p[1] >> 1) & 3);  // 1..3 (4: reserved)
    const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3;
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || version == 1 || layer == 4 || bitrateIndex == 0 ||
        bitrateIndex == 15 || rateIndex == 3) {
      ++at;
      continue;
    }
    const bool one = version == 3;
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int kbps = kBitrates[one ? 0 : 1][layer - 1][bitrateIndex];
    const int padding = (p[2] >> 1) & 1;
    int samples = 0;
    size_t bytes = 0;
    if (layer == 1) {
      samples = 384;
      bytes = size_t((12 * kbps * 1000 / rate + padding) * 4);
    } else {
      samples = layer == 3 && !one ? 576 : 1152;
      bytes = size_t(samples / 8 * kbps * 1000 / rate + padding);
    }
    seconds += double(samples) / rate;
    ++frames;
    at += std::max<size_t>(bytes, 1);
  }
  if (frames == 0) return problem("holds no MPEG audio frame");
  return {seconds, ""};
}

uint8_t crc8(const unsigned char* p, size_t n) {
  uint8_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = uint8_t(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
  }
  return c;
}

// FLAC frames: every frame header (sync code, fields, checksum right) found in
// `b` from `at`, each its block of samples. 0 when none.
double flacSamples(const Bytes& b, size_t at) {
  double samples = 0;
  while (at + 6 <= b.size()) {
    const void* ff = std::memchr(b.data() + at, 0xFF, b.size() - at);
    if (!ff) break;
    at = size_t(static_cast<const unsigned char*>(ff) - b.data());
    const unsigned char* p = b.data() + at;
    if (at + 6 > b.size() || (p[1] & 0xFE) != 0xF8) {
      ++at;
      continue;
    }
    const int blockCode = p[2] >> 4, rateCode = p[2] & 15;
    size_t n = 4;  // past sync, block/rate and channel/bits bytes
    // The frame or sample number, UTF-8 style: 1 to 7 bytes.
    int extra = 0;
    for (unsigned char lead = p[4]; lead & 0x80 && extra < 7; lead = uint8_t(lead << 1)) ++extra;
    n += extra == 0 ? 1 : size_t(extra);
    uint32_t block = 0;
    if (blockCode == 1) block = 192;
    else if (blockCode >= 2 && blockCode <= 5) block = 576u << (blockCode - 2);
    else if (blockCode >= 8) block = 256u << (blockCode - 8);
    const size_t blockBytes = blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    const size_t rateBytes = rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    if (blockCode == 0 || extra == 1 || rateCode == 15 || at + n + blockBytes + rateBytes + 1 > b.size()) {
      ++at;
      continue;
    }
    if (blockBytes) block = (blockBytes == 1 ? p[n] : uint32_t(p[n]) << 8 | p[n + 1]) + 1u;
    n += blockBytes + rateBytes;
    if (crc8(p, n) != p[n]) {
      ++at;
      continue;
    }
    samples += block;
    at += n + 1;
  }
  return samples;
}

// FLAC: the rate from its stream information, the samples of its frames.
SoundLength flac(const Bytes& b) {
  size_t at = 4;
  double rate = 0;
  for (bool last = false; !last && at + 4 <= b.size();) {
    last = b[at] & 0x80;
    const size_t size = be(b, at + 1, 3);
    if ((b[at] & 0x7F) == 0 && size >= 18 && at + 4 + 18 <= b.size()) rate = be(b, at + 4 + 10, 3) >> 4;
    at += 4 + size;
  }
  return length(flacSamples(b, std::min(at, b.size())), rate);
}

// Ogg: every packet of every page (resynchronising on the capture pattern),
// each at most the largest block its codec's header allows.
SoundLength ogg(const Bytes& b) {
  double perPacket = 0, rate = 0, packets = 0;
  bool first = true;
  for (size_t at = 0; at + 27 <= b.size();) {
    if (!tagAt(b, at, "OggS")) {
      const std::string_view rest(reinterpret_cast<const char*>(b.data()) + at + 1, b.size() - at - 1);
      const size_t next = rest.find("OggS");
      if (next == std::string_view::npos) break;
      at += 1 + next;
      continue;
    }
    const size_t segments = b[at + 26];
    if (at + 27 + segments > b.size()) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) {
      const unsigned lace = b[at + 27 + i];
      body += lace;
      if (lace < 255) ++packets;
    }
    const size_t start = at + 27 + segments;
    if (first) {
      first = false;
      if (tagAt(b, start, "\x01vorbis") && start + 30 <= b.size()) {
        rate = le(b, start + 12, 4);
        perPacket = double(1u << (b[start + 28] >> 4)) / 2;  // half the long block
      } else if (tagAt(b, start, "OpusHead")) {
        rate = 48000;  // decoded at 48 kHz whatever the input rate was
        perPacket = 5760;  // 120 ms
      } else if (tagAt(b, start, "\x7F" "FLAC") && start + 17 + 18 <= b.size()) {
        // Mapping header (9 bytes), "fLaC", a metadata block header, then the stream information.
        rate = be(b, start + 17 + 10, 3) >> 4;
        perPacket = 65536;
      } else {
        return problem("is an Ogg stream of a kind that is not played (not Vorbis, Opus or FLAC)");
      }
    }
    at = start + body;
  }
  if (first) return problem("holds no Ogg page");
  return length(packets * perPacket, rate);
}

// A MIDI variable-length number; false past the end.
bool midiNumber(const Bytes& b, size_t& at, size_t end, uint32_t& v) {
  v = 0;
  for (int i = 0; i < 4; ++i) {
    if (at >= end) return false;
    const unsigned char c = b[at++];
    v = v << 7 | (c & 0x7F);
    if (!(c & 0x80)) return true;
  }
  return true;
}

// MIDI: the longest track's ticks at the slowest tempo the file sets (or
// the division's frames per second), and a few seconds for the notes to fade.
SoundLength midi(const Bytes& b) {
  if (b.size() < 14) return problem("has a damaged MIDI header");
  const uint32_t division = be(b, 12, 2);
  double longest = 0;  // ticks
  double slowest = 500000;  // microseconds per quarter note, the default
  for (size_t at = 8 + be(b, 4, 4); at + 8 <= b.size();) {
    const size_t size = be(b, at + 4, 4);
    const size_t end = std::min(b.size(), at + 8 + size);
    if (tagAt(b, at, "MTrk")) {
      double ticks = 0;
      unsigned status = 0;
      for (size_t p = at + 8; p < end;) {
        uint32_t delta = 0, len = 0;
        if (!midiNumber(b, p, end, delta) || p >= end) break;
        ticks += delta;
        unsigned c = b[p];
        if (c == 0xFF) {  // meta event: type, length, data
          if (p + 2 > end) break;
          const unsigned type = b[p + 1];
          p += 2;
          if (!midiNumber(b, p, end, len)) break;
          if (type == 0x51 && len >= 3 && p + 3 <= end) slowest = std::max(slowest, double(be(b, p, 3)));
          p += len;
        } else if (c == 0xF0 || c == 0xF7) {  // system exclusive
          ++p;
          if (!midiNumber(b, p, end, len)) break;
          p += len;
        } else {
          if (c & 0x80) {
            status = c;
            ++p;
          }
          if (!status) break;
          p += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        }
      }
      longest = std::max(longest, ticks);
    }
    at = end;
  }
  double seconds = 0;
  if (division & 0x8000) {
    const double fps = double(256 - (division >> 8)), perFrame = double(division & 0xFF);
    seconds = fps > 0 && perFrame > 0 ? longest / (fps * perFrame) : 0;
  } else {
    if (division == 0) return problem("declares no MIDI time division");
    seconds = longest * slowest / 1e6 / division;
  }
  return {seconds + 2, ""};
}

}  // namespace

SoundLength measureSound(const Bytes& b) {
  if (tagAt(b, 0, "RIFF") && tagAt(b, 8, "WAVE")) return wav(b);
  if (tagAt(b, 0, "FORM") && (tagAt(b, 8, "AIFF") || tagAt(b, 8, "AIFC"))) return aiff(b);
  if (tagAt(b, 0, "OggS")) return ogg(b);
  if (tagAt(b, 0, "fLaC")) return flac(b);
  if (tagAt(b, 0, "MThd")) return midi(b);
  if (tagAt(b, 0, "ID3") || (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)) return mpeg(b);
  return problem("does not start like a sound file (WAV, Ogg, MP3, FLAC, AIFF or MIDI)");
}

}  // namespace reef
