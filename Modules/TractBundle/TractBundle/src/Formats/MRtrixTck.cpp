/*
 * Reads and writes MRtrix track files. Writing emits a text header whose file entry gives the data
 * offset, then each fiber's points as float triples with x and y negated, a NaN triplet after each
 * fiber and one infinite triplet at the end. Reading parses the header line by line within a size
 * cap, then reads the binary data through ReadOnlyFile in pieces on the shared WorkTeam. A
 * counting pass sizes every output array exactly, and a converting pass writes each piece into its
 * final place while FiberMeasures computes lengths and orientation colours. The result replaces
 * the bundle's fibers.
 */
#include "MRtrixTck.h"

#include "FiberArrays.h"
#include "FiberKernels.h"
#include "FileReading.h"
#include "mitkFilteredFiberBundle.h"

#include <OrvekPropertyKeys.h>
#include <mitkLogMacros.h>
#include <mitkProgressBar.h>

#include <vtkCellData.h>
#include <vtkPointData.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

using namespace Orvek::Fiber;

// Points are written as raw host floats while labelled Float32LE, and LE data is read without
// swapping, which holds only on a little-endian host.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MRtrix data is written in host order");

namespace
{
  // Seven characters, replaced by the data offset padded to width 7 so the header length does not
  // change.
  const char* const Placeholder = "XXXXXXX";
  // 16 MiB cap on the whole header.
  constexpr size_t MaxHeaderBytes = size_t(16) << 20;
  // Triplets per piece of the data: a piece stays in the cache between reading and converting.
  constexpr size_t PieceTriplets = size_t(1) << 16;
  // Pieces per batch of RunPieces: progress is taken after each batch.
  constexpr std::uint64_t BatchPieces = 32;

  std::string Trim(const std::string& s)
  {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
      return std::string();
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
  }

  // memcpy avoids unaligned reads; swap reverses the bytes of big-endian values.
  template <typename T>
  T Load(const char* p, bool swap)
  {
    unsigned char b[sizeof(T)];
    std::memcpy(b, p, sizeof(T));
    if (swap)
      std::reverse(b, b + sizeof(T));
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
  }

  struct DataType
  {
    bool is64 = false;
    bool swap = false;
    size_t TripletBytes() const { return is64 ? 24 : 12; }
  };

  struct Header
  {
    std::map<std::string, std::string> values; // repeated keys joined with a line break
    std::int64_t offset = -1;
    std::int64_t end = 0; // bytes up to and including the END line
    DataType type;
  };

