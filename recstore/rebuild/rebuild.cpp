#include "recstore/rebuild/rebuild.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <string>
#include <vector>

#include "recstore/file_layer.h"

namespace recstore {

namespace {

constexpr std::int32_t MaxRecordSection = 65535;
constexpr std::int64_t UnflushedMarkerOffset = 20;

// Everything the rebuild holds while it runs; Cleanup releases it all.
class Rebuild {
 public:
  Rebuild(std::string_view name, std::int32_t newLength, std::int32_t oldLength)
      : name_(name), newLength_(newLength), oldLength_(oldLength) {
    // name.SAV and name.MSG sit beside the data file: its extension replaced.
    datName_ = DataFileName(name);
    savName_ = FileNameWithExtension(datName_, "SAV");
    FileAssign(sav_, savName_);
    FileAssign(msg_, FileNameWithExtension(datName_, "MSG"));
  }

  ~Rebuild() {
    for (const std::string& identity : locks_) DatabaseLockDrop(identity);
  }

  void Run(int numKeys, const KeyTable& keys, const BuildKeyFunction& buildKey,
           const ConvertRecordFunction& convertRecord) {
    if (!RebuildObstacle(name_).empty()) return ReportDosError(5, DosRename);
    if (!Lock(datName_) || !Lock(savName_)) return;
    if (!FileRename(datName_, savName_)) {
      if (!FileExists(savName_)) return ReportError(RebuildDataFileNotFound);
      ResetStatus();  // an earlier run stopped: name.SAV holds the old data
      if (FileExists(datName_) && !KeepRecordsOfDataFile()) return;
    }
    FileBlockCreate(fb_, name_, newLength_, numKeys, keys);
    if (!IsamSuccess) return;
    // Between the copy and the index phase the new fileblock is closed; the lock stays.
    if (!Lock(datName_)) return Cleanup(IsamError);
    oldRecord_.reset(new (std::nothrow) std::uint8_t[oldLength_]);
    if (oldRecord_) newRecord_.reset(new (std::nothrow) std::uint8_t[newLength_]);
    if (!oldRecord_ || !newRecord_) return Cleanup(RebuildNoWorkBuffers);
    if (!FileOpen(sav_)) return Cleanup(IsamError);

    if (!Copy(numKeys, convertRecord)) return;
    if (!Index(numKeys, keys, buildKey)) return;

    oldRecord_.reset();
    newRecord_.reset();
    if (msg_.Handle >= 0 && !FileClose(msg_)) return Cleanup(IsamError);
    FileBlockClose(fb_);
  }

 private:
  // Locks the file when it exists; false (status set) only when another program holds it.
  bool Lock(const std::string& file) {
    if (!FileExists(file)) return true;
    std::string identity;
    if (DatabaseLockTake(file, false, false, identity)) {
      locks_.push_back(identity);
      return true;
    }
    if (IsamError == DatabaseInUse) return false;
    ResetStatus();
    return true;
  }

  // A data file beside name.SAV is normally an earlier run's copy of it. Should it hold live
  // records that name.SAV lacks (added by a program that did not know of the interrupted
  // repair), they are appended to name.SAV and committed before anything else happens, so that
  // the rebuild from name.SAV loses nothing that either file holds, and a run stopped after
  // this finds nothing more to add. Records are compared whole, counted with their
  // repetitions; a live record is one whose status word is 0, and a block of nothing but zeros
  // (a slot the stopped run had not written yet) holds nothing. Only when both files have the
  // same layout (the repair's case); false (status set) when a step failed.
  bool KeepRecordsOfDataFile() {
    if (oldLength_ != newLength_) return true;
    const auto length = static_cast<std::size_t>(oldLength_);
    auto live = [](const std::string& block) {
      return block.size() >= 4 && block[0] == 0 && block[1] == 0 && block[2] == 0 && block[3] == 0 &&
             block.find_first_not_of('\0') != std::string::npos;
    };
    // Every whole block after the header of a file; false when it cannot be read.
    auto blocks = [&](IsamFile& file, std::vector<std::string>& out, std::int64_t& size) {
      if (!FileSize(file, size)) return false;
      std::string block(length, '\0');
      for (std::int64_t at = oldLength_; at + oldLength_ <= size; at += oldLength_) {
        if (!FileReadBlock(file, at, oldLength_, block.data())) return false;
        if (live(block)) out.push_back(block);
      }
      return true;
    };
    IsamFile dat;
    FileAssign(dat, datName_);
    std::vector<std::string> saved, copied;
    std::int64_t savSize = 0, datSize = 0;
    if (!FileOpen(sav_)) return false;
    auto fail = [&] {
      KeepingStatus([&] {
        if (sav_.Handle >= 0) FileClose(sav_);
        if (dat.Handle >= 0) FileClose(dat);
      });
      return false;
    };
    if (!blocks(sav_, saved, savSize)) return fail();
    if (!FileOpen(dat) || !blocks(dat, copied, datSize) || !FileClose(dat)) return fail();
    std::unordered_map<std::string, int> inSave;
    for (std::string& block : saved) ++inSave[std::move(block)];
    std::vector<std::string> extra;
    for (std::string& block : copied) {
      auto it = inSave.find(block);
      if (it != inSave.end() && it->second > 0) --it->second;
      else extra.push_back(std::move(block));
    }
    if (!extra.empty()) {
      // A trailing partial block would be dropped by the copy; the records go behind the last
      // whole one.
      std::int64_t at = std::max<std::int64_t>(savSize / oldLength_, 1) * oldLength_;
      if (!FileWriteBlock(sav_, at, 0, nullptr)) return fail();
      for (const std::string& block : extra) {
        if (!FileWriteBlock(sav_, at, oldLength_, block.data())) return fail();
        at += oldLength_;
      }
      if (!FileCommit(sav_)) return fail();
    }
    if (!FileClose(sav_)) return fail();
    return true;
  }

