// Key operations on 100,000 entries of a key like the reference database's
// author key (20 characters, duplicates allowed), on the real disk in a fresh
// directory, for page stacks of 6 to 4096 buffers. Each figure is one pass of
// 100,000 operations; items_per_second is operations per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "recstore/isam.h"

using namespace recstore;

namespace {

constexpr int Entries = 100000;

// Texts like upper-cased author names: a few thousand surnames, each shared by
// many records.
const std::vector<std::string>& Texts() {
  // Built on the first call and shared afterwards; the benchmarks make that call outside their
  // timed part.
  static const std::vector<std::string> texts = [] {
    // The fixed seed gives the same texts in every run, so figures for different buffer counts
    // rest on the same data.
    std::mt19937 rng(42);
    std::vector<std::string> out;
    out.reserve(Entries);
    for (int i = 0; i < Entries; ++i) {
      const unsigned surname = rng() % 7000;
      std::string t;
      // The letters depend on the surname number alone, so equal numbers spell equal surnames.
      // Unsigned arithmetic wraps, which the mixing relies on.
      unsigned v = surname * 2654435761u;
      // Gives 5 to 13 letters: number 100 leaves remainder 1 and gets 6. With the blank and the
      // initial, a text has at most 15 characters, within the key's 20.
      const int length = 5 + static_cast<int>(surname % 9);
      // Letters come from the bits above the low 16, because the low bits of such a generator
      // repeat after short periods.
      for (int c = 0; c < length; ++c, v = v * 1103515245u + 12345u) t.push_back(static_cast<char>('A' + (v >> 16) % 26));
      t += " " + std::string(1, static_cast<char>('A' + rng() % 26));
      out.push_back(t.substr(0, 20));
    }
    return out;
  }();
  return texts;
}

// Makes a temporary directory the current one for its lifetime, so the relative name "B" lands
// there. Declare it before anything that opens files: it is then destroyed last, after they are
// closed.
struct Directory {
  Directory() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/recstore-bench-XXXXXX";
    path = ::mkdtemp(pattern);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~Directory() {
    // Steps out of the directory before deleting it, so the process is not left in one that no
    // longer exists.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
  std::filesystem::path path;
  std::filesystem::path previous;
};

const KeyTable Keys = {{20, true}};

// A closed database holding all entries.
void Fill() {
  FileBlock* fb = nullptr;
  FileBlockCreate(fb, "B", 21, 1, Keys);
  const auto& texts = Texts();
  // Entry i is stored under record number i + 1, so numbers run from 1 to 100,000; BM_Remove must
  // pair number and text in the same way to find its entries.
  for (int i = 0; i < Entries; ++i) KeyInsert(fb, 1, i + 1, texts[static_cast<std::size_t>(i)]);
  FileBlockClose(fb);
}

void BM_Insert(benchmark::State& state) {
  Directory dir;
  PageStackCreate(static_cast<int>(state.range(0)));
  const auto& texts = Texts();
  for (auto _ : state) {
    // Creating the files is kept off the clock; the inserts and the close are on it, so work put
    // off until closing still counts.
    state.PauseTiming();
    FileBlock* fb = nullptr;
    FileBlockCreate(fb, "B", 21, 1, Keys);
    state.ResumeTiming();
    for (int i = 0; i < Entries; ++i) KeyInsert(fb, 1, i + 1, texts[static_cast<std::size_t>(i)]);
    FileBlockClose(fb);
    if (!IsamSuccess) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(state.iterations() * Entries);
  PageStackRelease();
}

void BM_Search(benchmark::State& state) {
  Directory dir;
  PageStackCreate(static_cast<int>(state.range(0)));
  Fill();
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "B");
  std::vector<int> order(Entries);
  for (int i = 0; i < Entries; ++i) order[static_cast<std::size_t>(i)] = i;
  // The fixed seed repeats the same shuffled order for each buffer count. Shuffled searches jump
  // about the key instead of following insertion order.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  const auto& texts = Texts();
  std::int32_t r = 0;
  std::string text;
  for (auto _ : state) {
    for (int i : order) {
      // Refilled before each search, so whatever the previous call left in the variable cannot
      // matter. The copy is part of the measured time.
      text = texts[static_cast<std::size_t>(i)];
      KeySearch(fb, 1, r, text);
    }
    if (!IsamSuccess) state.SkipWithError("search failed");
  }
  state.SetItemsProcessed(state.iterations() * Entries);
  FileBlockClose(fb);
  PageStackRelease();
}

void BM_Next(benchmark::State& state) {
  Directory dir;
  PageStackCreate(static_cast<int>(state.range(0)));
  Fill();
  FileBlock* fb = nullptr;
  FileBlockOpen(fb, "B");
  std::int32_t r = 0;
  std::string text;
  long steps = 0;
  for (auto _ : state) {
    KeyRewind(fb, 1);
    // The walk ends when KeyNext clears IsamSuccess, so a failure in mid-walk stops it just as the
    // end of the key does; the step count below tells the two apart.
    for (KeyNext(fb, 1, r, text); IsamSuccess; KeyNext(fb, 1, r, text)) ++steps;
  }
  // Three passes must add up to 300,000 steps.
  if (steps != state.iterations() * Entries) state.SkipWithError("walk incomplete");
  state.SetItemsProcessed(steps);
  FileBlockClose(fb);
  PageStackRelease();
}

void BM_Remove(benchmark::State& state) {
  Directory dir;
  PageStackCreate(static_cast<int>(state.range(0)));
  std::vector<int> order(Entries);
  for (int i = 0; i < Entries; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  const auto& texts = Texts();
  for (auto _ : state) {
    state.PauseTiming();
    // Removal empties the key, so each pass needs a full database again; filling and opening it
    // stay off the clock.
    Fill();
    FileBlock* fb = nullptr;
    FileBlockOpen(fb, "B");
    state.ResumeTiming();
    for (int i : order) KeyRemove(fb, 1, i + 1, texts[static_cast<std::size_t>(i)]);
    FileBlockClose(fb);
    if (!IsamSuccess) state.SkipWithError("remove failed");
  }
  state.SetItemsProcessed(state.iterations() * Entries);
  PageStackRelease();
}

void Sizes(benchmark::internal::Benchmark* b) {
  // Each value arrives in a benchmark as state.range(0), the buffer count for PageStackCreate.
  for (int buffers : {6, 12, 64, 256, 1024, 4096}) b->Arg(buffers);
  // A fixed three passes per size, in place of the library's own choice of iteration count.
  b->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_Insert)->Apply(Sizes);
BENCHMARK(BM_Search)->Apply(Sizes);
BENCHMARK(BM_Next)->Apply(Sizes);
BENCHMARK(BM_Remove)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
