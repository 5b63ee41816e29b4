#include "core/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TempFolderFixture.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/TextFile.h"
#include "core/TreeBase.h"
#include "core/TreeFiles.h"

using temp_folder::Put;
using temp_folder::Slurp;

namespace {

class SafeSaveTest : public TempFolderFixture {
 protected:
  void SetUp() override {
    TempFolderFixture::SetUp();
    InitModule_SafeSave();
    InitModule_IOBytes();
    InitModule_TextFile();
    InitModule_TreeBase();
    InitModule_TreeFiles();
    ResetDefaults_Hooks();
  }
  void TearDown() override {
    ResetDefaults_Hooks();
    TempFolderFixture::TearDown();
  }

  // The names in the folder, hidden ones included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(tmp.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
  }
};

TEST_F(SafeSaveTest, CommitReplacesAndAbortKeepsTheOldFile) {
  const std::string target = P("data.bin");
  Put(target, "old contents");
  IOHandle h;
  SafeSave save;
  ASSERT_TRUE(Begin_SafeSave(StrIn::C(target.c_str()), nullptr, IOWrite, h, save));
  int32_t n = 3;
  ASSERT_TRUE(Write_IOBytes(h, n, "new"));
  EXPECT_EQ(Slurp(target), "old contents");  // nothing changes before the commit
  EXPECT_EQ(Entries().size(), 2u);
  Abort_SafeSave(h, save);
  EXPECT_FALSE(h.isOpen);
  EXPECT_EQ(Slurp(target), "old contents");
  EXPECT_EQ(Entries(), std::vector<std::string>{"data.bin"});

  ASSERT_TRUE(Begin_SafeSave(StrIn::C(target.c_str()), nullptr, IOWrite, h, save));
  n = 3;
  ASSERT_TRUE(Write_IOBytes(h, n, "new"));
  ASSERT_TRUE(Commit_SafeSave(h, save, true));
  // Kept open, the handle is on the file that now is the target.
  n = 1;
  ASSERT_TRUE(Write_IOBytes(h, n, "!"));
  ASSERT_TRUE(Close_IOBytes(h));
  EXPECT_EQ(Slurp(target), "new!");
  EXPECT_EQ(Entries(), std::vector<std::string>{"data.bin"});
}

TEST_F(SafeSaveTest, RefusalsLeaveTheOldFileAndNoTemporary) {
  const std::string target = P("keep.bin");
  Put(target, "keep");
  int32_t n = 4;
  // A file another handle writes exclusively is not replaced under it.
  IOHandle writer;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(target.c_str()), nullptr, IOWrite, writer));
  EXPECT_FALSE(SaveFile_IOBytes(StrIn::C(target.c_str()), nullptr, n, "lost"));
  EXPECT_EQ(GetError_IOFiles(), -49);
  Close_IOBytes(writer);
  n = 4;
  EXPECT_FALSE(SaveFile_IOBytes(StrIn::C(P("nofolder/x").c_str()), nullptr, n, "lost"));
  EXPECT_EQ(GetError_IOFiles(), -120);
  mkdir(P("folder").c_str(), 0777);
  n = 4;
  EXPECT_FALSE(SaveFile_IOBytes(StrIn::C(P("folder").c_str()), nullptr, n, "lost"));
  EXPECT_EQ(GetError_IOFiles(), -43);
  // A failing write: the saved handle is swapped for a full device.
  IOHandle h;
  SafeSave save;
  ASSERT_TRUE(Begin_SafeSave(StrIn::C(target.c_str()), nullptr, IOWrite, h, save));
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_GE(dup2(full, h.fileRef), 0);
  close(full);
  n = 4;
  EXPECT_FALSE(Write_IOBytes(h, n, "lost"));
  Abort_SafeSave(h, save);
  EXPECT_EQ(GetError_IOFiles(), -34);
  EXPECT_EQ(Slurp(target), "keep");
  EXPECT_EQ(Entries().size(), 2u);  // keep.bin and folder
}

TEST_F(SafeSaveTest, SaveKeepsTheRightsOfTheFileItReplaces) {
  const std::string target = P("rights.bin");
  Put(target, "x");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  int32_t n = 1;
  ASSERT_TRUE(SaveFile_IOBytes(StrIn::C(target.c_str()), nullptr, n, "y"));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp(target), "y");
}

