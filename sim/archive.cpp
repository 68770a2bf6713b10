/*
 * Builds a .tgz in memory as one string. tgz has tar lay out each file as a header block, its
 * content and zero padding, then gzipStored wraps that text in stored blocks followed by a CRC and
 * a length.
 */
#include "archive.h"

#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace sim {
namespace {

constexpr std::size_t block = 512;

void field(std::string& header, std::size_t at, std::size_t width, const std::string& value) {
    std::memcpy(header.data() + at, value.data(), std::min(width, value.size()));
}

std::string octal(std::uint64_t v, std::size_t digits) { return fmt::format("{:0{}o}", v, digits); }

std::string tarHeader(const ArchiveFile& f, std::time_t mtime) {
    std::string h(block, '\0');
    // One byte short of the 100-byte slot, so the zero fill still ends a name that field had to
    // cut.
    field(h, 0, 99, f.name);
    field(h, 100, 8, octal(0644, 7));
    field(h, 108, 8, octal(0, 7));
    field(h, 116, 8, octal(0, 7));
    field(h, 124, 12, octal(f.content.size(), 11));
    field(h, 136, 12, octal(static_cast<std::uint64_t>(mtime), 11));
    // The checksum is summed with its own field read as spaces, then written over them.
    field(h, 148, 8, std::string(8, ' '));
    h[156] = '0';
    // The explicit length keeps the NUL, at which a plain literal would stop.
    field(h, 257, 6, std::string("ustar\0", 6));
    field(h, 263, 2, "00");
    field(h, 265, 32, "root");
    field(h, 297, 32, "root");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    field(h, 148, 8, octal(sum, 6) + std::string("\0 ", 2));
    return h;
}

std::string tar(const std::vector<ArchiveFile>& files, std::time_t mtime) {
    std::string out;
    for (const auto& f : files) {
        out += tarHeader(f, mtime);
        out += f.content;
        // 1000 bytes: 1000 % 512 = 488, so 24 are added. The outer % makes 512 bytes add 0 instead
        // of another 512.
        out.append((block - f.content.size() % block) % block, '\0');
    }
    out.append(2 * block, '\0');
    return out;
}

std::uint32_t crc32(const std::string& data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void little(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string gzipStored(const std::string& data, std::time_t mtime) {
    std::string out("\x1f\x8b\x08\x00", 4);
    little(out, static_cast<std::uint32_t>(mtime), 4);
    out += '\0';
    out += '\x03';  // made on Unix
    std::size_t at = 0;
    // Runs at least once, so empty data still yields a final block. 70000 bytes give blocks of
    // 65535 and 4465, as the length field has 16 bits.
    do {
        std::size_t n = std::min<std::size_t>(65535, data.size() - at);
        bool last = at + n == data.size();
        out += static_cast<char>(last ? 1 : 0);
        little(out, static_cast<std::uint32_t>(n), 2);
        // The length is repeated with its bits inverted: 5 gives 0xFFFA.
        little(out, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
        out.append(data, at, n);
        at += n;
    } while (at < data.size());
    little(out, crc32(data), 4);
    little(out, static_cast<std::uint32_t>(data.size()), 4);
    return out;
}

}  // namespace

std::string tgz(const std::vector<ArchiveFile>& files, std::time_t mtime) { return gzipStored(tar(files, mtime), mtime); }

}  // namespace sim
