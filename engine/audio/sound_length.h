// How long a sound file plays, read from its headers and frame headers without
// decoding it: an upper bound of what decoding it whole would give, so that a
// sound effect (decoded whole before it plays) can be refused before it is
// decoded. WAV, AIFF, MP3, FLAC, Ogg (Vorbis, Opus, FLAC) and MIDI.
#pragma once

#include <string>
#include <vector>

namespace reef {

struct SoundLength {
  double seconds = 0;  ///< At most this long when decoded (0 with a problem).
  std::string problem; ///< Why it cannot be measured ("" when it can).
};

/// Measures the sound in `bytes` (a whole file). Damaged or lying headers
/// give the length that the data present can possibly decode to; a kind
/// whose length cannot be bounded gives a problem.
SoundLength measureSound(const std::vector<unsigned char>& bytes);

}  // namespace reef
