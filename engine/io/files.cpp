/*
 * Reads whole files into memory and replaces files by way of a temporary one, with the errors
 * handed back as IoStatus or IoResult values. PackedFiles and UserFiles hold little more than a
 * root: their calls first turn the given path into a checked full path and then pass it to the
 * free functions, which use a path as it stands. UserFiles::write takes the longest route: check
 * the path, make the parent folders, sweep old temporaries, then create, write, sync and rename.
 * That order is what keeps the old content whole until the new content is complete.
 */
#include "engine/io/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vx {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// Puts the path in front of the reason: "a.cfg" with "no bytes to write" gives "a.cfg: no bytes to
// write".
IoStatus fail(std::string_view path, std::string_view why) {
  std::string msg(path);
  msg += ": ";
  msg += why;
  return IoStatus::failure(std::move(msg));
}

// Takes the error number as a value, because errno may be overwritten by the next call, even by
// the allocations made here.
IoStatus fail_errno(std::string_view path, std::string_view what, int e) {
  std::string why(what);
  why += ": ";
  why += errno_text(e);
  return fail(path, why);
}

// Closes the descriptor when it goes out of scope.
struct Fd {
  // -1 means that nothing is owned, and the destructor then does nothing.
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Gives up ownership before the caller closes the number itself. A second close from the
  // destructor could hit a descriptor that another thread has just been given.
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// One body for both std::vector and std::string. The file's end is found by reading until no bytes
// come, so a file that grows, or reports size 0 while holding data, is still read to its end.
template <class Bytes>
IoResult<Bytes> read_all(const std::string& path) {
  Fd f;
  do f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (f.fd < 0 && errno == EINTR);
  if (f.fd < 0) {
    // Copied at once, since building the messages below may change errno.
    int e = errno;
    if (e == ENOENT) return IoResult<Bytes>::failure(path + ": missing");
    return IoResult<Bytes>::failure(fail_errno(path, "could not open", e).error);
  }
  // Opening a folder read-only succeeds on Linux and only the read would fail, so the folder is
  // named here. If fstat fails, st stays zeroed and the read loop decides.
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode))
    return IoResult<Bytes>::failure(path + ": is a folder, not a file");
  Bytes out;
  // The size only saves reallocations; nothing below relies on it being right.
  if (st.st_size > 0) out.reserve(size_t(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      // A signal arrived before any byte was read, so nothing is lost by asking again.
      if (errno == EINTR) continue;
      return IoResult<Bytes>::failure(fail_errno(path, "could not read", errno).error);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return IoResult<Bytes>::success(std::move(out));
}

// A name no other writer picks: the target's name, the process and a counter. O_EXCL makes a
// clash fail rather than share a file, and the caller then tries the next name.
std::string temp_name_for(const std::string& dir_prefix, const std::string& base, int attempt) {
  // Shared by all threads of the process. Relaxed order is enough, because only the uniqueness of
  // each number matters.
  static std::atomic<uint64_t> counter{0};
  uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
  auto t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  char tail[64];
  // The process id must come straight after ".tmp-", where remove_stale_temps looks for it. The
  // clock is shifted by 8 bits so the counter alone fills the low byte: process 1234, clock 1,
  // counter 3, attempt 0 and base "a.cfg" give ".a.cfg.tmp-1234-103-0".
  std::snprintf(tail, sizeof tail, ".tmp-%d-%llx-%x", int(::getpid()),
                (unsigned long long)(n ^ (t << 8)), unsigned(attempt));
  return dir_prefix + "." + base + tail;
}

// A write killed between creating its temporary file and the rename leaves the file behind,
// and a game killed often (a crash loop, a phone's task killer) piles them up. Those of this
// target whose writer is gone are removed; one whose process still runs may be mid-write in
// that process, and stays.
void remove_stale_temps(const std::string& dir, const std::string& dir_prefix, const std::string& base) {
  const std::string head = "." + base + ".tmp-";
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  // Sweeping is optional: if the folder cannot be listed, the write goes on and reports its own
  // error.
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.compare(0, head.size(), head) != 0) continue;
    char* after = nullptr;
    long long pid = std::strtoll(name.c_str() + head.size(), &after, 10);
    // Skips names with no digits, or without the "-" after them. Zero and negative numbers must go
    // too, because kill takes those as process groups.
    if (after == name.c_str() + head.size() || *after != '-' || pid <= 0) continue;
    // Another thread of this process may be writing the same target right now.
    if (pid == ::getpid()) continue;
    // Signal 0 is never delivered; it only asks whether the process exists. A refusal such as
    // EPERM still proves that it does, so only ESRCH counts as gone. A number above INT_MAX fits
    // no pid_t and skips the question.
    if (pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
    ::unlink((dir_prefix + name).c_str());
  }
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a power cut.
void sync_folder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Best effort: the rename has already happened, so the new file is in place either way;
  // some file systems do not sync folders at all.
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

// Judges the text alone, part by part, without touching the disk. Only a part that is exactly ".."
// is refused: "a..b" passes, while "a/../b" is refused although it would end up inside the root.
IoStatus check_relative_path(std::string_view path) {
  // Cut at the first NUL so that the error message never carries one.
  std::string shown(path.substr(0, path.find('\0')));
  if (path.empty()) return IoStatus::failure("empty path refused");
  if (path.find('\0') != std::string_view::npos) return fail(shown, "path with a NUL byte refused");
  if (path.front() == '/') return fail(shown, "absolute path refused");
  size_t start = 0;
  // The bound includes path.size() so that the last part is looked at: in "a/.." the parts start
  // at 0 and 2. For "a/" the second part is empty and the loop then ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..")
      return fail(shown, "path that climbs out with \"..\" refused");
    start = end + 1;
  }
  return IoStatus::success();
}

