/*
 * Packs and unpacks gzip data in memory with zlib. gzip works in one call on a buffer sized
 * beforehand, while gunzip cannot know the final size and collects the output in 64 KiB pieces.
 * Both release the zlib stream before they throw.
 */
#include "compression.h"

#include <zlib.h>

#include <stdexcept>

namespace satzwerk::server
{

std::string gzip(std::string_view data)
{
    z_stream stream{};
    // 15 + 16: the largest window, written with a gzip header and trailer.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("gzip: deflateInit2 failed");
    }
    // deflateBound gives an upper limit for the output, so a single deflate call with Z_FINISH has
    // room to end the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        throw std::runtime_error("gzip: deflate failed");
    }
    // Cuts the buffer from that limit down to the bytes written.
    out.resize(written);
    out.shrink_to_fit();
    return out;
}

std::string gunzip(std::string_view data)
{
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        throw std::runtime_error("gunzip: inflateInit2 failed");
    }
    std::string out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Ends with the first gzip member; bytes after it are not read.
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            throw std::runtime_error("gunzip: damaged data");
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Input used up with room left in the buffer means zlib is waiting for more. A full buffer
        // proves nothing, as output may still be pending, so the loop goes on.
        if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            throw std::runtime_error("gunzip: truncated data");
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace satzwerk::server
