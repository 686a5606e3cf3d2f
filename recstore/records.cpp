// Record I/O: fixed-length slots of the data file and the chain of deleted
// records that adding reuses, last in first out.
//
// Slot n (n >= 1) holds record n at n * L, L the record length; slot 0 is the
// DataHeader. A deleted record holds the next deleted record's number (-1 at
// the end of the chain) in its first 4 bytes; callers keep those 4 bytes 0 in a
// live record, so a record whose first 4 bytes are not 0 is deleted.
#include "recstore/engine.h"

#include <algorithm>
#include <cstdint>

namespace recstore {

namespace {

std::int64_t SlotOffset(const FileBlock* fb, std::int32_t n) {
  return static_cast<std::int64_t>(n) * fb->Keys[0].SlotSize;
}

std::uint32_t RecordLength(const FileBlock* fb) {
  return static_cast<std::uint32_t>(fb->Keys[0].SlotSize);
}

bool WriteRecord(FileBlock* fb, std::int32_t n, const void* buffer) {
  return FileWriteBlock(fb->DataFile, SlotOffset(fb, n), RecordLength(fb), buffer);
}

// After a failed write of record n: an appended number is given back, and what part of the
// slot reached the disk (a full disk, a file-size limit) is cut off again, so that the file
// ends at its last whole record; a number taken from the chain stays off it. The write's
// error is the one reported.
void GiveBack(FileBlock* fb, std::int32_t n) {
  KeyDescriptor& d = fb->Keys[0];
  if (d.TookFromFreeList) return;
  d.Allocated -= 1;
  const std::uint16_t error = IsamError;
  FileWriteBlock(fb->DataFile, SlotOffset(fb, n), 0, nullptr);
  IsamSuccess = false;
  IsamError = error;
}

}  // namespace

bool FinishAdd(FileBlock* fb) {
  const std::int32_t n = fb->AddUnderWay;
  if (n == 0) return true;
  fb->AddUnderWay = 0;
  if (FileWriteFinish(fb->DataFile)) return true;
  GiveBack(fb, n);
  return false;
}

void RecordAdd(FileBlock* fb, std::int32_t& recordNumber, const void* buffer) {
  RecordAddStart(fb, recordNumber, buffer);
  if (IsamSuccess) RecordAddFinish(fb);
}

void RecordAddStart(FileBlock* fb, std::int32_t& recordNumber, const void* buffer) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  if (!FinishAdd(fb) || !MarkChanged(fb)) return;
  KeyDescriptor& d = fb->Keys[0];
  d.HeaderChanged = true;
  std::int32_t n = 0;
  if (d.FreeHead == -1) {
    if (d.Allocated == INT32_MAX) return ReportError(ErrorShortWrite);
    d.TookFromFreeList = false;
    d.Allocated += 1;
    n = d.Allocated;
  } else {
    if (d.FreeHead < 1 || d.FreeHead > d.Allocated || d.FreeCount < 1) return ReportError(ErrorShortRead);
    unsigned char link[4];
    if (!FileReadBlock(fb->DataFile, SlotOffset(fb, d.FreeHead), 4, link)) return;
    const std::int32_t next = GetInt32(link);
    // A link that cannot be one (0 marks a live record) or that disagrees with
    // the count is damage: taking it would hand out a live record's slot.
    const bool valid = next == -1 ? d.FreeCount == 1
                                  : next >= 1 && next <= d.Allocated && next != d.FreeHead &&
                                        d.FreeCount > 1;
    if (!valid) return ReportError(ErrorShortRead);
    n = d.FreeHead;
    d.FreeHead = next;
    d.FreeCount -= 1;
    d.TookFromFreeList = true;
  }
  recordNumber = n;
  if (!FileWriteStart(fb->DataFile, SlotOffset(fb, n), RecordLength(fb), buffer)) {
    GiveBack(fb, n);
    return;
  }
  fb->AddUnderWay = n;
}

void RecordAddFinish(FileBlock* fb) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  FinishAdd(fb);
}

void RecordGet(FileBlock* fb, std::int32_t recordNumber, void* buffer) {
  RecordGetPart(fb, recordNumber, 0, UINT32_MAX, buffer);
}

void RecordGetPart(FileBlock* fb, std::int32_t recordNumber, std::uint32_t offset,
                   std::uint32_t length, void* buffer) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  if (!FinishAdd(fb)) return;
  if (recordNumber < 0) return ReportError(ErrorShortRead);
  const std::uint32_t size = RecordLength(fb);
  if (offset >= size) return;
  length = std::min(length, size - offset);
  FileReadBlock(fb->DataFile, SlotOffset(fb, recordNumber) + offset, length,
                static_cast<unsigned char*>(buffer) + offset);
}

void RecordPrefetch(FileBlock* fb, std::int32_t recordNumber) {
  if (IsOpen(fb) && recordNumber >= 0)
    FilePrefetch(fb->DataFile, SlotOffset(fb, recordNumber), RecordLength(fb));
}

void RecordPut(FileBlock* fb, std::int32_t recordNumber, const void* buffer) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  if (!FinishAdd(fb)) return;
  if (recordNumber == 0) return ReportError(ErrorWriteRecordZero);
  if (recordNumber < 0) return ReportError(ErrorShortWrite);
  if (!MarkChanged(fb)) return;
  WriteRecord(fb, recordNumber, buffer);
}

void RecordDelete(FileBlock* fb, std::int32_t recordNumber) {
  ResetStatus();
  if (!IsOpen(fb)) return ReportError(ErrorNotOpen);
  if (!FinishAdd(fb)) return;
  if (recordNumber == 0) return ReportError(ErrorDeleteRecordZero);
  if (recordNumber < 0) return ReportError(ErrorShortWrite);
  if (!MarkChanged(fb)) return;
  KeyDescriptor& d = fb->Keys[0];
  d.HeaderChanged = true;
  unsigned char link[4];
  PutInt32(link, d.FreeHead);
  if (!FileWriteBlock(fb->DataFile, SlotOffset(fb, recordNumber), 4, link)) return;
  d.FreeHead = recordNumber;
  d.FreeCount = Counted(d.FreeCount, 1);
}

std::int32_t RecordsInUse(FileBlock* fb) {
  ResetStatus();
  if (!IsOpen(fb)) {
    ReportError(ErrorNotOpen);
    return 0;
  }
  FinishAdd(fb);  // its failure stays in the status; the count is the one it leaves
  return fb->Keys[0].Allocated - fb->Keys[0].FreeCount;
}

std::int32_t RecordSlots(FileBlock* fb) {
  ResetStatus();
  if (!IsOpen(fb)) {
    ReportError(ErrorNotOpen);
    return 0;
  }
  FinishAdd(fb);  // its failure stays in the status; the count is the one it leaves
  return fb->Keys[0].Allocated + 1;
}

}  // namespace recstore
