/*
 * Reads and writes TrackVis fiber files. Open reads the 1000-byte header and detects the byte
 * order from its size field, and CheckHeader validates the header. Read then scans the fiber
 * records chunk by chunk, converts their points on a thread team through an affine built from the
 * header and the reference geometry, and hands the arrays to the bundle. To write, Create fills
 * the header from a geometry source, records that source in m_HeaderSource and writes the header.
 * Append, which needs Create first, maps points back through the inverse of that same transform,
 * writes the records and closes the stream.
 */
#include "TrackVisFiberReader.h"

#include "DataStorageSingleton.h"
#include "FiberArrays.h"
#include "FiberKernels.h"
#include "FiberProperties.h"
#include "FileReading.h"
#include "FiberPropertySelection.h"
#include "TrackVisOrientation.h"

#include <mitkLogMacros.h>
#include <mitkProgressBar.h>

#include <itkMetaDataObject.h>

#include <vtkCellData.h>
#include <vtkPolyData.h>

#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Orvek::Fiber;

// Append copies native ints and floats with memcpy, and Open only swaps when the size field reads
// byte-reversed, so both rely on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "TrackVis files are written in host order");

// A 4x4 affine read as matrix and offset of its first three rows.
struct TrackVisAffine
{
  // Row-major linear part; t holds the offset column, so a point maps as m * p + t.
  double m[3][3];
  double t[3];
  // out[r] = float(m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + t[r]), rows 0 and 1 side by side.
  void Apply(const double p[3], float out[3]) const
  {
    // Each coordinate is broadcast to both lanes, so one multiply covers one matrix column for
    // rows 0 and 1 at once.
    const __m128d x = _mm_set1_pd(p[0]), y = _mm_set1_pd(p[1]), z = _mm_set1_pd(p[2]);
    const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_setr_pd(m[0][0], m[1][0]), x),
                                                         _mm_mul_pd(_mm_setr_pd(m[0][1], m[1][1]), y)),
                                              _mm_mul_pd(_mm_setr_pd(m[0][2], m[1][2]), z)),
                                   _mm_setr_pd(t[0], t[1]));
    // The conversion yields four floats with the top two zero, so the store needs room for four
    // even though only two are used.
    float rows01[4];
    _mm_storeu_ps(rows01, _mm_cvtpd_ps(sum));
    out[0] = rows01[0];
    out[1] = rows01[1];
    out[2] = static_cast<float>(m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2] + t[2]);
  }
};


namespace
{
  // Expected hdr_size value, also used as the file offset of the first record.
  constexpr std::int64_t HeaderSize = 1000;
  // Upper bound of the read buffer (16 MiB); a record larger than this grows the buffer instead.
  constexpr size_t ChunkBytes = size_t(1) << 24;
  // Least bytes of records converted as one item of work on the team.
  constexpr std::uint64_t GroupBytes = std::uint64_t(1) << 18;

