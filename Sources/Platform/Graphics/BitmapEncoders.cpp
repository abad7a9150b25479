/*
 * Encodes rows pulled from a source as PNG, JPEG, TIFF or GIF, into memory or a file. encodeInto
 * checks the size and resolution, wraps the source in a RowReader and runs one encoder, which asks
 * for rows by index and writes to a Sink. PNG builds its chunks here and compresses in parallel;
 * the others drive their libraries through callbacks on the Sink. GIF reads the image twice, so a
 * source must be able to render its rows again. File output goes to a temporary file that is
 * renamed on success.
 */
#include "Platform/Graphics/BitmapEncoders.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <libimagequant.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "Platform/Foundation/Log.h"
#include "Platform/ImageFilter/ImageOperators.h"
#include "Platform/ImageFilter/ThreadPool.h"

namespace vl {

namespace {

// --- output -----------------------------------------------------------------

// A seekable byte sink: memory or a file.
class Sink {
 public:
  virtual ~Sink() = default;
  // Takes the whole count or answers false; there is no partial write for callers to continue.
  virtual bool write(const void* bytes, size_t count) = 0;
  // May answer fewer bytes than asked, and 0 at the end.
  virtual size_t read(void* bytes, size_t count) = 0;
  virtual bool seek(uint64_t position) = 0;
  virtual uint64_t position() const = 0;
  virtual uint64_t size() const = 0;
};

// Writes into a buffer owned by the caller, which must outlive the sink.
class MemorySink final : public Sink {
 public:
  explicit MemorySink(Data& data) : data_(data) {}
  bool write(const void* bytes, size_t count) override {
    // The empty PNG end chunk arrives with a null pointer, which must not reach memcpy.
    if (count == 0) return true;
    // Grows just when a write passes the end, so seeking back and rewriting a header keeps what
    // follows. With 10 bytes stored, 4 bytes written at position 8 give a size of 12.
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    std::memcpy(data_.data() + position_, bytes, count);
    position_ += count;
    return true;
  }
  size_t read(void* bytes, size_t count) override {
    // Besides reporting the end, this keeps the unsigned subtraction below from wrapping after a
    // seek past the end.
    if (position_ >= data_.size()) return 0;
    const size_t n = std::min<uint64_t>(count, data_.size() - position_);
    std::memcpy(bytes, data_.data() + position_, n);
    position_ += n;
    return n;
  }
  bool seek(uint64_t position) override {
    // Limits the position to half the range of size_t, which leaves room for position_ + count in
    // write.
    if (position > std::numeric_limits<size_t>::max() / 2) return false;
    position_ = position;
    return true;
  }
  uint64_t position() const override { return position_; }
  uint64_t size() const override { return data_.size(); }

