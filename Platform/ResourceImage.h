// Compiled resources as data: the entries of one compiled resource script (.res), as the build
// generates them from the very script the Windows build links. Header-only.
//
// Off Windows the layer serves these entries to FindResourceA and the dialog manager (an image
// generated with registration adds itself at start-up); on both targets tests compare them with
// what the program's resources hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Marrowstone::Resources {

// A type or name: an ordinal when `text` is null, else the upper-case text (UTF-16, NUL-ended).
struct Key {
  const char16_t* text;
  std::uint16_t id;
};

struct Entry {
  Key type;
  Key name;
  std::uint16_t language;
  const unsigned char* data;
  std::uint32_t size;
};

struct Image {
  const char* script;  // the resource script's file name, for messages
  const Entry* entries;
  std::size_t count;
};

}  // namespace Marrowstone::Resources

namespace Platform::Posix {
// Adds an image to the program's resources (off Windows). Returns true, so that a generated file
// can register from a static initialiser.
bool RegisterResourceImage(const Marrowstone::Resources::Image* image);
}  // namespace Platform::Posix
