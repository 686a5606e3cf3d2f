#include "recstore/rebuild/rebuild.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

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

  void Run(int numKeys, const KeyTable& keys, const BuildKeyFunction& buildKey,
           const ConvertRecordFunction& convertRecord) {
    if (!FileRename(datName_, savName_)) {
      if (!FileExists(savName_)) return ReportError(RebuildDataFileNotFound);
      ResetStatus();  // an earlier run stopped: name.SAV holds the old data
    }
    FileBlockCreate(fb_, name_, newLength_, numKeys, keys);
    if (!IsamSuccess) return;
    oldRecord_.reset(new (std::nothrow) std::uint8_t[oldLength_]);
    if (oldRecord_) newRecord_.reset(new (std::nothrow) std::uint8_t[newLength_]);
    if (!oldRecord_ || !newRecord_) return Cleanup(RebuildNoWorkBuffers);
    if (!FileOpen(sav_)) return Cleanup(IsamError);

    if (!Copy(convertRecord)) return;
    if (!Index(numKeys, buildKey)) return;

    oldRecord_.reset();
    newRecord_.reset();
    if (msg_.Handle >= 0 && !FileClose(msg_)) return Cleanup(IsamError);
    FileBlockClose(fb_);
  }

 private:
  std::span<const std::uint8_t> OldRecord() const {
    return {oldRecord_.get(), static_cast<std::size_t>(oldLength_)};
  }
  std::span<std::uint8_t> NewRecord() const {
    return {newRecord_.get(), static_cast<std::size_t>(newLength_)};
  }

  // The header block is discarded; every further whole block goes through the
  // converter; a trailing partial block ends the copy and is dropped.
  bool Copy(const ConvertRecordFunction& convertRecord) {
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

  bool Index(int numKeys, const BuildKeyFunction& buildKey) {
    FileBlockOpen(fb_, name_);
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
};

}  // namespace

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