 private:
  Data& data_;
  uint64_t position_ = 0;
};

class FileSink final : public Sink {
 public:
  // The FILE is borrowed: writeBitmapToFile opens and closes it.
  explicit FileSink(FILE* file) : file_(file) {}
  bool write(const void* bytes, size_t count) override {
    return count == 0 || std::fwrite(bytes, 1, count, file_) == count;
  }
  size_t read(void* bytes, size_t count) override { return std::fread(bytes, 1, count, file_); }
  bool seek(uint64_t position) override { return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0; }
  uint64_t position() const override {
    const off_t p = ftello(file_);
    return p < 0 ? 0 : static_cast<uint64_t>(p);
  }
  uint64_t size() const override {
    struct stat st {};
    // fstat sees just what has left the stdio buffer, so buffered bytes must be flushed before the
    // size is read.
    std::fflush(file_);
    return fstat(fileno(file_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }

 private:
  FILE* file_;
};

// --- input ------------------------------------------------------------------

// Bands of 1 MB: a source rendered by the image-filter engine holds several
// float buffers of four times a band's bytes while it renders one.
constexpr size_t kBandBytes = size_t(1) << 20;

// Serves the source's rows in order, pulling them in bands.
class RowReader {
 public:
  RowReader(const BitmapRowSource& source, int bandRows) : source_(source) {
    const size_t rowBytes = static_cast<size_t>(source.pixelsWide) * 4;
    // Rows that fit a band when the caller names no number: 1024 pixels take 4096 bytes a row, so
    // 256 rows. A row longer than the band would give 0 and is raised to 1; narrow images stop at
    // 4096 rows.
    if (bandRows <= 0) bandRows = static_cast<int>(std::clamp<size_t>(kBandBytes / rowBytes, 1, 4096));
    bandRows_ = std::min(bandRows, source.pixelsHigh);
    band_.resize(rowBytes * static_cast<size_t>(bandRows_));
  }
  size_t rowBytes() const { return static_cast<size_t>(source_.pixelsWide) * 4; }
  // The premultiplied row y; null (logged) when the source fails.
  const uint8_t* row(int y) {
    // A row outside the band loads a new one that starts at that row. Ascending requests are
    // therefore cheap, and going back, as the second GIF pass does, renders again. The pointer
    // returned is good until another band is loaded, since bands share one buffer. count_ starts
    // at 0, which forces the first load.
    if (y < first_ || y >= first_ + count_) {
      const int count = std::min(bandRows_, source_.pixelsHigh - y);
      if (!source_.renderRows(y, count, band_.data(), rowBytes())) {
        VLLog("Cannot render image rows %d to %d", y, y + count);
        // The failed call may have overwritten part of the band, so the band is marked empty and
        // its old rows are not served again.
        first_ = 0;
        count_ = 0;
        return nullptr;
      }
      first_ = y;
      count_ = count;
    }
    return band_.data() + static_cast<size_t>(y - first_) * rowBytes();
  }

 private:
  const BitmapRowSource& source_;
  int bandRows_ = 1;
  int first_ = 0;
  int count_ = 0;
  std::vector<uint8_t> band_;
};

inline uint8_t unpremultiply(uint8_t c, uint8_t a) {
  if (a == 0) return 0;
  if (a == 255) return c;
  // Adding a / 2 rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. A colour
  // larger than its alpha would exceed 255 and is capped.
  return static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Premultiplied RGBA to straight RGBA.
void unpremultiplyRow(const uint8_t* src, uint8_t* dst, int width) {
  // src and dst may be the same row, as in the PNG encoder: alpha is read first and each byte is
  // read before it is overwritten.
  for (int x = 0; x < width; ++x, src += 4, dst += 4) {
    const uint8_t a = src[3];
    dst[0] = unpremultiply(src[0], a);
    dst[1] = unpremultiply(src[1], a);
    dst[2] = unpremultiply(src[2], a);
    dst[3] = a;
  }
}

// Premultiplied RGBA composited over white, to RGB.
void flattenRowOverWhite(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 4, dst += 3) {
    // White contributes what alpha leaves over, and the colours are already multiplied, so an
    // addition is enough. Half-opaque red (128, 0, 0, 128) leaves 127 and gives (255, 127, 127).
    const int rest = 255 - src[3];
    dst[0] = static_cast<uint8_t>(std::min(255, src[0] + rest));
    dst[1] = static_cast<uint8_t>(std::min(255, src[1] + rest));
    dst[2] = static_cast<uint8_t>(std::min(255, src[2] + rest));
  }
}

// --- PNG --------------------------------------------------------------------
//
// The chunks are written here (CRCs by zlib); the pixels are filtered and
// deflated in segments of a fixed number of rows on the thread pool. Each row
// gets the filter whose output has the smallest sum of absolute values (the
// heuristic libpng uses). Each segment is deflated on its own, primed with the
// last 32 KiB of the bytes before it, and ends on a full flush (the last one
// ends the stream), so the segments in order form one zlib stream whose
// Adler-32 is combined from theirs. Segments depend only on the row width, so
// the file is the same for any band height and any number of threads.

constexpr size_t kPngSegmentBytes = 128u << 10;
// The farthest a deflate match can reach back, so a longer dictionary would bring nothing.
constexpr size_t kDeflateWindow = 32u << 10;
constexpr size_t kIdatChunkBytes = 1u << 20;
constexpr int kDeflateLevel = 6;
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9c};  // deflate, 32 KiB window, default level

// The values are the filter codes written before each row, and also the index into the costs and
// candidate rows of filterRow; their order must not change.
enum PngFilter : uint8_t { kFilterNone, kFilterSub, kFilterUp, kFilterAverage, kFilterPaeth, kFilterCount };

void putBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t chunkCrc(const char* type, const uint8_t* data, size_t size) {
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // crc32_z answers its start value for a null buffer, which would lose the CRC of the type, so an
  // empty chunk skips the call.
  return static_cast<uint32_t>(size == 0 ? crc : crc32_z(crc, data, size));
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data. The length field has 32 bits, so size must fit in it; image data is split into chunks
// of at most 1 MiB before it gets here.
bool writeChunk(Sink& sink, const char* type, const uint8_t* data, size_t size, uint32_t crc) {
  uint8_t head[8];
  putBigEndian32(head, static_cast<uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uint8_t tail[4];
  putBigEndian32(tail, crc);
  return sink.write(head, 8) && sink.write(data, size) && sink.write(tail, 4);
}

bool writeChunk(Sink& sink, const char* type, const uint8_t* data, size_t size) {
  return writeChunk(sink, type, data, size, chunkCrc(type, data, size));
}

// Vectors of 32 bytes pass between this file's inline functions only.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef uint8_t U8x16 __attribute__((vector_size(16)));
// Signed 16-bit lanes, because differences of bytes run from -255 to 255 and the Paeth sums reach
// 510 either way.
typedef int16_t I16x16 __attribute__((vector_size(32)));
typedef uint16_t U16x16 __attribute__((vector_size(32)));

// Copies through memcpy because the addresses, such as the one 4 bytes back, have no particular
// alignment.
inline U8x16 load16(const uint8_t* p) {
  U8x16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store16(uint8_t* p, U8x16 v) { std::memcpy(p, &v, sizeof v); }

inline int paethPredictor(int a, int b, int c) {
  // Distances of a, b and c from the estimate a + b - c, simplified. For a = 10, b = 20, c = 12
  // they are 8, 2 and 6, so b is chosen. Ties go to a and then b; a decoder repeats this choice,
  // so the order of the tests is part of the format.
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The five filters of one row of 4-byte pixels (prior: the row above, zeros
// above the first row), each into out + filter * n, and the cost of each
// (the sum of its bytes' magnitudes read as signed values) into cost. Every
// filter predicts from the unfiltered bytes, so 16 bytes are filtered at a
// time.
VL_PIXEL_LOOPS void filterRow(const uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n,
                              uint8_t* __restrict out, uint64_t* __restrict cost) {
  uint8_t* __restrict none = out;
  uint8_t* __restrict sub = out + n;
  uint8_t* __restrict up = out + 2 * n;
  uint8_t* __restrict average = out + 3 * n;
  uint8_t* __restrict paeth = out + 4 * n;
  // Reads the byte as a signed difference: 250 stands for -6 and costs 6.
  auto magnitude = [](uint8_t v) { return static_cast<uint64_t>(v < 128 ? v : 256 - v); };
  auto one = [&](size_t i) {
    // a is the same channel of the pixel to the left, b the byte above and c the one above a. The
    // first pixel has no left neighbour and uses zeros.
    const int a = i >= 4 ? row[i - 4] : 0, b = prior[i], c = i >= 4 ? prior[i - 4] : 0;
    none[i] = row[i];
    sub[i] = static_cast<uint8_t>(row[i] - a);
    up[i] = static_cast<uint8_t>(row[i] - b);
    average[i] = static_cast<uint8_t>(row[i] - ((a + b) >> 1));
    paeth[i] = static_cast<uint8_t>(row[i] - paethPredictor(a, b, c));
    cost[0] += magnitude(none[i]);
    cost[1] += magnitude(sub[i]);
    cost[2] += magnitude(up[i]);
    cost[3] += magnitude(average[i]);
    cost[4] += magnitude(paeth[i]);
  };
  for (int f = 0; f < kFilterCount; ++f) cost[f] = 0;
  // The first pixel is done byte by byte, since the vector loop loads from 4 bytes before i and
  // would otherwise read in front of the row.
  const size_t head = std::min<size_t>(4, n);
  for (size_t i = 0; i < head; ++i) one(i);
  size_t i = head;
  // Sums of 16-bit lanes, emptied before they can overflow (each adds at most 2 x 128).
  U16x16 sums[kFilterCount] = {};
  int pending = 0;
  auto flush = [&] {
    for (int f = 0; f < kFilterCount; ++f) {
      for (int k = 0; k < 16; ++k) cost[f] += sums[f][k];
      sums[f] = U16x16{};
    }
    pending = 0;
  };
  auto add = [&](U16x16& sum, U8x16 bytes) {
    typedef int8_t S8x16 __attribute__((vector_size(16)));
    // Widened before the sign is removed, so that -128 can become 128, which a signed byte cannot
    // hold.
    const I16x16 v = __builtin_convertvector(reinterpret_cast<S8x16&>(bytes), I16x16);
    const I16x16 m = v < 0 ? -v : v;
    sum += __builtin_convertvector(m, U16x16);
  };
  for (; i + 16 <= n; i += 16) {
    const U8x16 r = load16(row + i), a = load16(row + i - 4), b = load16(prior + i), c = load16(prior + i - 4);
    const I16x16 A = __builtin_convertvector(a, I16x16), B = __builtin_convertvector(b, I16x16),
                 C = __builtin_convertvector(c, I16x16);
    const I16x16 pa0 = B - C, pb0 = A - C, pc0 = A + B - C - C;
    const I16x16 pa = pa0 < 0 ? -pa0 : pa0, pb = pb0 < 0 ? -pb0 : pb0, pc = pc0 < 0 ? -pc0 : pc0;
    const I16x16 predicted = (pa <= pb && pa <= pc) ? A : (pb <= pc ? B : C);
    // (a & b) + ((a ^ b) >> 1) is the average rounded down without needing a ninth bit: 255 and
    // 254 give 254 + 0 = 254, the same as the scalar form. The subtractions wrap modulo 256, as
    // the filters require.
    const U8x16 vSub = r - a, vUp = r - b, vAverage = r - ((a & b) + ((a ^ b) >> 1)),
                vPaeth = r - __builtin_convertvector(predicted, U8x16);
    store16(none + i, r);
    store16(sub + i, vSub);
    store16(up + i, vUp);
    store16(average + i, vAverage);
    store16(paeth + i, vPaeth);
    add(sums[0], r);
    add(sums[1], vSub);
    add(sums[2], vUp);
    add(sums[3], vAverage);
    add(sums[4], vPaeth);
    // 255 rounds of at most 256 make 65280, which still fits a 16-bit lane; one more could
    // overflow it.
    if (++pending == 255) flush();
  }
  flush();
  // The last bytes, fewer than 16, go through the scalar form. It must give the same results as
  // the vector loop, or the file would be wrong at the row ends.
  for (; i < n; ++i) one(i);
}

// A raw deflate stream, kept by each thread and reset for each segment.
struct Deflater {
  z_stream z{};
  bool ready = false;
  // Negative window bits ask for a raw stream without header or checksum. These belong once to the
  // whole image: compress puts the header before the first segment and encodePNG adds the combined
  // checksum after the last.
  Deflater() { ready = deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  // zlib's state is tied to this z_stream, and a copy would be ended twice.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

// Rows of the image in segments, a batch of segments at a time.
class PngSegments {
 public:
  PngSegments(int width, int height) : width_(width), height_(height), rowBytes_(static_cast<size_t>(width) * 4) {
    // Rows whose filtered bytes fit 128 KiB: 1000 pixels take 4001 bytes with the filter byte, so
    // 32 rows. Very wide rows get one per segment, and a small image is a single segment.
    segmentRows_ = static_cast<int>(std::clamp<size_t>(kPngSegmentBytes / (rowBytes_ + 1), 1, size_t(height)));
  }
  int segmentRows() const { return segmentRows_; }
  size_t rowBytes() const { return rowBytes_; }

  struct Segment {
    int firstRow = 0, rows = 0;
    // Still needed after compression: its tail primes the next segment and its size goes into the
    // checksum.
    std::vector<uint8_t> filtered;    // a filter byte and the filtered bytes of each row
    std::vector<uint8_t> compressed;  // the segment's part of the zlib stream
    uLong adler = 1;
    bool ok = false;
  };

  // Filters the straight rows [first, first + rows) of batch (preceded in it
  // by the row above first, or zeros at the top) into the segment.
  void filter(const uint8_t* batch, int first, int rows, Segment& segment) const {
    segment.firstRow = first;
    segment.rows = rows;
    segment.filtered.resize(static_cast<size_t>(rows) * (rowBytes_ + 1));
    std::vector<uint8_t> candidates(rowBytes_ * kFilterCount);
    for (int r = 0; r < rows; ++r) {
      // Row 0 of batch is the row above the first one, hence r + 1, and hence row - rowBytes_ is
      // valid for r = 0 too.
      const uint8_t* row = batch + static_cast<size_t>(r + 1) * rowBytes_;
      uint64_t cost[kFilterCount];
      filterRow(row, row - rowBytes_, rowBytes_, candidates.data(), cost);
      // The first of the cheapest.
      const int best = static_cast<int>(std::min_element(cost, cost + kFilterCount) - cost);
      uint8_t* out = segment.filtered.data() + static_cast<size_t>(r) * (rowBytes_ + 1);
      out[0] = static_cast<uint8_t>(best);
      std::memcpy(out + 1, candidates.data() + best * rowBytes_, rowBytes_);
    }
  }

  // Deflates the segment primed with dictionary (the stream's bytes before
  // it); the first segment starts with the zlib header, the last ends the
  // stream.
  static void compress(Segment& segment, const uint8_t* dictionary, size_t dictionaryBytes, bool first, bool last) {
    // Stays false on each early return, which is how a failure on a pool thread reaches
    // deflateBatch.
    segment.ok = false;
    // The checksum covers the filtered bytes before compression, without the dictionary, so that
    // the parts can be combined.
    segment.adler = adler32_z(adler32(0, nullptr, 0), segment.filtered.data(), segment.filtered.size());
    segment.compressed.clear();
    thread_local Deflater deflater;
    z_stream& z = deflater.z;
    if (!deflater.ready || deflateReset(&z) != Z_OK) return;
    // A decoder has these bytes in its window by the time it reaches the segment, so matches may
    // reach into them although the segments are compressed apart. The dictionary has to be set
    // after the reset and before any input.
    if (dictionaryBytes > 0 && deflateSetDictionary(&z, dictionary, static_cast<uInt>(dictionaryBytes)) != Z_OK)
      return;
    if (first) segment.compressed.assign(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
    z.next_in = segment.filtered.data();
    z.avail_in = static_cast<uInt>(segment.filtered.size());
    // The full flush ends on a byte boundary without marking the end of the stream, so the next
    // segment can simply follow. Z_FINISH writes the end mark, which may appear just once, in the
    // last segment.
    const int flush = last ? Z_FINISH : Z_FULL_FLUSH;
    uint8_t out[16384];
    for (;;) {
      z.next_out = out;
      z.avail_out = sizeof out;
      const int rc = deflate(&z, flush);
      segment.compressed.insert(segment.compressed.end(), out, z.next_out);
      if (rc == Z_STREAM_END) break;
      // Z_BUF_ERROR means no progress was possible in this call and is not fatal to the stream.
      if (rc != Z_OK && rc != Z_BUF_ERROR) return;
      // The flush is complete when the input is used up and room is left in out. A completely
      // filled out may mean more is pending, so the loop calls again with the same flush.
      if (!last && z.avail_in == 0 && z.avail_out > 0) break;
    }
    segment.ok = true;
  }

 private:
  int width_, height_;
  size_t rowBytes_;
  int segmentRows_ = 1;
};

png_uint_32 pixelsPerMeter(double dpi) {
  // PNG stores whole pixels per metre: 72 dpi / 0.0254 = 2834.6, stored as 2835. The upper limit
  // is the largest integer a PNG field may hold.
  return static_cast<png_uint_32>(std::clamp(std::lround(dpi / 0.0254), 1L, 0x7fffffffL));
}

bool writePngHeader(const BitmapRowSource& s, Sink& sink) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  uint8_t ihdr[13];
  putBigEndian32(ihdr, static_cast<uint32_t>(s.pixelsWide));
  putBigEndian32(ihdr + 4, static_cast<uint32_t>(s.pixelsHigh));
  ihdr[8] = 8;                      // bits per sample
  ihdr[9] = PNG_COLOR_TYPE_RGBA;
  ihdr[10] = 0;                     // deflate
  ihdr[11] = 0;                     // adaptive filtering
  ihdr[12] = 0;                     // not interlaced
  uint8_t phys[9];
  putBigEndian32(phys, pixelsPerMeter(s.xResolution));
  putBigEndian32(phys + 4, pixelsPerMeter(s.yResolution));
  phys[8] = PNG_RESOLUTION_METER;
  // IHDR must be the first chunk, and pHYs has to come before the image data.
  return sink.write(kSignature, sizeof kSignature) && writeChunk(sink, "IHDR", ihdr, sizeof ihdr) &&
         writeChunk(sink, "pHYs", phys, sizeof phys);
}

bool encodePNG(const BitmapRowSource& source, RowReader& rows, Sink& sink) {
  if (!writePngHeader(source, sink)) {
    VLLog("PNG encoder: cannot write the output");
    return false;
  }
  PngSegments segments(source.pixelsWide, source.pixelsHigh);
  const size_t rowBytes = segments.rowBytes();
  const int segmentRows = segments.segmentRows();
  ThreadPool& pool = ThreadPool::shared();
  const int batchSegments = 2 * pool.concurrency();
  const int batchRows = batchSegments * segmentRows;
  std::vector<PngSegments::Segment> batch;
  // dictionary, adler and batch are used by deflateBatch alone and need no lock, because one batch
  // is finished before the next is started.
  std::vector<uint8_t> dictionary;  // the last bytes of the stream so far
  uLong adler = adler32(0, nullptr, 0);
  // Filters, deflates and writes the n rows from top, straight[1 + y] after
  // the row above them in straight[0] (made straight here, in place).
  auto deflateBatch = [&](int top, int n, std::vector<uint8_t>& straight) {
    // Rounded up: 70 rows in segments of 32 give 3, the last with 6 rows.
    const size_t count = static_cast<size_t>((n + segmentRows - 1) / segmentRows);
    batch.resize(count);
    // Undoes the premultiplication in place, then filters: each segment
    // reads the row above it, so the rows are all straight before any filter.
    pool.parallelFor(count, [&](size_t i) {
      const int first = static_cast<int>(i) * segmentRows;
      const int last = std::min(n, first + segmentRows);
      for (int y = first; y < last; ++y) {
        uint8_t* row = straight.data() + static_cast<size_t>(y + 1) * rowBytes;
        unpremultiplyRow(row, row, source.pixelsWide);
      }
    });
    pool.parallelFor(count, [&](size_t i) {
      const int first = static_cast<int>(i) * segmentRows;
      // The pointer is one row before the segment's first row, since straight holds the row above
      // at index 0; filter expects exactly that layout.
      segments.filter(straight.data() + static_cast<size_t>(first) * rowBytes, top + first,
                      std::min(segmentRows, n - first), batch[i]);
    });
    const bool lastBatch = top + n == source.pixelsHigh;
    pool.parallelFor(count, [&](size_t i) {
      // The first segment continues from the previous batch, the others from the segment before
      // them. Their filtered bytes are complete because parallelFor for the filters has finished,
      // and compression does not change them.
      const std::vector<uint8_t>& before = i == 0 ? dictionary : batch[i - 1].filtered;
      const size_t primed = std::min(before.size(), kDeflateWindow);
      PngSegments::compress(batch[i], before.data() + before.size() - primed, primed, top == 0 && i == 0,
                            lastBatch && i + 1 == count);
    });
    for (PngSegments::Segment& segment : batch) {
      if (!segment.ok) {
        VLLog("PNG encoder: cannot compress rows %d to %d", segment.firstRow, segment.firstRow + segment.rows);
        return false;
      }
      // Combining depends on order and on the length of the second part, so it runs here in stream
      // order and not on the pool.
      adler = adler32_combine(adler, segment.adler, static_cast<z_off_t>(segment.filtered.size()));
    }
    if (lastBatch) {
      // The zlib stream ends with its checksum, high byte first. It is added before the chunks are
      // cut, so it lies inside the last IDAT chunk.
      uint8_t trailer[4];
      putBigEndian32(trailer, static_cast<uint32_t>(adler));
      batch.back().compressed.insert(batch.back().compressed.end(), trailer, trailer + 4);
    }
    for (const PngSegments::Segment& segment : batch)
      for (size_t at = 0; at < segment.compressed.size(); at += kIdatChunkBytes)
        if (!writeChunk(sink, "IDAT", segment.compressed.data() + at,
                        std::min(kIdatChunkBytes, segment.compressed.size() - at))) {
          VLLog("PNG encoder: cannot write the output");
          return false;
        }
    // Saved now because the next batch reuses these segments and overwrites their bytes.
    const std::vector<uint8_t>& tail = batch.back().filtered;
    const size_t kept = std::min(tail.size(), kDeflateWindow);
    dictionary.assign(tail.end() - static_cast<std::ptrdiff_t>(kept), tail.end());
    return true;
  };
  // Two buffers of rows take turns: the rows of one batch are pulled from the
  // source while the batch before is deflated beside it.
  const size_t bufferBytes = rowBytes * (static_cast<size_t>(std::min(batchRows, source.pixelsHigh)) + 1);
  // The zeros matter for the first buffer, whose row 0 stands for the missing row above the image.
  // The second buffer gets a real row there before use and is allocated just when the image needs
  // more than one batch.
  std::vector<uint8_t> straight[2] = {std::vector<uint8_t>(bufferBytes, 0), {}};
  if (batchRows < source.pixelsHigh) straight[1].resize(bufferBytes);
  std::future<bool> deflating;
  // True when nothing is running. get() empties the future, so a result is consumed once and a
  // second call does not wait again.
  auto finishDeflating = [&] { return !deflating.valid() || deflating.get(); };
  for (int top = 0, k = 0; top < source.pixelsHigh; top += batchRows, ++k) {
    const int n = std::min(batchRows, source.pixelsHigh - top);
    std::vector<uint8_t>& rowsOfBatch = straight[k % 2];
    for (int y = 0; y < n; ++y) {
      const uint8_t* row = rows.row(top + y);
      if (!row) {
        // The running task works on local variables of this function, so it must end before they
        // go; its result no longer matters.
        finishDeflating();
        return false;
      }
      std::memcpy(rowsOfBatch.data() + static_cast<size_t>(y + 1) * rowBytes, row, rowBytes);
    }
    // Must come before the row above is copied, since the task straightens that row in place, and
    // before the next task starts, since both would use the same batch, dictionary, checksum and
    // sink.
    if (!finishDeflating()) return false;
    // The row above, straight now that the batch before is done.
    if (top > 0)
      std::memcpy(rowsOfBatch.data(), straight[(k + 1) % 2].data() + static_cast<size_t>(batchRows) * rowBytes,
                  rowBytes);
    // The lambda is copied into the task, but its captures are references, so the task shares this
    // function's state. Reading rows stays on the calling thread.
    deflating = std::async(std::launch::async, deflateBatch, top, n, std::ref(rowsOfBatch));
  }
  if (!finishDeflating()) return false;
  if (!writeChunk(sink, "IEND", nullptr, 0)) {
    VLLog("PNG encoder: cannot write the output");
    return false;
  }
  return true;
}

// --- JPEG -------------------------------------------------------------------

struct JpegError {
  // Must stay the first member: jpegErrorExit casts libjpeg's pointer to it back to JpegError.
  jpeg_error_mgr manager;
  jmp_buf jump;
};

struct JpegDestination {
  // First for the same reason: the destination callbacks cast info->dest to JpegDestination.
  jpeg_destination_mgr manager;
  Sink* sink;
  JOCTET buffer[65536];
};

// libjpeg expects error_exit not to return, so it jumps back to the setjmp in runJpeg, which then
// answers false.
void jpegErrorExit(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  VLLog("JPEG encoder: %s", message);
  longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

void jpegInitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = sizeof(dest->buffer);
}

boolean jpegEmptyBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  // The whole buffer is written whatever free_in_buffer says, as libjpeg asks of this callback.
  // ERREXIT does not return here: it ends in jpegErrorExit.
  if (!dest->sink->write(dest->buffer, sizeof(dest->buffer))) ERREXIT(info, JERR_FILE_WRITE);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = sizeof(dest->buffer);
  return TRUE;
}

void jpegTermDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  // Just the used part of the last buffer: with 65000 bytes free, 536 are written.
  const size_t count = sizeof(dest->buffer) - dest->manager.free_in_buffer;
  if (!dest->sink->write(dest->buffer, count)) ERREXIT(info, JERR_FILE_WRITE);
}

struct JpegJob {
  jpeg_compress_struct info;
  JpegError error;
  JpegDestination* destination = nullptr;
  RowReader* rows = nullptr;
  uint8_t* line = nullptr;
  const BitmapRowSource* source = nullptr;
  // Negative leaves libjpeg's default quality in place.
  int quality = -1;
};

// JFIF keeps density in 16 bits, and 0 would not be a valid density, so small values become 1.
UINT16 jfifDensity(double dpi) { return static_cast<UINT16>(std::clamp(std::lround(dpi), 1L, 65535L)); }

// Only plain locals here: libjpeg errors return through longjmp.
bool runJpeg(JpegJob* job) {
  // Set before the first libjpeg call, since any of them may jump here.
  if (setjmp(job->error.jump)) return false;
  const BitmapRowSource& s = *job->source;
  jpeg_create_compress(&job->info);
  job->destination->manager.init_destination = jpegInitDestination;
  job->destination->manager.empty_output_buffer = jpegEmptyBuffer;
  job->destination->manager.term_destination = jpegTermDestination;
  job->info.dest = &job->destination->manager;
  job->info.image_width = static_cast<JDIMENSION>(s.pixelsWide);
  job->info.image_height = static_cast<JDIMENSION>(s.pixelsHigh);
  job->info.input_components = 3;
  job->info.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and overwrites quality and density, so those are set
  // after it.
  jpeg_set_defaults(&job->info);
  if (job->quality >= 0) jpeg_set_quality(&job->info, job->quality, TRUE);
  job->info.write_JFIF_header = TRUE;
  job->info.density_unit = 1;  // dots per inch
  job->info.X_density = jfifDensity(s.xResolution);
  job->info.Y_density = jfifDensity(s.yResolution);
  jpeg_start_compress(&job->info, TRUE);
  for (int y = 0; y < s.pixelsHigh; ++y) {
    const uint8_t* row = job->rows->row(y);
    // Leaves the compression unfinished; encodeJPEG destroys the object on this path too.
    if (!row) return false;
    flattenRowOverWhite(row, job->line, s.pixelsWide);
    JSAMPROW rowPointer = job->line;
    jpeg_write_scanlines(&job->info, &rowPointer, 1);
  }
  jpeg_finish_compress(&job->info);
  return true;
}

bool encodeJPEG(const BitmapRowSource& source, const BitmapEncodingProperties& properties, RowReader& rows,
                Sink& sink) {
  if (source.pixelsWide > JPEG_MAX_DIMENSION || source.pixelsHigh > JPEG_MAX_DIMENSION) {
    VLLog("JPEG encoder: %d x %d pixels is larger than JPEG allows (%d)", source.pixelsWide, source.pixelsHigh,
          static_cast<int>(JPEG_MAX_DIMENSION));
    return false;
  }
  std::vector<uint8_t> line(static_cast<size_t>(source.pixelsWide) * 3);
  auto destination = std::make_unique<JpegDestination>();
  destination->sink = &sink;
  // make_unique clears the structure, so jpeg_destroy_compress finds null pointers if creation
  // itself fails.
  auto job = std::make_unique<JpegJob>();
  // The error handler has to be in place before jpeg_create_compress, which can already report
  // errors.
  job->info.err = jpeg_std_error(&job->error.manager);
  job->error.manager.error_exit = jpegErrorExit;
  job->error.manager.output_message = jpegOutputMessage;
  job->destination = destination.get();
  job->rows = &rows;
  job->line = line.data();
  job->source = &source;
  // 0.75 becomes quality 75, and 0 becomes 1. Without a factor the quality stays -1.
  if (properties.compressionFactor)
    job->quality = static_cast<int>(std::clamp(std::lround(*properties.compressionFactor * 100), 1L, 100L));
  const bool ok = runJpeg(job.get());
  jpeg_destroy_compress(&job->info);
  return ok;
}

// --- TIFF -------------------------------------------------------------------

tmsize_t tiffRead(thandle_t handle, void* bytes, tmsize_t count) {
  return static_cast<tmsize_t>(static_cast<Sink*>(handle)->read(bytes, static_cast<size_t>(count)));
}

tmsize_t tiffWrite(thandle_t handle, void* bytes, tmsize_t count) {
  // libtiff recognises a failed write by a count other than the one asked for.
  return static_cast<Sink*>(handle)->write(bytes, static_cast<size_t>(count)) ? count : -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* sink = static_cast<Sink*>(handle);
  uint64_t target = offset;
  // offset is unsigned; a negative step arrives as a huge value and the addition wraps round to
  // the intended position.
  if (whence == SEEK_CUR) target = sink->position() + offset;
  else if (whence == SEEK_END) target = sink->size() + offset;
  return sink->seek(target) ? target : static_cast<toff_t>(-1);
}

// The sink belongs to the caller, so closing the TIFF leaves it open.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<Sink*>(handle)->size(); }
// Answering 0 says that mapping is not available, and libtiff uses the read callback instead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffLogError(TIFF*, void*, const char* module, const char* format, va_list arguments) {
  char message[512];
  std::vsnprintf(message, sizeof message, format, arguments);
  VLLog("TIFF encoder: %s: %s", module ? module : "", message);
  // A non-zero answer marks the message as handled, so libtiff's global handler does not print it
  // too.
  return 1;
}

int tiffIgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

uint16_t libtiffCompression(uint64_t code) {
  switch (code) {
    case 1: return COMPRESSION_NONE;
    case 5: return COMPRESSION_LZW;
    case 6: return COMPRESSION_JPEG;
    case 8: return COMPRESSION_ADOBE_DEFLATE;
    case 32946: return COMPRESSION_DEFLATE;
    case 32773: return COMPRESSION_PACKBITS;
    default:
      VLLog("TIFF compression %llu cannot compress colour images; writing LZW instead",
            static_cast<unsigned long long>(code));
      return COMPRESSION_LZW;
  }
}

bool encodeTIFF(const BitmapRowSource& source, const BitmapEncodingProperties& properties, RowReader& rows,
                Sink& sink) {
  const uint16_t compression = libtiffCompression(properties.tiffCompression);
  // Widened before multiplying, as the product can pass 32 bits. 30000 x 30000 pixels make 3.6
  // billion bytes, above the 3 GiB limit, and select BigTIFF; the gap up to 4 GiB leaves room for
  // data that grows when compressed.
  const uint64_t rawBytes = static_cast<uint64_t>(source.pixelsWide) * source.pixelsHigh * 4;
  // Classic TIFF offsets are 32 bits: a large image needs BigTIFF.
  const char* mode = rawBytes > (3ull << 30) ? "w8" : "w";
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiffLogError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiffIgnoreWarning, nullptr);
  TIFF* tiff = TIFFClientOpenExt("image", mode, &sink, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                                 tiffUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!tiff) return false;
  const uint32_t width = static_cast<uint32_t>(source.pixelsWide);
  // Strips of about 64 KiB; JPEG strips are whole 8-row blocks.
  uint32_t rowsPerStrip = std::max<uint32_t>(1, static_cast<uint32_t>(65536 / (static_cast<uint64_t>(width) * 4)));
  // Rounds down to a multiple of 8, but not below 8. A width of 100 allows 163 rows and gets 160;
  // a width of 3000 allows 5 and gets 8.
  rowsPerStrip = std::max<uint32_t>(8, rowsPerStrip / 8 * 8);
  // Associated alpha means premultiplied colour, so the source's rows go in without conversion.
  const uint16_t extraSamples[] = {EXTRASAMPLE_ASSOCALPHA};
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tiff, TIFFTAG_IMAGELENGTH,
                                                                          static_cast<uint32_t>(source.pixelsHigh)) &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) &&
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extraSamples) &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression) &&
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(source.xResolution)) &&
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(source.yResolution)) &&
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // The quality tag exists in libtiff only once JPEG compression has been selected, so it cannot
  // join the list above.
  if (ok && compression == COMPRESSION_JPEG && properties.compressionFactor)
    ok = TIFFSetField(tiff, TIFFTAG_JPEGQUALITY,
                      static_cast<int>(std::clamp(std::lround(*properties.compressionFactor * 100), 1L, 100L)));
  std::vector<uint8_t> line(rows.rowBytes());
  for (int y = 0; ok && y < source.pixelsHigh; ++y) {
    const uint8_t* row = rows.row(y);
    if (!row) {
      ok = false;
      break;
    }
    // TIFFWriteScanline takes a writable buffer and may alter it; the copy keeps the reader's band
    // intact.
    std::memcpy(line.data(), row, line.size());
    ok = TIFFWriteScanline(tiff, line.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  // Written explicitly because TIFFClose returns nothing and a failure there would go unnoticed.
  if (ok) ok = TIFFWriteDirectory(tiff) == 1;
  TIFFClose(tiff);
  return ok;
}

// --- GIF --------------------------------------------------------------------

constexpr int kGifMaxSide = 65535;

// Straight colour of a pixel as GIF keeps it: below half opacity it is the
// one transparent colour, otherwise opaque.
inline liq_color gifColor(const uint8_t* p) {
  // Colour is dropped along with alpha, so all such pixels share one key in the histogram.
  if (p[3] < 128) return liq_color{0, 0, 0, 0};
  return liq_color{unpremultiply(p[0], p[3]), unpremultiply(p[1], p[3]), unpremultiply(p[2], p[3]), 255};
}

inline uint32_t colorKey(liq_color c) {
  // Alpha takes the top byte, so sorting by key puts the transparent entry before the opaque ones.
  return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24);
}

inline liq_color keyColor(uint32_t k) {
  return liq_color{uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
}

int gifWrite(GifFileType* gif, const GifByteType* bytes, int count) {
  // A count other than the one given tells giflib that the write failed.
  return static_cast<Sink*>(gif->UserData)->write(bytes, static_cast<size_t>(count)) ? count : 0;
}

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
};

template <typename T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

// The colours of all rows with their counts (first pass). Past a million
// distinct colours the low bits are dropped, one more at a time.
bool gifHistogram(const BitmapRowSource& source, RowReader& rows, std::vector<liq_histogram_entry>& entries,
                  bool& hasTransparent) {
  std::unordered_map<uint32_t, uint32_t> counts;
  int dropBits = 0;
  auto mask = [&](liq_color c) {
    // The transparent colour stays as it is, and alpha is never masked, so opaque colours stay
    // opaque.
    if (c.a == 0 || dropBits == 0) return c;
    // With 2 bits dropped the mask is 0xfc and 203 becomes 200.
    const uint8_t m = static_cast<uint8_t>(0xff << dropBits);
    return liq_color{uint8_t(c.r & m), uint8_t(c.g & m), uint8_t(c.b & m), c.a};
  };
  hasTransparent = false;
  for (int y = 0; y < source.pixelsHigh; ++y) {
    const uint8_t* row = rows.row(y);
    if (!row) return false;
    for (int x = 0; x < source.pixelsWide; ++x) {
      const liq_color c = mask(gifColor(row + x * 4));
      if (c.a == 0) hasTransparent = true;
      uint32_t& n = counts[colorKey(c)];
      // The count stops at its maximum; wrapping to 0 would make the commonest colour look rare.
      if (n < std::numeric_limits<uint32_t>::max()) ++n;
    }
    // Checked after a row, so the table can pass the limit by one row's pixels for a while. With
    // two bits dropped at most 64^3 = 262144 opaque colours remain, so the loop ends long before
    // 7.
    while (counts.size() > (1u << 20) && dropBits < 7) {
      ++dropBits;
      std::unordered_map<uint32_t, uint32_t> coarser;
      for (const auto& [k, n] : counts) {
        // Old keys are masked again and merged, so counts gathered before the change join those of
        // the coarser colours.
        uint32_t& m = coarser[colorKey(mask(keyColor(k)))];
        m = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(m) + n, std::numeric_limits<uint32_t>::max()));
      }
      counts.swap(coarser);
    }
  }
  entries.clear();
  entries.reserve(counts.size());
  for (const auto& [k, n] : counts) entries.push_back(liq_histogram_entry{keyColor(k), n});
  // A fixed order, so that the palette does not depend on hashing.
  std::sort(entries.begin(), entries.end(),
            [](const liq_histogram_entry& a, const liq_histogram_entry& b) {
              return colorKey(a.color) < colorKey(b.color);
            });
  return true;
}

