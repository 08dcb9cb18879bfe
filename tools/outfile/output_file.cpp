/*
 * Writes each output file under a temporary name beside its target and renames it over the target
 * only once it is complete, while a shared list of live temporaries, guarded by s_listLock, lets
 * the stop handler remove them. A caller goes OpenOutput, then WriteOutput as often as needed,
 * then FinishOutput, then PlaceOutput or PlaceOutputs; DiscardOutput may end the sequence at any
 * step. Bytes collect in a buffer that Flush hands to write(2) or the test's WriteCall. The first
 * errno stored in an OutputFile stops every later write and becomes its message.
 */
#include "tools/outfile/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Room left in a file name for the dot and ".PID-N.tmp" around the target's name.
constexpr size_t NAME_ROOM = 200;

// One live temporary: the path the stop handler unlinks and the target name it reports.
struct Listed {
    std::string target;
    std::string temporary;
};

// Every temporary that exists, by the order it was made in. Creating, renaming and
// removing a temporary happen under s_listLock together with the list's change.
std::mutex s_listLock;
// Keys come from s_nextEntry and only grow, so iterating the map visits temporaries in the order
// they were opened, which is the order RemoveListedTemporaries returns.
std::map<uint64_t, Listed> s_listed;
// Starts at 1 because 0 in OutputFile::listed means not listed.
uint64_t s_nextEntry = 1;
// Shared by every target in the process; together with the PID in the name it separates tries, and
// O_EXCL settles any clash that remains.
uint64_t s_nextName = 0;

// Callers hold s_listLock; zeroing listed makes a second call do nothing, which lets DiscardOutput
// be repeated.
void Unlist(OutputFile* file)
{
    if (file->listed != 0)
        s_listed.erase(file->listed);
    file->listed = 0;
}

bool Refuse(OutputFile* file, int code, std::string* error)
{
    file->error = code;
    *error = OutputMessage(file);
    return false;
}

// Loops because write may take fewer bytes than asked, and retries on EINTR. The buffer is emptied
// even on failure, so unwritten bytes are dropped and later calls see file->error instead.
bool Flush(OutputFile* file)
{
    size_t done = 0;
    const WriteCall call = file->writeCall != nullptr ? file->writeCall : (WriteCall)::write;
    while (file->error == 0 && done < file->buffer.size()) {
        ssize_t n = call(file->fd, file->buffer.data() + done, file->buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file->error = n < 0 ? errno : ENOSPC; // a write that takes nothing: no room
            break;
        }
        done += (size_t)n;
    }
    file->buffer.clear();
    return file->error == 0;
}

void CloseQuietly(OutputFile* file)
{
    if (file->fd >= 0)
        close(file->fd);
    file->fd = -1;
}

} // namespace

std::string OutputMessage(const OutputFile* file, int code)
{
    return "cannot write " + file->target + ": " + std::strerror(code != 0 ? code : file->error);
}

bool OpenOutput(OutputFile* file, const std::string& target, std::string* error)
{
    // Any temporary still held by this struct is removed first; only the test's write double
    // survives the reset.
    DiscardOutput(file);
    const WriteCall call = file->writeCall;
    *file = OutputFile{};
    file->writeCall = call;
    file->target = target;
    file->placeAt = target;
    if (target.empty())
        return Refuse(file, ENOENT, error);

    struct stat st;
    // A missing target makes stat fail with ENOENT and goes on to create a temporary; any other
    // stat failure, such as EACCES, refuses at once.
    const bool exists = stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return Refuse(file, errno, error);
    if (exists && S_ISDIR(st.st_mode))
        return Refuse(file, EISDIR, error);
    // Written straight: temporary stays empty and listed stays 0, so placing skips the file and
    // discarding only closes it.
    if (exists && !S_ISREG(st.st_mode)) {
        file->fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (file->fd < 0)
            return Refuse(file, errno, error);
        return true;
    }
    // Through a symbolic link, the file it names is replaced, not the link.
    struct stat link;
    if (exists && lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(target.c_str(), resolved) != nullptr)
            file->placeAt = resolved;
    }

    // For placeAt "out/a.png" folder is "out/" and name "a.png"; a bare "a.png" gives an empty
    // folder, so the temporary lands in the current directory; a trailing slash leaves name empty.
    const size_t slash = file->placeAt.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : file->placeAt.substr(0, slash + 1);
    const std::string name = file->placeAt.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty())
        return Refuse(file, EISDIR, error);
    // With PID 42 and s_nextName at 0, the first try for "out/a.png" is "out/.a.png.42-0.tmp".
    const std::string stem = folder + "." + name.substr(0, NAME_ROOM) + "." + std::to_string((long long)getpid()) + "-";
    {
        std::lock_guard<std::mutex> guard(s_listLock);
        while (true) {
            std::string temporary = stem + std::to_string((unsigned long long)s_nextName++) + ".tmp";
            // 0666 less the umask, as for a file opened in place.
            file->fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file->fd >= 0) {
                file->temporary = temporary;
                break;
            }
            // EEXIST moves on to the next number; any other failure ends the attempt with that
            // errno.
            if (errno != EEXIST)
                return Refuse(file, errno, error);
        }
        // Listed under the same lock as the create, so the stop handler never misses a temporary
        // that exists on disk.
        file->listed = s_nextEntry++;
        s_listed[file->listed] = Listed{target, file->temporary};
    }
    // A replaced file keeps its permissions.
    if (exists)
        fchmod(file->fd, st.st_mode & 07777);
    file->buffer.reserve(OUTPUT_BUFFER_BYTES);
    return true;
}