  // Reads one line of at most `room` bytes (its break included); false at the end of the file
  // or when the line is longer, so a header without line breaks is never read whole.
  bool ReadLine(std::istream& in, std::string& line, size_t room, bool& tooLong)
  {
    // The line break is not stored; at most room bytes including it are read. Text at the end of
    // the file without a break still counts as a line.
    line.clear();
    tooLong = false;
    std::streambuf* buffer = in.rdbuf();
    for (size_t n = 0;; ++n)
    {
      if (n >= room)
      {
        tooLong = true;
        return false;
      }
      const int c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof())
        return !line.empty();
      if (c == '\n')
        return true;
      line.push_back(static_cast<char>(c));
    }
  }

  bool ParseHeader(std::istream& in, Header& header, std::string& error)
  {
    std::string line;
    bool tooLong = false;
    if (!ReadLine(in, line, MaxHeaderBytes, tooLong) || Trim(line) != "mrtrix tracks")
    {
      error = "not an MRtrix tracks file";
      return false;
    }
    // Bytes counts each line plus one for its break, so header.end is the offset just past the END
    // line and the remaining room caps the whole header.
    size_t bytes = line.size() + 1;
    bool ended = false;
    while (ReadLine(in, line, MaxHeaderBytes - bytes, tooLong))
    {
      bytes += line.size() + 1;
      const std::string trimmed = Trim(line);
      if (trimmed == "END")
      {
        ended = true;
        break;
      }
      // Lines without a colon are skipped.
      const size_t colon = trimmed.find(':');
      if (colon == std::string::npos)
        continue;
      const std::string key = Trim(trimmed.substr(0, colon));
      const std::string value = Trim(trimmed.substr(colon + 1));
      auto it = header.values.find(key);
      if (it == header.values.end())
        header.values.emplace(key, value);
      else
        it->second += "\n" + value;
    }
    // tooLong is tested first because the loop also stops there without END.
    if (tooLong)
    {
      error = "the header is longer than " + std::to_string(MaxHeaderBytes) + " bytes";
      return false;
    }
    if (!ended)
    {
      error = "the header has no END line";
      return false;
    }
    header.end = static_cast<std::int64_t>(bytes);
    auto file = header.values.find("file");
    if (file == header.values.end())
    {
      error = "the header has no file entry";
      return false;
    }
    {
      // Only the first value of a repeated file entry is used; it must read ". <offset>", e.g.
      // "file: . 128", with the offset at or after the end of the header.
      std::istringstream s(file->second.substr(0, file->second.find('\n')));
      std::string dot;
      long long offset = -1;
      if (!(s >> dot >> offset) || dot != "." || offset < 0)
      {
        error = "the file entry names no data offset in this file";
        return false;
      }
      if (offset < header.end)
      {
        error = "the data offset " + std::to_string(offset) + " lies inside the header";
        return false;
      }
      header.offset = offset;
    }
    auto datatype = header.values.find("datatype");
    // A missing datatype means Float32LE; plain Float32 and Float64 are taken as little-endian.
    const std::string type = datatype == header.values.end() ? "Float32LE" : datatype->second;
    if (type == "Float32LE" || type == "Float32")
      header.type = {false, false};
    else if (type == "Float32BE")
      header.type = {false, true};
    else if (type == "Float64LE" || type == "Float64")
      header.type = {true, false};
    else if (type == "Float64BE")
      header.type = {true, true};
    else
    {
      error = "unsupported datatype " + type;
      return false;
    }
    return true;
  }

  // What a piece of the data holds: its points and fiber ends up to the first infinite x (then
  // `stops`), and how many of its triplets come before that.
  struct PieceCount
  {
    size_t points = 0;
    size_t ends = 0;
    // used counts the triplets before the first infinite x, or the whole piece when there is none.
    size_t used = 0;
    bool stops = false;
    bool short_ = false; // fewer triplets than asked for could be read
  };

  // x is NaN: the fiber ends; x is infinite: the data ends.
  template <typename T, bool Swap>
  void CountPiece(const char* data, size_t count, PieceCount& piece)
  {
    // Only x is inspected: a NaN x counts a fiber end and an infinite x stops the count, whatever
    // y and z hold.
    for (size_t t = 0; t < count; ++t)
    {
      const T x = Load<T>(data + t * 3 * sizeof(T), Swap);
      if (std::isnan(x))
        ++piece.ends;
      else if (std::isinf(x))
      {
        piece.stops = true;
        piece.used = t;
        return;
      }
      else
        ++piece.points;
    }
    piece.used = count;
  }

  // Points of the first `count` triplets of a piece to q as (-x, -y, z), and their ids to ids when
  // given; each fiber end writes the number of points before it to *ends.
  template <typename T, bool Swap>
  void ConvertPiece(const char* data, size_t count, float* q, IdValue* ends, IdValue firstPoint, std::int32_t* ids)
  {
    // ends receives the running point index at each NaN, e.g. triplets P, P, NaN, P from
    // firstPoint 10 write three points and one end of 12.
    IdValue point = firstPoint;
    for (size_t t = 0; t < count; ++t)
    {
      const char* p = data + t * 3 * sizeof(T);
      const T x = Load<T>(p, Swap);
      if (std::isnan(x))
      {
        *ends++ = point;
        continue;
      }
      q[0] = static_cast<float>(-x);
      q[1] = static_cast<float>(-Load<T>(p + sizeof(T), Swap));
      q[2] = static_cast<float>(Load<T>(p + 2 * sizeof(T), Swap));
      q += 3;
      if (ids)
        ids[point] = static_cast<std::int32_t>(point);
      ++point;
    }
  }

  // Turns the runtime type and byte order into template arguments, so the per-triplet loops carry
  // no branches on them.
  template <typename Body>
  void WithDataType(const DataType& type, Body&& body)
  {
    if (!type.is64 && !type.swap)
      body(float(), std::false_type());
    else if (!type.is64)
      body(float(), std::true_type());
    else if (!type.swap)
      body(double(), std::false_type());
    else
      body(double(), std::true_type());
  }

  // Runs body(piece, slot) for the pieces [0, count) on the team, a batch of pieces at a time;
  // after each batch, done(pieces done so far) on the calling thread.
  template <typename Body, typename Done>
  void RunPieces(std::uint64_t count, Body&& body, Done&& done)
  {
    // done runs after each batch of 32 pieces on the calling thread, which lets progress be
    // reported from there.
    WorkTeam& team = WorkTeam::Instance();
    for (std::uint64_t first = 0; first < count; first += BatchPieces)
    {
      const std::uint64_t n = std::min<std::uint64_t>(BatchPieces, count - first);
      team.Run(static_cast<std::size_t>(n), [&](std::size_t k, unsigned int slot) { body(first + k, slot); });
      done(first + n);
    }
  }

  // The data of an open file in two passes over pieces of whole triplets on the team: count the
  // points and fiber ends of each piece, then convert each piece straight to its place in the
  // output and measure the fibers that start and end in it (the few that start in an earlier
  // piece, and a last fiber without its end, are measured after). The output arrays are written
  // once, so their pages are first touched by the threads that fill them. False when the file
  // changed between the passes.
  bool ReadData(const ReadOnlyFile& file, std::int64_t dataOffset, std::uint64_t maxTriplets, const DataType& type,
                FiberBuffers& out, FiberMeasures& measures, size_t& numPoints,
                const std::function<void(unsigned)>& progress)
  {
    const size_t tripletBytes = type.TripletBytes();
    // Rounded up, e.g. 100000 triplets give 2 pieces of at most 65536.
    const std::uint64_t numPieces = (maxTriplets + PieceTriplets - 1) / PieceTriplets;
    std::vector<PieceCount> pieces(static_cast<size_t>(numPieces));
    // One buffer per team slot, reused by every piece that slot runs.
    std::vector<RawBuffer<char>> buffers(WorkTeam::Instance().Slots());
    for (RawBuffer<char>& buffer : buffers)
      buffer.Resize(PieceTriplets * tripletBytes);
    auto pieceData = [&](std::uint64_t k, unsigned int slot, size_t& count) {
      RawBuffer<char>& buffer = buffers[slot];
      // The last piece may be shorter; count is the number of whole triplets actually read.
      const size_t want = static_cast<size_t>(std::min<std::uint64_t>(PieceTriplets, maxTriplets - k * PieceTriplets));
      count = file.ReadAt(static_cast<std::uint64_t>(dataOffset) + k * PieceTriplets * tripletBytes, want * tripletBytes,
                          buffer.Data()) / tripletBytes;
      return std::make_pair(static_cast<const char*>(buffer.Data()), want);
    };

    RunPieces(numPieces, [&](std::uint64_t k, unsigned int slot) {
      size_t count = 0;
      const auto read = pieceData(k, slot, count);
      PieceCount& piece = pieces[static_cast<size_t>(k)];
      WithDataType(type, [&](auto t, auto swap) { CountPiece<decltype(t), decltype(swap)::value>(read.first, count, piece); });
      piece.short_ = count < read.second;
    }, [](std::uint64_t) {});

    // The data ends at the first infinite x or at the first piece that could not be read whole.
    std::vector<IdValue> firstPoint(pieces.size() + 1, 0), firstEnd(pieces.size() + 1, 0);
    // Prefix sums give each piece its first point and first end, e.g. pieces of (5 points, 1 end)
    // and (3 points, 2 ends) give firstPoint {0, 5, 8} and firstEnd {0, 1, 3}. Pieces after a stop
    // or short read are ignored.
    size_t used = 0;
    while (used < pieces.size())
    {
      const PieceCount& piece = pieces[used];
      firstPoint[used + 1] = firstPoint[used] + static_cast<IdValue>(piece.points);
      firstEnd[used + 1] = firstEnd[used] + static_cast<IdValue>(piece.ends);
      ++used;
      if (piece.stops || piece.short_)
        break;
    }
    numPoints = static_cast<size_t>(firstPoint[used]);
    const size_t numEnds = static_cast<size_t>(firstEnd[used]);
    if (progress)
      progress(30);

    out.points.Resize(3 * numPoints);
    out.offsets.Resize(numEnds + 2); // with room for a last fiber without its end
    // offsets[0] plus one entry per NaN end.
    out.offsets.Resize(numEnds + 1);
    out.offsets[0] = 0;
    // Identity ids are written only while the point count fits a 32-bit int.
    const bool writeIds = numPoints < static_cast<size_t>(std::numeric_limits<std::int32_t>::max());
    if (writeIds)
      out.identity32.Resize(numPoints);
    if (measures.OrientationColors())
      out.colors.Resize(4 * numPoints);
    // One slot more than ends, for a last fiber without its end.
    measures.Resize(numEnds + 1);
    float* points = out.points.Data();
    IdValue* offsets = out.offsets.Data();
    std::int32_t* ids = writeIds ? out.identity32.Data() : nullptr;
    unsigned char* rgba = out.colors.Data();
    std::atomic<bool> changed{false};
    int reported = 0;
    RunPieces(used, [&](std::uint64_t k, unsigned int slot) {
      const PieceCount& piece = pieces[static_cast<size_t>(k)];
      size_t count = 0;
      const char* data = pieceData(k, slot, count).first;
      // A re-read shorter than the first pass counted means the file changed; the piece is skipped
      // and the whole read fails.
      if (count < piece.used)
      {
        changed = true;
        return;
      }
      WithDataType(type, [&](auto t, auto swap) {
        // Each piece writes points from firstPoint[k] and ends from offsets[1 + firstEnd[k]], so
        // pieces fill disjoint ranges.
        ConvertPiece<decltype(t), decltype(swap)::value>(data, piece.used, points + 3 * firstPoint[k],
                                                          offsets + 1 + firstEnd[k], firstPoint[k], ids);
      });
      // Fibers whose start and end offsets were both written by this piece: e from firstEnd[k] + 1
      // to firstEnd[k + 1] − 1.
      for (IdValue e = firstEnd[k] + 1; e < firstEnd[k + 1]; ++e)
        measures.Measure(slot, static_cast<size_t>(e), offsets[e], static_cast<vtkIdType>(offsets[e + 1] - offsets[e]),
                         points, rgba);
    }, [&](std::uint64_t done) {
      if (!progress)
        return;
      // The first pass reported 30 steps; this pass reports the rest of 70 in deltas, e.g. after
      // 32 of 64 pieces the total reaches 30 + 35.
      const int now = static_cast<int>(70 * done / used);
      progress(static_cast<unsigned>(now - reported));
      reported = now;
    });
    // Tops progress up to 100 when the pieces stopped early.
    if (progress && reported < 70)
      progress(static_cast<unsigned>(70 - reported));
    if (changed)
      return false;
    // Fiber firstEnd[k] ends in piece k but starts in an earlier one, so it is measured only after
    // every piece is written.
    for (size_t k = 0; k < used; ++k)
      if (pieces[k].ends > 0)
      {
        const IdValue e = firstEnd[k];
        measures.Measure(0, static_cast<size_t>(e), offsets[e], static_cast<vtkIdType>(offsets[e + 1] - offsets[e]),
                         points, rgba);
      }
    // Points after the last end form a fiber without its NaN, measured as index numEnds.
    const IdValue last = offsets[numEnds];
    if (numPoints > static_cast<size_t>(last))
      measures.Measure(0, numEnds, last, static_cast<vtkIdType>(numPoints - static_cast<size_t>(last)), points, rgba);
    return true;
  }

  // Reads only the leading integer of the count entry; missing or nonpositive values give 0.
  long long CountHint(const Header& header)
  {
    auto it = header.values.find("count");
    if (it == header.values.end())
      return 0;
    std::istringstream s(it->second);
    long long count = 0;
    s >> count;
    return count > 0 ? count : 0;
  }
} // namespace

