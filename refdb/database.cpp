#include "refdb/database.h"

#include "recstore/file_layer.h"

namespace refdb {

recstore::FileBlock* Database = nullptr;
std::string BaseName = DefaultBaseName;
std::uint8_t FlushCounter = 0;

namespace {

// DE as a record written here holds it: runs of blanks collapsed, at most 60 characters.
void NormaliseDescriptors(Record& record) {
  std::string de = CollapseBlanks(FieldView(record, Field::DE));
  SetFieldText(record, Field::DE, std::string_view(de).substr(0, DescriptorLength));
}

// Replaces the entry (before, r) of a key 1..3 by (after, r); an empty new
// text is not inserted (an edit leaves such a record out of the key until
// the next rebuild).
void ReplaceKey(int key, std::int32_t r, const std::string& before, const std::string& after) {
  recstore::KeyRemove(Database, key, r, before);
  if (!after.empty()) recstore::KeyInsert(Database, key, r, after);
  CountedFlush();
}

}  // namespace

bool RepairInterrupted() {
  return recstore::FileExists(
      recstore::FileNameWithExtension(recstore::DataFileName(BaseName), "SAV"));
}

namespace {

bool RefuseWhileRepairing() {
  if (!RepairInterrupted()) return false;
  recstore::IsamSuccess = false;
  recstore::IsamError = 10010;
  return true;
}

}  // namespace

bool CreateDatabase() {
  if (RefuseWhileRepairing()) return false;
  recstore::FileBlockCreate(Database, BaseName, RecordSize, KeyCount, DatabaseKeyTable());
  return recstore::IsamSuccess;
}

// Whether Database was opened for reading only; it is opened again the same way.
bool openedForReading = false;

bool OpenDatabase() {
  if (RefuseWhileRepairing()) return false;
  openedForReading = false;
  recstore::FileBlockOpen(Database, BaseName);
  return recstore::IsamSuccess;
}

bool OpenDatabaseForReading() {
  if (RefuseWhileRepairing()) return false;
  openedForReading = true;
  recstore::FileBlockOpenForReading(Database, BaseName);
  return recstore::IsamSuccess;
}

void CountedFlush() {
  ++FlushCounter;
  if (FlushCounter >= 5) {
    recstore::FileBlockFlushAll();
    FlushCounter = 0;
  }
}

void FlushNow() {
  FlushCounter = 4;
  CountedFlush();
}

bool CloseDatabase() {
  FlushNow();
  return TryCloseDatabase();
}

bool TryCloseDatabase() {
  recstore::FileBlockClose(Database);
  return recstore::IsamSuccess;
}

bool ReopenDatabase() {
  FlushNow();
  CloseDatabase();
  return openedForReading ? OpenDatabaseForReading() : OpenDatabase();
}

void AddTermKeys(std::int32_t recordNumber, const TermSlotArray& terms) {
  if (Database == nullptr) return;
  for (const std::string& term : terms)
    if (term.size() >= 2) recstore::KeyInsert(Database, TermKeyNumber, recordNumber, term);
}

void RemoveTermKeys(std::int32_t recordNumber, const TermSlotArray& terms) {
  if (Database == nullptr) return;
  for (const std::string& term : terms)
    if (recstore::KeyPairExists(Database, TermKeyNumber, recordNumber, term))
      recstore::KeyRemove(Database, TermKeyNumber, recordNumber, term);
}

bool AddRecord(Record& record, std::int32_t& recordNumber) {
  NormaliseDescriptors(record);
  SetStatusWord(record, 0);
  if (Database == nullptr) return false;
  // The record goes to the file while its keys are inserted.
  recstore::RecordAddStart(Database, recordNumber, record.data());
  if (!recstore::IsamSuccess) return false;
  const std::int32_t r = recordNumber;
  const std::string author = AuthorKey(record);
  const std::string title = TitleKey(record);
  const std::string subject = SubjectKey(record);
  const TermSlotArray terms = SplitDescriptorText(FieldView(record, Field::DE));
  recstore::KeyInsert(Database, AuthorKeyNumber, r, author);
  recstore::KeyInsert(Database, TitleKeyNumber, r, title);
  recstore::KeyInsert(Database, SubjectKeyNumber, r, subject);
  AddTermKeys(r, terms);
  // The status the key inserts left stays what the add reports, as when the record was written
  // before them.
  const bool keysWell = recstore::IsamSuccess;
  const std::uint16_t keysError = recstore::IsamError;
  recstore::RecordAddFinish(Database);
  if (recstore::IsamSuccess) {
    recstore::IsamSuccess = keysWell;
    recstore::IsamError = keysError;
    return true;
  }
  // The record did not reach the file, and its number is free again: its keys go.
  const std::uint16_t error = recstore::IsamError;
  RemoveTermKeys(r, terms);
  recstore::KeyRemove(Database, AuthorKeyNumber, r, author);
  recstore::KeyRemove(Database, TitleKeyNumber, r, title);
  recstore::KeyRemove(Database, SubjectKeyNumber, r, subject);
  recstore::IsamSuccess = false;
  recstore::IsamError = error;
  return false;
}

KeyTexts RecordKeyTexts(const Record& record) {
  return {AuthorKey(record), TitleKey(record), SubjectKey(record), DescriptorKeyText(record)};
}

bool ChangeRecord(std::int32_t recordNumber, Record& record, const KeyTexts& before,
                  ProgressObserver* observer) {
  NormaliseDescriptors(record);
  if (Database == nullptr) return false;
  const std::int32_t r = recordNumber;
  recstore::RecordPut(Database, r, record.data());
  const KeyTexts after = RecordKeyTexts(record);
  if (after == before) return false;

  if (observer) observer->IndexUpdateStarted();
  if (before.Author != after.Author) ReplaceKey(AuthorKeyNumber, r, before.Author, after.Author);
  if (before.Title != after.Title) ReplaceKey(TitleKeyNumber, r, before.Title, after.Title);
  if (before.Subject != after.Subject) ReplaceKey(SubjectKeyNumber, r, before.Subject, after.Subject);
  if (before.Descriptors != after.Descriptors) {
    RemoveTermKeys(r, SplitDescriptorText(before.Descriptors));
    AddTermKeys(r, SplitDescriptorText(after.Descriptors));
  }
  if (observer) observer->IndexUpdateFinished();
  CountedFlush();
  return true;
}

void DeleteRecord(std::int32_t recordNumber, const Record& record) {
  if (Database == nullptr) return;
  const std::int32_t r = recordNumber;
  RemoveTermKeys(r, SplitDescriptorText(DescriptorKeyText(record)));
  recstore::KeyRemove(Database, AuthorKeyNumber, r, AuthorKey(record));
  recstore::KeyRemove(Database, TitleKeyNumber, r, TitleKey(record));
  recstore::KeyRemove(Database, SubjectKeyNumber, r, SubjectKey(record));
  recstore::RecordDelete(Database, r);
}

}  // namespace refdb
