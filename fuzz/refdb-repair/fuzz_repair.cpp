// Fuzzes the repair of a damaged data file: any bytes as KARD5.DAT are
// rebuilt with the repair utility's callbacks; the result must open, hold
// exactly the blocks whose status word is 0, and carry one entry per record
// in every key.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "recstore/isam.h"
#include "recstore/rebuild/rebuild.h"
#include "repair/repair.h"

namespace {

std::string ScratchDirectory;

// One scratch directory per fuzzing process, made the current directory and
// removed at exit.
bool EnterScratchDirectory() {
  char tmpl[] = "/tmp/kard5-fuzz-repair-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) return false;
  ScratchDirectory = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDirectory, ec);
  });
  return recstore::PageStackCreate(12) >= 6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = EnterScratchDirectory();
  if (!ready) std::abort();
  std::filesystem::remove("KARD5.SAV");
  std::filesystem::remove("KARD5.MSG");
  {
    std::ofstream out("KARD5.DAT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::int32_t live = 0;
  for (std::size_t at = repair::RecordLength; at + repair::RecordLength <= size; at += repair::RecordLength)
    if (!(data[at] | data[at + 1] | data[at + 2] | data[at + 3])) ++live;

  repair::RepairCallbacks callbacks(nullptr);
  recstore::RebuildFileblock(
      "KARD5", repair::RecordLength, 5, repair::RepairKeyTable(), repair::RecordLength,
      [&](std::span<const std::uint8_t> r, int k) { return callbacks.BuildKey(r, k); },
      [&](std::span<const std::uint8_t> o, std::span<std::uint8_t> n) {
        return callbacks.ConvertRecord(o, n);
      });
  if (size < static_cast<std::size_t>(repair::RecordLength)) {
    if (recstore::IsamSuccess || recstore::IsamError != recstore::ErrorShortRead) std::abort();
    return 0;
  }
  if (!recstore::IsamSuccess || callbacks.RecordsTakenOver() != live) std::abort();
  if (callbacks.KeysBuilt() != 5 * live) std::abort();

  recstore::FileBlock* fb = nullptr;
  recstore::FileBlockOpen(fb, "KARD5");
  if (!recstore::IsamSuccess || recstore::RecordsInUse(fb) != live) std::abort();
  for (int key = 1; key <= 5; ++key) {
    std::int32_t entries = 0;
    recstore::KeyRewind(fb, key);
    for (;;) {
      std::int32_t r = 0;
      std::string text;
      recstore::KeyNext(fb, key, r, text);
      if (!recstore::IsamSuccess) break;
      if (r < 1 || r > live) std::abort();
      ++entries;
    }
    if (entries != live) std::abort();
  }
  recstore::FileBlockClose(fb);
  return 0;
}