bool samePalette(const liq_palette& a, const liq_palette& b) {
  if (a.count != b.count) return false;
  for (unsigned i = 0; i < a.count; ++i)
    if (colorKey(a.entries[i]) != colorKey(b.entries[i])) return false;
  return true;
}

bool encodeGIF(const BitmapRowSource& source, RowReader& rows, Sink& sink) {
  if (source.pixelsWide > kGifMaxSide || source.pixelsHigh > kGifMaxSide) {
    VLLog("GIF encoder: %d x %d pixels is larger than GIF allows (%d on a side)", source.pixelsWide,
          source.pixelsHigh, kGifMaxSide);
    return false;
  }
  std::vector<liq_histogram_entry> entries;
  bool hasTransparent = false;
  if (!gifHistogram(source, rows, entries, hasTransparent)) return false;

  // The palette from the colours of the whole image.
  LiqPtr<liq_attr> attr(liq_attr_create());
  // Stays null when attr is null, so the test below covers both failures.
  LiqPtr<liq_histogram> histogram(attr ? liq_histogram_create(attr.get()) : nullptr);
  if (!histogram || liq_set_max_colors(attr.get(), 256) != LIQ_OK ||
      liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), static_cast<int>(entries.size()), 0) !=
          LIQ_OK) {
    VLLog("GIF encoder: cannot collect the colours");
    return false;
  }
  liq_result* quantized = nullptr;
  if (liq_histogram_quantize(histogram.get(), attr.get(), &quantized) != LIQ_OK) {
    VLLog("GIF encoder: cannot make a palette");
    return false;
  }
  LiqPtr<liq_result> quantizedResult(quantized);
  // Copied, as the palette returned belongs to the result object.
  const liq_palette palette = *liq_get_palette(quantized);

  // Remapping refines a free palette per image; with every entry fixed, the
  // bands of the image share one palette.
  LiqPtr<liq_attr> remapAttr(liq_attr_create());
  LiqPtr<liq_histogram> fixed(remapAttr ? liq_histogram_create(remapAttr.get()) : nullptr);
  // libimagequant takes no maximum below 2, while an image of one colour gives a palette of 1.
  bool ok = fixed && liq_set_max_colors(remapAttr.get(), std::max(2, static_cast<int>(palette.count))) == LIQ_OK;
  for (unsigned i = 0; ok && i < palette.count; ++i)
    ok = liq_histogram_add_fixed_color(fixed.get(), palette.entries[i], 0) == LIQ_OK;
  ok = ok && liq_histogram_add_colors(fixed.get(), remapAttr.get(), entries.data(), static_cast<int>(entries.size()),
                                      0) == LIQ_OK;
  liq_result* remapping = nullptr;
  ok = ok && liq_histogram_quantize(fixed.get(), remapAttr.get(), &remapping) == LIQ_OK;
  LiqPtr<liq_result> remapResult(remapping);
  // ok is tested first because remapping is still null when an earlier step failed.
  if (!ok || liq_set_dithering_level(remapping, 1.0f) != LIQ_OK) {
    VLLog("GIF encoder: cannot prepare the palette for remapping");
    return false;
  }
  // There can be about a million entries; clear alone would keep their memory while the chunk
  // buffers are allocated.
  entries.clear();
  entries.shrink_to_fit();

  // Second pass: remap the rows in chunks of a height fixed by the width.
  const int width = source.pixelsWide;
  // A pixel takes 5 bytes here, 4 of colour and 1 of index, so 32 MiB hold 6710 rows of 1000
  // pixels. Chunks have at least 16 rows unless the image is lower. Each is remapped as an image
  // of its own, so their height must not follow the reader's band height.
  const int chunkRows = static_cast<int>(std::min<size_t>(
      static_cast<size_t>(source.pixelsHigh), std::max<size_t>(16, (32u << 20) / (static_cast<size_t>(width) * 5))));
  std::vector<liq_color> chunk(static_cast<size_t>(width) * chunkRows);
  std::vector<uint8_t> indexes(static_cast<size_t>(width) * chunkRows);
  liq_palette finalPalette{};
  int transparentIndex = -1;
  GifFileType* gif = nullptr;
  ColorMapObject* colorMap = nullptr;
  int gifError = 0;
  // Frees both objects by hand, as neither has an owner that does so. giflib makes its own copy of
  // the colour map, so ours is freed separately.
  auto fail = [&](const char* what) {
    VLLog("GIF encoder: %s", what);
    if (gif) EGifCloseFile(gif, &gifError);
    if (colorMap) GifFreeMapObject(colorMap);
    return false;
  };
  for (int y0 = 0; y0 < source.pixelsHigh; y0 += chunkRows) {
    const int n = std::min(chunkRows, source.pixelsHigh - y0);
    for (int y = 0; y < n; ++y) {
      const uint8_t* row = rows.row(y0 + y);
      if (!row) return fail("cannot read the image rows");
      for (int x = 0; x < width; ++x) chunk[static_cast<size_t>(y) * width + x] = gifColor(row + x * 4);
    }
    // The image refers to chunk without copying it, so it must be gone before the next rows are
    // filled in; it ends with this pass of the loop.
    LiqPtr<liq_image> image(liq_image_create_rgba(remapAttr.get(), chunk.data(), width, n, 0));
    if (!image || liq_write_remapped_image(remapping, image.get(), indexes.data(), static_cast<size_t>(width) * n) !=
                      LIQ_OK)
      return fail("cannot remap the image");
    const liq_palette& used = *liq_get_palette(remapping);
    // The header waits for the first remapped chunk, because the palette is not final before that.
    if (y0 == 0) {
      finalPalette = used;
      // Entries below half opacity all show as the one transparent index.
      for (unsigned i = 0; i < finalPalette.count; ++i)
        if (finalPalette.entries[i].a < 128) {
          if (transparentIndex < 0) transparentIndex = static_cast<int>(i);
          finalPalette.entries[i] = liq_color{0, 0, 0, 0};
        }
      // Without transparent pixels no index is reserved and no transparency extension is written.
      if (!hasTransparent) transparentIndex = -1;
      // GIF colour tables have a power of two entries: 5 colours need 3 bits and a table of 8, 200
      // need 8 bits and 256. The extra entries are black.
      int bits = 1;
      while ((1 << bits) < static_cast<int>(finalPalette.count)) ++bits;
      std::vector<GifColorType> colors(size_t(1) << bits, GifColorType{0, 0, 0});
      for (unsigned i = 0; i < finalPalette.count; ++i)
        colors[i] = GifColorType{finalPalette.entries[i].r, finalPalette.entries[i].g, finalPalette.entries[i].b};
      colorMap = GifMakeMapObject(1 << bits, colors.data());
      gif = colorMap ? EGifOpen(&sink, gifWrite, &gifError) : nullptr;
      if (!gif) return fail("cannot start the file");
      // Transparency needs the GIF89 signature, which goes out with the screen descriptor, so the
      // version is chosen before that call.
      EGifSetGifVersion(gif, transparentIndex >= 0);
      if (EGifPutScreenDesc(gif, width, source.pixelsHigh, bits, 0, colorMap) != GIF_OK)
        return fail("cannot write the screen descriptor");
      if (transparentIndex >= 0) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // The extension applies to the image that follows it and so must come before the image
        // descriptor.
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_OK)
          return fail("cannot write the transparency");
      }
      if (EGifPutImageDesc(gif, 0, 0, width, source.pixelsHigh, false, nullptr) != GIF_OK)
        return fail("cannot write the image descriptor");
    } else {
      // The colour table is already in the file, so a later chunk must use the same one.
      // Transparent entries are zeroed first, as they were in finalPalette, to make the two
      // comparable.
      liq_palette check = used;
      for (unsigned i = 0; i < check.count; ++i)
        if (check.entries[i].a < 128) check.entries[i] = liq_color{0, 0, 0, 0};
      if (!samePalette(check, finalPalette)) return fail("the palette changed while remapping");
    }
    for (int y = 0; y < n; ++y) {
      uint8_t* line = indexes.data() + static_cast<size_t>(y) * width;
      // The format names one transparent index, so pixels that use another transparent entry are
      // moved to it. Those entries can be told by their zero alpha in finalPalette.
      if (transparentIndex >= 0)
        for (int x = 0; x < width; ++x)
          if (finalPalette.entries[line[x]].a == 0) line[x] = static_cast<uint8_t>(transparentIndex);
      if (EGifPutLine(gif, line, width) != GIF_OK) return fail("cannot write the pixels");
    }
  }
  // Closing writes the end of the file and can fail, so it counts toward the result. It also frees
  // gif, which must not be used afterwards.
  const bool closed = EGifCloseFile(gif, &gifError) == GIF_OK;
  GifFreeMapObject(colorMap);
  if (!closed) VLLog("GIF encoder: cannot finish the file (%s)", GifErrorString(gifError));
  return closed;
}

