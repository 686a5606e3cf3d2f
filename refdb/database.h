// The reference database: the handle of the open KARD5 fileblock, its flush
// policy, and the three record changes (add, change, delete) that keep the
// five keys in step with the records.
//
// State owned here, one of each for the whole program (the record store
// engine is single-threaded and global too):
//   - Database: the open fileblock, or null. Created by CreateDatabase or
//     OpenDatabase, closed by CloseDatabase / TryCloseDatabase. The engine
//     owns what it points to.
//   - BaseName: the name given to the engine ("KARD5": KARD5.DAT, KARD5.IX).
//   - FlushCounter: the counted flush's counter. Four calls of CountedFlush
//     out of five do nothing; the fifth flushes every open fileblock. Every
//     caller (screens, the rebuild, quitting) goes through CountedFlush, so
//     they share one policy.
// Callers own their record buffers; the routines below read and write only
// the record they are given. Failures of key insertions and removals and of
// RecordDelete are not reported: the step has no effect and the next one
// runs. Only a failed RecordAdd is reported (the caller treats it as fatal).
// Afterwards the engine's IsamSuccess / IsamError hold the last engine call's
// outcome.
#pragma once

#include <cstdint>
#include <string>

#include "recstore/isam.h"
#include "refdb/keys.h"
#include "refdb/progress.h"
#include "refdb/record.h"

namespace refdb {

inline constexpr const char* DefaultBaseName = "KARD5";

extern recstore::FileBlock* Database;
extern std::string BaseName;
extern std::uint8_t FlushCounter;

// FileBlockCreate of Database with BaseName, record length 1000 and the five
// keys; returns IsamSuccess. Existing files of that name are replaced.
bool CreateDatabase();
// FileBlockOpen of Database with BaseName; returns IsamSuccess. Refused
// (10010) when the last run did not end cleanly or the index file is missing.
bool OpenDatabase();
// The same for files that may only be read (FileBlockOpenForReading): every
// change fails, and other readers may have the database open at the same time.
bool OpenDatabaseForReading();
// Whether a repair was interrupted: BaseName.SAV exists. Until the repair
// utility has finished, the data file may be a partial copy, so neither open
// nor create touches the database then (both fail with 10010).
bool RepairInterrupted();

// One tick of the flush policy: FlushCounter + 1; at 5, FileBlockFlushAll and 0.
void CountedFlush();
// Flushes at once: the tick that reaches 5 (FlushCounter := 4, CountedFlush).
void FlushNow();
// Flushes at once (FlushNow) and closes Database.
// Returns IsamSuccess of the close.
bool CloseDatabase();
// Closes Database without touching FlushCounter; returns IsamSuccess.
bool TryCloseDatabase();
// Flushes, closes and opens Database again; returns whether it is open.
bool ReopenDatabase();

// AddTermKeys: each term slot of 2 or more characters, in slot order, is
// inserted into key 4 with the record number. RemoveTermKeys: each of the
// eight slots whose pair (text, record number) key 4 holds is removed. The
// slots are those of SplitDescriptorText.
void AddTermKeys(std::int32_t recordNumber, const TermSlotArray& terms);
void RemoveTermKeys(std::int32_t recordNumber, const TermSlotArray& terms);

// Adds a record with its keys: collapses the blanks of DE (keeping at most 60
// characters), sets the status word to 0 (both in `record`), RecordAdd, then
// keys 1 to 3 (inserted even when their text is empty) and the terms of DE.
// The record is written while its keys are inserted (RecordAddStart, RecordAddFinish).
// Returns false when the record could not be written: its keys are then not in the index
// (inserted meanwhile, they are removed again).
bool AddRecord(Record& record, std::int32_t& recordNumber);

// The key texts an edit compares, taken from the stored record before the edit.
struct KeyTexts {
  std::string Author;       // AuthorKey
  std::string Title;        // TitleKey
  std::string Subject;      // SubjectKey
  std::string Descriptors;  // DescriptorKeyText
  bool operator==(const KeyTexts&) const = default;
};
KeyTexts RecordKeyTexts(const Record& record);

// Rewrites record r after an edit: collapses the blanks of DE, RecordPut; when
// any key text differs from `before`, updates keys 1 to 4 in that order (a
// new key 1..3 text is inserted only when it is not empty; CountedFlush after
// each of keys 1..3 that changed and once at the end), announcing the update
// through the observer. Returns whether any key text changed.
bool ChangeRecord(std::int32_t recordNumber, Record& record, const KeyTexts& before,
                  ProgressObserver* observer = nullptr);

// Deletes record r (its stored contents in `record`): its term entries, its
// key 1..3 entries, then RecordDelete.
void DeleteRecord(std::int32_t recordNumber, const Record& record);

}  // namespace refdb