  // Reverses the four bytes, e.g. 0x000003E8 (1000) becomes 0xE8030000.
  inline std::uint32_t Swap32(std::uint32_t v)
  {
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
  }
  // Records are packed at arbitrary byte offsets, so values are copied out with memcpy rather than
  // read through a cast pointer.
  inline std::int32_t LoadInt(const char* p, bool swap)
  {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if (swap)
      v = Swap32(v);
    std::int32_t out;
    std::memcpy(&out, &v, 4);
    return out;
  }
  inline float LoadFloat(const char* p, bool swap)
  {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if (swap)
      v = Swap32(v);
    float out;
    std::memcpy(&out, &v, 4);
    return out;
  }
  template <typename T>
  void SwapInPlace(T& value)
  {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "16 or 32 bits");
    unsigned char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    std::reverse(b, b + sizeof(T));
    std::memcpy(&value, b, sizeof(T));
  }
  // Only the numeric fields listed here are reversed; the character fields stay as stored.
  void SwapHeader(TrackVisHeader& h)
  {
    for (auto& v : h.dim) SwapInPlace(v);
    for (auto& v : h.voxel_size) SwapInPlace(v);
    for (auto& v : h.origin) SwapInPlace(v);
    SwapInPlace(h.n_scalars);
    SwapInPlace(h.n_properties);
    for (auto& row : h.vox_to_ras)
      for (auto& v : row) SwapInPlace(v);
    for (auto& v : h.image_orientation_patient) SwapInPlace(v);
    SwapInPlace(h.n_count);
    SwapInPlace(h.version);
    SwapInPlace(h.hdr_size);
  }

  // Builds dictionary keys such as "a0" to "a15" or "vs2".
  std::string Key(const char* prefix, int i) { return prefix + std::to_string(i); }

  bool ReadDouble(const itk::MetaDataDictionary& d, const std::string& key, double& out)
  {
    return itk::ExposeMetaData<double>(d, key, out);
  }

  // The result goes to a temporary first, so out may be the same array as a or b, as in
  // PointsToWorld.
  void Multiply(const double a[4][4], const double b[4][4], double out[4][4])
  {
    double tmp[4][4];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
      {
        double s = 0;
        for (int k = 0; k < 4; ++k)
          s += a[r][k] * b[k][c];
        tmp[r][c] = s;
      }
    std::memcpy(out, tmp, sizeof(tmp));
  }

  // Matrix and offset of a geometry's index-to-world transform; false when not invertible or
  // not finite.
  bool ValidAffine(const mitk::BaseGeometry* geometry, TrackVisAffine& affine)
  {
    if (!geometry || !geometry->GetIndexToWorldTransform())
      return false;
    const auto& matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
    const auto& offset = geometry->GetIndexToWorldTransform()->GetOffset();
    // The largest absolute entry. The determinant threshold scales with its cube, so the test does
    // not depend on units: a 2 mm diagonal gives scale 2 and det 8, well above 8e-9.
    double scale = 0;
    for (int r = 0; r < 3; ++r)
    {
      for (int c = 0; c < 3; ++c)
      {
        affine.m[r][c] = matrix[r][c];
        if (!std::isfinite(affine.m[r][c]))
          return false;
        scale = std::max(scale, std::fabs(affine.m[r][c]));
      }
      affine.t[r] = offset[r];
      if (!std::isfinite(affine.t[r]))
        return false;
    }
    // An all-zero matrix leaves no scale for the relative test.
    if (!(scale > 0))
      return false;
    const double (&m)[3][3] = affine.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return std::isfinite(det) && std::fabs(det) > 1e-9 * scale * scale * scale;
  }

  // World to index: the inverse of a valid affine.
  TrackVisAffine Inverse(const TrackVisAffine& a)
  {
    // Precondition: ValidAffine accepted a, so det is finite and not near zero. The inverse is the
    // adjugate over det, and the offset is -inv.m * a.t, e.g. m = diag(2,2,2), t = (10,0,0) gives
    // diag(0.5) and (-5,0,0).
    TrackVisAffine inv;
    const double (&m)[3][3] = a.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    inv.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    for (int r = 0; r < 3; ++r)
      inv.t[r] = -(inv.m[r][0] * a.t[0] + inv.m[r][1] * a.t[1] + inv.m[r][2] * a.t[2]);
    return inv;
  }

  // Layout of a fiber record and the mapping of its points.
  struct RecordFormat
  {
    int numScalars = 0;
    int numProperties = 0;
    // 12 bytes of xyz plus 4 per scalar; Read sets it from n_scalars.
    size_t pointBytes = 12;
    bool swap = false;
    // False leaves points in file coordinates and ignores toWorld.
    bool mapped = false;
    TrackVisAffine toWorld;
  };

  struct ScanProgress
  {
    mitk::ProgressBar::Steps* steps = nullptr; // none: no progress shown
    // One progress tick per this many fibers.
    int step = 1;
    // Fibers scanned so far across every chunk.
    long long fibers = 0;
  };

  struct ScanOutcome
  {
    std::int64_t error = 0;  // 0, or the result code of a broken record
    bool needMore = false;   // the buffer ends inside a record and the file goes on
    size_t needBytes = 0;    // size of that record when it is larger than a buffer
  };

  // Record scan: takes the whole records in data[begin, end), appending their ends to offsets and
  // their property values to properties; begin ends at the first record not taken. A record that
  // the rest of the file cannot complete is an error.
  ScanOutcome ScanRecords(const char* data, size_t& begin, size_t end, std::uint64_t unread,
                          const RecordFormat& format, Orvek::Fiber::PropertiesHelperToReadTrk& properties,
                          std::vector<float>& values, RawBuffer<IdValue>& offsets, size_t& numPoints,
                          ScanProgress& progress)
  {
    ScanOutcome outcome;
    // Property floats follow the points of each record.
    const size_t propertyBytes = 4 * static_cast<size_t>(format.numProperties);
    while (true)
    {
      const size_t avail = end - begin;
      // A record count can't be read yet. With nothing unread the scan simply ends, so a trailing
      // 1 to 3 bytes are left unparsed.
      if (avail < 4)
      {
        outcome.needMore = unread > 0;
        return outcome;
      }
      const std::int32_t m = LoadInt(data + begin, format.swap);
      // A zero or negative point count stops the read with -3.
      if (m <= 0)
      {
        printf("[ERROR] Trying to read a fiber with %d points!\n", m);
        outcome.error = -3;
        return outcome;
      }
      // Done in 64 bits so a huge count times pointBytes cannot wrap.
      const std::uint64_t pointPart = static_cast<std::uint64_t>(m) * format.pointBytes;
      const std::uint64_t need = 4 + pointPart + propertyBytes;
      if (need > avail)
      {
        // The record runs past the end of the file. The result is -3 when even its points are cut
        // off, and -4 when only its properties are.
        if (need > avail + unread)
        {
          MITK_ERROR << "TrackVis::read: Error during read.";
          outcome.error = 4 + pointPart > avail + unread ? -3 : -4;
          return outcome;
        }
        // Incomplete but available: ReadRecords moves this record to the buffer front, refills
        // and, if needBytes exceeds the buffer, grows it.
        outcome.needMore = true;
        outcome.needBytes = static_cast<size_t>(need);
        return outcome;
      }
      ++progress.fibers;
      if (progress.steps && progress.fibers % progress.step == 0)
        progress.steps->Progress(1);
      // Offsets are running point totals, e.g. records of 5 and 3 points give 0, 5, 8.
      numPoints += static_cast<size_t>(m);
      offsets.PushBack(static_cast<IdValue>(numPoints));
      if (format.numProperties > 0)
      {
        const char* p = data + begin + 4 + pointPart;
        for (int k = 0; k < format.numProperties; ++k)
          values[static_cast<size_t>(k)] = LoadFloat(p + 4 * k, format.swap);
        properties.Save(values.data());
      }
      begin += static_cast<size_t>(need);
    }
  }

  // Point conversion of one record's m points at p: to world coordinates (or as they are when the
  // header has no valid mapping), their first three scalars to colours; each point's id to ids
  // when given.
  void ConvertRecord(const char* p, std::int64_t m, size_t firstPoint, const RecordFormat& format, float* points,
                     unsigned char* colors, std::int32_t* ids)
  {
    const bool swap = format.swap;
    for (std::int64_t j = 0; j < m; ++j, p += format.pointBytes)
    {
      // Global point index, which also decides where the point, colour and id are written.
      const size_t id = firstPoint + static_cast<size_t>(j);
      if (ids)
        ids[id] = static_cast<std::int32_t>(id);
      // Loaded as float and widened, because Apply takes doubles.
      const double xyz[3] = {LoadFloat(p, swap), LoadFloat(p + 4, swap), LoadFloat(p + 8, swap)};
      float* q = points + 3 * id;
      if (format.mapped)
        format.toWorld.Apply(xyz, q);
      else
      {
        q[0] = static_cast<float>(xyz[0]);
        q[1] = static_cast<float>(xyz[1]);
        q[2] = static_cast<float>(xyz[2]);
      }
      // Without scalars the colours are left to the measures, which colour by orientation.
      if (format.numScalars > 0)
      {
        unsigned char* c = colors + 4 * id;
        for (int k = 0; k < 3; ++k)
          c[k] = k < format.numScalars ? WrappedByte(LoadFloat(p + 12 + 4 * k, swap)) : 0;
        c[3] = 255;
      }
    }
  }
} // namespace