// The header announces the number of line cells. Its offset is measured with the seven-character
// placeholder in place and then written over it at width 7, e.g. a 98-byte header gets "     98",
// so the offset still points just past END.
std::string GetHeader(vtkPolyData* polyData)
{
  const long long n = polyData && polyData->GetLines() ? polyData->GetLines()->GetNumberOfCells() : 0;
  std::ostringstream s;
  s << "mrtrix tracks\n"
    << "max_num_tracks: " << n << "\n"
    << "datatype: Float32LE\n"
    << "file: . " << Placeholder << "\n"
    << "count: " << n << "\n"
    << "END\n";
  std::string header = s.str();
  std::ostringstream offset;
  offset << std::setw(7) << header.size();
  header.replace(header.find(Placeholder), 7, offset.str());
  return header;
}

// True only for float points coloured by orientation, with no cell arrays, no point arrays other
// than the fiber colours, and coordinates that pass CoordinateFinite.
bool TckHoldsWhole(const mitk::FilteredFiberBundle& bundle)
{
  vtkPolyData* polyData = bundle.GetFiberPolyData();
  vtkPoints* points = polyData ? polyData->GetPoints() : nullptr;
  if (!points || points->GetNumberOfPoints() == 0 || points->GetDataType() != VTK_FLOAT)
    return false;
  if (bundle.m_Coloring != mitk::FilteredFiberBundle::ORIENTATION || polyData->GetCellData()->GetNumberOfArrays() > 0)
    return false;
  vtkPointData* pointData = polyData->GetPointData();
  for (int i = 0; i < pointData->GetNumberOfArrays(); ++i)
  {
    const char* name = pointData->GetArrayName(i);
    if (!name || std::strcmp(name, Orvek::ArrayNames::FiberColors) != 0)
      return false;
  }
  return CoordinateFinite(PointCoords(points), 0);
}

