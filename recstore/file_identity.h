// Which file a name stands for: the file that writing under a name would reach, and whether two
// names reach the same file.
//
// A name reaches a file through more than its spelling: letter case (the engine finds
// kard5.dat for KARD5.DAT), "./" and "../dir/", symbolic links (also one whose target does not
// exist yet: writing through it creates the target) and hard links. The programs ask this
// before they write a text file under a name the user chose, so that no such name can overwrite
// the database. Nothing here changes the file system.
#pragma once

#include <string>
#include <string_view>

namespace recstore {

// The absolute name of the file that creating or writing `name` would touch: the name as the
// engine resolves it (ResolveFileName), every symbolic link followed (also a dangling one), the
// directory part without "." , ".." or links. A directory that does not exist is kept as given,
// made absolute.
std::string WriteTarget(std::string_view name);

// True when writing `name` would reach the file `file`: both reach one name in one directory
// (the last part compared without regard to letter case, as the engine finds files), or both
// exist and are one file (device and inode: a hard link, a second mount).
bool ReachesSameFile(std::string_view name, std::string_view file);

}  // namespace recstore
