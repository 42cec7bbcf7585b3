#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fenmora {

// All the bytes of a regular file. Throws Error("Impossible d'ouvrir le fichier <name>") when it cannot be
// opened or read, or is not a regular file (a folder, a pipe or a device would never end or never start),
// with the system's words for why as its cause, and Error("Mémoire insuffisante") when it is larger than the
// memory a picture may take.
std::vector<uint8_t> ReadWholeFile(const std::string& fileName);

// Replaces the file's contents with `data` so that the old contents survive any failure: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over the target; it takes the old
// file's permissions and, where the process may give them, its owner and group. On a file system that keeps
// no permissions or owners (FAT, exFAT), the file has what the file system gives every file. A file with more
// than one name, or in a folder that refuses the temporary file, is written where it is instead: its new size
// is reserved before the first byte changes, so a full disk still leaves it whole. A target that is a
// symbolic link has the file it points to replaced; one the caller may not write is refused. On failure the
// temporary file is removed and Error("Impossible de créer le fichier <name>") is thrown, with the system's
// words for why as its cause and the errno kept (ENOSPC or EDQUOT for a full disk).
void WriteFileAtomically(const std::string& fileName, const uint8_t* data, std::size_t size);

// Writes a new file the same safe way, but never over a file of that name, even one that appears while it is
// being written (another process's): the temporary file is put in place by renameat2's RENAME_NOREPLACE, or
// by a hard link where the file system has no such rename, or, where it has no hard links either (FAT,
// exFAT), renamed over an empty file this call made with O_EXCL. The name never holds part of a picture; it
// may hold an empty file between those two steps. Throws Error("The picture <name> was written
// meanwhile by another run") with EEXIST when the name is taken, and the others as WriteFileAtomically does.
void WriteNewFileAtomically(const std::string& fileName, const uint8_t* data, std::size_t size);

// Whether the file system of `folder` takes names that differ only in the case of letters A to Z for one
// name, as FAT and exFAT do: a probe file made there and looked up with its letters' case swapped. False
// when no file can be made there.
bool NamesIgnoreCase(const std::string& folder);

}  // namespace fenmora