// --- dispatch ---------------------------------------------------------------

const char* typeName(BitmapFileType type) {
  switch (type) {
    case BitmapFileType::TIFF: return "TIFF";
    case BitmapFileType::GIF: return "GIF";
    case BitmapFileType::JPEG: return "JPEG";
    case BitmapFileType::PNG: return "PNG";
  }
  return "?";
}

bool encodeInto(BitmapFileType type, const BitmapRowSource& source, const BitmapEncodingProperties& properties,
                Sink& sink) {
  // Catches an empty render function too, before anything has been written.
  if (source.pixelsWide <= 0 || source.pixelsHigh <= 0 || !source.renderRows) {
    VLLog("Cannot write a %s image of %d x %d pixels", typeName(type), source.pixelsWide, source.pixelsHigh);
    return false;
  }
  // Keeps four bytes a pixel within an int, as expressions such as x * 4 in the encoders are
  // computed in int.
  if (source.pixelsWide > std::numeric_limits<int>::max() / 4) {
    VLLog("Cannot write a %s image %d pixels wide", typeName(type), source.pixelsWide);
    return false;
  }
  // The negated comparison refuses NaN, and infinities are refused as well; the density
  // conversions round these numbers to integers.
  if (!(source.xResolution > 0) || !(source.yResolution > 0) || !std::isfinite(source.xResolution) ||
      !std::isfinite(source.yResolution)) {
    VLLog("Cannot write a %s image at %g x %g dpi", typeName(type), source.xResolution, source.yResolution);
    return false;
  }
  // Made after the width check because its constructor divides by the bytes of a row.
  RowReader rows(source, properties.bandRows);
  switch (type) {
    case BitmapFileType::PNG: return encodePNG(source, rows, sink);
    case BitmapFileType::JPEG: return encodeJPEG(source, properties, rows, sink);
    case BitmapFileType::TIFF: return encodeTIFF(source, properties, rows, sink);
    case BitmapFileType::GIF: return encodeGIF(source, rows, sink);
  }
  return false;
}

}  // namespace