TrackVisFiberReader::TrackVisFiberReader()
{
  // A zeroed header makes HeaderIsRecorded false and leaves every name empty until Open or a Fill
  // method sets them.
  std::memset(&m_Header, 0, sizeof(m_Header));
}

TrackVisFiberReader::~TrackVisFiberReader()
{
  if (m_FileStream.is_open())
    m_FileStream.close();
}

bool TrackVisFiberReader::Open(const std::string& path)
{
  // Reset first, so a failed open or a short file leaves CheckHeader false.
  m_HeaderRead = false;
  m_SwapBytes = false;
  if (m_FileStream.is_open())
    m_FileStream.close();
  m_FileStream.open(path, std::ios::in | std::ios::binary);
  if (!m_FileStream.is_open())
  {
    printf("[ERROR] Unable to open file '%s'\n", path.c_str());
    return false;
  }
  m_Filename = path;
  TrackVisHeader header;
  m_FileStream.read(reinterpret_cast<char*>(&header), sizeof(header));
  if (m_FileStream.gcount() != static_cast<std::streamsize>(sizeof(header)))
  {
    // A file shorter than a header has none; reading it reports a corrupted header.
    m_FileStream.clear();
    return true;
  }
  std::int32_t size;
  std::memcpy(&size, &header.hdr_size, 4);
  // A size of 1000 read byte-reversed (0xE8030000) marks an opposite-endian file. Any other value
  // leaves the header unswapped, and it is taken as read.
  if (size != HeaderSize && static_cast<std::int32_t>(Swap32(static_cast<std::uint32_t>(size))) == HeaderSize)
  {
    m_SwapBytes = true;
    SwapHeader(header);
  }
  m_Header = header;
  m_HeaderRead = true;
  return true;
}

bool TrackVisFiberReader::CheckHeader() const
{
  if (!m_HeaderRead)
    return false;
  // Requires exactly "TRACK" followed by a NUL inside the array.
  if (strnlen(m_Header.id_string, sizeof(m_Header.id_string)) != 5 || std::strncmp(m_Header.id_string, "TRACK", 5) != 0)
    return false;
  for (int i = 0; i < 3; ++i)
    if (m_Header.dim[i] < 0)
      return false;
  // Zero, infinite or NaN sizes would leave points unconverted or make them infinite.
  for (int i = 0; i < 3; ++i)
    if (!(m_Header.voxel_size[i] > 0) || !std::isfinite(m_Header.voxel_size[i]))
      return false;
  // The cast turns negative counts into large values, so one test limits n_scalars to 0..10.
  if (static_cast<unsigned short>(m_Header.n_scalars) > 10)
    return false;
  if (m_Header.n_properties < 0 || m_Header.n_properties > 10)
    return false;
  return true;
}

bool TrackVisFiberReader::HeaderIsRecorded() const
{
  // A zero bottom-right entry means no vox_to_ras was stored, which is also the case for a zeroed
  // header.
  return m_Header.vox_to_ras[3][3] != 0.0f;
}

namespace
{
  // Byte offset in the file of record r, from the point counts of the records before it.
  std::uint64_t RecordStart(const RecordFormat& format, const IdValue* offsets, size_t r)
  {
    // Each earlier record adds its 4-byte count and property floats, plus pointBytes per point.
    // With 2 properties, pointBytes 12, r = 2 and offsets[2] = 8: 1000 + 2 * 12 + 8 * 12 = 1120.
    const std::uint64_t recordBytes = 4 + 4 * static_cast<std::uint64_t>(format.numProperties);
    return HeaderSize + r * recordBytes + static_cast<std::uint64_t>(offsets[r]) * format.pointBytes;
  }