// A batch puts its files in place, except one whose writing or rename
// fails: that one leaves its target as it was and no temporary, the others
// take their places all the same, and the commit reports the failure.
TEST_F(SafeSaveTest, BatchPutsItsFilesInPlace) {
  SafeSaveBatch batch;
  auto hand = [&](const char* name, const std::string& text) {
    SafeSave save;
    ASSERT_TRUE(Prepare_SafeSave(StrIn::C(P(name).c_str()), save));
    if (name[0] == 'c') {
      // c's name is taken by a folder that is not empty: its rename fails.
      ASSERT_EQ(mkdir(P("c.png").c_str(), 0777), 0);
      Put(P("c.png/x"), "x");
    }
    ASSERT_TRUE(Defer_SafeSave(save, std::vector<uint8_t>(text.begin(), text.end()), batch));
  };
  Put(P("a.png"), "old a");
  Put(P("b.png"), "old b");
  hand("a.png", "new a");
  EXPECT_TRUE(Commit_SafeSaveBatch(batch));
  EXPECT_EQ(Slurp(P("a.png")), "new a");
  // b cannot be written whole: the disk takes no more than 40 bytes.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  hand("b.png", std::string(100, 'b'));
  EXPECT_FALSE(Commit_SafeSaveBatch(batch));
  EXPECT_EQ(GetError_IOFiles(), -34);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  hand("c.png", "new c");
  hand("d.png", "new d");
  EXPECT_FALSE(Commit_SafeSaveBatch(batch));
  EXPECT_NE(GetError_IOFiles(), 0);
  EXPECT_EQ(Slurp(P("b.png")), "old b");
  EXPECT_EQ(Slurp(P("c.png/x")), "x");
  EXPECT_EQ(Slurp(P("d.png")), "new d");
  std::vector<std::string> names = Entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "c.png", "d.png"}));
  EXPECT_TRUE(Commit_SafeSaveBatch(batch));  // nothing handed since
  // The same name twice: the later contents stay.
  for (int i = 0; i < 20; ++i) hand("e.png", std::string(size_t(1000 * i), 'e') + std::to_string(i));
  EXPECT_TRUE(Commit_SafeSaveBatch(batch));
  EXPECT_EQ(Slurp(P("e.png")), std::string(19000, 'e') + "19");
}

// Contents made on the batch's threads: made once each, off the caller's
// thread; a making that fails leaves its target old and fails the commit,
// the others take their places all the same.
TEST_F(SafeSaveTest, BatchMakesContentsOnItsThreads) {
  SafeSaveBatch batch;
  Put(P("m1.png"), "old 1");
  Put(P("m2.png"), "old 2");
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> made{0}, onCaller{0};
  auto hand = [&](const char* name, const std::string& text, bool fine) {
    SafeSave save;
    ASSERT_TRUE(Prepare_SafeSave(StrIn::C(P(name).c_str()), save));
    ASSERT_TRUE(DeferMade_SafeSave(save, [&, text, fine](std::vector<uint8_t>& out) {
      ++made;
      if (std::this_thread::get_id() == caller) ++onCaller;
      out.assign(text.begin(), text.end());
      return fine;
    }, batch));
  };
  hand("m1.png", "new 1", true);
  hand("m2.png", "new 2", false);
  hand("m3.png", "new 3", true);
  EXPECT_FALSE(Commit_SafeSaveBatch(batch));
  EXPECT_EQ(GetError_IOFiles(), -1);
  EXPECT_EQ(3, made.load());
  EXPECT_EQ(0, onCaller.load());
  EXPECT_EQ(Slurp(P("m1.png")), "new 1");
  EXPECT_EQ(Slurp(P("m2.png")), "old 2");
  EXPECT_EQ(Slurp(P("m3.png")), "new 3");
  // Nothing to make from, or no target: refused before anything is handed.
  SafeSave none;
  ASSERT_TRUE(Prepare_SafeSave(StrIn::C(P("m4.png").c_str()), none));
  EXPECT_FALSE(DeferMade_SafeSave(none, nullptr, batch));
  EXPECT_TRUE(Commit_SafeSaveBatch(batch));
}

