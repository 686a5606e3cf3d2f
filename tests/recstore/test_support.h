// Fixtures and helpers of the record store tests.
//
// EngineTest runs the engine on an in-memory file system (installed for the
// test, removed afterwards) with a page stack of Buffers() buffers, and closes
// whatever a test left open. DiskTest works in a fresh directory on the real
// disk through the POSIX file layer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "recstore/checker.h"
#include "recstore/engine.h"
#include "recstore/file_layer.h"
#include "recstore/isam.h"

namespace recstore::testing {

inline std::int32_t Int32At(const std::vector<unsigned char>& bytes, std::size_t offset) {
  return GetInt32(bytes.data() + offset);
}
inline std::uint16_t WordAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
  return GetWord(bytes.data() + offset);
}

// The reference database's keys: lengths 20, 25, 30, 20, 15, duplicates allowed.
inline KeyTable ReferenceKeys() { return {{20, true}, {25, true}, {30, true}, {20, true}, {15, true}}; }

// A key text of fixed width that orders like its number.
inline std::string Text(int n, int width = 6) {
  std::string s = std::to_string(n);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

inline std::vector<unsigned char> Record(std::int32_t length, unsigned char fill) {
  std::vector<unsigned char> r(static_cast<std::size_t>(length), fill);
  r[0] = r[1] = r[2] = r[3] = 0;  // a live record's status word
  return r;
}

class EngineTest : public ::testing::Test {
 protected:
  virtual int Buffers() const { return 12; }
  void SetUp() override {
    fs = std::make_unique<MemoryFileSystem>();
    SetFileSystem(fs.get());
    PageStackRelease();
    ASSERT_EQ(PageStackCreate(Buffers()), Buffers());
  }
  void TearDown() override {
    FileBlockCloseAll();
    PageStackRelease();
    SetFileSystem(nullptr);
  }
  std::vector<unsigned char>& Bytes(const std::string& name) { return fs->Bytes(name); }
  void ExpectSound(FileBlock* fb) {
    std::string problem;
    EXPECT_TRUE(CheckFileBlock(fb, problem)) << problem;
  }
  std::unique_ptr<MemoryFileSystem> fs;
};

class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/recstore-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    SetFileSystem(nullptr);
    PageStackRelease();
    PageStackCreate(12);
  }
  void TearDown() override {
    FileBlockCloseAll();
    PageStackRelease();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::filesystem::path previous;
};

}  // namespace recstore::testing