  // Point conversion and measures of records [first, last), which lie in data from file offset
  // dataStart on, in groups of at least GroupBytes on the team.
  void ConvertRecords(const char* data, std::uint64_t dataStart, size_t first, size_t last, const RecordFormat& format,
                      FiberBuffers& out, FiberMeasures& measures, std::vector<size_t>& groups, WorkTeam& team)
  {
    const IdValue* offsets = out.offsets.Data();
    groups.clear();
    groups.push_back(first);
    // Starts a new group once the span from the current group start reaches GroupBytes, and always
    // ends one at last. With first == last, groups holds one entry and the team runs no work.
    for (size_t r = first; r < last; ++r)
      if (RecordStart(format, offsets, r + 1) - RecordStart(format, offsets, groups.back()) >= GroupBytes || r + 1 == last)
        groups.push_back(r + 1);
    float* points = out.points.Data();
    unsigned char* colors = out.colors.Data();
    std::int32_t* ids = out.identity32.Data();
    measures.Resize(last);
    // Groups can run in any order on any thread: offsets give each record a fixed, disjoint range
    // of points, colours and ids. slot selects the calling thread's measures.
    team.Run(groups.size() - 1, [&](std::size_t g, unsigned int slot) {
      for (size_t r = groups[g]; r < groups[g + 1]; ++r)
      {
        const std::int64_t n = offsets[r + 1] - offsets[r];
        // The data offset is relative to dataStart, the file offset of data[0]; the + 4 skips the
        // point count.
        ConvertRecord(data + (RecordStart(format, offsets, r) - dataStart) + 4, n, static_cast<size_t>(offsets[r]),
                      format, points, colors, ids);
        measures.Measure(slot, r, offsets[r], static_cast<vtkIdType>(n), points, colors);
      }
    });
  }

  // Fiber records of a file, chunk by chunk: a chunk is read in pieces on the team, its whole
  // records are scanned in order (sizes, ends, property values), then converted and measured in
  // groups on the team straight to their place in the output. The output is reserved for the most points the
  // file can hold (untouched pages cost nothing) and written once, so its pages are first touched
  // by the threads that fill them.
  std::int64_t ReadRecords(const ReadOnlyFile& file, int announcedFibers, const RecordFormat& format,
                           Orvek::Fiber::PropertiesHelperToReadTrk& properties, FiberBuffers& out,
                           FiberMeasures& measures, mitk::ProgressBar::Steps* steps)
  {
    const std::int64_t fileSize = file.Size();
    // A file no longer than the header has no record bytes.
    const std::uint64_t dataBytes = fileSize > HeaderSize ? static_cast<std::uint64_t>(fileSize - HeaderSize) : 0;
    // Every point takes at least pointBytes, so no file can hold more points than this.
    const size_t maxPoints = static_cast<size_t>(dataBytes / format.pointBytes);
    // Every record takes at least a count and one point; the + 1 is for the leading 0.
    out.offsets.Reserve(static_cast<size_t>(dataBytes / (4 + format.pointBytes)) + 1);
    out.offsets.PushBack(0);
    out.points.Reserve(3 * maxPoints);
    const bool colored = format.numScalars > 0 || measures.OrientationColors();
    if (colored)
      out.colors.Reserve(4 * maxPoints);
    // Ids are stored as int32, so they are written only when every index fits.
    const bool writeIds = maxPoints < static_cast<size_t>(std::numeric_limits<std::int32_t>::max());
    if (writeIds)
      out.identity32.Reserve(maxPoints);

    ScanProgress progress;
    progress.steps = steps;
    // About 100 ticks over the announced count, e.g. n_count 25000 gives one tick per 250 fibers.
    progress.step = steps ? std::max(announcedFibers / 100, 1) : 1;

    // A record larger than the buffer grows it.
    RawBuffer<char> buffer;
    // At least 4 bytes, so a point count can always be read, and at most ChunkBytes.
    buffer.Resize(static_cast<size_t>(std::min<std::uint64_t>(ChunkBytes, std::max<std::uint64_t>(dataBytes, 4))));
    std::vector<float> values(static_cast<size_t>(format.numProperties) + 1);
    std::vector<size_t> groups;
    groups.reserve(ChunkBytes / GroupBytes + 2);
    WorkTeam& team = WorkTeam::Instance();
    std::uint64_t position = HeaderSize; // file offset of the first byte not yet in the buffer
    std::uint64_t unread = dataBytes;
    size_t numPoints = 0;
    size_t begin = 0;
    size_t end = 0;
    while (true)
    {
      // The unparsed tail moves to the front, the rest of the buffer is filled.
      std::memmove(buffer.Data(), buffer.Data() + begin, end - begin);
      end -= begin;
      begin = 0;
      // The bytes kept at the front came from just before position, so this is the file offset of
      // buffer[0].
      const std::uint64_t bufferStart = position - end;
      const size_t want = static_cast<size_t>(std::min<std::uint64_t>(buffer.Size() - end, unread));
      const size_t got = file.ReadAt(position, want, buffer.Data() + end, team);
      end += got;
      position += got;
      // A short read means the file ended, so the scan then treats the end of the buffer as the
      // end of the file.
      unread = got == want ? unread - got : 0; // a file that ends early ends here
      // Index of the first record scanned from this buffer.
      const size_t firstRecord = out.offsets.Size() - 1;
      const ScanOutcome scan = ScanRecords(buffer.Data(), begin, end, unread, format, properties, values, out.offsets,
                                           numPoints, progress);
      if (scan.error != 0)
        return scan.error;
      // Grows within the reservation, so earlier points stay in place.
      out.points.Resize(3 * numPoints);
      if (colored)
        out.colors.Resize(4 * numPoints);
      if (writeIds)
        out.identity32.Resize(numPoints);
      // Must run before the next pass's memmove overwrites the records this buffer holds.
      ConvertRecords(buffer.Data(), bufferStart, firstRecord, out.offsets.Size() - 1, format, out, measures, groups,
                     team);
      if (!scan.needMore)
        break;
      if (scan.needBytes > buffer.Size())
        buffer.Resize(scan.needBytes);
    }
    return 0;
  }
} // namespace

