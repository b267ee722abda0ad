// Hand-made sound files and JPEGs, for the data tests and the damaged packs
// of tl_hostile: the headers and frames a decoder reads, with silent or flat
// contents.
#pragma once

#include <cstdint>
#include <string>

namespace coretest::media {

inline std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string be16(uint32_t v) { return {char(v >> 8), char(v)}; }
inline std::string be32b(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

/// A PCM WAV of `dataBytes` of silence at `rate` Hz; `declared` (when not 0)
/// is the data size its header claims.
inline std::string wav(uint32_t rate, int channels, int bits, uint32_t dataBytes, uint32_t declared = 0,
                       int format = 1) {
  const uint32_t block = uint32_t(channels * bits / 8);
  std::string fmt = le16(uint32_t(format)) + le16(uint32_t(channels)) + le32(rate) + le32(rate * block) +
                    le16(block) + le16(uint32_t(bits));
  std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(declared ? declared : dataBytes) +
                     std::string(dataBytes, bits == 8 ? '\x80' : '\0');
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

/// `frames` silent MPEG-2.5 layer III frames, mono, 8 kbps at 8 kHz: 72
/// bytes and 72 ms each.
inline std::string lowBitrateMp3(uint32_t frames) {
  std::string frame = std::string("\xFF\xE3\x18\xC0", 4) + std::string(68, '\0');
  std::string out;
  out.reserve(frame.size() * frames);
  for (uint32_t i = 0; i < frames; ++i) out += frame;
  return out;
}

/// `frames` MPEG-1 layer III frames (128 kbps, 44.1 kHz) whose contents are
/// noise: headers a decoder accepts, side information it keeps refusing.
inline std::string damagedMp3(uint32_t frames) {
  std::string out;
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < frames; ++i) {
    out += std::string("\xFF\xFB\x90\x64", 4);
    for (int b = 0; b < 413; ++b) {
      seed = seed * 1664525u + 1013904223u;
      out += char(seed >> 24);
    }
  }
  return out;
}

/// An AIFF of `frames` frames of 16-bit mono silence at 44.1 kHz.
inline std::string aiff(uint32_t frames) {
  const std::string rate("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);  // 44100 as an 80-bit number
  std::string comm = "COMM" + be32b(18) + be16(1) + be32b(frames) + be16(16) + rate;
  std::string ssnd = "SSND" + be32b(8 + frames * 2) + std::string(8 + frames * 2, '\0');
  std::string body = "AIFF" + comm + ssnd;
  return "FORM" + be32b(uint32_t(body.size())) + body;
}

/// A FLAC stream at 44.1 kHz of `frames` frames of 4096 samples (headers
/// only, each with its checksum).
inline std::string flac(uint32_t frames) {
  std::string info = be16(4096) + be16(4096) + std::string(6, '\0');
  info += {char(0x0A), char(0xC4), char(0x40), char(0xF0)};  // 44100 Hz, 1 channel, 16 bits, samples...
  info += std::string(4, '\0') + std::string(16, '\0');       // ...unknown, no checksum
  std::string out = "fLaC" + std::string(1, '\x80') + std::string("\0\0\x22", 3) + info;
  for (uint32_t i = 0; i < frames; ++i) {
    std::string h = {char(0xFF), char(0xF8), char(0xC9), char(0x08), char(i & 0x7F)};
    uint8_t c = 0;
    for (unsigned char b : h) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = uint8_t(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
    }
    out += h + char(c) + std::string(10, '\0');
  }
  return out;
}

/// An Ogg Vorbis stream at 44.1 kHz (long blocks of 2048) whose second page
/// holds `packets` packets of 10 bytes: at most 1024 samples each.
inline std::string oggVorbis(uint32_t packets) {
  auto page = [](const std::string& lacing, const std::string& body) {
    return "OggS" + std::string(1, '\0') + std::string(1, '\0') + std::string(8, '\0') + std::string(12, '\0') +
           char(lacing.size()) + lacing + body;
  };
  std::string id = "\x01vorbis" + std::string(4, '\0') + char(2) + le32(44100) + std::string(12, '\0') + char(0xB8) +
                   char(1);
  std::string out = page(std::string(1, char(id.size())), id);
  for (uint32_t done = 0; done < packets;) {
    const uint32_t n = std::min<uint32_t>(packets - done, 255);
    out += page(std::string(n, '\x0A'), std::string(n * 10, '\0'));
    done += n;
  }
  return out;
}

/// A MIDI file (division 480) of one track: a tempo of `tempo` microseconds
/// a quarter note, then one note held `quarters` quarter notes.
inline std::string midi(uint32_t quarters, uint32_t tempo) {
  auto number = [](uint32_t v) {
    std::string s(1, char(v & 0x7F));
    while (v >>= 7) s.insert(s.begin(), char(0x80 | (v & 0x7F)));
    return s;
  };
  std::string track = std::string("\0\xFF\x51\x03", 4) + char(tempo >> 16) + char(tempo >> 8) + char(tempo) +
                      std::string("\0\x90\x3C\x40", 4) + number(quarters * 480) + std::string("\x80\x3C\x40", 3) +
                      std::string("\0\xFF\x2F\0", 4);
  return "MThd" + be32b(6) + be16(0) + be16(1) + be16(480) + "MTrk" + be32b(uint32_t(track.size())) + track;
}

/// A progressive grey JPEG of w x h mid-grey pixels (w and h multiples of 8,
/// at most 32767 blocks) whose DC scan is followed by `acScans` AC scans that
/// hold nothing (one run of empty blocks each), as libjpeg decodes them.
inline std::string progressiveJpeg(uint32_t w, uint32_t h, uint32_t acScans) {
  const uint32_t blocks = (w / 8) * (h / 8);
  int r = 0;
  while ((2u << r) <= blocks) ++r;  // EOBRUN = 2^r + extra bits
  auto segment = [](unsigned marker, const std::string& body) {
    return std::string{char(0xFF), char(marker)} + be16(uint32_t(body.size() + 2)) + body;
  };
  std::string out = {char(0xFF), char(0xD8)};
  out += segment(0xDB, std::string(1, '\0') + std::string(64, '\x01'));                    // quantisation: all 1
  out += segment(0xC2, std::string(1, '\x08') + be16(h) + be16(w) + "\x01\x01\x11" + '\0');  // progressive frame
  // Huffman tables: DC with the one symbol 0 (a difference of 0), AC with
  // the one symbol EOBr (a run of empty blocks), each a one-bit code.
  std::string dc = std::string(1, '\x00') + '\x01' + std::string(15, '\0') + '\0';
  std::string ac = std::string(1, '\x10') + '\x01' + std::string(15, '\0') + char(r << 4);
  out += segment(0xC4, dc + ac);
  out += segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6));  // DC first scan
  out += std::string((blocks + 7) / 8, '\0');                         // a 0 bit per block
  const uint32_t extra = blocks - (1u << r);
  for (uint32_t s = 0; s < acScans; ++s) {
    out += segment(0xDA, std::string("\x01\x01\x00\x01\x3F\x00", 6));  // AC first scan, 1..63
    // The code 0, then r bits of the run's extra, padded with ones.
    uint64_t bits = 0;
    int n = 1;
    for (int i = r - 1; i >= 0; --i, ++n) bits = bits << 1 | ((extra >> i) & 1);
    const int pad = (8 - n % 8) % 8;
    bits = bits << pad | ((1u << pad) - 1);
    n += pad;
    for (int i = n - 8; i >= 0; i -= 8) {
      const char byte = char((bits >> i) & 0xFF);
      out += byte;
      if (byte == char(0xFF)) out += '\0';
    }
  }
  out += {char(0xFF), char(0xD9)};
  return out;
}

}  // namespace coretest::media