std::optional<BitmapFileType> bitmapFileTypeForName(const std::string& name) {
  std::string n = name;
  // Taken as unsigned char because tolower is undefined for negative values, which a plain char
  // can hold.
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (n == "png") return BitmapFileType::PNG;
  if (n == "jpeg" || n == "jpg") return BitmapFileType::JPEG;
  if (n == "tiff" || n == "tif") return BitmapFileType::TIFF;
  if (n == "gif") return BitmapFileType::GIF;
  return std::nullopt;
}

std::optional<Data> encodeBitmap(BitmapFileType type, const BitmapRowSource& source,
                                 const BitmapEncodingProperties& properties) {
  Data data;
  MemorySink sink(data);
  // On failure the bytes written so far are dropped with data.
  if (!encodeInto(type, source, properties, sink)) return std::nullopt;
  return data;
}

bool writeBitmapToFile(BitmapFileType type, const BitmapRowSource& source, const BitmapEncodingProperties& properties,
                       const std::string& path) {
  // Placed beside the target so that both are on one file system, where rename replaces the target
  // in one step.
  std::string temporary = path + ".XXXXXX";
  // mkstemp fills in the Xs in place, so temporary afterwards holds the real name used below.
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    VLLog("Cannot create a file beside '%s': %s", path.c_str(), std::strerror(errno));
    return false;
  }
  fchmod(fd, 0644);  // mkstemp makes the file private
  // Opened for reading too, since the TIFF callbacks can read back what was written.
  FILE* file = fdopen(fd, "w+b");
  if (!file) {
    // Without a FILE the descriptor is still ours to close; later on fclose does it.
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  FileSink sink(file);
  bool ok = encodeInto(type, source, properties, sink);
  // ok stands last in these lines so that each call runs even after a failure and the file is
  // closed in any case. The data is synced before the rename, so the final name does not appear
  // before its contents are on disk.
  ok = (std::fflush(file) == 0) && ok;
  ok = (fsync(fileno(file)) == 0) && ok;
  ok = (std::fclose(file) == 0) && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    VLLog("Cannot move the image file to '%s': %s", path.c_str(), std::strerror(errno));
    ok = false;
  }
  if (!ok) {
    // Just the temporary is removed; a file that stood at path before is left as it was.
    unlink(temporary.c_str());
    VLLog("Cannot write the %s image file '%s'", typeName(type), path.c_str());
  }
  return ok;
}

}  // namespace vl
