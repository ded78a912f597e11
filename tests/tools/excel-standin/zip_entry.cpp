/*
 * Pulls one named member out of a zip archive held wholly in memory, with no zip library. It finds
 * the end-of-central-directory record and walks the central directory entry by entry until a name
 * matches exactly. It then follows that entry's local header offset to the data. Stored data is
 * returned as is, and deflated data is inflated with zlib.
 */
#include "zip_entry.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace orvo::testing {

namespace {

// Reads `width` bytes at `at` as a little-endian number, with the last byte shifted in first;
// bytes 0x34 0x12 with width 2 give 0x1234. The caller must keep `at + width` within `bytes`.
std::uint32_t little(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::optional<std::string> inflateRaw(const std::string& packed, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    // Negative window bits make zlib read bare deflate data with no zlib header, which is how zip
    // stores method 8.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One Z_FINISH call into a buffer of the declared size; anything short of Z_STREAM_END, such
    // as a buffer too small or corrupt data, gives nullopt.
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> zipEntry(const std::filesystem::path& archive,
                                    const std::string& member) {
    std::ifstream in(archive, std::ios::binary);
    const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last signature is taken, and 22 is the fixed length of the end record; a missing or
    // unreadable file leaves `zip` empty and fails here.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size()) return std::nullopt;
    std::size_t at = little(zip, end + 16, 4);  // central directory
    // Each central entry is a 46-byte fixed part followed by the name, the extra field and the
    // comment, whose lengths `skip` adds up.
    for (std::uint32_t entries = little(zip, end + 10, 2); entries > 0 && at + 46 <= zip.size();
         --entries) {
        const std::uint32_t method = little(zip, at + 10, 2);
        const std::uint32_t packedSize = little(zip, at + 20, 4), size = little(zip, at + 24, 4);
        const std::uint32_t nameLength = little(zip, at + 28, 2);
        const std::uint32_t skip = nameLength + little(zip, at + 30, 2) + little(zip, at + 32, 2);
        const std::size_t local = little(zip, at + 42, 4);
        if (zip.compare(at + 46, nameLength, member) == 0 && local + 30 <= zip.size()) {
            // The local header has its own name and extra lengths, which can differ from the
            // central entry's, so the data offset is computed from them. The sizes still come from
            // the central entry.
            const std::size_t data =
                local + 30 + little(zip, local + 26, 2) + little(zip, local + 28, 2);
            const std::string packed = zip.substr(data, packedSize);
            // Method 0 is stored and method 8 is deflate; any other method gives nullopt.
            if (method == 0) return packed;
            if (method == 8) return inflateRaw(packed, size);
            return std::nullopt;
        }
        at += 46 + skip;
    }
    return std::nullopt;
}

}  // namespace orvo::testing
