// The input format of the fileblock fuzz target: one byte string holding a
// data file, an index file and a dialog file.
//
//   offset  width  field
//   0       2      length d of the data file part (little-endian)
//   2       2      length i of the index file part
//   4       d      the data file F.DAT
//   4+d     i      the index file F.IX
//   4+d+i   rest   the dialog file F.DIA, present only when the rest is not empty
//
// Parts that the input is too short for are cut at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace recstore::fuzzing {

struct FileblockInput {
  std::vector<unsigned char> Data;
  std::vector<unsigned char> Index;
  std::vector<unsigned char> Dialog;
  bool HasDialog = false;
};

inline FileblockInput SplitInput(const std::uint8_t* bytes, std::size_t size) {
  FileblockInput in;
  if (size < 4) return in;
  std::size_t d = static_cast<std::size_t>(bytes[0] | bytes[1] << 8);
  std::size_t i = static_cast<std::size_t>(bytes[2] | bytes[3] << 8);
  std::size_t at = 4;
  d = std::min(d, size - at);
  in.Data.assign(bytes + at, bytes + at + d);
  at += d;
  i = std::min(i, size - at);
  in.Index.assign(bytes + at, bytes + at + i);
  at += i;
  in.HasDialog = at < size;
  in.Dialog.assign(bytes + at, bytes + size);
  return in;
}

inline std::vector<unsigned char> JoinInput(const FileblockInput& in) {
  std::vector<unsigned char> out;
  out.push_back(static_cast<unsigned char>(in.Data.size()));
  out.push_back(static_cast<unsigned char>(in.Data.size() >> 8));
  out.push_back(static_cast<unsigned char>(in.Index.size()));
  out.push_back(static_cast<unsigned char>(in.Index.size() >> 8));
  out.insert(out.end(), in.Data.begin(), in.Data.end());
  out.insert(out.end(), in.Index.begin(), in.Index.end());
  if (in.HasDialog) out.insert(out.end(), in.Dialog.begin(), in.Dialog.end());
  return out;
}

}  // namespace recstore::fuzzing
