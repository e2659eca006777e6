/*
 * Publishes files so that readers see either the old content or the complete new one. Each write
 * goes to a temporary file created exclusively beside the target, is flushed with fsync, is closed
 * with its result checked, and is renamed over the target, after which the folder itself is
 * flushed. FileDescriptor and TemporaryName are scope guards, so any thrown OsError closes the
 * descriptor and removes the temporary; only a completed rename releases the name.
 * copy_without_overwrite follows the same steps but publishes with a hard link, and
 * remove_stale_temporaries recognises exactly the names that temporary_prefix and random_token
 * produce.
 */
#include "core/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <openssl/rand.h>
#include <random>
#include <sys/uio.h>
#include <unistd.h>

namespace twk {

namespace fs = std::filesystem;

namespace {

std::string errno_message(int error_number, const fs::path& path) {
    return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number) + ": '" +
           path.string() + "'";
}

// Owns one open descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a delayed write error, so callers that care close explicitly.
    int close() {
        const int result = ::close(fd_);
        // Marking the descriptor as gone stops the destructor from closing it a second time,
        // whatever close returned.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Removes a temporary file unless it was published.
class TemporaryName {
public:
    explicit TemporaryName(fs::path path) : path_(std::move(path)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        // An empty path means the name was released; the unlink result is ignored because this may
        // run during unwinding.
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const fs::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

void write_pieces(int fd, std::span<const std::string_view> pieces, const fs::path& path) {
    // Gathered writes in batches the kernel accepts; a short write resumes where it stopped.
    std::vector<iovec> batch;
    size_t next = 0;
    while (next < pieces.size()) {
        batch.clear();
        // Empty pieces are skipped, so a batch holds at most IOV_MAX non-empty entries; a batch of
        // only empty pieces writes nothing.
        for (; next < pieces.size() && batch.size() < IOV_MAX; ++next) {
            if (!pieces[next].empty())
                batch.push_back(iovec{const_cast<char*>(pieces[next].data()), pieces[next].size()});
        }
        size_t first = 0;
        while (first < batch.size()) {
            const ssize_t written =
                ::writev(fd, batch.data() + first, static_cast<int>(batch.size() - first));
            if (written < 0) {
                if (errno == EINTR) continue;
                throw OsError(errno, path);
            }
            // Drops the entries written in full and trims the first partial one: with lengths 3
            // and 5 and 4 bytes written, one entry remains, starting one byte into the second
            // piece with 4 bytes left.
            auto left = static_cast<size_t>(written);
            while (first < batch.size() && left >= batch[first].iov_len)
                left -= batch[first++].iov_len;
            if (first < batch.size()) {
                batch[first].iov_base = static_cast<char*>(batch[first].iov_base) + left;
                batch[first].iov_len -= left;
            }
        }
    }
}

void write_all(int fd, std::string_view bytes, const fs::path& path) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, path);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

void create_parent_folders(const fs::path& path) {
    const fs::path parent = path.parent_path();
    if (parent.empty()) return;
    std::error_code error;
    fs::create_directories(parent, error);
    // create_directories reports no error for a folder that already exists, so only a real failure
    // throws, naming the folder.
    if (error) throw OsError(error.value(), parent);
}

constexpr size_t TEMPORARY_TOKEN_LENGTH = 8;

// For history.json the prefix is ".history.json-", so its temporaries are that prefix, 8 token
// characters and ".tmp".
std::string temporary_prefix(const fs::path& path) {
    return "." + path.filename().string() + "-";
}

// Creates a new file named prefix + random + suffix in folder, failing rather than reusing a name.
std::pair<int, fs::path> create_unique_file(const fs::path& folder, const std::string& prefix,
                                            const std::string& suffix, const fs::path& reported) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / (prefix + random_token(TEMPORARY_TOKEN_LENGTH) + suffix);
        // O_EXCL makes the open fail with EEXIST instead of reusing an existing name, so a clash
        // only costs another try; mode 0600 gives read and write to the owner alone.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return {fd, candidate};
        if (errno != EEXIST) throw OsError(errno, reported);
    }
    throw OsError(EEXIST, reported);
}

void sync_folder(const fs::path& folder) {
    // Makes the rename itself durable; a folder that cannot be opened is no reason to fail.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

OsError::OsError(int error_number, const fs::path& path)
    : std::runtime_error(errno_message(error_number, path)), error_number_(error_number) {}

size_t remove_stale_temporaries(const fs::path& path, std::chrono::seconds older_than) {
    const std::string prefix = temporary_prefix(path);
    const std::string suffix = ".tmp";
    const auto is_token = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const auto cutoff = fs::file_time_type::clock::now() - older_than;
    size_t removed = 0;
    std::error_code error;
    fs::directory_iterator entry(path.parent_path().empty() ? "." : path.parent_path(), error);
    // An unreadable folder or an iteration error ends the scan quietly, and the count removed so
    // far is returned.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // The exact length check passes over user files that merely share the prefix: for
        // history.json a match must be 14 + 8 + 4 = 26 characters.
        if (name.size() != prefix.size() + TEMPORARY_TOKEN_LENGTH + suffix.size() ||
            !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string_view token = std::string_view(name).substr(prefix.size(), TEMPORARY_TOKEN_LENGTH);
        if (!std::all_of(token.begin(), token.end(), is_token)) continue;
        std::error_code file_error;
        if (!entry->is_regular_file(file_error)) continue;
        const auto written = entry->last_write_time(file_error);
        // A file whose time cannot be read, or that was written after the cutoff, is kept.
        if (file_error || written > cutoff) continue;
        if (fs::remove(entry->path(), file_error)) ++removed;
    }
    return removed;
}

std::string random_token(size_t length) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    std::string bytes(length, '\0');
    // RAND_bytes returns 1 on success; otherwise std::random_device fills the bytes instead.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(length)) != 1) {
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<char>(device());
    }
    std::string token;
    for (char byte : bytes)
        token.push_back(alphabet[static_cast<unsigned char>(byte) % (sizeof alphabet - 1)]);
    return token;
}