  template <typename F>
  static void KeepingStatus(F&& step) {
    const bool success = IsamSuccess;
    const std::uint16_t error = IsamError;
    step();
    IsamSuccess = success;
    IsamError = error;
  }

  std::span<const std::uint8_t> OldRecord() const {
    return {oldRecord_.get(), static_cast<std::size_t>(oldLength_)};
  }
  std::span<std::uint8_t> NewRecord() const {
    return {newRecord_.get(), static_cast<std::size_t>(newLength_)};
  }

  // The header block is discarded; every further whole block goes through the
  // converter; a trailing partial block ends the copy and is dropped.
  // Before the old data goes, the copied records reach the disk and the data file is marked
  // as under an index rebuild: a run stopped from then on leaves a database that open refuses
  // until its keys are built, never one that opens clean with keys missing.
  bool Copy(int numKeys, const ConvertRecordFunction& convertRecord) {
    if (!FileRead(sav_, oldRecord_.get(), oldLength_)) return Fail(IsamError);
    std::int64_t blocks = 1;
    for (;; ++blocks) {
      if (!FileRead(sav_, oldRecord_.get(), oldLength_)) {
        if (IsamError == ErrorShortRead && AtEndOfSaveFile(blocks)) break;
        return Fail(IsamError);
      }
      std::memset(newRecord_.get(), 0, newLength_);
      if (!convertRecord(OldRecord(), NewRecord())) continue;
      std::int32_t r = 0;
      RecordAdd(fb_, r, newRecord_.get());
      if (!IsamSuccess) return Fail(IsamError);
    }
    ResetStatus();
    if (numKeys > 0) {
      FileBlockBeginIndexRebuild(fb_);
      if (!IsamSuccess) return Fail(IsamError);
    }
    FileBlockClose(fb_);
    if (!IsamSuccess) return Fail(IsamError);
    if (!FileClose(sav_)) return Fail(IsamError);
    if (!FileErase(sav_)) return Fail(IsamError);
    savErased_ = true;
    return true;
  }

  // A short read ends the copy only where the file ends: one that stops
  // earlier (a failing disk) must not let the old data be deleted.
  bool AtEndOfSaveFile(std::int64_t blocksRead) {
    std::int64_t size = 0;
    const bool known = FileSize(sav_, size);
    IsamSuccess = false;
    IsamError = ErrorShortRead;
    return known && size - blocksRead * oldLength_ < oldLength_;
  }

  bool Index(int numKeys, const KeyTable& keys, const BuildKeyFunction& buildKey) {
    if (numKeys > 0) {
      // The create took a key table as long as numKeys, or failed.
      const auto used = std::min<std::size_t>(keys.size(), static_cast<std::size_t>(numKeys));
      FileBlockOpenForIndexRebuild(fb_, name_, KeyTable(keys.begin(), keys.begin() + used));
    } else {
      FileBlockOpen(fb_, name_);
    }
    if (!IsamSuccess) return Fail(IsamError);
    const std::int32_t n = RecordsInUse(fb_);
    for (int k = 1; k <= numKeys; ++k) {
      for (std::int32_t r = 1; r <= n; ++r) {
        RecordGet(fb_, r, newRecord_.get());
        if (!IsamSuccess) return Fail(IsamError);
        if (newRecord_[0] || newRecord_[1] || newRecord_[2] || newRecord_[3]) continue;
        const std::string key = KeyText(buildKey, k);
        KeyInsert(fb_, k, r, key);
        if (IsamSuccess) continue;
        if (IsamError != ErrorDuplicateKey) return Fail(IsamError);
        if (!LogDuplicate(key, k)) return Fail(IsamError);
        for (int j = 1; j < k; ++j) KeyRemove(fb_, j, r, KeyText(buildKey, j));
        RecordDelete(fb_, r);
        if (!IsamSuccess) return Fail(IsamError);
      }
    }
    FileBlockEndIndexRebuild(fb_);
    if (!IsamSuccess) return Fail(IsamError);
    return true;
  }