// What a batch's save refuses before anything is handed over.
TEST_F(SafeSaveTest, PrepareRefusesAsBeginDoes) {
  mkdir(P("folder").c_str(), 0777);
  Put(P("busy.png"), "busy");
  IOHandle writer;
  ASSERT_TRUE(Open_IOBytes(StrIn::C(P("busy.png").c_str()), nullptr, IOWrite, writer));
  const struct {
    std::string name;
    int16_t code;
  } cases[] = {{"", -37}, {P("folder"), -43}, {P("nofolder/x.png"), -120}, {P("busy.png"), -49}};
  for (const auto& c : cases) {
    SafeSave save;
    EXPECT_FALSE(Prepare_SafeSave(StrIn::C(c.name.c_str()), save)) << c.name;
    EXPECT_EQ(GetError_IOFiles(), c.code) << c.name;
  }
  Close_IOBytes(writer);
  SafeSave save;
  EXPECT_TRUE(Prepare_SafeSave(StrIn::C(P("new.png").c_str()), save));
  EXPECT_EQ(Entries().size(), 2u);  // nothing written yet
}

// ---- A writer killed in the middle of a save --------------------------------------

// Forks a child that prepares its data, says so through a pipe and saves;
// the child is killed delayMs after it started the save.
template <typename Prepare, typename Save>
void KillWhileSaving(int delayMs, Prepare prepare, Save save) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    prepare();
    char c = 's';
    if (write(fds[1], &c, 1) != 1) _exit(2);
    _exit(save() ? 0 : 1);
  }
  close(fds[1]);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  if (delayMs > 0) usleep(static_cast<useconds_t>(delayMs) * 1000);
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
}

TreeHandle FlatTree(int32_t records) {
  const int32_t sizes[2] = {4, 4};
  TreeHandle t = Define_Tree("Flat", 2, sizes, sizes, nullptr, nullptr, nullptr);
  void* root = Create_Tree(t, nullptr);
  *static_cast<int32_t*>(root) = records;
  for (int32_t i = 0; i < records; ++i) *static_cast<int32_t*>(Create_Tree(t, root)) = i;
  return t;
}

// The records in the tree file, -1 when it does not load.
int32_t StoredRecords(const std::string& path) {
  const int32_t sizes[2] = {4, 4};
  TreeHandle t = Define_Tree("Back", 2, sizes, sizes, nullptr, nullptr, nullptr);
  int32_t levels = 0;
  int32_t got[2] = {0, 0};
  void* root = nullptr;
  int32_t result = -1;
  if (Load_TreeFiles(StrIn::C(path.c_str()), nullptr, t, levels, got, root) == 0 &&
      *static_cast<int32_t*>(root) == Entries_Tree(root))
    result = Entries_Tree(root);
  Shutdown_Tree(t);
  return result;
}

TEST_F(SafeSaveTest, KilledTreeStoreLeavesTheOldOrTheNewTree) {
  Shutdown_Buffer();
  SetDefaultDirectory_Buffer(Create_Buffer("/User", Directory_Buffer));
  const std::string path = P("big.tree");
  TreeHandle old = FlatTree(20000);
  ASSERT_EQ(Store_TreeFiles(StrIn::C(path.c_str()), nullptr, old, true), 0);
  Shutdown_Tree(old);
  TreeHandle big = FlatTree(400000);  // each child saves its copy
  for (int delay : {0, 5, 20, 50}) {
    KillWhileSaving(
        delay, [] {}, [&] { return Store_TreeFiles(StrIn::C(path.c_str()), nullptr, big, true) == 0; });
    const int32_t n = StoredRecords(path);
    EXPECT_TRUE(n == 20000 || n == 400000) << "killed after " << delay << " ms: " << n;
  }
  Shutdown_Buffer();
}

// Writes (toDisk) or reads the settings of count keys; value is the same
// for every key.
bool SettingsRun(IOHandle& file, bool toDisk, int32_t count, int32_t& value) {
  InitVariables_TextFile(file, toDisk);
  int32_t first = value;
  bool same = true;
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = first;
    ProcessIndexedInt32_TextFile("Key", v, i);
    if (i == 0) value = v;
    same = same && v == value;
  }
  uint32_t stored = 0, computed = 0;
  return ProcessCRC_TextFile(stored, computed) && stored == computed && same &&
         ID_NotFound_TextFile == 0;
}

bool SaveSettings(const std::string& path, int32_t value) {
  IOHandle file;
  if (!Create_TextFile(StrIn::C(path.c_str()), file)) return false;
  SettingsRun(file, true, 20000, value);
  return Close_TextFile(file);
}

TEST_F(SafeSaveTest, KilledSettingsSaveLeavesTheOldOrTheNewFile) {
  const std::string path = P("big.set");
  ASSERT_TRUE(SaveSettings(path, 1));
  for (int delay : {0, 5, 20, 50}) {
    KillWhileSaving(delay, [] {}, [&] { return SaveSettings(path, 2); });
    IOHandle file;
    ASSERT_TRUE(Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, file));
    int32_t value = 0;
    EXPECT_TRUE(SettingsRun(file, false, 20000, value)) << "killed after " << delay << " ms";
    EXPECT_TRUE(value == 1 || value == 2) << value;
    Close_IOBytes(file);
  }
}

