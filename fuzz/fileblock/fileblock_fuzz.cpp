// Opens arbitrary bytes as a fileblock (data, index and dialog file, see
// fileblock_input.h) on an in-memory file system, then walks, searches and
// updates every key, adds, reads and deletes records, runs the structural
// checker, flushes and closes. Nothing may crash, hang or touch memory it
// does not own, whatever the files claim.
#include <cstdint>
#include <string>

#include "fileblock_input.h"
#include "recstore/checker.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"

using namespace recstore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const bool stackReady = [] {
    // The smallest page stack: every walk evicts and rereads pages.
    PageStackCreate(MaxHeight);
    return true;
  }();
  (void)stackReady;
  const fuzzing::FileblockInput in = fuzzing::SplitInput(bytes, size);
  MemoryFileSystem fs;
  fs.Bytes("F.DAT") = in.Data;
  fs.Bytes("F.IX") = in.Index;
  if (in.HasDialog) fs.Bytes("F.DIA") = in.Dialog;
  SetFileSystem(&fs);

  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "F");
  if (IsamSuccess) {
    std::string problem;
    CheckFileBlock(fb, problem);
    std::int32_t n = 0;
    for (int k = 1; k <= 100; ++k) {
      std::string text;
      KeyRewind(fb, k);
      if (!IsamSuccess) break;
      for (int step = 0; step < 300; ++step) {
        KeyNext(fb, k, n, text);
        if (!IsamSuccess) break;
      }
      for (int step = 0; step < 40; ++step) {
        KeyPrevious(fb, k, n, text);
        if (!IsamSuccess) break;
      }
      text = "M";
      KeySearch(fb, k, n, text);
      for (int i = 0; i < 70; ++i) {
        const std::string key(1 + i % 5, static_cast<char>('A' + i * 7 % 26));
        KeyInsert(fb, k, i + 1, key);
        if (IsamError == ErrorShortRead) break;
      }
      for (int i = 0; i < 70; i += 2) {
        const std::string key(1 + i % 5, static_cast<char>('A' + i * 7 % 26));
        KeyRemove(fb, k, i + 1, key);
        KeyPairExists(fb, k, i + 2, key);
        if (IsamError == ErrorShortRead) break;
      }
      CheckKey(fb, k, problem);
    }
    FileBlockFlushAll();
    FileBlockClose(fb);
  }
  // The records: reopen as written and add, read and delete through the chain.
  FileBlockOpen(fb, "F");
  if (IsamSuccess) {
    std::vector<unsigned char> buffer;
    std::int64_t length = 0;
    // A record buffer as long as the data file's records (the header says so,
    // and open has checked that the file is at least one record long).
    {
      IsamFile probe;
      FileAssign(probe, "F.DAT");
      FileOpen(probe);
      unsigned char header[16] = {};
      FileReadBlock(probe, 0, 16, header);
      length = static_cast<std::int32_t>(header[12] | header[13] << 8 | header[14] << 16 |
                                         static_cast<std::uint32_t>(header[15]) << 24);
      FileClose(probe);
    }
    if (length > 0 && length <= static_cast<std::int64_t>(size) + 4096) {
      buffer.assign(static_cast<std::size_t>(length), 0);
      std::int32_t n = 0;
      for (int i = 0; i < 5; ++i) RecordAdd(fb, n, buffer.data());
      for (std::int32_t r = 1; r < RecordSlots(fb) && r < 50; ++r) RecordGet(fb, r, buffer.data());
      RecordDelete(fb, 1);
      RecordDelete(fb, 2);
      for (int i = 0; i < 3; ++i) RecordAdd(fb, n, buffer.data());
    }
    FileBlockClose(fb);
  }
  FileBlockCloseAll();
  SetFileSystem(nullptr);
  return 0;
}