void atomic_write_text(const fs::path& path, std::string_view bytes) {
    atomic_write_pieces(path, std::span<const std::string_view>(&bytes, 1));
}

void atomic_write_pieces(const fs::path& path, std::span<const std::string_view> pieces) {
    create_parent_folders(path);
    const fs::path folder = path.parent_path();
    // The temporary sits in the target's own folder because rename replaces atomically only within
    // one file system.
    auto [fd, temporary_path] = create_unique_file(folder, temporary_prefix(path), ".tmp", path);
    FileDescriptor file(fd);
    TemporaryName temporary(temporary_path);

    // Errors name the destination, not the random temporary name, so the same failure reads
    // the same every time and the user is told about it once.
    write_pieces(file.get(), pieces, path);
    // The data must reach the disk before the rename publishes it, or a crash could leave the new
    // name pointing at incomplete content.
    if (::fsync(file.get()) != 0) throw OsError(errno, path);
    if (file.close() != 0) throw OsError(errno, path);
    // rename replaces any existing target in one step, so readers never find the file missing or
    // partial.
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) throw OsError(errno, path);
    // After the rename the temporary name no longer exists; release stops the guard from unlinking
    // it.
    temporary.release();
    sync_folder(folder);
}

void atomic_write_json(const fs::path& path, const Json& payload) {
    atomic_write_text(path, dump_json(payload));
}

void copy_without_overwrite(const fs::path& source, const fs::path& target) {
    create_parent_folders(target);
    const FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) throw OsError(errno, source);

    // This temporary has no ".tmp" suffix and a different prefix, so remove_stale_temporaries
    // never matches it.
    auto [fd, temporary_path] = create_unique_file(target.parent_path(), ".migrate-", "", target);
    FileDescriptor output(fd);
    TemporaryName temporary(temporary_path);

    std::vector<char> buffer(1 << 16);
    while (true) {
        const ssize_t n = ::read(input.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OsError(errno, source);
        }
        if (n == 0) break;
        write_all(output.get(), std::string_view(buffer.data(), static_cast<size_t>(n)), target);
    }
    if (::fsync(output.get()) != 0) throw OsError(errno, target);
    if (output.close() != 0) throw OsError(errno, target);
    // link fails with EEXIST when the target already exists, which leaves that file as it was; in
    // either case the guard, never released, unlinks the temporary name, so after a successful
    // link the copy is reachable only as target.
    if (::link(temporary.path().c_str(), target.c_str()) != 0 && errno != EEXIST)
        throw OsError(errno, target);
    sync_folder(target.parent_path());
}

} // namespace twk