std::int64_t TrackVisFiberReader::Read(mitk::FilteredFiberBundle* bundle)
{
  // -1 without data storage and -2 for a bad header or null bundle; -3 and -4 come from the record
  // scan.
  if (DataStorageSingleton::dataStorage == nullptr)
  {
    MITK_ERROR << "mitkFiberBundleXReader must know the current DataStorage";
    return -1;
  }
  if (!CheckHeader() || bundle == nullptr)
  {
    MITK_ERROR << "Trk file is corrupted";
    return -2;
  }

  RecordFormat format;
  format.numScalars = m_Header.n_scalars;
  format.numProperties = m_Header.n_properties;
  // Three coordinate floats plus one float per scalar.
  format.pointBytes = 12 + 4 * static_cast<size_t>(format.numScalars);
  format.swap = m_SwapBytes;
  format.mapped = PointsToWorld(bundle, format.toWorld);

  Orvek::Fiber::PropertiesHelperToReadTrk properties(static_cast<unsigned int>(format.numProperties),
                                                     m_Header.property_name);
  FiberBuffers out;
  // Records are read through a separate file object, not m_FileStream.
  const ReadOnlyFile file(m_Filename);
  if (!file.IsOpen())
  {
    MITK_ERROR << "TrackVis::read: Error during read.";
    return -3;
  }
  // Progress is shown only for 10000 or more announced fibers.
  const bool progress = m_Header.n_count >= 10000;
  if (progress)
    mitk::ProgressBar::GetInstance()->Reset();
  mitk::ProgressBar::Steps steps(progress ? 102 : 0);
  // Without colours in the file the fibers are coloured by orientation while they are converted.
  FiberMeasures measures(WorkTeam::Instance().Slots(), format.numScalars == 0);
  const std::int64_t result =
    ReadRecords(file, m_Header.n_count, format, properties, out, measures, progress ? &steps : nullptr);
  if (result < 0)
    return result;

  // Hand-off: the bundle's own poly data takes the arrays and the measures; no copy is made.
  double bounds[6];
  // Bounds are taken from the measures gathered during conversion, for all points read.
  measures.Bounds(out.points.Size() / 3, bounds);
  vtkSmartPointer<vtkUnsignedCharArray> colors = out.TakeColors();
  auto fibers = MakeFiberPolyData(out.TakePoints(), out.TakeLines());
  properties.StoreInPolydata(fibers);
  if (progress)
    steps.Progress(1);
  bundle->ReplaceMeasuredFibers(fibers, measures.TakeLengths(), bounds, colors, measures.OrientationColors());

  MITK_INFO << "Coordinate convention: " << std::string(m_Header.voxel_order, strnlen(m_Header.voxel_order, 4));
  if (progress)
    steps.Progress(2);
  // The point count of the new poly data; any non-negative value means success.
  return static_cast<std::int64_t>(bundle->GetFiberPolyData()->GetNumberOfPoints());
}

bool TrackVisFiberReader::PointsToWorld(mitk::FilteredFiberBundle* bundle, TrackVisAffine& affine)
{
  mitk::Geometry3D::Pointer geometry = GetTransform(bundle);
  // Without a stored vox_to_ras or a valid geometry, points keep their file coordinates.
  if (!HeaderIsRecorded() || !ValidAffine(geometry, affine))
    return false;

  // Points are voxel millimetres in the header's voxel order; the affine expects its own order.
  char affineCodes[3], headerCodes[3];
  double v[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      v[r][c] = m_Header.vox_to_ras[r][c];
  const char lps[4] = {'L', 'P', 'S', 0};
  // An empty voxel_order is read as LPS.
  const bool haveOrder = m_Header.voxel_order[0] == 0 ? ParseAxisCodes(lps, headerCodes)
                                                      : ParseAxisCodes(m_Header.voxel_order, headerCodes);
  // When either order can't be determined, or both orders already agree, the geometry's affine is
  // used unchanged.
  if (!AxisCodes(v, affineCodes) || !haveOrder ||
      (headerCodes[0] == affineCodes[0] && headerCodes[1] == affineCodes[1] && headerCodes[2] == affineCodes[2]))
    return true;

  // world = W * A^-1 * R * A * p, with A: voxel millimetres -> voxel indices.
  double a[4][4] = {}, aInv[4][4] = {}, r[4][4], w[4][4];
  for (int i = 0; i < 3; ++i)
  {
    // A turns millimetres into voxel indices and aInv turns them back. With voxel size 2, 3 mm
    // maps to 3 / 2 - 0.5 = 1, and index 1 maps to 1 * 2 + 1 = 3.
    a[i][i] = 1.0 / m_Header.voxel_size[i];
    a[i][3] = -0.5;
    aInv[i][i] = m_Header.voxel_size[i];
    aInv[i][3] = 0.5 * m_Header.voxel_size[i];
  }
  a[3][3] = aInv[3][3] = 1;
  ReorientVoxels(headerCodes, affineCodes, m_Header.dim, r);
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
      w[i][j] = affine.m[i][j];
    w[i][3] = affine.t[i];
    w[3][i] = 0;
  }
  w[3][3] = 1;
  double tmp[4][4];
  // tmp becomes R * A, then A^-1 * R * A, then W * A^-1 * R * A; Multiply allows the output to
  // alias its inputs.
  Multiply(r, a, tmp);
  Multiply(aInv, tmp, tmp);
  Multiply(w, tmp, tmp);
  for (int i = 0; i < 3; ++i)
  {
    for (int j = 0; j < 3; ++j)
      affine.m[i][j] = tmp[i][j];
    affine.t[i] = tmp[i][3];
  }
  return true;
}


