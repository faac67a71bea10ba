// The names in a folder, looked up without regard to the case of ASCII letters. Internal to the
// layer: the path mapping and file searches use it for names that do not exist as written.
//
// Reading a folder costs a pass over all its entries, so the names of recently read folders are
// kept. A kept listing is used only while the folder's identity and times (device, inode,
// modification and change time) equal those seen before it was read: every entry added,
// removed or renamed sets the folder's modification time, so a kept listing never answers for a
// changed folder. Time stamps are coarse, so a change in the same tick as the last one would go
// unseen: a folder whose times lie within the last two seconds (or in the future) is read anew
// and its listing is not kept.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Posix {

// The names in `folder` (a POSIX path, UTF-8) equal to `name` but for the case of ASCII letters,
// in ascending byte order; "." and ".." are never reported. `folderStat` is a stat of the folder
// taken just before the call (following links). False when the folder cannot be read (errno
// set).
bool FolderSpellings(std::string_view folder, const struct stat& folderStat, std::string_view name,
                     std::vector<std::string>& spellings);

// As FolderSpellings, for the first spelling only: true when there is one, written over
// `spelling` (name.size() bytes: spellings differ only in ASCII letters, so they have the length
// of `name`). False when there is none or the folder cannot be read.
bool FolderSpelling(std::string_view folder, const struct stat& folderStat, std::string_view name,
                    char* spelling);

// Keeps `names`, all the entries of `folder` but "." and ".." as a complete read of it found
// them, as FolderSpellings keeps what it reads, so that lookups in a folder just listed need not
// read it again. `folderStat` is a stat of the folder taken before the read; nothing is kept
// when it may not be (see above). `names` is left in any state.
void KeepFolderNames(std::string_view folder, const struct stat& folderStat, std::vector<std::string>& names);

// The length of the longest leading part of `path` (a POSIX path), at most `limit` bytes, that
// ends where a component of it ends and names a folder whose kept listing holds no spelling of
// the component that follows; 0 when there is none. Nothing is checked against the disk: confirm
// with KeptListingLacks and a fresh stat of that folder.
size_t KeptFolderLacking(std::string_view path, size_t limit);

// True when a kept listing of `folder` is valid for `folderStat` (see above) and holds no
// spelling of `name`: then `name` does not exist in the folder in any letter case. False when
// it holds one or nothing valid is kept; reads nothing.
bool KeptListingLacks(std::string_view folder, const struct stat& folderStat, std::string_view name);

// Whether the times of `st` (modification and change) lie far enough in the past that a later
// change is sure to show in them (the rule above). Other caches keyed by such times use it too.
bool TimesSettled(const struct stat& st);

// How many times a folder has been read so far (for tests: a lookup answered from a kept listing
// reads nothing).
unsigned long FolderReads();

// Test seam: nanoseconds added to the clock that decides whether a folder's times lie far enough
// in the past, so that a test can have folders count as settled without waiting two seconds. The
// test must first make sure that a later change gets a newer time stamp; 0 restores the clock.
void SetSettleClockOffsetForTesting(int64_t nanoseconds);

}  // namespace Platform::Posix
