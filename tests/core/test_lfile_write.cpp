// Writing a user's file whole or not at all: permissions kept, links followed, devices left
// alone, and on a real full or read-only disk the old file kept and the reason told.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "ledra_test_support.h"
#include "lfile_write.h"

namespace fs = std::filesystem;

namespace {

// The sorted file names of a folder, so a test can compare the whole listing and catch a leftover
// temporary file.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The permission bits plus setuid, setgid and sticky, with the file-type bits masked off by 07777;
// a failed stat fails the test and, with st zeroed, gives 0.
unsigned Mode(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

}  // namespace

TEST(WriteFileAtomically, KeepsTheModeOfTheFileItReplacesAndGivesANewOneTheUmask) {
  TempDir dir;
  const fs::path old = dir.Write("saisie.au3", "ancien");
  // The file is set to 0640 first, so that after the write Mode shows whether the replacement
  // carried the old bits over.
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  std::string reason;
  ASSERT_TRUE(WriteFileAtomically(old.string(), "nouveau", &reason)) << reason;
  EXPECT_EQ(ReadFileBytes(old), "nouveau");
  EXPECT_EQ(Mode(old), 0640u);

  // With umask 027 the expected 0640 is 0666 with the 027 bits removed; the old umask is restored
  // before any ASSERT can leave the test.
  const mode_t before = ::umask(027);
  const bool written = WriteFileAtomically(dir.File("neuf.csv").string(), "x", &reason);
  ::umask(before);
  ASSERT_TRUE(written) << reason;
  EXPECT_EQ(Mode(dir.File("neuf.csv")), 0640u);
  // Only the two real files are present: no temporary file is left beside them.
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"neuf.csv", "saisie.au3"}));
}

TEST(WriteFileAtomically, LeavesAUsersFilesAloneWhateverTheirNames) {
  // A fixed temporary name would have overwritten, then renamed away, a file of the user's.
  TempDir dir;
  // Files whose names look like temporaries of times.txt must come through three writes untouched.
  dir.Write("times.txt.tmp", "a file of the user's");
  dir.Write(".times.txt.tmp", "another");
  const fs::path file = dir.File("times.txt");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteFileAtomically(file.string(), std::to_string(i)));
  EXPECT_EQ(ReadFileBytes(file), "2");
  EXPECT_EQ(ReadFileBytes(dir.File("times.txt.tmp")), "a file of the user's");
  EXPECT_EQ(ReadFileBytes(dir.File(".times.txt.tmp")), "another");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{".times.txt.tmp", "times.txt", "times.txt.tmp"}));
}

TEST(WriteFileAtomically, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  TempDir dir;
  fs::create_directory(dir.File("scripts"));
  const fs::path real = dir.Write("scripts/saisie.au3", "ancien");
  const fs::path link = dir.File("dernier.au3");
  // The link holds a relative target, resolved from the link's own folder.
  fs::create_symlink("scripts/saisie.au3", link);
  ASSERT_TRUE(WriteFileAtomically(link.string(), "nouveau"));
  // The link must still be a link after the write, and the new bytes must land in the file it
  // names.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), "nouveau");
  // The target's folder gains no temporary file.
  EXPECT_EQ(Names(dir.File("scripts")), std::vector<std::string>{"saisie.au3"});
}

TEST(WriteFileAtomically, ReasonsAPersonUnderstands) {
  TempDir dir;
  fs::create_directories(dir.File("dossier/dedans"));
  const fs::path file = dir.Write("fichier", "contenu");
  struct Case {
    std::string path, reason;
  };
  // Every path fails before anything is written, each with its own reason: a missing folder, a
  // regular file used as a folder (same text), a folder's name, an empty name, and a 300-character
  // name, longer than the usual 255-byte limit of a single name.
  const std::vector<Case> cases = {
      {dir.File("manque/x.csv").string(), "dossier introuvable"},
      {(file / "x.csv").string(), "dossier introuvable"},  // a file where a folder should be
      {dir.File("dossier").string(), "ce nom est celui d'un dossier"},
      {"", "nom de fichier vide"},
      {dir.File(std::string(300, 'n')).string(), "nom de fichier trop long"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(WriteFileAtomically(c.path, "x", &reason)) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
  }
  if (::geteuid() != 0) {
    // Root may write any file: the refusal shows only for a user.
    const fs::path readOnly = dir.Write("lecture_seule.au3", "garde");
    // 0444 makes the file read-only for its owner too, so the write is refused and the old bytes
    // stay.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    std::string reason;
    EXPECT_FALSE(WriteFileAtomically(readOnly.string(), "x", &reason));
    EXPECT_EQ(reason, Cp1252("accès refusé"));
    EXPECT_EQ(ReadFileBytes(readOnly), "garde");
    // Removed so that the final listing holds only the folder and the untouched file.
    fs::remove(readOnly);
  }
  EXPECT_EQ(ReadFileBytes(file), "contenu");
  EXPECT_TRUE(fs::is_directory(dir.File("dossier/dedans")));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"dossier", "fichier"}));
  // FileErrorText turns errno values into the same texts; an unknown code gives a generic text
  // with the number.
  EXPECT_EQ(FileErrorText(ENOSPC), "le disque est plein");
  EXPECT_EQ(FileErrorText(EACCES), Cp1252("accès refusé"));
  EXPECT_EQ(FileErrorText(EROFS), "le disque est en lecture seule");
  EXPECT_EQ(FileErrorText(123456), Cp1252("erreur système 123456"));
}

