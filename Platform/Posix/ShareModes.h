// Share modes of open files across handles and processes. Internal to the layer.
//
// Every handle that reads, writes or deletes a file records what it does and what it denies as
// shared byte-range locks of its own open file description (F_OFD_SETLK) on reserved offsets
// far past any real data: "has read", "has write", "has delete", "denies read", "denies write",
// "denies delete". Such locks belong to the handle, not to the process, so two handles of one
// process conflict as handles of two processes do, and they vanish with the last descriptor of
// the handle, including when its process is killed. An opener checks the markers that conflict
// with its request (F_OFD_GETLK) and then takes its own; an exclusive flock() on its descriptor
// makes check and take one step with respect to other openers.
//
// As on Windows, a handle that asks for none of read, write and delete access is neither checked
// nor recorded.
#pragma once

#include <string>

#include "Platform/Posix/Win32Base.h"

namespace Platform::Posix {

struct ShareRequest {
  bool read = false, write = false, del = false;           // access asked for
  bool shareRead = false, shareWrite = false, shareDelete = false;  // what others may do
};

// Checks the request against the other handles of the file open at `fd` (a descriptor of its
// own, readable) and records it on `fd`. False with ERROR_SHARING_VIOLATION on conflict.
bool AcquireShare(int fd, const ShareRequest& request);

// Whether the file at `posix` may be deleted or renamed now (no handle denies delete).
// False with ERROR_SHARING_VIOLATION when a handle does. A file that cannot be opened for the
// check counts as free.
bool DeleteAllowed(const std::string& posix);

}  // namespace Platform::Posix
