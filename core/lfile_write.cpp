#include "lfile_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

// Closes its descriptor on every way out; Close() reports what close() says.
class TDescriptor {
public:
  explicit TDescriptor(int fd) : fFd(fd) {}
  ~TDescriptor() {
    if (fFd >= 0) ::close(fFd);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;

  int Get() const { return fFd; }
  // errno of a failed close, else 0. A network or full disk may only report there.
  int Close() {
    const int fd = fFd;
    fFd = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

private:
  int fFd;
};

// errno of the first failed write, else 0.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only uniqueness matters here (O_EXCL refuses a name already taken), not secrecy.
uint64_t NextRandom() {
  static std::atomic<uint64_t> counter{0};
  uint64_t z = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (static_cast<uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A new file ".<name>.XXXXXX.tmp" beside the target, hidden from a plain listing should the
// program die before it takes its name. Returns the descriptor, or -1 with *error set.
int CreateTemporary(const std::string& target, std::string& temporary, int* error) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string folder = FolderOf(target);
  // A name near the system's limit must still leave room for the additions.
  const std::string base = BaseOf(target).substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t random = NextRandom();
    std::string suffix(6, 'x');
    for (char& c : suffix) {
      c = kLetters[random % (sizeof kLetters - 1)];
      random /= sizeof kLetters - 1;
    }
    temporary = (folder == "/" ? "" : folder) + "/." + base + "." + suffix + ".tmp";
    // 0666 lets the umask decide, as for any new file of the user's.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      *error = errno;
      return -1;
    }
  }
  *error = EEXIST;
  return -1;
}

bool Fail(std::string* reason, int error, const char* more = "") {
  if (reason != nullptr) *reason = FileErrorText(error) + more;
  return false;
}

// Over the old bytes, then cut to the new size: no atomicity is possible here.
bool WriteInPlace(const std::string& target, std::string_view bytes, bool regular, std::string* reason) {
  TDescriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (file.Get() < 0) return Fail(reason, errno);
  const char* partly = regular ? " (le fichier, \xE9"
                                 "crit sur place, peut \xEAtre incomplet)"
                               : "";
  int error = WriteAll(file.Get(), bytes);
  if (error == 0 && regular && ::ftruncate(file.Get(), static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0 && regular && ::fsync(file.Get()) != 0) error = errno;
  if (error == 0) error = file.Close();
  return error == 0 || Fail(reason, error, partly);
}

// The new file under its final name is what matters; a folder some file system will not
// flush leaves the file in place all the same.
void FlushFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& FileName, std::string_view Bytes, std::string* Reason) {
  if (FileName.empty()) {
    if (Reason != nullptr) *Reason = "nom de fichier vide";
    return false;
  }
  std::string target = FileName;
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISLNK(old.st_mode)) {
    if (char* resolved = ::realpath(FileName.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  bool exists = false;
  if (::stat(target.c_str(), &old) == 0) {
    exists = true;
    if (S_ISDIR(old.st_mode)) return Fail(Reason, EISDIR);
    // Replacing a device or a pipe by a plain file would break it.
    if (!S_ISREG(old.st_mode)) return WriteInPlace(target, Bytes, false, Reason);
    // A file made read-only is not to be replaced, though its folder would allow it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Fail(Reason, errno);
  } else if (errno != ENOENT) {
    return Fail(Reason, errno);
  }

  std::string temporary;
  int error = 0;
  TDescriptor file(CreateTemporary(target, temporary, &error));
  if (file.Get() < 0) {
    // A folder closed to new files may still hold a file its user may write.
    if (exists && (error == EACCES || error == EPERM)) return WriteInPlace(target, Bytes, true, Reason);
    return Fail(Reason, error);
  }
  if (exists) {
    // Best effort: only root may give a file away, and then the old owner keeps it.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(file.Get(), old.st_uid, old.st_gid);
    }
    if (::fchmod(file.Get(), old.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = WriteAll(file.Get(), Bytes);
  if (error == 0 && ::fsync(file.Get()) != 0) error = errno;
  if (error == 0) error = file.Close();
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Fail(Reason, error);
  }
  FlushFolder(FolderOf(target));
  return true;
}

std::string FileErrorText(int Error) {
  switch (Error) {
    case ENOSPC:
      return "le disque est plein";
    case EDQUOT:
      return "le quota de disque est atteint";
    case EACCES:
    case EPERM:
      return "acc\xE8s refus\xE9";
    case ENOENT:
    case ENOTDIR:
      return "dossier introuvable";
    case EROFS:
      return "le disque est en lecture seule";
    case EISDIR:
      return "ce nom est celui d'un dossier";
    case ENAMETOOLONG:
      return "nom de fichier trop long";
    case EIO:
      return "erreur d'entr\xE9"
             "e-sortie sur le disque";
    case EFBIG:
      return "fichier trop gros pour ce disque";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    case EBUSY:
    case ETXTBSY:
      return "fichier occup\xE9 par un autre programme";
    case ELOOP:
      return "trop de liens symboliques";
    case EEXIST:
      return "aucun nom de fichier temporaire libre dans le dossier";
    case ENOMEM:
      return "m\xE9moire insuffisante";
    default:
      return "erreur syst\xE8me " + std::to_string(Error);
  }
}