  std::string KeyText(const BuildKeyFunction& buildKey, int key) const {
    std::string text = buildKey(std::span<const std::uint8_t>(NewRecord()), key);
    if (text.size() > static_cast<std::size_t>(MaxKeyLen)) text.resize(MaxKeyLen);
    return text;
  }

  bool WriteText(std::string_view text) {
    return FileWrite(msg_, text.data(), static_cast<std::uint32_t>(text.size()));
  }

  // The log is created (or emptied) at the first duplicate and kept open.
  bool LogDuplicate(const std::string& key, int k) {
    if (msg_.Handle < 0 && !FileCreate(msg_)) return false;
    return WriteText("Key " + key + "\r\n") &&
           WriteText("with the number " + std::to_string(k) + " duplicate!\r\n") &&
           WriteText("Data record - Dump follows\r\n") && WriteText("\r\n") &&
           FileWrite(msg_, newRecord_.get(), static_cast<std::uint32_t>(newLength_)) &&
           WriteText("\r\n");
  }

  bool Fail(std::uint16_t code) {
    Cleanup(code);
    return false;
  }

  void Cleanup(std::uint16_t code) {
    if (sav_.Handle >= 0) FileClose(sav_);
    oldRecord_.reset();
    newRecord_.reset();
    if (fb_) FileBlockClose(fb_);
    if (msg_.Handle >= 0) FileClose(msg_);
    // While name.SAV holds the old data the new data file is a partial copy:
    // keep it refused at open until a rebuild completes.
    if (!savErased_) MarkUnflushed();
    IsamSuccess = false;
    IsamError = code;
  }

  void MarkUnflushed() {
    if (!FileExists(savName_)) return;
    IsamFile dat;
    FileAssign(dat, datName_);
    if (!FileOpen(dat)) return;
    const std::uint8_t one = 1;
    std::int64_t size = 0;
    if (FileSize(dat, size) && size > UnflushedMarkerOffset &&
        FileWriteBlock(dat, UnflushedMarkerOffset, 1, &one))
      FileCommit(dat);
    FileClose(dat);
  }

  std::string name_;
  std::int32_t newLength_;
  std::int32_t oldLength_;
  std::string datName_;
  std::string savName_;
  IsamFile sav_;
  IsamFile msg_;
  FileBlock* fb_ = nullptr;
  std::unique_ptr<std::uint8_t[]> oldRecord_;
  std::unique_ptr<std::uint8_t[]> newRecord_;
  bool savErased_ = false;
  std::vector<std::string> locks_;
};

// How the trouble of a file the rebuild needs is told; empty when there is none.
std::string Obstacle(const std::string& file) {
  const FileTrouble trouble = ExamineFile(file);
  if (trouble == FileTrouble::None || trouble == FileTrouble::Missing) return {};
  return ResolveFileName(file) + " " + FileTroubleText(trouble);
}

}  // namespace

std::string RebuildObstacle(std::string_view name) {
  const std::string dat = DataFileName(name);
  for (const std::string& file :
       {dat, FileNameWithExtension(dat, "SAV"), IndexFileName(name), FileNameWithExtension(dat, "MSG")}) {
    std::string obstacle = Obstacle(file);
    if (!obstacle.empty()) return obstacle;
  }
  if (!DirectoryWritable(dat)) {
    const std::string file = ResolveFileName(dat);
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "the current directory" : file.substr(0, slash + 1);
    return dir + " does not let files be created, renamed or deleted (permission denied)";
  }
  return {};
}

void RebuildFileblock(std::string_view name, std::int32_t newRecordLength, int numKeys,
                      const KeyTable& keys, std::int32_t oldRecordLength,
                      const BuildKeyFunction& buildKey, const ConvertRecordFunction& convertRecord) {
  ResetStatus();
  // A block length of 0 or less would read nothing forever; it is refused as
  // the over-long lengths are, before any file is touched.
  if (newRecordLength > MaxRecordSection || oldRecordLength > MaxRecordSection ||
      newRecordLength < 1 || oldRecordLength < 1)
    return ReportError(RebuildRecordTooLong);
  Rebuild rebuild(name, newRecordLength, oldRecordLength);
  rebuild.Run(numKeys, keys, buildKey, convertRecord);
}

}  // namespace recstore