mitk::Geometry3D::Pointer TrackVisFiberReader::GetTransform(mitk::FilteredFiberBundle* bundle)
{
  // The new geometry is given to the bundle as its reference, then configured from the header.
  auto geometry = mitk::Geometry3D::New();
  if (bundle)
    bundle->SetReferenceGeometry(geometry.GetPointer());
  double bounds[6];
  for (int i = 0; i < 3; ++i)
  {
    bounds[2 * i] = 0;
    // Each axis extends from 0 to dim * voxel size in millimetres.
    bounds[2 * i + 1] = m_Header.dim[i] * static_cast<double>(m_Header.voxel_size[i]);
  }
  geometry->SetBounds(bounds);
  mitk::Point3D origin;
  mitk::Vector3D spacing;
  for (int i = 0; i < 3; ++i)
  {
    origin[i] = m_Header.origin[i];
    spacing[i] = m_Header.voxel_size[i];
  }
  geometry->SetOrigin(origin);
  // Spacing is set only when every voxel size is positive.
  if (spacing[0] > 0 && spacing[1] > 0 && spacing[2] > 0)
    geometry->SetSpacing(spacing);
  geometry->SetIndexToWorldTransformByVtkMatrix(ConvertAffine());
  // The header values are stored in the dictionary so Create can rebuild the header from them
  // later.
  geometry->SetMetaDataDictionary(CreateDictionary());
  return geometry;
}

bool TrackVisFiberReader::IsGeometryValid(mitk::BaseGeometry* geometry)
{
  TrackVisAffine affine;
  return ValidAffine(geometry, affine);
}

vtkSmartPointer<vtkMatrix4x4> TrackVisFiberReader::MatrixFromHeader()
{
  auto m = vtkSmartPointer<vtkMatrix4x4>::New();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m->SetElement(r, c, m_Header.vox_to_ras[r][c]);
  return m;
}

vtkSmartPointer<vtkMatrix4x4> TrackVisFiberReader::ConvertAffine()
{
  // vtkMatrix4x4::New starts as identity; negating x and y turns the header's RAS into LPS.
  auto flip = vtkSmartPointer<vtkMatrix4x4>::New();
  flip->SetElement(0, 0, -1);
  flip->SetElement(1, 1, -1);
  auto a = vtkSmartPointer<vtkMatrix4x4>::New();
  for (int i = 0; i < 3; ++i)
  {
    // Millimetres to voxel indices, the same mapping as A in PointsToWorld.
    a->SetElement(i, i, 1.0 / m_Header.voxel_size[i]);
    a->SetElement(i, 3, -0.5);
  }
  auto result = vtkSmartPointer<vtkMatrix4x4>::New();
  // result = flip * vox_to_ras * a.
  vtkMatrix4x4::Multiply4x4(flip, MatrixFromHeader(), result);
  vtkMatrix4x4::Multiply4x4(result, a, result);
  return result;
}

itk::MetaDataDictionary TrackVisFiberReader::CreateDictionary()
{
  itk::MetaDataDictionary d;
  // Entries a0 to a15 hold vox_to_ras in row-major order.
  for (int i = 0; i < 16; ++i)
    itk::EncapsulateMetaData<double>(d, Key("a", i), m_Header.vox_to_ras[i / 4][i % 4]);
  for (int i = 0; i < 3; ++i)
  {
    itk::EncapsulateMetaData<double>(d, Key("o", i), m_Header.origin[i]);
    itk::EncapsulateMetaData<double>(d, Key("vs", i), m_Header.voxel_size[i]);
    itk::EncapsulateMetaData<char>(d, Key("vo", i), m_Header.voxel_order[i]);
    itk::EncapsulateMetaData<double>(d, Key("d", i), m_Header.dim[i]);
  }
  return d;
}

void TrackVisFiberReader::ExtractHeaderDataFromDictionary(const itk::MetaDataDictionary& dictionary)
{
  double v = 0;
  // Keys missing from the dictionary leave the current header values as they are.
  for (int i = 0; i < 16; ++i)
    if (ReadDouble(dictionary, Key("a", i), v))
      m_Header.vox_to_ras[i / 4][i % 4] = static_cast<float>(v);
  for (int i = 0; i < 3; ++i)
  {
    if (ReadDouble(dictionary, Key("o", i), v))
      m_Header.origin[i] = static_cast<float>(v);
    if (ReadDouble(dictionary, Key("vs", i), v))
      m_Header.voxel_size[i] = static_cast<float>(v);
    char c = 0;
    if (itk::ExposeMetaData<char>(dictionary, Key("vo", i), c))
      m_Header.voxel_order[i] = c;
    if (ReadDouble(dictionary, Key("d", i), v))
      m_Header.dim[i] = static_cast<short>(std::isfinite(v) && std::fabs(v) < 32768 ? static_cast<int>(v) : 0);
  }
  // Only three order codes are kept, always NUL-terminated.
  m_Header.voxel_order[3] = 0;
}

