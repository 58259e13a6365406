// FNV-1a, 64 bits: the digest of a shard's options and the checksum of its bytes. Not a
// defence against forgery, only against mixed-up, cut or damaged files.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ULL;

inline std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t h = kFnvStart) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
  return h;
}
