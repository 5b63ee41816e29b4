// The list of mounted file systems, as far as the program needs it: the
// mount points, in the order they were mounted, and the folder under which
// removable volumes appear.
//
// The system's table (getmntent on /proc/self/mounts) comes first. After it
// come folders that are taken as mounted volumes although they are plain
// folders: those a test adds with AddMountPoint_PMountTable, then those the
// environment variable GALVORA_VOLUMES names (separated by ':'). Simulated
// devices that stand for a volume (a LoxarD unit) are made visible this way.
#pragma once
#include <string>
#include <vector>

// A fresh copy of the table, oldest mount first.
std::vector<std::string> MountPoints_PMountTable();
// Adds a folder to the end of the table (once; a folder already added
// stays where it is); removes it again.
void AddMountPoint_PMountTable(const std::string& folder);
void RemoveMountPoint_PMountTable(const std::string& folder);
void ClearMountPoints_PMountTable();

// The folder that holds the mount points of removable volumes: "/Volumes",
// unless GALVORA_VOLUMES_ROOT names another or SetVolumesRoot_PMountTable
// set one (an empty text goes back to the default). No trailing '/'.
std::string VolumesRoot_PMountTable();
void SetVolumesRoot_PMountTable(const std::string& root);