// Adds a slash only where one is needed: "/data" and "/data/" with "x" both give "/data/x". An
// empty root gives plain "x", which would be looked up in the working directory.
std::string join_path(std::string_view root, std::string_view path) {
  std::string out(root);
  if (path.empty()) return out;
  if (!out.empty() && out.back() != '/') out += '/';
  out += path;
  return out;
}

IoStatus make_dirs(const std::string& path) {
  if (path.empty()) return IoStatus::failure("empty folder path");
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(path, "could not make the folder: " + ec.message());
  // Catches a path that exists as something other than a folder.
  if (!fs::is_directory(path, ec)) return fail(path, "exists and is not a folder");
  return IoStatus::success();
}

IoResult<std::vector<uint8_t>> read_file_bytes(const std::string& path) {
  return read_all<std::vector<uint8_t>>(path);
}

IoResult<std::string> read_file_text(const std::string& path) {
  return read_all<std::string>(path);
}

// stat follows symbolic links, so a link whose target is gone counts as missing, as does a path
// that may not be looked up.
bool path_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Each text has to read on from "could not ", which write_file_atomic puts before it.
const char* write_step_name(WriteStep step) {
  switch (step) {
    case WriteStep::CREATE_TEMP: return "create the temporary file";
    case WriteStep::WRITE: return "write the temporary file";
    case WriteStep::SYNC: return "sync the temporary file";
    case WriteStep::RENAME: return "rename over the old file";
  }
  return "write";
}

