// Where the content of a file opened for reading through the file facade comes from.
#pragma once

namespace Marrowstone::Base::File {

enum class FileSource {
  None,        // nothing loaded
  Plain,       // the plain file at the path
  Compressed,  // the single compressed file beside the missing plain one
  Archive,     // a member of the nearest enclosing ".pak" archive
};

}  // namespace Marrowstone::Base::File
