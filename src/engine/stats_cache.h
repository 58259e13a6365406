// The cache of fitted gapped statistics: one small text file of lines "<key>\t<values>", the
// latest last, at most kCacheEntries of them. A missing, unreadable or damaged file is only a
// miss; a file that cannot be written is only a cache that does not fill. Concurrent runs each
// write a whole new file and rename it into place, so that a reader never sees a torn one.
#pragma once

#include <string>

#include "scoring/gapped_stats.h"

constexpr int kCacheEntries = 64;

// $XDG_CACHE_HOME/drav/gapped-stats, or $HOME/.cache/drav/gapped-stats when XDG_CACHE_HOME is
// unset, empty or not absolute; "" when neither gives a place.
std::string stats_cache_path();

// The values cached under key (a line without tab or newline); false when there are none.
bool cache_lookup(const std::string& path, const std::string& key, gapped_stats* out);

// Adds or replaces the entry of key, creating the directories; returns 0 or the errno of what
// failed.
int cache_store(const std::string& path, const std::string& key, const gapped_stats& g);