// A writer killed while its batch of saves runs (committed every tenth
// save): each file is its old or its new contents, whole. The next save
// removes the temporaries the writer left.
TEST_F(SafeSaveTest, KilledBatchLeavesEveryFileOldOrNew) {
  constexpr int kFiles = 40;
  auto name = [&](int i) { return tmp + "pic" + std::to_string(i) + ".png"; };
  const std::string old = "old", fresh(200000, 'n');
  for (int i = 0; i < kFiles; ++i) Put(name(i), old);
  for (int delay : {0, 5, 20, 50}) {
    KillWhileSaving(
        delay, [] {},
        [&] {
          SafeSaveBatch batch;
          for (int i = 0; i < kFiles; ++i) {
            SafeSave save;
            if (!Prepare_SafeSave(StrIn::C(name(i).c_str()), save) ||
                !Defer_SafeSave(save, std::vector<uint8_t>(fresh.begin(), fresh.end()), batch))
              return false;
            if (i % 10 == 9 && !Commit_SafeSaveBatch(batch)) return false;
          }
          return true;
        });
    for (int i = 0; i < kFiles; ++i) {
      const std::string now = Slurp(name(i));
      EXPECT_TRUE(now == old || now == fresh) << "killed after " << delay << " ms: file " << i << " has " << now.size();
    }
  }
  int32_t n = 1;
  ASSERT_TRUE(SaveFile_IOBytes(StrIn::C(P("next.txt").c_str()), nullptr, n, "x"));
  for (const std::string& e : Entries()) EXPECT_EQ(e.find(".tmp"), std::string::npos) << e;
}

}  // namespace

namespace {

// A save killed before its rename leaves its temporary; the next save into
// that folder removes it, but not the temporary of a save that still runs
// (in another process or in this one) nor files that only look alike.
TEST_F(SafeSaveTest, NextSaveRemovesTemporariesOfKilledSaves) {
  const std::string target = tmp + "Notes.txt";
  // A child that has begun a save of name and waits.
  auto saving = [&](const std::string& name) -> pid_t {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      SafeSave save;
      IOHandle file;
      if (!Begin_SafeSave(StrIn::C(name.c_str()), nullptr, IOWrite, file, save)) _exit(2);
      char c = 's';
      (void)!write(fds[1], &c, 1);
      for (;;) pause();
    }
    close(fds[1]);
    char c = 0;
    if (read(fds[0], &c, 1) != 1) c = 0;
    close(fds[0]);
    return c == 's' ? pid : -1;
  };
  auto end = [](pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  };
  auto temporaries = [&] {
    std::vector<std::string> names;
    for (const std::string& n : Entries())
      if (n.size() > 4 && n[0] == '.' && n.substr(n.size() - 4) == ".tmp") names.push_back(n);
    return names;
  };
  const pid_t killed = saving(target);
  ASSERT_GT(killed, 0);
  end(killed);
  ASSERT_EQ(temporaries().size(), 1u);
  const std::string left = temporaries()[0];
  Put(tmp + ".keep.tmp", "mine");
  Put(tmp + ".a.b.tmp", "mine");
  const pid_t alive = saving(tmp + "Other.txt");
  ASSERT_GT(alive, 0);
  SafeSave running;
  IOHandle runningFile;
  ASSERT_TRUE(Begin_SafeSave(StrIn::C((tmp + "Third.txt").c_str()), nullptr, IOWrite, runningFile, running));

  SafeSave save;
  IOHandle file;
  ASSERT_TRUE(Begin_SafeSave(StrIn::C(target.c_str()), nullptr, IOWrite, file, save));
  ASSERT_TRUE(Commit_SafeSave(file, save, false));
  const std::vector<std::string> now = temporaries();
  EXPECT_EQ(std::count(now.begin(), now.end(), left), 0);
  EXPECT_EQ(Slurp(tmp + ".keep.tmp"), "mine");
  EXPECT_EQ(Slurp(tmp + ".a.b.tmp"), "mine");
  // The two running saves' and the two look-alikes.
  EXPECT_EQ(now.size(), 4u);
  Abort_SafeSave(runningFile, running);
  end(alive);
}

}  // namespace
