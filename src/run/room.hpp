// Room on the disk for a build: the check before the first download, the
// test for a write that found the disk full, and the note after a failed
// setup on a nearly full disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/i18n.hpp"

// A build asks for this much free space before it downloads anything.
constexpr uint64_t roomForBuild = uint64_t{1} << 30;
// Under this much, a failed setup's reason says the disk is nearly full.
constexpr uint64_t nearlyFull = uint64_t{256} << 20;

// The bytes an unprivileged writer may still use on the file system that
// holds path, or would hold it: its nearest existing parent when path does
// not exist yet. nullopt when that cannot be told.
std::optional<uint64_t> freeSpace(const std::string& path);

// The refusal to start when free bytes are fewer than needed in root:
// "Only 612 MB are free in <root>. ..."; nullopt with enough room, or when
// the free space is unknown (the build then goes ahead).
std::optional<i18n::Words> tooLittleRoom(const std::string& root, std::optional<uint64_t> free,
                                         uint64_t needed = roomForBuild);

// The temporary folder holds only a source archive until it is unpacked, so
// it needs less than the build root (a small tmpfs /tmp must not stop a build).
constexpr uint64_t roomForArchive = uint64_t{256} << 20;

// The refusal for the first folder with too little room: the build root
// (needed), then the temporary folder, which receives every download before
// it is unpacked (needed, but at most roomForArchive). nullopt when both
// have room or their free space is unknown.
std::optional<i18n::Words> roomRefusal(const std::string& root, uint64_t needed = roomForBuild);

// The note added to a failed setup's reason when root has under 256 MB
// free; empty words otherwise.
i18n::Words nearlyFullNote(const std::string& root, std::optional<uint64_t> free);