TEST(WriteFileAtomically, WritesToADeviceRatherThanReplacingIt) {
  // /dev/full takes no byte: a full disk for a direct write, and a device that must survive.
  std::string reason;
  // Writing to /dev/full fails with ENOSPC, which is reported as a full disk.
  EXPECT_FALSE(WriteFileAtomically("/dev/full", "x", &reason));
  EXPECT_EQ(reason, "le disque est plein");
  struct stat st {};
  // stat must still show a character device, proving the call wrote into the device instead of
  // putting a new file in its place.
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced by a plain file";
  // /dev/null takes every byte, so the same kind of path succeeds.
  EXPECT_TRUE(WriteFileAtomically("/dev/null", "x", &reason)) << reason;
}

// --- On a real small disk ----------------------------------------------------------------------

namespace {

// The outcome of a body run on a 64 KB tmpfs of its own, in a child process that has a mount
// namespace (and, for a user, a user namespace) of its own: "key=value" lines, or why no such
// disk could be made.
struct TTinyDisk {
  // True only when the child reported made=1 and also exited with status 0.
  bool Made = false;
  // Taken from the child's why line, or set to a fallback text when the child failed without one.
  std::string WhyNot;
  // Every key=value line of the child's output, made included; a repeated key keeps its last
  // value.
  std::map<std::string, std::string> Report;
};

// Writes the whole text with a single write call to a file that already exists; false if it cannot
// be opened or the write is short. The /proc/self map files accept their content only as one
// write.
bool WriteText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// The child's own root and mounts: as root a mount namespace is enough; a user first
// becomes root of a user namespace of its own, mapped onto its own ids.
std::string EnterOwnMounts() {
  // A mount namespace alone is tried first, which works with mount rights; only when that fails is
  // a user namespace created as well.
  if (::unshare(CLONE_NEWNS) != 0) {
    // The maps are computed before the second unshare, since inside an unmapped user namespace
    // geteuid and getegid would return the overflow ids.
    const std::string uidMap = "0 " + std::to_string(::geteuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(::getegid()) + " 1";
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("unshare of a user and mount namespace: ") + std::strerror(errno);
    // setgroups must be set to deny before an unprivileged process may write gid_map; each map
    // gives id 0 inside to the caller's own id outside, a range of one.
    if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", uidMap) ||
        !WriteText("/proc/self/gid_map", gidMap))
      return std::string("mapping the user namespace: ") + std::strerror(errno);
  }
  // Nothing mounted here may show outside.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making the mounts private: ") + std::strerror(errno);
  // An empty text means success.
  return {};
}

// Forks a child that enters its own mounts, mounts a 64 KB tmpfs on mountPoint and runs body
// there. The child sends made=1 and body's lines, or a why line, through a pipe, and the parent
// parses them into a TTinyDisk. The tmpfs lives only in the child's private namespace, so the
// parent never sees it on mountPoint.
TTinyDisk OnTinyDisk(const fs::path& mountPoint, const std::function<std::string(const fs::path&)>& body) {
  TTinyDisk result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    result.WhyNot = "no pipe";
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string out;
    std::string why = EnterOwnMounts();
    if (why.empty() && ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
      why = std::string("mounting a tmpfs: ") + std::strerror(errno);
    // Body's output goes after the made line, so each of its key=value lines ends up in Report.
    out = why.empty() ? "made=1\n" + body(mountPoint) : "why=" + why + "\n";
    const bool sent = ::write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  // Reads until end of file, retrying after a signal and stopping on any other error.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Splits on line breaks; a last line without a break is still parsed, and lines without = are
  // skipped.
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) result.Report[line.substr(0, eq)] = line.substr(eq + 1);
    start = end == std::string::npos ? out.size() : end + 1;
  }
  // made=1 alone is not enough: a child that dies after printing it, or fails to send all its
  // output, counts as not made.
  result.Made = result.Report["made"] == "1" && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.WhyNot = result.Report["why"];
  if (!result.Made && result.WhyNot.empty()) result.WhyNot = "the child process failed";
  return result;
}

