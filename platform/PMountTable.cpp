/*
 * Builds the mount table from three sources in a fixed order: the system table from
 * /proc/self/mounts, then folders added at run time, then the ':'-separated GALVORA_VOLUMES list.
 * The result is not deduplicated across sources. The added folders and the volumes-root override
 * are shared state guarded by one mutex, while the environment is re-read on every call.
 */
#include "platform/PMountTable.h"

#include <mntent.h>
#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex tableLock;
std::vector<std::string> added;
std::string rootOverride;

// Empty pieces are dropped, so "a::b:" yields "a" and "b".
void SplitInto(const char* text, std::vector<std::string>& out) {
  std::string item;
  for (const char* c = text;; ++c) {
    if (*c == ':' || *c == 0) {
      if (!item.empty()) out.push_back(item);
      item.clear();
      if (*c == 0) break;
    } else {
      item += *c;
    }
  }
}

// The root itself is kept: "///" becomes "/", and "/mnt/x//" becomes "/mnt/x".
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::vector<std::string> MountPoints_PMountTable() {
  std::vector<std::string> points;
  // If the table cannot be opened, only the added and environment folders are returned.
  if (FILE* table = setmntent("/proc/self/mounts", "r")) {
    while (struct mntent* entry = getmntent(table))
      if (entry->mnt_dir != nullptr) points.push_back(entry->mnt_dir);
    endmntent(table);
  }
  {
    std::lock_guard<std::mutex> l(tableLock);
    points.insert(points.end(), added.begin(), added.end());
  }
  if (const char* env = std::getenv("GALVORA_VOLUMES")) SplitInto(env, points);
  return points;
}

void AddMountPoint_PMountTable(const std::string& folder) {
  std::string f = WithoutTrailingSlash(folder);
  std::lock_guard<std::mutex> l(tableLock);
  // Paths are compared after trimming, so "/a/" and "/a" count as one folder.
  if (std::find(added.begin(), added.end(), f) == added.end()) added.push_back(f);
}

void RemoveMountPoint_PMountTable(const std::string& folder) {
  std::string f = WithoutTrailingSlash(folder);
  std::lock_guard<std::mutex> l(tableLock);
  added.erase(std::remove(added.begin(), added.end(), f), added.end());
}

void ClearMountPoints_PMountTable() {
  std::lock_guard<std::mutex> l(tableLock);
  added.clear();
}

std::string VolumesRoot_PMountTable() {
  {
    std::lock_guard<std::mutex> l(tableLock);
    // A set override beats the environment variable.
    if (!rootOverride.empty()) return rootOverride;
  }
  const char* env = std::getenv("GALVORA_VOLUMES_ROOT");
  if (env != nullptr && env[0] != 0) return WithoutTrailingSlash(env);
  return "/Volumes";
}

void SetVolumesRoot_PMountTable(const std::string& root) {
  std::lock_guard<std::mutex> l(tableLock);
  rootOverride = root.empty() ? std::string() : WithoutTrailingSlash(root);
}
