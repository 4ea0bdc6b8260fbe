/*
 * Records regular files and links by area, relative path and content digest, and compares two such
 * records to list the files of the earlier one that are gone. Add lstat's each item and either
 * hashes the file's bytes or records the link's target text. LostFrom indexes the later record
 * twice, by exact place and by digest per area.
 */
#include "Inventory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <set>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

namespace testsupport {

std::string FileDigest(const fs::path& file) {
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps the open of a FIFO from waiting
    // for a writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) hash.addData(QByteArrayView(buffer, n));
    ::close(fd);
    // A read error partway through yields an empty digest rather than a digest of the bytes read
    // so far.
    if (n < 0)
        return {};
    return "sha256:" + hash.result().toHex().toStdString();
}

void Inventory::Add(const std::string& area, const fs::path& base, const fs::path& item) {
    const auto record = [&](const fs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return;
        std::string digest;
        if (S_ISLNK(st.st_mode))
            digest = "link:" + fs::read_symlink(path).string();
        else if (S_ISREG(st.st_mode))
            digest = FileDigest(path);
        else
            return;
        files_.push_back({area, path.lexically_relative(base).string(), digest});
    };
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(item, ec);
    if (ec || !fs::exists(status))
        return;
    if (!fs::is_directory(status))
        return record(item);
    // Stops at the first iteration error and leaves the rest of the tree unrecorded; links to
    // folders are not descended into by default.
    for (auto it = fs::recursive_directory_iterator(item, ec); !ec && it != fs::end(it);
         it.increment(ec))
        record(it->path());
}

std::vector<std::string> Inventory::LostFrom(
    const Inventory& before, const std::map<std::string, std::vector<std::string>>& moves) const {
    std::set<std::pair<std::string, std::string>> digestsByArea;  // (area, digest)
    std::set<std::tuple<std::string, std::string, std::string>> places;
    for (const File& f : files_) {
        digestsByArea.insert({f.area, f.digest});
        places.insert({f.area, f.path, f.digest});
    }
    std::vector<std::string> lost;
    for (const File& f : before.files_) {
        bool kept = places.count({f.area, f.path, f.digest}) > 0;
        // A file that moved within its own area counts as lost unless `moves` lists that area
        // among its own targets: a preferences file renamed inside preferences needs
        // {"preferences", {"preferences", ...}}.
        if (const auto allowed = moves.find(f.area); !kept && allowed != moves.end())
            for (const std::string& area : allowed->second)
                kept = kept || digestsByArea.count({area, f.digest}) > 0;
        if (!kept)
            lost.push_back(f.area + "/" + f.path);
    }
    return lost;
}

}  // namespace testsupport