void TrackVisFiberReader::ExtractHeaderDataFromBaseGeometry(const mitk::BaseGeometry* geometry)
{
  if (!geometry)
    return;
  const auto& m = geometry->GetIndexToWorldTransform()->GetMatrix();
  const auto& t = geometry->GetIndexToWorldTransform()->GetOffset();
  const mitk::Vector3D spacing = geometry->GetSpacing();
  for (int i = 0; i < 3; ++i)
  {
    const double extent = geometry->GetExtent(i);
    // dim is a short; an extent that is not finite or is out of range is stored as 0.
    m_Header.dim[i] = static_cast<short>(std::isfinite(extent) && std::fabs(extent) < 32768 ? static_cast<int>(extent) : 0);
    m_Header.voxel_size[i] = static_cast<float>(spacing[i]);
    m_Header.origin[i] = 0;
  }
  // Copies the terminator as well.
  std::memcpy(m_Header.voxel_order, "RAS", 4);
  for (int r = 0; r < 3; ++r)
  {
    // Negating rows 0 and 1 turns the geometry's LPS world into the RAS space vox_to_ras expects,
    // the same flip ConvertAffine applies.
    const double sign = r < 2 ? -1.0 : 1.0;
    for (int c = 0; c < 3; ++c)
      m_Header.vox_to_ras[r][c] = static_cast<float>(sign * m[r][c]);
    m_Header.vox_to_ras[r][3] = static_cast<float>(sign * t[r]);
  }
  for (int c = 0; c < 3; ++c)
    m_Header.vox_to_ras[3][c] = 0;
  m_Header.vox_to_ras[3][3] = 1;
}

void TrackVisFiberReader::FillHeaderWithGeometry(const mitk::FilteredFiberBundle* bundle)
{
  // Source priority: 0 is the bundle's own dictionary, 1 the anatomy geometry, 2 the trk geometry,
  // 3 none. GetTransformUsedWhenLoading reads the chosen value back.
  if (bundle)
  {
    itk::SmartPointer<mitk::BaseGeometry> own = bundle->GetReferenceGeometry();
    if (own && own->GetMetaDataDictionary().HasKey("a0"))
    {
      ExtractHeaderDataFromDictionary(own->GetMetaDataDictionary());
      m_HeaderSource = 0;
      return;
    }
  }
  if (itk::SmartPointer<mitk::BaseGeometry> anat = GetTransformFromAnat())
  {
    ExtractHeaderDataFromBaseGeometry(anat);
    m_HeaderSource = 1;
    return;
  }
  itk::SmartPointer<mitk::BaseGeometry> trk = GetTransformFromTrk();
  if (trk && trk->GetMetaDataDictionary().HasKey("a0"))
  {
    ExtractHeaderDataFromDictionary(trk->GetMetaDataDictionary());
    m_HeaderSource = 2;
    return;
  }
  m_HeaderSource = 3;
}

itk::SmartPointer<mitk::BaseGeometry> TrackVisFiberReader::GetTransformUsedWhenLoading(const mitk::FilteredFiberBundle* bundle)
{
  switch (m_HeaderSource)
  {
    case 0:
      return bundle ? bundle->GetReferenceGeometry() : nullptr;
    case 1:
    {
      itk::SmartPointer<mitk::BaseGeometry> anat = GetTransformFromAnat();
      // Its index-to-world is replaced by the one derived from the header just filled from it.
      if (anat)
        anat->SetIndexToWorldTransformByVtkMatrix(ConvertAffine());
      return anat;
    }
    case 2:
      return GetTransformFromTrk();
    default:
      return nullptr;
  }
}

bool TrackVisFiberReader::Create(const std::string& path, const mitk::FilteredFiberBundle* bundle)
{
  if (bundle == nullptr)
    return false;
  FillHeaderWithGeometry(bundle);
  // With no geometry source there is no header to write.
  if (m_HeaderSource == 3)
    return false;

  std::memset(m_Header.scalar_name, 0, sizeof(m_Header.scalar_name));
  std::memset(m_Header.reserved, 0, sizeof(m_Header.reserved));
  std::memset(m_Header.property_name, 0, sizeof(m_Header.property_name));
  // Unless colouring is by orientation, each point's colour is written as three scalars, matching
  // the 24-byte points in Append.
  if (bundle->m_Coloring != mitk::FilteredFiberBundle::ORIENTATION)
  {
    std::strcpy(m_Header.scalar_name[0], "color_x");
    std::strcpy(m_Header.scalar_name[1], "color_y");
    std::strcpy(m_Header.scalar_name[2], "color_z");
    m_Header.n_scalars = 3;
  }
  else
    m_Header.n_scalars = 0;
  m_Header.n_properties = static_cast<short>(
    Orvek::Fiber::FillPropertiesFromPolydata(bundle->GetFiberPolyData(), m_Header.property_name));

  // voxel_order names the orientation of the vox_to_ras written with it.
  double v[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      v[r][c] = m_Header.vox_to_ras[r][c];
  char codes[3];
  // Written only when a matrix is present and its axis codes can be derived; otherwise voxel_order
  // keeps the value it was filled with.
  if (HeaderIsRecorded() && AxisCodes(v, codes))
  {
    std::memcpy(m_Header.voxel_order, codes, 3);
    m_Header.voxel_order[3] = 0;
  }

  const float orientation[6] = {1, 0, 0, 0, 1, 0};
  std::memcpy(m_Header.image_orientation_patient, orientation, sizeof(orientation));
  std::memset(m_Header.pad1, 0, sizeof(m_Header.pad1));
  std::memcpy(m_Header.pad2, "RAS", 4);
  m_Header.invert_x = m_Header.invert_y = m_Header.invert_z = 0;
  m_Header.swap_xy = m_Header.swap_yz = m_Header.swap_zx = 0;
  m_Header.n_count = static_cast<int>(bundle->GetNumFibers());
  m_Header.version = 2;
  m_Header.hdr_size = static_cast<int>(HeaderSize);

  if (m_FileStream.is_open())
    m_FileStream.close();
  m_FileStream.clear();
  // Opened for reading too and truncated, so WriteHdr can seek back and rewrite the header in
  // place.
  m_FileStream.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!m_FileStream.is_open())
  {
    // errno is saved around printf so callers see the cause of the open failure.
    const int error = errno;
    printf("[ERROR] Unable to create file '%s'\n", path.c_str());
    errno = error;
    return false;
  }
  errno = 0;
  // Six bytes, so the NUL that CheckHeader requires is written as well.
  std::memcpy(m_Header.id_string, "TRACK", 6);
  m_FileStream.write(reinterpret_cast<const char*>(&m_Header), sizeof(m_Header));
  if (!m_FileStream.good())
  {
    printf("[ERROR] Unable to create file '%s'\n", path.c_str());
    return false;
  }
  m_Filename = path;
  return true;
}