bool WriteTck(const std::string& path, vtkPolyData* polyData)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open())
  {
    // errno is saved around the log so the caller sees the open failure's cause.
    const int error = errno;
    MITK_ERROR << "Unable to create file " << path;
    errno = error;
    return false;
  }
  // Cleared so a later failure can tell whether the stream set errno.
  errno = 0;
  const std::string header = GetHeader(polyData);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));

  const FiberSource fibers(polyData, nullptr);
  const vtkIdType numCells = polyData && polyData->GetLines() ? polyData->GetLines()->GetNumberOfCells() : 0;
  // At most the line-cell count is written, and never more cells than FiberLines holds.
  const vtkIdType available = std::min(numCells, fibers.lines.NumberOfCells());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();

  // start holds each fiber's float offset in the block, 3·(size + 1) with the NaN separator, e.g.
  // fibers of 2 and 3 points give {0, 9, 21}.
  constexpr vtkIdType Block = 16384;
  std::vector<float> buffer;
  std::vector<size_t> start(static_cast<size_t>(Block) + 1);
  for (vtkIdType s = 0; s < available && out.good(); s += Block)
  {
    const vtkIdType e = std::min(available, s + Block);
    start[0] = 0;
    for (vtkIdType i = s; i < e; ++i)
      start[static_cast<size_t>(i - s + 1)] = start[static_cast<size_t>(i - s)] + 3 * (fibers.lines.Size(i) + 1);
    buffer.resize(start[static_cast<size_t>(e - s)]);
    float* dst = buffer.data();
    // Groups of 256 fibers run on the team, each filling only its own range of the buffer.
    RunBlocks(static_cast<size_t>(e - s), 256, [&](size_t first, size_t last, unsigned int) {
      for (vtkIdType i = s + static_cast<vtkIdType>(first); i < s + static_cast<vtkIdType>(last); ++i)
      {
        float* p = dst + start[static_cast<size_t>(i - s)];
        VisitFiberPoints(fibers, i, [p](vtkIdType j, const double* w, const unsigned char*) {
          // x and y are negated, matching the negation on reading.
          p[3 * j] = -static_cast<float>(w[0]);
          p[3 * j + 1] = -static_cast<float>(w[1]);
          p[3 * j + 2] = static_cast<float>(w[2]);
        });
        p += 3 * fibers.lines.Size(i);
        *p++ = nan;
        *p++ = nan;
        *p++ = nan;
      }
    });
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size() * sizeof(float)));
  }
  // The infinite triplet marks the end of the data for readers.
  const float end[3] = {inf, inf, inf};
  out.write(reinterpret_cast<const char*>(end), sizeof(end));
  out.flush();
  const bool written = out.good();
  out.close();
  if (!written || out.fail())
  {
    // EIO stands in when the stream failed without setting errno.
    const int error = errno ? errno : EIO;
    MITK_ERROR << "Error while writing " << path;
    errno = error;
    return false;
  }
  return true;
}

