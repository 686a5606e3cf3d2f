// Writes the seed corpus of the fileblock fuzz target: small databases made by
// the engine itself (an empty one, one- and two-level trees, deleted records
// and free pages, a dialog file). Run: fileblock_make_seeds <corpus dir>.
#include <cstdio>
#include <fstream>
#include <string>

#include "fileblock_input.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"

using namespace recstore;

namespace {

// Joins the two files held by fs, and a fixed dialog part when asked for, into the fuzz target's
// input layout. JoinInput stores each length in two bytes, so the data and index files must each
// stay below 65536 bytes. The stream is a temporary, closed at the end of its statement.
void Save(MemoryFileSystem& fs, const std::string& path, bool dialog) {
  fuzzing::FileblockInput in;
  in.Data = fs.Bytes("F.DAT");
  in.Index = fs.Bytes("F.IX");
  if (dialog) {
    in.HasDialog = true;
    in.Dialog = {0, 0xE8, 0x03, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 0, 0, 0,
                 0xCC, 0x02, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xD0, 0x07};
  }
  const auto bytes = fuzzing::JoinInput(in);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void Make(const std::string& dir, const std::string& name, int keys, int entries, int deletes,
          bool dialog) {
  MemoryFileSystem fs;
  SetFileSystem(&fs);
  FileBlock* fb = nullptr;
  KeyTable table;
  for (int k = 0; k < keys; ++k) table.push_back({static_cast<std::uint8_t>(3 + k), k % 2 == 0});
  FileBlockCreate(fb, "F", 24, keys, table);
  std::string record(24, 'r');
  // A status word of 0 in the first four bytes marks a record in use.
  record[0] = record[1] = record[2] = record[3] = 0;
  for (int i = 0; i < entries; ++i) {
    std::int32_t n = 0;
    RecordAdd(fb, n, record.data());
    for (int k = 1; k <= keys; ++k) {
      KeyInsert(fb, k, n, std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i % 97));
    }
  }
  // Entry e was stored as record e + 1. The first round deletes record 2, which is entry 1, and
  // removes its key "B1"; the tenth deletes record 29 and key "C28". The last record number, 3 *
  // deletes - 1, must not exceed entries.
  for (int i = 0; i < deletes; ++i) {
    RecordDelete(fb, 2 + i * 3);
    for (int k = 1; k <= keys; ++k) {
      const int e = 1 + i * 3;
      KeyRemove(fb, k, 2 + i * 3, std::string(1, static_cast<char>('A' + e % 26)) + std::to_string(e % 97));
    }
  }
  // Closed before Save takes the bytes, so that they are the finished files.
  FileBlockClose(fb);
  Save(fs, dir + "/" + name, dialog);
  // fs ends with this function, so the engine must not go on pointing at it.
  SetFileSystem(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  PageStackCreate(12);
  const std::string dir = argv[1];
  Make(dir, "empty", 1, 0, 0, false);
  Make(dir, "no-keys", 0, 3, 1, false);
  Make(dir, "one-page", 1, 40, 3, false);
  Make(dir, "two-levels", 1, 150, 10, false);
  Make(dir, "two-keys", 2, 90, 30, false);
  Make(dir, "dialog", 1, 20, 0, true);
  PageStackRelease();
  return 0;
}
