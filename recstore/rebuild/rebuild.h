// RebuildFileblock: makes a new fileblock out of the data file of an old one.
//
// The old data file is read as raw fixed-length blocks, so neither its index
// file nor its header needs to be readable or truthful. Every block after the
// header goes through the caller's record converter; the accepted records are
// appended to a freshly created fileblock, and then every key is built from
// nothing through the caller's key builder. The old data stays on disk as
// name.SAV until the copy is complete.
//
// Files (extensions by the engine's naming rule):
//   name.DAT  the new data file          name.IX   the new index file
//   name.SAV  the old data file while the rebuild runs
//   name.MSG  the duplicate-key log, created only at the first duplicate
//
// States on disk, in order: old name.DAT and name.IX -> name.SAV with no
// name.DAT -> name.SAV plus a new name.DAT and name.IX being filled -> the new
// name.DAT and name.IX only. A run stopped anywhere can be started again: when
// name.SAV exists it is the old data (a data file that cannot be renamed to it
// is a partial copy of it), and nothing before the end of the copy touches it.
// A run that fails while name.SAV still exists leaves the new data file marked
// unflushed, so that the partial copy is refused at open until a rebuild has
// completed.
//
// Only the engine's public operations and the file layer are used. The page
// stack must exist. The callbacks are the caller's; the rebuild calls them
// synchronously and keeps no reference. Outcome: IsamSuccess / IsamError; the
// callbacks count what they see.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "recstore/isam.h"

namespace recstore {

// The key text of key `key` (1..number of keys) for a record of the new
// layout; at most 30 characters are used.
using BuildKeyFunction = std::function<std::string(std::span<const std::uint8_t> record, int key)>;
// true: the old block is taken over and newRecord holds it in the new layout
// (newRecord is all zeros when the call starts); false: it is left out.
using ConvertRecordFunction =
    std::function<bool(std::span<const std::uint8_t> oldRecord, std::span<std::uint8_t> newRecord)>;

// Error codes of the rebuild itself.
inline constexpr std::uint16_t RebuildDataFileNotFound = 10410;
inline constexpr std::uint16_t RebuildNoWorkBuffers = 10411;
inline constexpr std::uint16_t RebuildRecordTooLong = 10412;

// Empty when every file a rebuild of `name` will touch (name.DAT, name.SAV, name.IX, name.MSG,
// those that exist) is a regular file that can be read and written, and its directory lets
// files be created, renamed and deleted; otherwise what stands in the way, as the user is told
// it ("KARD5.DAT cannot be written (permission denied)"). RebuildFileblock checks this before it
// changes anything and fails with 10140 (DOS error 5, access denied) when it finds something.
std::string RebuildObstacle(std::string_view name);

// The rebuild holds the database lock of the old data (name.DAT, or name.SAV when an earlier run
// stopped) from the start and of the new data file from its creation, so no other program opens
// either meanwhile; a database in use by another program is refused with DatabaseInUse before
// anything is changed.
void RebuildFileblock(std::string_view name, std::int32_t newRecordLength, int numKeys,
                      const KeyTable& keys, std::int32_t oldRecordLength,
                      const BuildKeyFunction& buildKey, const ConvertRecordFunction& convertRecord);

}  // namespace recstore