// Concurrent writers of one target each fill a temporary of their own, and the last rename wins.
// Once the temporary exists, each failure return has to unlink it.
IoStatus write_file_atomic(const std::string& path, const void* data, size_t size,
                           const WriteFault& fault) {
  if (path.empty()) return IoStatus::failure("empty file path");
  // A null pointer is fine with size 0, as an empty vector may give one; the result is an empty
  // file.
  if (size > 0 && !data) return fail(path, "no bytes to write");
  if (path.back() == '/') return fail(path, "names a folder, not a file");
  // "saves/a.cfg" splits into prefix "saves/", folder "saves" and base "a.cfg"; "a.cfg" into "",
  // "." and "a.cfg"; "/a.cfg" into "/", "/" and "a.cfg".
  size_t slash = path.rfind('/');
  std::string dir_prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Calling an empty std::function throws, so it is tested first.
  auto injected = [&](WriteStep step) { return fault && fault(step); };
  auto step_failed = [&](WriteStep step, int e) {
    return fail_errno(path, std::string("could not ") + write_step_name(step), e);
  };

  // The old file's permissions carry over; a new file gets the usual ones (umask applies).
  struct stat old {};
  bool had_old = ::stat(path.c_str(), &old) == 0;
  if (had_old && S_ISDIR(old.st_mode)) return fail(path, "is a folder, not a file");

  remove_stale_temps(dir, dir_prefix, base);
  std::string temp;
  Fd f;
  if (injected(WriteStep::CREATE_TEMP)) return step_failed(WriteStep::CREATE_TEMP, EIO);
  for (int attempt = 0; attempt < 8 && f.fd < 0; ++attempt) {
    temp = temp_name_for(dir_prefix, base, attempt);
    f.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A taken name or an interrupted call is worth another try; other errors, such as a missing
    // folder, would only repeat. Nothing between here and the report below may change errno.
    if (f.fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (f.fd < 0) return step_failed(WriteStep::CREATE_TEMP, errno);

  // Closes through release, so that the Fd destructor does not close again. The error number
  // arrives as a copy, out of reach of close and unlink.
  auto abandon = [&](WriteStep step, int e) {
    ::close(f.release());
    ::unlink(temp.c_str());
    return step_failed(step, e);
  };
  // The mode given to open is cut by the umask, so the old one is set afterwards. The mask drops
  // the file type bits, and a refusal does not stop the write.
  if (had_old) (void)::fchmod(f.fd, old.st_mode & 07777);

  if (injected(WriteStep::WRITE)) return abandon(WriteStep::WRITE, EIO);
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  // write may take fewer bytes than offered, so the pointer and the rest move on by what it took.
  while (left > 0) {
    ssize_t n = ::write(f.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(WriteStep::WRITE, errno);
    }
    p += n;
    left -= size_t(n);
  }

  if (injected(WriteStep::SYNC)) return abandon(WriteStep::SYNC, EIO);
  // Must come before the rename; otherwise a power cut could leave the target's name on a file
  // whose bytes never reached the disk.
  if (::fsync(f.fd) != 0) return abandon(WriteStep::SYNC, errno);
  // A failing close after a successful fsync can still mean lost bytes on network file
  // systems, so it counts as a failed sync.
  if (::close(f.release()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return step_failed(WriteStep::SYNC, e);
  }

  if (injected(WriteStep::RENAME)) {
    ::unlink(temp.c_str());
    return step_failed(WriteStep::RENAME, EIO);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return step_failed(WriteStep::RENAME, e);
  }
  sync_folder(dir);
  return IoStatus::success();
}

// --- PackedFiles ---

IoResult<std::string> PackedFiles::full_path(std::string_view path) const {
  IoStatus st = check_relative_path(path);
  if (!st) return IoResult<std::string>::failure(st.error);
  // join_path would turn an empty root into a path relative to the working directory.
  if (root_.empty()) return IoResult<std::string>::failure(std::string(path) + ": no data root");
  return IoResult<std::string>::success(join_path(root_, path));
}

IoResult<std::vector<uint8_t>> PackedFiles::read_bytes(std::string_view path) const {
  auto full = full_path(path);
  if (!full) return IoResult<std::vector<uint8_t>>::failure(full.error);
  return read_file_bytes(full.value);
}

IoResult<std::string> PackedFiles::read_text(std::string_view path) const {
  auto full = full_path(path);
  if (!full) return IoResult<std::string>::failure(full.error);
  return read_file_text(full.value);
}

bool PackedFiles::exists(std::string_view path) const {
  auto full = full_path(path);
  return full && path_exists(full.value);
}

IoResult<std::vector<FolderEntry>> PackedFiles::list(std::string_view folder) const {
  using R = IoResult<std::vector<FolderEntry>>;
  std::string dir;
  // The root is handled apart, because check_relative_path refuses an empty path.
  if (folder.empty()) {
    if (root_.empty()) return R::failure("no data root");
    dir = root_;
  } else {
    auto full = full_path(folder);
    if (!full) return R::failure(full.error);
    dir = full.value;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    if (!fs::exists(dir, ec)) return R::failure(dir + ": missing");
    return R::failure(dir + ": not a folder");
  }
  std::vector<FolderEntry> out;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return R::failure(dir + ": could not list: " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return R::failure(dir + ": could not list: " + ec.message());
    // Kept apart from ec: an entry that vanishes or cannot be examined is listed as no folder, and
    // the listing goes on.
    std::error_code type_ec;
    out.push_back({it->path().filename().string(), it->is_directory(type_ec)});
  }
  // After an error increment leaves the iterator at the end, which stops the loop; this check then
  // turns a partial listing into a failure.
  if (ec) return R::failure(dir + ": could not list: " + ec.message());
  std::sort(out.begin(), out.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return R::success(std::move(out));
}

// --- UserFiles ---

IoResult<std::string> UserFiles::full_path(std::string_view path) const {
  IoStatus st = check_relative_path(path);
  if (!st) return IoResult<std::string>::failure(st.error);
  // Without this an empty root would turn "settings.cfg" into "/settings.cfg".
  if (root_.empty()) return IoResult<std::string>::failure(std::string(path) + ": no user folder");
  return IoResult<std::string>::success(join_path(root_, path));
}

IoResult<std::vector<uint8_t>> UserFiles::read_bytes(std::string_view path) const {
  auto full = full_path(path);
  if (!full) return IoResult<std::vector<uint8_t>>::failure(full.error);
  return read_file_bytes(full.value);
}

IoResult<std::string> UserFiles::read_text(std::string_view path) const {
  auto full = full_path(path);
  if (!full) return IoResult<std::string>::failure(full.error);
  return read_file_text(full.value);
}

bool UserFiles::exists(std::string_view path) const {
  auto full = full_path(path);
  return full && path_exists(full.value);
}

IoStatus UserFiles::write_raw(std::string_view path, const void* data, size_t size) const {
  auto full = full_path(path);
  if (!full) return full.status();
  size_t slash = full.value.rfind('/');
  // A slash at position 0 means the parent is "/", which needs no making.
  if (slash != std::string::npos && slash > 0) {
    IoStatus made = make_dirs(full.value.substr(0, slash));
    if (!made) return made;
  }
  return write_file_atomic(full.value, data, size, fault_);
}

IoStatus UserFiles::write(std::string_view path, std::string_view text) const {
  return write_raw(path, text.data(), text.size());
}

IoStatus UserFiles::write(std::string_view path, const std::vector<uint8_t>& bytes) const {
  return write_raw(path, bytes.data(), bytes.size());
}

IoStatus UserFiles::remove(std::string_view path) const {
  auto full = full_path(path);
  if (!full) return full.status();
  // unlink does not remove folders on Linux, so naming one here is reported as an error.
  if (::unlink(full.value.c_str()) != 0 && errno != ENOENT)
    return fail_errno(full.value, "could not delete", errno);
  return IoStatus::success();
}

IoStatus UserFiles::make_folder(std::string_view path) const {
  auto full = full_path(path);
  if (!full) return full.status();
  return make_dirs(full.value);
}

}  // namespace vx
