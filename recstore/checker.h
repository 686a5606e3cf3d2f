// Structural checks of an open fileblock, for tests and for debugging: what
// must hold after every completed operation.
//
// For every key: the tree's pages are numbered 1..Allocated and each is
// reached once; the root holds 1..62 items and every other page 31..62; the
// entries are in strictly ascending order over the whole tree; all leaves lie
// at one depth of at most MaxHeight; the entries add up to EntryCount; the
// free page chain holds FreeCount distinct pages, ends in -1 and shares no page
// with the tree; tree and free chain together account for every allocated
// page. For the data file: the record free chain holds FreeCount distinct
// records in 1..Allocated and ends in -1.
//
// The checks read pages through the page stack (so they see what is not yet
// flushed) and free-chain links from the files. They change nothing but the
// recency order of the page buffers. The status is left as it was.
#pragma once

#include <string>

#include "recstore/isam.h"

namespace recstore {

// True when everything holds; otherwise `problem` says what failed first.
bool CheckFileBlock(FileBlock* fb, std::string& problem);
bool CheckKey(FileBlock* fb, int key, std::string& problem);
bool CheckRecordFreeChain(FileBlock* fb, std::string& problem);

}  // namespace recstore