// Fills the buffer to OUTPUT_BUFFER_BYTES and flushes each time it is full; a partial tail waits
// for FinishOutput. Example: 100000 bytes into an empty buffer flush 65536 and leave 34464
// buffered.
bool WriteOutput(OutputFile* file, const void* bytes, size_t count)
{
    if (file->error != 0 || file->fd < 0)
        return false;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        size_t room = OUTPUT_BUFFER_BYTES - file->buffer.size();
        size_t take = count < room ? count : room;
        file->buffer.insert(file->buffer.end(), from, from + take);
        from += take;
        count -= take;
        if (file->buffer.size() == OUTPUT_BUFFER_BYTES && !Flush(file))
            return false;
    }
    return true;
}

bool FinishOutput(OutputFile* file, std::string* error)
{
    // A file that never opened fails here with EBADF rather than finishing empty.
    if (file->fd < 0 && file->error == 0)
        file->error = EBADF;
    bool ok = file->error == 0 && Flush(file);
    if (file->fd >= 0) {
        // close() is where some file systems report the last failed write.
        if (close(file->fd) != 0 && ok) {
            file->error = errno;
            ok = false;
        }
        file->fd = -1;
    }
    // A finished file may wait long for its placing, beside many others: its buffer goes.
    std::vector<uint8_t>().swap(file->buffer);
    if (!ok) {
        *error = OutputMessage(file);
        DiscardOutput(file);
    }
    return ok;
}

// All renames run under the list lock, so a stop signal cannot remove temporaries between them. On
// exit from the loop i indexes the file whose rename failed, or equals count.
bool PlaceOutputs(OutputFile* const* files, size_t count, std::string* error)
{
    size_t i = 0;
    {
        std::lock_guard<std::mutex> guard(s_listLock);
        for (; i < count; i++) {
            OutputFile* file = files[i];
            if (file->temporary.empty())
                continue; // written straight
            if (std::rename(file->temporary.c_str(), file->placeAt.c_str()) != 0) {
                file->error = errno;
                *error = OutputMessage(file);
                break;
            }
            file->temporary.clear();
            Unlist(file);
        }
    }
    // Discards the failed file and every one after it; files already placed before it stay in
    // place.
    for (size_t j = i; j < count; j++)
        DiscardOutput(files[j]);
    return i == count;
}

bool PlaceOutput(OutputFile* file, std::string* error) { return PlaceOutputs(&file, 1, error); }

void DiscardOutput(OutputFile* file)
{
    CloseQuietly(file);
    file->buffer.clear();
    // The unlink runs under the lock so it cannot overlap the stop handler's unlink of the same
    // path.
    std::lock_guard<std::mutex> guard(s_listLock);
    if (!file->temporary.empty())
        unlink(file->temporary.c_str());
    file->temporary.clear();
    Unlist(file);
}

// Returns with s_listLock still held, so any later OpenOutput, PlaceOutputs or DiscardOutput on
// another thread blocks until the process exits.
std::vector<std::string> RemoveListedTemporaries()
{
    s_listLock.lock();
    std::vector<std::string> targets;
    for (const auto& entry : s_listed) {
        unlink(entry.second.temporary.c_str());
        targets.push_back(entry.second.target);
    }
    return targets;
}