bool TrackVisFiberReader::WriteHdr()
{
  if (m_FileStream.is_open())
  {
    m_FileStream.seekp(0, std::ios::beg);
    m_FileStream.write(reinterpret_cast<const char*>(&m_Header), sizeof(m_Header));
    m_FileStream.flush();
  }
  if (!m_FileStream.is_open() || !m_FileStream.good())
  {
    // EIO stands in when the stream failed without setting errno.
    const int error = errno ? errno : EIO;
    MITK_ERROR << "[ERROR] Problems saving the fiber!";
    errno = error;
    return false;
  }
  return true;
}

int TrackVisFiberReader::Append(const mitk::FilteredFiberBundle* bundle)
{
  if (!m_FileStream.is_open() || bundle == nullptr)
  {
    MITK_ERROR << "[ERROR] Problems saving the fiber!";
    return -1;
  }
  TrackVisAffine toIndex;
  // The same transform a load would use; its inverse maps world points back to file coordinates.
  const bool mapped = ValidAffine(GetTransformUsedWhenLoading(bundle), toIndex);
  if (mapped)
    toIndex = Inverse(toIndex);

  vtkPolyData* pd = bundle->GetFiberPolyData();
  const bool colored = bundle->m_Coloring != mitk::FilteredFiberBundle::ORIENTATION;
  const FiberSource fibers(pd, colored ? bundle->GetFiberColors().Get() : nullptr);
  const std::vector<vtkFloatArray*> props = TrackVisProperties(pd);
  int numValues = 0;
  for (vtkFloatArray* a : props)
    numValues += a->GetNumberOfComponents();

  // Three coordinate floats, plus three colour floats when colours are written.
  const size_t pointBytes = colored ? 24 : 12;
  const vtkIdType numCells = fibers.lines.NumberOfCells();
  constexpr vtkIdType Block = 8192;
  std::vector<char> buffer;
  // Prefix sums of record byte offsets within a block. With numValues 1, pointBytes 12 and fibers
  // of 2 and 3 points: 0, 32, 76.
  std::vector<size_t> start(static_cast<size_t>(Block) + 1);

  m_FileStream.seekp(HeaderSize, std::ios::beg);
  for (vtkIdType s = 0; s < numCells && m_FileStream.good(); s += Block)
  {
    const vtkIdType e = std::min(numCells, s + Block);
    start[0] = 0;
    for (vtkIdType i = s; i < e; ++i)
      start[static_cast<size_t>(i - s + 1)] = start[static_cast<size_t>(i - s)] + 4 +
                                              fibers.lines.Size(i) * pointBytes + 4 * static_cast<size_t>(numValues);
    buffer.resize(start[static_cast<size_t>(e - s)]);
    char* out = buffer.data();
    // Records are filled in runs of 256 on worker threads, each into its own slice of buffer.
    RunBlocks(static_cast<size_t>(e - s), 256, [&](size_t first, size_t last, unsigned int) {
      for (vtkIdType i = s + static_cast<vtkIdType>(first); i < s + static_cast<vtkIdType>(last); ++i)
      {
        char* p = out + start[static_cast<size_t>(i - s)];
        const std::int32_t m = static_cast<std::int32_t>(fibers.lines.Size(i));
        std::memcpy(p, &m, 4);
        p += 4;
        VisitFiberPoints(fibers, i, [&](vtkIdType, const double* w, const unsigned char* rgba) {
          float q[3];
          if (mapped)
            toIndex.Apply(w, q);
          else
            for (int k = 0; k < 3; ++k)
              q[k] = static_cast<float>(w[k]);
          std::memcpy(p, q, 12);
          p += 12;
          if (colored)
          {
            const float rgb[3] = {float(rgba[0]), float(rgba[1]), float(rgba[2])};
            std::memcpy(p, rgb, 12);
            p += 12;
          }
        });
        for (vtkFloatArray* a : props)
        {
          const int c = a->GetNumberOfComponents();
          for (int k = 0; k < c; ++k)
          {
            // A property array shorter than the fiber count yields 0 for the missing fibers.
            const float value = i < a->GetNumberOfTuples() ? a->GetTypedComponent(i, k) : 0.0f;
            std::memcpy(p, &value, 4);
            p += 4;
          }
        }
      }
    });
    // Blocks are written in order, so records stay in fiber order from the header's end on.
    m_FileStream.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  }
  m_FileStream.flush();
  const bool written = m_FileStream.good();
  // The stream is closed here, so any further write needs Create again.
  m_FileStream.close();
  if (!written || m_FileStream.fail())
  {
    const int error = errno ? errno : EIO;
    MITK_ERROR << "[ERROR] Problems saving the fiber!";
    errno = error;
    return -1;
  }
  return 0;
}