TckReadResult ReadTckFile(const std::string& path, mitk::FilteredFiberBundle* bundle)
{
  TckReadResult result;
  // Marks the result refused, logs the reason and returns a copy of the result.
  auto refuse = [&](const std::string& reason) {
    result.status = TckReadResult::Refused;
    result.reason = reason;
    MITK_ERROR << "Cannot read " << path << ": " << reason;
    return result;
  };
  if (bundle == nullptr)
    return refuse("no bundle to read into");
  Header header;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    return refuse("the file cannot be opened");
  std::string error;
  if (!ParseHeader(in, header, error))
    return refuse(error);

  // The stream is used only for the header; the data is read through ReadOnlyFile with positional
  // reads.
  in.close();
  const ReadOnlyFile file(path);
  if (!file.IsOpen())
    return refuse("the file cannot be opened");
  const std::int64_t fileSize = file.Size();
  if (header.offset > fileSize)
    return refuse("the data offset lies beyond the end of the file");
  const DataType type = header.type;
  // A trailing partial triplet is ignored, e.g. 100 bytes of Float32 data give 8 triplets.
  const std::uint64_t maxTriplets = static_cast<std::uint64_t>(fileSize - header.offset) / type.TripletBytes();

  const long long count = CountHint(header);
  // The progress bar is used only when the header announces at least 10000 fibers.
  const bool progress = count >= 10000;
  if (progress)
    mitk::ProgressBar::GetInstance()->Reset();
  mitk::ProgressBar::Steps steps(progress ? 102 : 0);

  FiberBuffers out;
  size_t numPoints = 0;
  long long numFibers = 0;
  // Tracks carry no colours: they are coloured by orientation while they are converted.
  FiberMeasures measures(WorkTeam::Instance().Slots(), true);
  const bool complete = ReadData(file, header.offset, maxTriplets, type, out, measures, numPoints,
                                 progress ? std::function<void(unsigned)>([&steps](unsigned done) {
                                   if (done > 0)
                                     steps.Progress(done);
                                 })
                                          : std::function<void(unsigned)>());
  if (!complete)
    return refuse("the file changed while it was read");

  // A last fiber without its closing NaN triplet (a file cut short) is kept.
  if (numPoints > static_cast<size_t>(out.offsets[out.offsets.Size() - 1]))
    out.offsets.PushBack(static_cast<IdValue>(numPoints));

  // One fiber per offset after the first.
  numFibers = static_cast<long long>(out.offsets.Size()) - 1;
  // A count that differs from the fibers read only warns.
  if (count > 0 && numFibers != count)
    MITK_WARN << path << ": the header announces " << count << " fibers, the file holds " << numFibers;

  // Drops the spare measure slot when the last fiber ended with its NaN.
  measures.Resize(static_cast<size_t>(numFibers));
  double bounds[6];
  measures.Bounds(numPoints, bounds);
  auto colors = out.TakeColors();
  auto newPoints = out.TakePoints();
  auto newLines = out.TakeLines();
  if (progress)
    steps.Progress(1);
  bundle->ReplaceMeasuredFibers(MakeFiberPolyData(newPoints, newLines), measures.TakeLengths(), bounds, colors, true);
  if (progress)
    steps.Progress(2);
  // A file with no fibers still replaces the bundle's fibers, and reports Empty.
  result.status = numFibers > 0 ? TckReadResult::Read : TckReadResult::Empty;
  result.points = numPoints;
  result.fibers = static_cast<std::uint64_t>(numFibers);
  return result;
}

unsigned int ReadTck(const std::string& path, mitk::FilteredFiberBundle* bundle)
{
  const TckReadResult result = ReadTckFile(path, bundle);
  // The point count is clamped to the largest unsigned int.
  return result.points > std::numeric_limits<unsigned int>::max() ? std::numeric_limits<unsigned int>::max()
                                                                    : static_cast<unsigned int>(result.points);
}