// Joins names with commas into one line, so a listing fits a single key=value report line.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

// An 8 KB old file and a 32 KB new one on a 64 KB disk: after the filler takes every free block
// the new content cannot fit, and once the filler is removed it fits beside the old file.
const std::string kOld(8192, 'A');
const std::string kNew(32768, 'B');

}  // namespace

TEST(WriteFileAtomically, OnAFullDiskSaysSoAndKeepsTheOldFile) {
  TempDir dir;
  fs::create_directory(dir.File("disque"));
  const TTinyDisk disk = OnTinyDisk(dir.File("disque"), [](const fs::path& root) {
    const fs::path file = root / "saisie.au3";
    std::string out;
    // first is 1 when the initial write succeeded, 0 otherwise.
    out += "first=" + std::to_string(WriteFileAtomically(file.string(), kOld)) + "\n";
    ::chmod(file.c_str(), 0640);
    // Fill every block that is left.
    const int fd = ::open((root / "remplissage").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'F');
    // Writes 4 KB blocks until a write fails; errno then says why, and ENOSPC is expected.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    out += "fillerErrno=" + std::to_string(errno) + "\n";
    ::close(fd);
    std::string reason;
    out += "full=" + std::to_string(WriteFileAtomically(file.string(), kNew, &reason)) + "\n";
    out += "reason=" + reason + "\n";
    // After the failed write the file must still hold the full 8 KB of A.
    out += "oldKept=" + std::to_string(ReadFileBytes(file) == kOld) + "\n";
    // The listing shows whether a temporary file was left on the full disk.
    out += "names=" + Joined(Names(root)) + "\n";
    ::unlink((root / "remplissage").c_str());
    // Once the filler is gone, the same write must succeed and keep the 0640 set after the first
    // write.
    out += "freed=" + std::to_string(WriteFileAtomically(file.string(), kNew, &reason)) + "\n";
    out += "newWritten=" + std::to_string(ReadFileBytes(file) == kNew) + "\n";
    out += "mode=" + std::to_string(Mode(file)) + "\n";
    return out;
  });
  // Where no namespace or tmpfs can be made, the test is skipped with the child's reason.
  if (!disk.Made) GTEST_SKIP() << "no mount namespace with a small tmpfs can be made here: " << disk.WhyNot;
  auto report = disk.Report;
  EXPECT_EQ(report["first"], "1");
  EXPECT_EQ(report["fillerErrno"], std::to_string(ENOSPC)) << "the disk was not filled";
  EXPECT_EQ(report["full"], "0");
  EXPECT_EQ(report["reason"], "le disque est plein");
  EXPECT_EQ(report["oldKept"], "1");
  EXPECT_EQ(report["names"], "remplissage,saisie.au3") << "the temporary file is removed";
  EXPECT_EQ(report["freed"], "1") << report["reason"];
  EXPECT_EQ(report["newWritten"], "1");
  EXPECT_EQ(report["mode"], std::to_string(0640));
}

TEST(WriteFileAtomically, OnAReadOnlyDiskSaysSoAndKeepsTheOldFile) {
  TempDir dir;
  fs::create_directory(dir.File("disque"));
  const TTinyDisk disk = OnTinyDisk(dir.File("disque"), [](const fs::path& root) {
    const fs::path file = root / "factures_2026-11.csv";
    std::string out;
    out += "first=" + std::to_string(WriteFileAtomically(file.string(), kOld)) + "\n";
    // Remounts the tmpfs read-only inside the child's namespace; 0 means it worked.
    out += "remount=" + std::to_string(::mount(nullptr, root.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)) + "\n";
    std::string reason;
    out += "second=" + std::to_string(WriteFileAtomically(file.string(), kNew, &reason)) + "\n";
    out += "reason=" + reason + "\n";
    out += "oldKept=" + std::to_string(ReadFileBytes(file) == kOld) + "\n";
    return out;
  });
  if (!disk.Made) GTEST_SKIP() << "no mount namespace with a small tmpfs can be made here: " << disk.WhyNot;
  auto report = disk.Report;
  EXPECT_EQ(report["first"], "1");
  // If the remount failed the next checks would run on a writable disk, so the test stops here.
  ASSERT_EQ(report["remount"], "0");
  EXPECT_EQ(report["second"], "0");
  EXPECT_EQ(report["reason"], "le disque est en lecture seule");
  EXPECT_EQ(report["oldKept"], "1");
}
