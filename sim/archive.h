#pragma once
// A small .tgz writer for the export archive: a ustar archive wrapped in gzip
// with stored (uncompressed) deflate blocks, readable by tar and gzip.

#include <ctime>
#include <string>
#include <vector>

namespace sim {

struct ArchiveFile {
    std::string name;  ///< at most 99 bytes
    std::string content;
};

std::string tgz(const std::vector<ArchiveFile>& files, std::time_t mtime);

}  // namespace sim
