/*
 * Tests the FilePreflight checks that run before a file reaches the toolkit readers. Damaged
 * legacy VTK, XML VTK, STL, MetaImage, NIfTI and NRRD files, including their gzip or zlib data,
 * must be refused by IOUtil::Load with an mitk::Exception naming the path and the fault, leaving
 * the data storage as it was. Intact files, including those written by VTK itself or by nibabel,
 * must pass and load with the expected voxels or counts. Bytes are built in memory with small
 * helpers and written into the fixture's folder. ExpectRefused is the shared path for every
 * refusal, while accepted cases call a Check function or load the file directly.
 */
#include "mitkFileServiceTestHelpers.h"

#include "mitkFilePreflight.h"
#include "mitkIOUtil.h"
#include "mitkSurface.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationStringKey.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkUnsignedCharArray.h>
#include <vtkXMLPolyDataWriter.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace mitk;
using mitk::test::FileServiceTest;

namespace
{
  // One refused case: the file name under the fixture's folder, the complete file bytes, and text
  // the error must contain.
  struct DamagedFile
  {
    const char* name;
    std::string bytes;
    const char* message; // part of the expected error text
  };

  // Overwrites sizeof(T) bytes at offset with value in the machine's own byte order. The string is
  // never grown, so offset plus the size must lie within it.
  template <typename T>
  void Patch(std::string& bytes, std::size_t offset, T value)
  {
    std::memcpy(&bytes[offset], &value, sizeof(T));
  }

  // Four bytes per value, most significant first, the byte order of legacy VTK binary data.
  // Negative values go in as their two's complement, so -1 gives four 0xff bytes.
  std::string BigEndian32(std::initializer_list<std::int32_t> values)
  {
    std::string bytes;
    for (std::int32_t v : values)
    {
      const auto u = static_cast<std::uint32_t>(v);
      for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((u >> shift) & 0xff));
    }
    return bytes;
  }

  // Least significant byte first, matching the LittleEndian order VtpHead declares. {12} gives the
  // UInt32 size word in front of 12 appended bytes.
  std::string LittleEndian32(std::initializer_list<std::uint32_t> values)
  {
    std::string bytes;
    for (std::uint32_t v : values)
      for (int shift = 0; shift <= 24; shift += 8)
        bytes.push_back(static_cast<char>((v >> shift) & 0xff));
    return bytes;
  }

  // Writes bytes through zlib as a gzip file at path and returns the file's content, so tests get
  // real gzip bytes, header and trailer included, to embed elsewhere.
  std::string Gzip(const std::string& path, const std::string& bytes)
  {
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    return test::ReadFile(path);
  }

  // Three points and one line through them, with a colour per point and a value per line.
  vtkSmartPointer<vtkPolyData> Polyline()
  {
    // Points (0, 0, 0.5), (1, 2, 0.5) and (2, 4, 0.5).
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 3; ++i)
      points->InsertNextPoint(i, 2 * i, 0.5);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    // One polyline cell through all three points, which the checks later count as one line.
    lines->InsertNextCell(3, ids);
    // Four components per point: red 255, green 0, 10 and 20, blue 0, alpha 255.
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetName("colors");
    colors->SetNumberOfComponents(4);
    for (int i = 0; i < 3; ++i)
      colors->InsertNextTuple4(255, 10 * i, 0, 255);
    // Component names and information keys: the legacy writer stores them in METADATA blocks.
    colors->SetComponentName(0, "red");
    colors->SetComponentName(3, "alpha");
    colors->GetInformation()->Set(vtkDataArray::UNITS_LABEL(), "percent");
    // Unnamed, and found as the point data's normals rather than by name.
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetNumberOfComponents(3);
    for (int i = 0; i < 3; ++i)
      normals->InsertNextTuple3(0, 0, 1);
    double range[2];
    normals->GetRange(range, -1); // keeps the norm range among its information keys
    // One value for the one cell, set as the cell scalars; a test that adds a cell must add a
    // value with it.
    auto weight = vtkSmartPointer<vtkFloatArray>::New();
    weight->SetName("weight");
    weight->InsertNextValue(0.5f);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    polyData->GetPointData()->AddArray(colors);
    polyData->GetPointData()->SetNormals(normals);
    polyData->GetCellData()->SetScalars(weight);
    return polyData;
  }

  // Legacy headers up to the dataset line. Version 5.1 is the one whose cells must come as OFFSETS
  // and CONNECTIVITY, as the offsets and no-offsets cases show.
  const std::string AsciiHead = "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\n";
  const std::string Ascii51 = "# vtk DataFile Version 5.1\nt\nASCII\nDATASET POLYDATA\n";
  const std::string BinaryHead = "# vtk DataFile Version 3.0\nt\nBINARY\nDATASET POLYDATA\n";
  // Three points as nine ASCII floats, with a line end after them.
  const std::string ThreePoints = "POINTS 3 float\n0 0 0 1 0 0 0 1 0\n";

  // A VTK XML PolyData file up to and including the Piece start tag: little-endian, with UInt32
  // block headers. A compressor attribute is added only when one is named, and piece holds the
  // Piece's attributes.
  std::string VtpHead(const std::string& piece, const std::string& compressor = "")
  {
    return "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
           "header_type=\"UInt32\"" +
           (compressor.empty() ? std::string() : " compressor=\"" + compressor + "\"") + ">\n<PolyData>\n<Piece " +
           piece + ">\n";
  }
}

// Adds the refusal loop, and a NIfTI source saved from a 4x3x2 float image, to FileServiceTest's
// folder and file helpers.
class FilePreflightTest : public FileServiceTest
{
protected:
  // Each file is refused with a message naming it and the fault; the storage keeps exactly
  // what it held.
  void ExpectRefused(const std::vector<DamagedFile>& cases)
  {
    for (const auto& c : cases)
    {
      SCOPED_TRACE(c.name);
      const std::string path = Path(c.name);
      test::WriteFile(path, c.bytes);
      // A fresh storage with one named node for each case. After the failed load it must hold
      // exactly that node and nothing the load began to add.
      auto storage = DataStorage::New();
      auto kept = DataNode::New();
      kept->SetName("kept");
      storage->Add(kept);
      try
      {
        // Loading through IOUtil rather than calling a Check function shows the preflight runs
        // within an ordinary load.
        IOUtil::Load(path, *storage);
        // Reached only if the load returned. ADD_FAILURE records it and still lets the storage
        // check run.
        ADD_FAILURE() << "no error";
      }
      catch (const Exception& e)
      {
        const std::string message = e.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
      }
      // A failed assertion returns from the helper, since front() below needs exactly one node.
      ASSERT_EQ(storage->GetAll()->Size(), 1u);
      EXPECT_EQ(storage->GetAll()->front(), kept);
    }
  }

  // With dims {4, 3, 2} the file holds 24 floats, 96 voxel bytes; the pair test writes that many
  // to its .img.
  std::string NiftiBytes(const std::string& name)
  {
    const unsigned int dims[3] = {4, 3, 2};
    IOUtil::Save(test::MakeImage<float>(3, dims), Path(name));
    return test::ReadFile(Path(name));
  }
};

TEST_F(FilePreflightTest, DamagedLegacyVtkFilesAreRefused)
{
  // Three points whose 36 zero bytes are the nine 4-byte float coordinates.
  const std::string binaryPoints = BinaryHead + "POINTS 3 float\n" + std::string(36, '\0');
  ExpectRefused({
    {"points-beyond-end.vtk", AsciiHead + "POINTS 1000000000 float\n0 0 0\n", "POINTS declares 3000000000 values"},
    {"negative-count.vtk", AsciiHead + "POINTS -5 float\n", "invalid count \"-5\" in POINTS"},
    {"unknown-type.vtk", AsciiHead + "POINTS 3 quux\n0 0 0 1 0 0 0 1 0\n", "unknown data type \"quux\""},
    {"cell-size-too-big.vtk", AsciiHead + ThreePoints + "LINES 1 3\n5 0 1\n", "cell sizes of LINES disagree"},
    {"fewer-cells.vtk", AsciiHead + ThreePoints + "LINES 2 3\n2 0 1\n", "cell sizes of LINES disagree"},
    {"connectivity-beyond-end.vtk", AsciiHead + ThreePoints + "LINES 1 1000000\n2 0 1\n", "LINES declares 1000000"},
    {"foreign-point.vtk", AsciiHead + ThreePoints + "POLYGONS 1 4\n3 0 1 7\n", "cells name point 7 but the file has 3"},
    {"negative-point.vtk", AsciiHead + ThreePoints + "LINES 1 3\n2 0 -1\n", "negative point id"},
    {"ends-in-keyword.vtk", AsciiHead + ThreePoints + "LIN", "unknown keyword \"LIN\""},
    {"ends-in-title.vtk", "# vtk DataFile Version 3.0\ntitle", "ends inside the header"},
    {"ends-in-count.vtk", AsciiHead + "POINTS", "ends inside POINTS"},
    {"ends-in-data.vtk", AsciiHead + "POINTS 3 float\n0 0 0 1 0 0 0 1\n", "ends inside the data of POINTS"},
    {"point-data-count.vtk", AsciiHead + ThreePoints + "POINT_DATA 5\n", "POINT_DATA declares 5 values, the file has 3"},
    {"short-colors.vtk",
     AsciiHead + ThreePoints + "POINT_DATA 3\nFIELD FieldData 1\ncolors 4 2 unsigned_char\n1 2 3 4 5 6 7 8\n",
     "has 2 tuples, not 3"},
    {"offsets.vtk",
     Ascii51 + ThreePoints + "LINES 2 3\nOFFSETS vtktypeint64\n0 5\nCONNECTIVITY vtktypeint64\n0 1 2\n",
     "offsets of LINES disagree"},
    {"points-twice.vtk", AsciiHead + ThreePoints + "POINTS 1 float\n0 0 0\nLINES 1 3\n2 0 2\n", "POINTS appears twice"},
    {"huge-version.vtk", "# vtk DataFile Version 99999999999999999999.1\nt\nASCII\nDATASET POLYDATA\n" + ThreePoints +
                           "LINES 1 3\n2 0 1\n",
     "unsupported file version"},
    // Found by fuzzing: the toolkit reads no version from "5.+" (so the old cell layout), failed
    // on "OFFSETS" and then read on from a closed stream.
    {"version-5-plus.vtk",
     "# vtk DataFile Version 5.+\nt\nASCII\nDATASET POLYDATA\n" + ThreePoints +
       "LINES 1 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1 2\n",
     "\"OFFSETS\" is not an integer in LINES"},
    {"word-in-points.vtk", AsciiHead + "POINTS 3 float\n0 0 0 1 x 0 0 1 0\n", "\"x\" is not a float value in POINTS"},
    {"float-overflow.vtk", AsciiHead + "POINTS 3 float\n0 0 0 1 1e39 0 0 1 0\n", "\"1e39\" is not a float value"},
    {"short-overflow.vtk",
     AsciiHead + ThreePoints + "POINT_DATA 3\nSCALARS s short 1\nLOOKUP_TABLE default\n1 70000 2\n",
     "\"70000\" is not a short value"},
    {"no-offsets.vtk", Ascii51 + ThreePoints + "LINES 2 3\n0 3\n", "LINES has no OFFSETS"},
    {"not-ascii.vtk", "# vtk DataFile Version 3.0\nt\nTEXT\nDATASET POLYDATA\n", "neither ASCII nor BINARY"},
    {"binary-points-beyond-end.vtk", BinaryHead + "POINTS 1000 float\n" + std::string(36, '\0'),
     "POINTS declares 3000 values"},
    {"binary-cells.vtk", binaryPoints + "\nLINES 1 3\n" + BigEndian32({5, 0, 1}), "cell sizes of LINES disagree"},
    {"binary-cells-cut.vtk", binaryPoints + "\nLINES 1 4\n" + BigEndian32({3, 0, 1}), "LINES declares 4 values"},
    {"binary-string.vtk", binaryPoints + "\nPOINT_DATA 3\nFIELD f 1\nnames 1 3 string\nabc", "string arrays"},
  });
}

// The check reads what the toolkit reads: the dataset type by its first letters, METADATA
// blocks where the toolkit ends them, the references and the root element of XML files.
TEST_F(FilePreflightTest, WhatTheToolkitReadsIsWhatIsChecked)
{
  // The points without a line end after them, so each case decides what follows.
  const std::string values = "POINTS 3 float\n0 0 0 1 0 0 0 1 0";
  // A METADATA block opening one information key on an array; the count and word cases complete it
  // with a malformed DATA line.
  const std::string l2 = "METADATA\nINFORMATION 1\nNAME L2_NORM_RANGE LOCATION vtkDataArray\n";
  // A Lines element with a one-value connectivity, left open inside the offsets array so a case
  // can append offset values.
  const std::string lines = "<Lines><DataArray type=\"Int64\" Name=\"connectivity\" format=\"ascii\">0</DataArray>"
                            "<DataArray type=\"Int64\" Name=\"offsets\" format=\"ascii\">";
  const std::string end = "</DataArray></Lines>\n</Piece>\n</PolyData>\n</VTKFile>\n";
  const std::string point = "<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"ascii\">0 0 0"
                            "</DataArray></Points>\n";
  // Points as raw appended data at offset 0. The piece is closed and AppendedData opened up to the
  // "_" that precedes its bytes; the cases add a UInt32 size and the bytes.
  const std::string appendedPoints =
    "<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"appended\" offset=\"0\"/></Points>\n"
    "</Piece>\n</PolyData>\n<AppendedData encoding=\"raw\">\n_";
  // POLYDATAX is walked as polydata by its first letters. In the METADATA cases the block ends at
  // a line starting with a zero byte, or at one holding only a carriage return, and the LINES
  // after it are checked. reference.vtp spells part of its type as a character reference and still
  // counts as PolyData. Its 900000000 points of three 4-byte floats declare 10800000000 bytes
  // against the 12 present. last-offset puts an offset of 200000000 over a one-value connectivity.
  ExpectRefused({
    {"polydatax.vtk", "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATAX\nPOINTS 1000000000 float\n0 0 0\n",
     "POINTS declares 3000000000 values"},
    // A line that starts with a zero byte ends the block for the toolkit.
    {"metadata-zero.vtk",
     AsciiHead + values + "\nMETADATA\n" + std::string("\0x\n", 3) + "LINES 1 1000000\n2 0 1\n\n",
     "LINES declares 1000000 values"},
    {"metadata-cr.vtk", AsciiHead + values + "\nMETADATA\n\r\nLINES 1 1000000\n2 0 1\n\n", "LINES declares 1000000"},
    {"blanks.vtk", AsciiHead + values + std::string(300, ' '), "256 blanks without a line end"},
    {"metadata-count.vtk", AsciiHead + values + "\n" + l2 + "DATA -5\n\n", "more values than the file holds"},
    {"metadata-word.vtk", AsciiHead + values + "\n" + l2 + "DATA 2 x 1\n\n", "malformed METADATA block"},
    {"metadata-names.vtk",
     AsciiHead + values + "\nFIELD f 1\nnames 2000000 0 float\nMETADATA\nCOMPONENT_NAMES\na\n",
     "ends inside the component names"},
    {"reference.vtp",
     "<VTKFile type=\"Poly&#68;ata\" byte_order=\"LittleEndian\">\n<PolyData>\n<Piece NumberOfPoints=\"900000000\">\n" +
       appendedPoints + LittleEndian32({12}) + std::string(12, '\0'),
     "declares 10800000000 bytes but its data holds 12"},
    {"last-offset.vtp", VtpHead("NumberOfPoints=\"1\" NumberOfLines=\"1\"") + point + lines + "200000000" + end,
     "the offsets of Lines end at 200000000 but the connectivity holds 1 values"},
    {"doctype.vtp", "<?xml version=\"1.0\"?>\n<!DOCTYPE v [<!ENTITY t \"PolyData\">]>\n<VTKFile type=\"&t;\"/>\n",
     "document type declaration"},
    {"entity.vtp", "<VTKFile type=\"&t;\"/>\n", "the reference \"&t;\""},
    {"nested-piece.vtp", VtpHead("NumberOfPoints=\"0\"") + "<Piece NumberOfPoints=\"1\">", "a Piece inside a Piece"},
    {"second-root.vtp", VtpHead("NumberOfPoints=\"0\"") + "<VTKFile type=\"PolyData\"/>", "a second VTKFile element"},
    {"mark-in-attribute.vtp",
     VtpHead("NumberOfPoints=\"1\"") +
       "<Points><DataArray type=\"Float32\" Name=\"a>b\" NumberOfComponents=\"3\" format=\"ascii\">0 0 0</DataArray>",
     "a '>' inside an attribute of <DataArray>"},
    {"components.vtp",
     VtpHead("NumberOfPoints=\"0\"") + "<PointData><DataArray type=\"Float32\" NumberOfComponents=\"2000000000\" "
                                       "format=\"ascii\"></DataArray></PointData>",
     "more than 1000000 components"},
  });

  // A comment longer than the first kilobyte does not hide the VTK file behind it.
  const std::string late = "<?xml version=\"1.0\"?>\n<!--" + std::string(3000, 'c') + "-->\n" +
                           VtpHead("NumberOfPoints=\"900000000\"").substr(22) + appendedPoints +
                           LittleEndian32({12}) + std::string(12, '\0');
  // The extension is not a VTK one, and the VTKFile element starts after a 3000-character comment.
  // substr(22) drops VtpHead's XML declaration and line end, since late already has one.
  test::WriteFile(Path("late.fib"), late);
  // The same point count as reference.vtp must still be refused here.
  EXPECT_THROW(FilePreflight::CheckVtkPolyDataFile(Path("late.fib")), Exception);
  // Appended data without an encoding are base64 for the toolkit.
  test::WriteFile(Path("encoding.vtp"), VtpHead("NumberOfPoints=\"1\"") +
                                          "<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" "
                                          "format=\"appended\" offset=\"0\"/></Points>\n</Piece>\n</PolyData>\n"
                                          "<AppendedData>\n_" + LittleEndian32({12}) + std::string(12, '\0'));
  // The bytes after "_" are raw, but without an encoding attribute they are taken as base64, and
  // the file must be refused.
  EXPECT_THROW(FilePreflight::CheckVtkXmlPolyData(Path("encoding.vtp")), Exception);
  // Files that are not VTK files are named, not refused.
  test::WriteFile(Path("other.xml"), "<?xml version=\"1.0\"?>\n<scene><geometry/></scene>\n");
  // datasetType is empty for XML whose root is not VTKFile.
  EXPECT_EQ(FilePreflight::CheckVtkPolyDataFile(Path("other.xml")).datasetType, "");
  test::WriteFile(Path("text.fib"), "hello <VTKFile type=\"PolyData\">");
  // Empty again where the VTKFile tag does not open the file.
  EXPECT_EQ(FilePreflight::CheckVtkPolyDataFile(Path("text.fib")).datasetType, "");
  // What the toolkit reads as polydata is checked and named so.
  test::WriteFile(Path("x.vtk"), "# vtk DataFile Version 3.0\nt\nASCII\nDATASET polydataX\n" + values + "\n");
  // The dataset word polydataX, in lower case with a suffix, is reported as POLYDATA, and the file
  // loads with its three points.
  EXPECT_EQ(FilePreflight::CheckLegacyVtk(Path("x.vtk")).datasetType, "POLYDATA");
  EXPECT_EQ(IOUtil::Load<Surface>(Path("x.vtk"))->GetVtkPolyData()->GetNumberOfPoints(), 3);
}

TEST_F(FilePreflightTest, DamagedVtkXmlAndStlFilesAreRefused)
{
  // One point's 12 bytes as appended data at offset 0.
  const std::string points = "<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"appended\" offset=\"0\"/></Points>\n";
  const std::string tail = "</Piece>\n</PolyData>\n<AppendedData encoding=\"raw\">\n_";
  const std::string onePoint = "NumberOfPoints=\"1\"";
  // An 80-byte header and a 4-byte triangle count, with no triangles after them.
  std::string stl(84, '\0');
  // The count becomes 268435455, while the file has room for none.
  Patch<std::uint32_t>(stl, 80, 0x0fffffff);
  // Compressed appended data start with UInt32 words for the block count, block size, last block
  // size and each compressed size. huge-block claims 0xfffffff0 bytes from 10 compressed bytes.
  // many-blocks claims 0x40000000 blocks with no room for their sizes. raw-size declares
  // 0x7fffffff bytes against 12. offset-outside points at 999, where the data hold only a size
  // word. short.stl has 60 bytes, fewer than the 84 of a header and count.
  ExpectRefused({
    {"huge-block.vtp",
     VtpHead(onePoint, "vtkZLibDataCompressor") + points + tail + LittleEndian32({1, 0xfffffff0u, 0xfffffff0u, 10}) +
       std::string(10, 'x'),
     "more than the compressor can give"},
    {"many-blocks.vtp", VtpHead(onePoint, "vtkZLibDataCompressor") + points + tail + LittleEndian32({0x40000000u, 16, 16}),
     "more compressed blocks than the file holds"},
    {"raw-size.vtp", VtpHead(onePoint) + points + tail + LittleEndian32({0x7fffffffu}) + std::string(12, '\0'),
     "bytes of data, more than the file holds"},
    {"point-count.vtp", VtpHead("NumberOfPoints=\"900000000\"") + points + tail + LittleEndian32({12}) + std::string(12, '\0'),
     "declares 10800000000 bytes but its data holds 12"},
    {"lines-without-offsets.vtp", VtpHead(onePoint + " NumberOfLines=\"5\"") + points + tail + LittleEndian32({12}) +
       std::string(12, '\0'),
     "NumberOfLines is not zero but the piece has no Lines offsets"},
    {"offset-outside.vtp",
     VtpHead(onePoint) +
       "<Points><DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"appended\" offset=\"999\"/></Points>\n" +
       tail + LittleEndian32({12}),
     "offset outside the file"},
    {"cut-tag.vtp", VtpHead(onePoint) + "<Points><DataArray type=\"Float32", "ends inside the XML tag"},
    {"count.stl", stl, "declares 268435455 triangles but holds at most 0"},
    {"short.stl", std::string(60, '\0'), "too short for a binary STL"},
  });
}

TEST_F(FilePreflightTest, CellsNamingMissingPointsAreRefusedWhateverTheFormat)
{
  auto polyData = Polyline();
  // A second line from point 1 to point 10, although the polyline has only points 0 to 2.
  const vtkIdType ids[2] = {1, 10};
  polyData->GetLines()->InsertNextCell(2, ids);
  // A second cell value keeps the cell scalars as long as the cells, so only the point id is
  // wrong.
  polyData->GetCellData()->GetScalars()->InsertNextTuple1(1);
  auto xml = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
  xml->SetInputData(polyData);
  xml->SetFileName(Path("foreign.vtp").c_str());
  xml->Write();
  auto legacy = vtkSmartPointer<vtkPolyDataWriter>::New();
  legacy->SetInputData(polyData);
  legacy->SetFileTypeToBinary();
  legacy->SetFileName(Path("foreign.vtk").c_str());
  legacy->Write();
  // The XML check reports the surface's point count and the legacy check the file's, each 3.
  ExpectRefused({{"foreign.vtp", test::ReadFile(Path("foreign.vtp")), "cells name point 10 but the surface has 3"},
                 {"foreign.vtk", test::ReadFile(Path("foreign.vtk")), "cells name point 10 but the file has 3"}});
}

TEST_F(FilePreflightTest, DamagedMetaImagesAreRefused)
{
  // A 2x2x2 uchar image: 8 voxel bytes, which the LOCAL cases supply as 8 'x' where the rest must
  // be valid.
  const std::string head = "ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n";
  // memory.mha asks for 100000 cubed floats, 4x10^15 bytes. deflated.mha wants 1000x1000x100
  // floats, 400000000 bytes, from 2 compressed bytes. compressed-size declares 99 compressed bytes
  // where 2 follow. time-steps has a fourth axis of 3000000, beyond 100000. list-short gives one
  // name for two slices, and pattern-step's "2 2" gives a step of 0. The space and long-word cases
  // are refused from the words alone.
  ExpectRefused({
    {"negative-ndims.mha", "ObjectType = Image\nNDims = -1\nElementDataFile = LOCAL\n", "NDims \"-1\" is not between 1 and 10"},
    {"huge-ndims.mha", "NDims = 1000000\nElementDataFile = LOCAL\n", "is not between 1 and 10"},
    {"short-dimsize.mha", "NDims = 3\nDimSize = 2 2\nElementDataFile = LOCAL\n", "DimSize has fewer values than NDims"},
    {"zero-dimsize.mha", "NDims = 2\nDimSize = 2 0\nElementDataFile = LOCAL\n", "DimSize holds an invalid size 0"},
    {"zero-spacing.mha", head + "ElementSpacing = 1 0 1\nElementDataFile = LOCAL\n" + std::string(8, 'x'),
     "ElementSpacing holds a zero"},
    {"nan-size.mha", head + "ElementSize = 1 nan 1\nElementDataFile = LOCAL\n" + std::string(8, 'x'), "not a finite number"},
    {"format.mha", head + "ElementDataFile = slice%s%n.raw 1 2 1\n", "format other than the numbered-file pattern"},
    {"two-numbers.mha", head + "ElementDataFile = slice%d%d.raw 1 2 1\n", "format other than the numbered-file pattern"},
    {"zero-step.mha", head + "ElementDataFile = slice%03d.raw 1 2 0\n", "gives a step of 0"},
    {"long-line.mha", "Comment = " + std::string(300, 'c') + "\n" + head + "ElementDataFile = LOCAL\n",
     "longer than 255 characters"},
    {"no-data-file.mha", head, "no ElementDataFile"},
    {"truncated.mha", head + "ElementDataFile = LOCAL\nxyz", "the file is truncated"},
    {"missing-data.mhd", head + "ElementDataFile = nowhere.raw\n", "\"nowhere.raw\" does not exist"},
    {"memory.mha", "NDims = 3\nDimSize = 100000 100000 100000\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n",
     "more than the machine's memory"},
    {"deflated.mha",
     "NDims = 3\nDimSize = 1000 1000 100\nElementType = MET_FLOAT\nCompressedData = True\nCompressedDataSize = 2\n"
     "ElementDataFile = LOCAL\nxx",
     "compressed bytes can hold"},
    {"compressed-size.mha", head + "CompressedData = True\nCompressedDataSize = 99\nElementDataFile = LOCAL\nxx",
     "the compressed data needs"},
    // Found by fuzzing: without CompressedDataSize and with a data file that does not exist,
    // the toolkit asked for 2^63 bytes. It cuts the unprintable name to nothing.
    {"compressed-unsized.mha",
     "NDims = 4\nCompressedData = True\nDimSize = 2 2 2 2\nElementType = MET_FLOAT\nElementDataFile = \xff\xff\n",
     "ElementDataFile is empty"},
    {"compressed-unsized-local.mha", head + "CompressedData = True\nElementDataFile = LOCAL\nxx",
     "compressed data in the header's file without CompressedDataSize"},
    {"time-steps.mha", "NDims = 4\nDimSize = 1 1 1 3000000\nElementType = MET_UCHAR\nElementDataFile = LOCAL\n",
     "more than 100000 time steps"},
    // The toolkit's list reader indexed an empty name at its length - 1.
    {"list-empty-name.mhd", head + "ElementDataFile = LIST\n\nb.raw\n", "an empty slice file name"},
    {"list-short.mhd", head + "ElementDataFile = LIST\nlist-empty-name.mhd\n", "fewer files than the image has slices"},
    {"list-missing.mhd", head + "ElementDataFile = LIST\nnowhere.raw\nnowhere.raw\n", "\"nowhere.raw\" does not exist"},
    {"list-dimension.mhd", head + "ElementDataFile = LIST -3\n", "invalid slice dimension \"-3\""},
    // Found by fuzzing: the toolkit divided by the step it computed from the range.
    {"pattern-step.mhd", head + "ElementDataFile = s%03d.raw 2 2\n", "gives a step of 0 for 2 slices"},
    {"pattern-words.mhd", head + "ElementDataFile = s%03d.raw 1 2 1 0 0 0\n", "gives a step of 0"},
    // Found by fuzzing: the toolkit read a word it never wrote, or wrote a long word past its
    // buffer.
    {"pattern-spaces.mhd", head + "ElementDataFile = s%03d.raw 5   11\n", "three spaces in a row"},
    {"list-spaces.mhd", head + "ElementDataFile = LIST   2\n", "three spaces in a row"},
    {"pattern-long-word.mhd", head + "ElementDataFile = s%03d" + std::string(80, 'y') + ".raw 1 2 1\n",
     "a word longer than the toolkit's 79 characters"},
    {"list-long-word.mhd", head + "ElementDataFile = LIST " + std::string(80, '2') + "\n",
     "a word longer than the toolkit's 79 characters"},
  });
}

TEST_F(FilePreflightTest, MetaImageSliceListsAreRead)
{
  // Two slice files of four bytes each, holding 1 to 4 and 5 to 8, one for each 2x2 slice.
  test::WriteFile(Path("s0.raw"), std::string("\x01\x02\x03\x04", 4));
  test::WriteFile(Path("s1.raw"), std::string("\x05\x06\x07\x08", 4));
  // The last name has no line end: the toolkit skips it, so three names cover two slices.
  test::WriteFile(Path("list.mhd"), "ObjectType = Image\nNDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n"
                                    "ElementDataFile = LIST\ns0.raw\ns1.raw  \nignored");
  // Passes although the s1.raw line carries two trailing blanks; both slice files must be found.
  EXPECT_NO_THROW(FilePreflight::CheckMetaImage(Path("list.mhd")));
  test::WriteFile(Path("short.raw"), "ab");
  test::WriteFile(Path("short.mhd"), "NDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\n"
                                     "ElementDataFile = LIST\ns0.raw\nshort.raw\n");
  // short.raw holds 2 of the 4 bytes its slice needs.
  EXPECT_THROW(FilePreflight::CheckMetaImage(Path("short.mhd")), Exception);
  auto image = IOUtil::Load<Image>(Path("list.mhd"));
  ASSERT_NE(image, nullptr);
  const auto* pixels = static_cast<const unsigned char*>(image->GetData());
  // The voxels run 1 to 8: the first slice from s0.raw, the second from s1.raw.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(pixels[i], i + 1);
}

TEST_F(FilePreflightTest, DamagedNiftiFilesAreRefused)
{
  const std::string good = NiftiBytes("good.nii");
  // Returns a changed copy, leaving good intact for the next case.
  auto patched = [&](auto change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The three sizes at 42, 44 and 46 all become 32767, about 3.5x10^13 floats.
  const std::string huge = patched([](std::string& b) {
    for (int i = 1; i <= 3; ++i)
      Patch<std::int16_t>(b, 40 + 2 * i, 32767);
  });
  // 1000x1000x100 floats, 400000000 bytes, far more than the gzip of this small file can inflate
  // to.
  const std::string big = patched([](std::string& b) {
    Patch<std::int16_t>(b, 42, 1000);
    Patch<std::int16_t>(b, 44, 1000);
    Patch<std::int16_t>(b, 46, 100);
  });
  // huge.nii is cut to 353 bytes, yet the refusal names memory, not truncation. Each sform case
  // sets the code at 254 and changes the rows from 280; the qform case sets the code at 252.
  // no-dims writes 0 at 40 and zero-size writes 0 at 44. cut.nii lacks one voxel byte.
  ExpectRefused({
    {"huge.nii", huge.substr(0, 353), "more than the machine's memory"},
    {"negative-offset.nii", patched([](std::string& b) { Patch<float>(b, 108, -1e6f); }), "invalid data offset"},
    {"nan-offset.nii", patched([&](std::string& b) { Patch<float>(b, 108, nan); }), "invalid data offset"},
    {"nan-sform.nii", patched([&](std::string& b) {
       Patch<std::int16_t>(b, 254, 1);
       Patch<float>(b, 284, nan);
     }),
     "(sform) is not finite"},
    // Found by fuzzing: the toolkit's orientation code never returned.
    {"huge-sform.nii", patched([](std::string& b) {
       Patch<std::int16_t>(b, 254, 2);
       const float srow[12] = {1, 0, 0, 0, 0, 1, -1.7014118e38f, 0, 0, 0, 1, 0};
       for (int i = 0; i < 12; ++i)
         Patch<float>(b, 280 + 4 * i, srow[i]);
     }),
     "(sform) holds values too large"},
    {"singular-sform.nii", patched([](std::string& b) {
       Patch<std::int16_t>(b, 254, 1);
       for (int i = 0; i < 12; ++i)
         Patch<float>(b, 280 + 4 * i, 0.0f);
     }),
     "(sform) is not invertible"},
    {"inf-qform.nii", patched([](std::string& b) {
       Patch<std::int16_t>(b, 252, 1);
       Patch<float>(b, 256, std::numeric_limits<float>::infinity());
     }),
     "(qform) is not finite"},
    {"nan-pixdim.nii", patched([&](std::string& b) { Patch<float>(b, 80, nan); }), "pixdim) is not finite"},
    {"no-type.nii", patched([](std::string& b) { Patch<std::int16_t>(b, 70, 0); }), "unsupported data type 0"},
    {"no-dims.nii", patched([](std::string& b) { Patch<std::int16_t>(b, 40, 0); }), "number of dimensions 0"},
    {"zero-size.nii", patched([](std::string& b) { Patch<std::int16_t>(b, 44, 0); }), "invalid size 0 along axis 1"},
    {"cut.nii", good.substr(0, good.size() - 1), "the file is truncated"},
    {"big.nii.gz", Gzip(Path("big-source.gz"), big), "compressed bytes can hold"},
    {"cut.nii.gz", Gzip(Path("cut-source.gz"), good.substr(0, good.size() - 8)), "compressed data are damaged or cut"},
    {"header.nii", good.substr(0, 200), "not a NIfTI header"},
  });
}

// NIfTI says RGB voxels are never scaled, but the toolkit scales them and reads past its
// buffer: a scaling (as the NIfTI library reads it) refuses the file; none opens it.
TEST_F(FilePreflightTest, RgbNiftiFilesAreRefusedOnlyWithAnIntensityScaling)
{
  const std::string good = NiftiBytes("rgb-source.nii");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // As these cases show, slope 1, 0, NaN or infinity with inter 0, and NaN with NaN, count as no
  // scaling. Slope 2 or 0.5, or a finite nonzero inter, refuses the file.
  const struct
  {
    const char* name;
    std::int16_t type;
    float slope, inter;
    const char* refusal; // null: opens
  } cases[] = {
    {"rgb24.nii", 128, 1, 0, nullptr},
    {"rgb24-zero-slope.nii", 128, 0, 0, nullptr},
    {"rgb24-nan.nii", 128, nan, nan, nullptr},
    {"rgba32-inf-slope.nii", 2304, inf, 0, nullptr},
    {"rgb24-slope.nii", 128, 2, 0, "RGB24 voxels with an intensity scaling (scl_slope 2, scl_inter 0) are not supported"},
    {"rgba32-inter.nii", 2304, 0, 5, "RGBA32 voxels with an intensity scaling (scl_slope 0, scl_inter 5)"},
    {"rgb24-nan-slope.nii", 128, nan, -1, "RGB24 voxels with an intensity scaling (scl_slope nan, scl_inter -1)"},
    {"rgba32-slope.nii.gz", 2304, 0.5f, 0, "RGBA32 voxels with an intensity scaling (scl_slope 0.5, scl_inter 0)"},
    {"one-voxel.nii", 128, 3, 1, "RGB24 voxels with an intensity scaling (scl_slope 3, scl_inter 1)"},
  };
  std::vector<DamagedFile> refused;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Type 128 gets three components and 2304 gets four, as the messages' RGB24 and RGBA32 say.
    const int components = c.type == 128 ? 3 : 4;
    const bool oneVoxel = std::string(c.name) == "one-voxel.nii";
    // Only the bytes before the float voxels are kept; the RGB voxels are appended below.
    std::string bytes = good.substr(0, 352);
    Patch<std::int16_t>(bytes, 70, c.type);
    // The bit count follows the components: 24 or 32.
    Patch<std::int16_t>(bytes, 72, static_cast<std::int16_t>(8 * components));
    Patch<float>(bytes, 112, c.slope);
    Patch<float>(bytes, 116, c.inter);
    // All three sizes 1: the file holds 352 + 3 bytes, which the assertion below checks.
    if (oneVoxel)
      for (int i = 1; i <= 3; ++i)
        Patch<std::int16_t>(bytes, 40 + 2 * i, 1);
    // Otherwise the saved 4x3x2 sizes stay, giving 24 voxels.
    const std::size_t voxels = oneVoxel ? 1 : 4 * 3 * 2;
    for (std::size_t i = 0; i < voxels * components; ++i)
      bytes.push_back(static_cast<char>(7 * i + 1));
    if (oneVoxel)
    {
      ASSERT_EQ(bytes.size(), 355u);
    }
    // The .gz case is compressed whole, after patching.
    if (std::string(c.name).find(".gz") != std::string::npos)
      bytes = Gzip(Path("gzip-source"), bytes);
    // Refusals are gathered and checked together after the loop.
    if (c.refusal)
    {
      refused.push_back({c.name, bytes, c.refusal});
      continue;
    }
    test::WriteFile(Path(c.name), bytes);
    auto image = IOUtil::Load<Image>(Path(c.name));
    EXPECT_EQ(image->GetPixelType().GetNumberOfComponents(), static_cast<std::size_t>(components));
    EXPECT_EQ(image->GetPixelType().GetBpe(), 8u * components);
    ASSERT_EQ(image->GetDimension(), 3u);
    EXPECT_EQ(image->GetDimension(0), 4u);
    ASSERT_EQ(image->GetBufferSizeInBytes(), voxels * components);
    // The buffer must equal the file's bytes after 352 exactly, so no scaling was applied.
    EXPECT_EQ(std::string(static_cast<const char*>(image->GetData()), voxels * components),
              test::ReadFile(Path(c.name)).substr(352));
  }
  ExpectRefused(refused);
}

TEST_F(FilePreflightTest, NiftiPairsAndVersionTwoAreChecked)
{
  // NIfTI-2: 540-byte header, 4 extension bytes, 2x2x1 int16 voxels.
  std::string two(552, '\0');
  // Header size 540 and the magic at 4; type 4 and 16 bits at 12 and 14.
  Patch<std::int32_t>(two, 0, 540);
  std::memcpy(&two[4], "n+2\0\r\n\032\n", 8);
  Patch<std::int16_t>(two, 12, 4);
  Patch<std::int16_t>(two, 14, 16);
  // The dimension count 3 and sizes 2, 2 and 1 as 64-bit words from 16; spacings of 1.0 as doubles
  // from 112.
  const std::int64_t dims[4] = {3, 2, 2, 1};
  for (int i = 0; i < 4; ++i)
    Patch<std::int64_t>(two, 16 + 8 * i, dims[i]);
  for (int i = 1; i < 4; ++i)
    Patch<double>(two, 104 + 8 * i, 1.0);
  // Data offset 544, after the 540 header bytes and 4 extension bytes. The 8 bytes after it are
  // the four int16 voxels, making 552.
  Patch<std::int64_t>(two, 168, 544);
  test::WriteFile(Path("two.nii"), two);
  EXPECT_NO_THROW(FilePreflight::CheckNifti(Path("two.nii")));
  // A negative data offset must be refused.
  Patch<std::int64_t>(two, 168, -4);
  test::WriteFile(Path("two.nii"), two);
  EXPECT_THROW(FilePreflight::CheckNifti(Path("two.nii")), Exception);
  // Its RGB voxels with a scaling (double scl_slope and scl_inter) are refused, unscaled they pass.
  Patch<std::int64_t>(two, 168, 544);
  // As type 128 with 24 bits, the 4 voxels need 12 bytes, so 4 zero bytes join the 8 already
  // there.
  Patch<std::int16_t>(two, 12, 128);
  Patch<std::int16_t>(two, 14, 24);
  two += std::string(4, '\0');
  for (const double slope : {0.0, 1.0, 2.0})
    for (const double inter : {0.0, 0.25})
    {
      SCOPED_TRACE(std::to_string(slope) + " " + std::to_string(inter));
      Patch<double>(two, 176, slope);
      Patch<double>(two, 184, inter);
      test::WriteFile(Path("two.nii"), two);
      // Refused where slope is 2 or inter is not 0; slope 0 or 1 with inter 0 passes.
      if (slope == 2 || inter != 0)
      {
        EXPECT_THROW(FilePreflight::CheckNifti(Path("two.nii")), Exception);
      }
      else
      {
        EXPECT_NO_THROW(FilePreflight::CheckNifti(Path("two.nii")));
      }
    }

  // A pair: the header names the data in the .img beside it.
  std::string header = NiftiBytes("pair-source.nii").substr(0, 348);
  // The pair magic at 344 and a data offset of 0, so the voxels are read from pair.img beside it.
  std::memcpy(&header[344], "ni1\0", 4);
  Patch<float>(header, 108, 0.0f);
  test::WriteFile(Path("pair.hdr"), header);
  // 96 zero bytes: the 4x3x2 floats.
  test::WriteFile(Path("pair.img"), std::string(4 * 3 * 2 * 4, '\0'));
  EXPECT_NO_THROW(FilePreflight::CheckNifti(Path("pair.hdr")));
  // Naming the .img checks the same pair.
  EXPECT_NO_THROW(FilePreflight::CheckNifti(Path("pair.img")));
  // 10 bytes are too few for the header's 96-byte image.
  test::WriteFile(Path("pair.img"), std::string(10, '\0'));
  EXPECT_THROW(FilePreflight::CheckNifti(Path("pair.hdr")), Exception);
  // lonely.hdr was never written.
  EXPECT_THROW(FilePreflight::CheckNifti(Path("lonely.hdr")), Exception);
}

TEST_F(FilePreflightTest, DamagedNrrdFilesAreRefused)
{
  const std::string head = "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 2 2\n";
  // The toolkit's gzip reader leaked memory on every damaged stream it was handed.
  const std::string deflated = Gzip(Path("deflated.gz"), std::string(8, 'x'));
  std::string damaged = deflated;
  // Byte 10 follows the 10-byte gzip header and is the first of the deflate data.
  damaged[10] = '\xff';
  // time-steps has a fourth size of 3000000, beyond 100000. format.nrrd has no "%" and digits
  // before a "d", so the whole line names one missing file. %0123d has a width the pattern
  // refuses. cut-gzip drops 12 bytes, more than the 8-byte trailer.
  ExpectRefused({
    {"time-steps.nrrd", "NRRD0004\ntype: uchar\ndimension: 4\nsizes: 1 1 1 3000000\nencoding: gzip\n\n",
     "axis 3 has more than 100000 samples"},
    {"size-count.nrrd", "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 2 2\nencoding: raw\n\n", "number of sizes differs"},
    {"negative-size.nrrd", "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 -2\nencoding: raw\n\n", "invalid size \"-2\""},
    {"dimension.nrrd", "NRRD0004\ndimension: 99\n", "dimension \"99\" is not between 1 and 16"},
    {"no-type.nrrd", "NRRD0004\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n\n", "lacks the dimension, sizes, type"},
    // Without "%" and digits before a "d", the whole line names one file.
    {"format.nrrd", head + "encoding: raw\ndata file: slice%s.raw 1 2 1\n", "\"slice%s.raw 1 2 1\" does not exist"},
    {"format-width.nrrd", head + "encoding: raw\ndata file: slice%0123d.raw 1 2 1\n",
     "format other than the numbered-file pattern"},
    {"missing.nrrd", head + "encoding: raw\ndata file: nowhere.raw\n", "\"nowhere.raw\" does not exist"},
    {"truncated.nrrd", head + "encoding: raw\n\nxyz", "the file is truncated"},
    {"deflated.nrrd", "NRRD0004\ntype: float\ndimension: 3\nsizes: 1000 1000 100\nencoding: gzip\n\nxx",
     "compressed bytes can hold"},
    {"encoding.nrrd", head + "encoding: zip\n\n12345678", "unsupported encoding \"zip\""},
    {"not-nrrd.nrrd", "hello\n", "not a NRRD file"},
    {"damaged-gzip.nrrd", head + "encoding: gzip\n\n" + damaged, "compressed data are damaged or cut"},
    {"cut-gzip.nrrd", head + "encoding: gzip\n\n" + deflated.substr(0, deflated.size() - 12),
     "compressed data are damaged or cut"},
  });
  // The intact stream reads.
  test::WriteFile(Path("gzip.nrrd"), head + "encoding: gzip\n\n" + deflated);
  // With the full stream the same header loads, and its first size is 2.
  EXPECT_EQ(IOUtil::Load<Image>(Path("gzip.nrrd"))->GetDimension(0), 2u);
}

// zlib checks a gzip member's checksum and length at its end, where the toolkit's readers
// fail (the NRRD reader leaking what it had allocated): a wrong or missing trailer is refused
// before that, in the file or beside it.
TEST_F(FilePreflightTest, GzipDataWithoutAnIntactTrailerAreRefused)
{
  const std::string one = Gzip(Path("one.gz"), "x");
  std::string checksum = one;
  // The first trailer byte, part of the CRC-32, so the data check fails.
  checksum[one.size() - 8] ^= 0x55;
  std::string length = one;
  // The low byte of the length word, so the length check fails.
  length[one.size() - 4] ^= 0x01;
  // Larger than the header read, which would meet the trailer.
  const unsigned int dims[3] = {32, 32, 16};
  IOUtil::Save(test::MakeImage<float>(3, dims), Path("image.nii"));
  std::string nifti = Gzip(Path("image.gz"), test::ReadFile(Path("image.nii")));
  nifti[nifti.size() - 8] ^= 0x55;
  const std::string small = Gzip(Path("small.gz"), NiftiBytes("small.nii"));
  std::string smallChecksum = small;
  smallChecksum[small.size() - 8] ^= 0x55;
  const std::string head = "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 1 1\nencoding: gzip\n";
  // The damaged member also as a data file beside a header, for detached.nhdr.
  test::WriteFile(Path("one.raw.gz"), checksum);
  // no-trailer drops all 8 trailer bytes, while small-cut drops only the last 4.
  ExpectRefused({
    {"checksum.nrrd", head + "\n" + checksum, "the compressed data are damaged (incorrect data check)"},
    {"length.nrrd", head + "\n" + length, "the compressed data are damaged (incorrect length check)"},
    {"no-trailer.nrrd", head + "\n" + one.substr(0, one.size() - 8), "the compressed data are cut"},
    {"detached.nhdr", head + "data file: one.raw.gz\n", "the compressed data are damaged (incorrect data check)"},
    {"checksum.nii.gz", nifti, "the compressed data are damaged (incorrect data check)"},
    // Smaller than the header read, which meets the trailer.
    {"small-checksum.nii.gz", smallChecksum, "the compressed data are damaged (incorrect data check)"},
    {"small-cut.nii.gz", small.substr(0, small.size() - 4), "the compressed data are cut"},
  });
}

TEST_F(FilePreflightTest, GzipDataInSeveralMembersOrWithMoreThanDeclaredOpen)
{
  // A 2x1 uchar image: the reader takes 2 bytes.
  const std::string head = "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 1\nencoding: gzip\n\n";
  // Two one-byte members together give the two declared bytes, 'a' first.
  test::WriteFile(Path("members.nrrd"), head + Gzip(Path("a.gz"), "a") + Gzip(Path("b.gz"), "b"));
  EXPECT_EQ(*static_cast<const char*>(IOUtil::Load<Image>(Path("members.nrrd"))->GetData()), 'a');
  // The reader stops at the declared bytes, never seeing the rest.
  test::WriteFile(Path("more.nrrd"), head + Gzip(Path("abc.gz"), "abc"));
  // Three bytes in one member where two are declared: the file loads with a 2-byte buffer.
  EXPECT_EQ(IOUtil::Load<Image>(Path("more.nrrd"))->GetBufferSizeInBytes(), 2u);

  const std::string nifti = NiftiBytes("image.nii");
  // The NIfTI file is split at byte 400 into two members, and the loaded voxels must equal the
  // plain file's.
  test::WriteFile(Path("members.nii.gz"), Gzip(Path("first.gz"), nifti.substr(0, 400)) +
                                            Gzip(Path("second.gz"), nifti.substr(400)));
  EXPECT_TRUE(test::SameVoxels(IOUtil::Load<Image>(Path("members.nii.gz")), IOUtil::Load<Image>(Path("image.nii"))));
}

// Where a gzip member ends with the declared bytes, the toolkit's NRRD reader looks at what
// follows: nothing, a byte or two bytes that are not the gzip magic number end the data; a
// gzip header starts another member (whose data it never reads); a cut or damaged header makes
// it fail and leak. With a byte skip of -1 it reads every member to the end of the file.
TEST_F(FilePreflightTest, WhatFollowsTheLastGzipMemberIsReadAsTheToolkitReadsIt)
{
  const std::string head = "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 1\nencoding: gzip\n";
  const std::string member = Gzip(Path("ab.gz"), "ab");
  const std::string magic = "\x1f\x8b";
  const std::string time(6, '\0');
  // A minimal 10-byte gzip header: the magic, deflate method 8, no flags, and six zero bytes for
  // time, extra flags and system.
  const std::string header = magic + std::string("\x08\x00", 2) + time;
  // The flag bits 0x08 (name), 0x04 (extra) and 0x02 (header check) demand more bytes. A header
  // complete for its flags opens, while a cut one, the reserved flag 0x20 or a method other than 8
  // is refused. extra-header's length of 2 is met by "xy", but cut-extra's 5 is not.
  const struct
  {
    const char* name;
    std::string tail;
    const char* refusal; // null: opens with "ab"
  } cases[] = {
    {"nothing.nrrd", "", nullptr},
    {"one-byte.nrrd", "\x1f", nullptr},
    {"garbage.nrrd", "garbage", nullptr},
    {"member.nrrd", Gzip(Path("cd.gz"), "cd"), nullptr},
    {"header-only.nrrd", header, nullptr},
    {"header-then-garbage.nrrd", header + "\xff\xff\xff", nullptr},
    {"named-header.nrrd", magic + std::string("\x08\x08", 2) + time + std::string("name\0", 5), nullptr},
    {"extra-header.nrrd", magic + std::string("\x08\x04", 2) + time + std::string("\x02\x00xy", 4), nullptr},
    {"magic.nrrd", magic, "followed by a damaged or cut gzip header"},
    {"magic-and-method.nrrd", magic + "\x08", "followed by a damaged or cut gzip header"},
    {"other-method.nrrd", magic + std::string("\x07\x00", 2) + time + "zz", "followed by a damaged or cut gzip header"},
    {"reserved-flag.nrrd", magic + std::string("\x08\x20", 2) + time + "zz", "followed by a damaged or cut gzip header"},
    {"cut-header.nrrd", header.substr(0, 9), "followed by a damaged or cut gzip header"},
    {"cut-name.nrrd", magic + std::string("\x08\x08", 2) + time + "name", "followed by a damaged or cut gzip header"},
    {"cut-extra.nrrd", magic + std::string("\x08\x04", 2) + time + std::string("\x05\x00xy", 4),
     "followed by a damaged or cut gzip header"},
    {"cut-header-check.nrrd", magic + std::string("\x08\x02", 2) + time + "x", "followed by a damaged or cut gzip header"},
  };
  std::vector<DamagedFile> refused;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Each case is the same two-byte member followed by its tail.
    const std::string bytes = head + "\n" + member + c.tail;
    if (c.refusal)
    {
      refused.push_back({c.name, bytes, c.refusal});
      continue;
    }
    test::WriteFile(Path(c.name), bytes);
    auto image = IOUtil::Load<Image>(Path(c.name));
    // Whatever follows, only the first member's "ab" is loaded.
    EXPECT_EQ(std::string(static_cast<const char*>(image->GetData()), 2), "ab");
  }
  // Beside its header, and with a byte skip of -1 after any member.
  test::WriteFile(Path("ab-magic.gz"), member + magic);
  refused.push_back({"detached.nhdr", head + "data file: ab-magic.gz\n", "followed by a damaged or cut gzip header"});
  // With a byte skip of -1 every member is read to the end, and the last 2 bytes of all their data
  // are taken.
  const std::string backwards = head + "byte skip: -1\n\n";
  refused.push_back({"backwards.nrrd", backwards + Gzip(Path("xy.gz"), "xyz") + member + magic,
                     "followed by a damaged or cut gzip header"});
  // The second member cut 9 bytes short: its trailer and one byte more.
  refused.push_back({"backwards-cut.nrrd", backwards + member + member.substr(0, member.size() - 9),
                     "the compressed data are cut"});
  ExpectRefused(refused);
  // The last bytes of all the members are the data.
  test::WriteFile(Path("backwards.nrrd"), backwards + Gzip(Path("xy.gz"), "xyz") + member);
  // "xyz" then "ab": the last 2 of the 5 bytes are "ab".
  EXPECT_EQ(std::string(static_cast<const char*>(IOUtil::Load<Image>(Path("backwards.nrrd"))->GetData()), 2), "ab");
}

// The toolkit reads text data with scanf, word by word, and hex data digit by digit; what it
// cannot read makes it fail and leak, a word longer than its buffer overflows it.
TEST_F(FilePreflightTest, NrrdTextAndHexDataAreReadAsTheToolkitReadsThem)
{
  // The image holds 2 values, so words after the second are not read. As uchar, "-1" and "300"
  // wrap to 255 and 44, and as uint "-1" gives 4294967295. "1,2" is one word, so the data end
  // after 1 value. The hex data "0\t1\nff" give the digits 0 and 1, then f and f, past the blanks.
  const struct
  {
    const char* name;
    const char* type;
    const char* encoding;
    std::string data;
    std::vector<double> values; // empty: refused
    const char* refusal;
  } cases[] = {
    {"plain.nrrd", "uchar", "text", "1 2", {1, 2}, nullptr},
    {"lone-comma.nrrd", "uchar", "text", "1 ,2", {1, 2}, nullptr},
    {"commas.nrrd", "uchar", "text", ",1 , ,,2", {1, 2}, nullptr},
    {"suffixes.nrrd", "uchar", "text", "1x 2y 3 rest", {1, 2}, nullptr},
    {"wrapped.nrrd", "uchar", "text", "-1\v300", {255, 44}, nullptr},
    {"signs.nrrd", "short", "text", "+7\f-0", {7, 0}, nullptr},
    {"unsigned.nrrd", "uint", "text", "-1 2", {4294967295.0, 2}, nullptr},
    {"hex-float.nrrd", "float", "text", "0x1p3 1.5e", {8, 1.5}, nullptr},
    {"infinity.nrrd", "double", "text", "-.5e-3 INFINITY", {-0.0005, std::numeric_limits<double>::infinity()}, nullptr},
    {"hex.nrrd", "uchar", "hex", "0\t1\nff", {1, 255}, nullptr},
    {"hex-high-bit.nrrd", "uchar", "hex", "\xb0\xb1\xa0" "fe", {1, 254}, nullptr},
    {"letter.nrrd", "uchar", "text", "1 x", {}, "value 2 of the text data, \"x\", is not a number"},
    {"letters.nrrd", "uchar", "text", "zzzz", {}, "value 1 of the text data, \"zzzz\", is not a number"},
    {"comma.nrrd", "uchar", "text", "1,2", {}, "the text data end after 1 of the 2 values"},
    {"only-commas.nrrd", "uchar", "text", "1 ,,", {}, "value 2 of the text data, \",,\", is not a number"},
    {"comment.nrrd", "uchar", "text", "1 # 2", {}, "\"#\", is not a number"},
    {"no-break-space.nrrd", "uchar", "text", "1\xa0" "2", {}, "the text data end after 1 of the 2 values"},
    {"fraction.nrrd", "int", "text", "1 .5", {}, "\".5\", is not a number"},
    {"two-signs.nrrd", "int", "text", "+-1 2", {}, "\"+-1\", is not a number"},
    {"sign.nrrd", "float", "text", "- 2", {}, "\"-\", is not a number"},
    {"exponent.nrrd", "float", "text", "e5 2", {}, "\"e5\", is not a number"},
    {"hex-prefix.nrrd", "double", "text", "1 0x", {}, "\"0x\", is not a number"},
    // The toolkit's word buffer holds 1024 characters; a longer word smashed its stack.
    {"long-word.nrrd", "uchar", "text", "1 " + std::string(1100, '2'), {},
     "value 2 of the text data is longer than 1024 characters"},
    {"not-hex.nrrd", "uchar", "hex", "01zz", {}, "digit 3 of the hex data is not a hex digit (byte 122)"},
    {"short-hex.nrrd", "uchar", "hex", "01 2", {}, "the hex data end after 3 of the 4 digits"},
  };
  // Voxel i read as the case's type, falling back to double.
  const auto value = [](const Image& image, const std::string& type, int i) -> double {
    const void* data = image.GetData();
    if (type == "uchar")
      return static_cast<const unsigned char*>(data)[i];
    if (type == "short")
      return static_cast<const std::int16_t*>(data)[i];
    if (type == "uint")
      return static_cast<const std::uint32_t*>(data)[i];
    if (type == "float")
      return static_cast<const float*>(data)[i];
    return static_cast<const double*>(data)[i];
  };
  std::vector<DamagedFile> refused;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // A 2x1 image whose two values follow the blank line directly.
    const std::string bytes = std::string("NRRD0004\ntype: ") + c.type + "\ndimension: 2\nsizes: 2 1\nencoding: " +
                              c.encoding + "\n\n" + c.data;
    if (c.refusal)
    {
      refused.push_back({c.name, bytes, c.refusal});
      continue;
    }
    test::WriteFile(Path(c.name), bytes);
    auto image = IOUtil::Load<Image>(Path(c.name));
    // The buffer must hold exactly two values of the type.
    ASSERT_EQ(image->GetBufferSizeInBytes(), 2 * image->GetPixelType().GetSize());
    EXPECT_EQ(value(*image, c.type, 0), c.values[0]);
    EXPECT_EQ(value(*image, c.type, 1), c.values[1]);
  }
  // After the lines and bytes to skip, and in a data file beside the header.
  const std::string head = "NRRD0004\ntype: uchar\ndimension: 2\nsizes: 2 1\nencoding: text\nline skip: 1\nbyte skip: 2\n";
  test::WriteFile(Path("values.txt"), "x y\nzz1 2");
  test::WriteFile(Path("skipped.nrrd"), head + "\nx y\nzz3 4");
  // "x y\nzz3 4" leaves "3 4", so the second value is 4.
  EXPECT_EQ(value(*IOUtil::Load<Image>(Path("skipped.nrrd")), "uchar", 1), 4);
  test::WriteFile(Path("values.nhdr"), head + "data file: values.txt\n");
  EXPECT_EQ(value(*IOUtil::Load<Image>(Path("values.nhdr")), "uchar", 1), 2);
  test::WriteFile(Path("bad-values.txt"), "x y\nzz1 y");
  // The same skips reach "q" as the second value; detached.nhdr reads "y" from bad-values.txt.
  refused.push_back({"skipped-bad.nrrd", head + "\nx y\nzz1 q", "value 2 of the text data, \"q\""});
  refused.push_back({"detached.nhdr", head + "data file: bad-values.txt\n", "value 2 of the text data, \"y\""});
  ExpectRefused(refused);
}

// The toolkit inflates compressed MetaImage data until the image is full and loads the image
// whatever zlib said: a damaged stream gave wrong voxels without a word.
TEST_F(FilePreflightTest, CompressedMetaImageDataMustInflateWholeToTheImage)
{
  std::string voxels;
  for (int i = 0; i < 64; ++i)
    voxels.push_back(static_cast<char>(i + 1));
  // A zlib stream from compress2 at level 9: a two-byte header, the deflate data and an Adler-32
  // checksum at the end, unlike the gzip case.
  const auto deflate = [](const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
  };
  // A 4x4x4 uchar image, 64 bytes, with CompressedDataSize as the case declares it.
  const auto header = [](std::size_t declared, const std::string& file) {
    return "ObjectType = Image\nNDims = 3\nDimSize = 4 4 4\nElementType = MET_UCHAR\nCompressedData = True\n"
           "CompressedDataSize = " + std::to_string(declared) + "\nElementDataFile = " + file + "\n";
  };
  const std::string stream = deflate(voxels);
  std::string flipped = stream;
  flipped[10] ^= 0x10; // one voxel
  std::string checksum = stream;
  // The last byte, part of the Adler-32 checksum.
  checksum.back() ^= 0x01;
  const std::string gzip = Gzip(Path("voxels.gz"), voxels);
  // gzip data open too, as do four junk bytes after an intact stream when counted in the declared
  // size. Streams of 52 or 128 bytes are refused for not filling the 64-byte image exactly.
  // no-checksum drops the 4 checksum bytes.
  const struct
  {
    const char* name;
    std::string data;
    std::size_t declared;
    const char* refusal; // null: opens
  } cases[] = {
    {"intact", stream, stream.size(), nullptr},
    {"gzip", gzip, gzip.size(), nullptr},
    {"trailing", stream + "junk", stream.size() + 4, nullptr},
    {"flipped", flipped, flipped.size(), "the compressed data are damaged (incorrect data check)"},
    {"checksum", checksum, checksum.size(), "the compressed data are damaged (incorrect data check)"},
    {"no-checksum", stream.substr(0, stream.size() - 4), stream.size() - 4,
     "the compressed data are cut: they end before their checksum"},
    {"cut", stream.substr(0, stream.size() / 2), stream.size() / 2, "the compressed data are damaged or cut: they give"},
    {"fewer", deflate(voxels.substr(0, 52)), deflate(voxels.substr(0, 52)).size(),
     "they give 52 of the 64 bytes the header declares"},
    {"more", deflate(voxels + voxels), deflate(voxels + voxels).size(),
     "the compressed data give more than the 64 bytes the header declares"},
  };
  std::vector<DamagedFile> refused;
  // Reserved for every name up front, so the vector never reallocates and the c_str pointers
  // stored in refused stay valid until ExpectRefused reads them.
  std::vector<std::string> names;
  names.reserve(2 * std::size(cases));
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // In the header's file, and in a data file beside it.
    names.push_back(c.name + std::string(".mha"));
    const std::string local = header(c.declared, "LOCAL") + c.data;
    names.push_back(c.name + std::string(".mhd"));
    // The data file is written for every case, refused or not.
    test::WriteFile(Path(c.name + std::string(".zraw")), c.data);
    const std::string detached = header(c.declared, c.name + std::string(".zraw"));
    if (c.refusal)
    {
      // names[names.size() - 2] is the .mha name pushed for this case.
      refused.push_back({names[names.size() - 2].c_str(), local, c.refusal});
      refused.push_back({names.back().c_str(), detached, c.refusal});
      continue;
    }
    // Each opened case loads from the .mha with LOCAL data and from the .mhd with its .zraw beside
    // it, and both must give the 64 voxels unchanged.
    for (const std::string& name : {names[names.size() - 2], names.back()})
    {
      test::WriteFile(Path(name), name == names.back() ? detached : local);
      auto image = IOUtil::Load<Image>(Path(name));
      ASSERT_EQ(image->GetBufferSizeInBytes(), 64u);
      EXPECT_EQ(std::string(static_cast<const char*>(image->GetData()), 64), voxels);
    }
  }
  ExpectRefused(refused);
}

TEST_F(FilePreflightTest, WhatVtkWritesPassesTheScanWithItsCounts)
{
  auto polyData = Polyline();
  // File versions 42 and 51, each in ASCII and binary. The check must count 3 points, 1 line and
  // no polygons, and the file must still load with its 3 colour tuples.
  for (int version : {42, 51})
    for (bool binary : {false, true})
    {
      SCOPED_TRACE(std::to_string(version) + (binary ? " binary" : " ascii"));
      auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
      writer->SetInputData(polyData);
      writer->SetFileVersion(version);
      if (binary)
        writer->SetFileTypeToBinary();
      writer->SetFileName(Path("polyline.vtk").c_str());
      writer->Write();
      const auto summary = FilePreflight::CheckLegacyVtk(Path("polyline.vtk"));
      EXPECT_EQ(summary.binary, binary);
      EXPECT_EQ(summary.datasetType, "POLYDATA");
      EXPECT_EQ(summary.points, 3);
      EXPECT_EQ(summary.lines, 1);
      EXPECT_EQ(summary.polygons, 0);
      auto surface = IOUtil::Load<Surface>(Path("polyline.vtk"));
      EXPECT_EQ(surface->GetVtkPolyData()->GetNumberOfPoints(), 3);
      EXPECT_EQ(surface->GetVtkPolyData()->GetPointData()->GetArray("colors")->GetNumberOfTuples(), 3);
    }
  // XML data modes 0, 1 and 2, each with and without the writer's compressor.
  for (int mode : {0, 1, 2})
    for (bool compressed : {false, true})
  {
    SCOPED_TRACE(std::to_string(mode) + (compressed ? " compressed" : ""));
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetDataMode(mode);
    if (!compressed)
      writer->SetCompressorTypeToNone();
    // 64-bit block headers for all but compressed mode 1, which keeps 32-bit ones, so both header
    // widths are read.
    writer->SetHeaderTypeToUInt64();
    if (mode == 1 && compressed)
      writer->SetHeaderTypeToUInt32();
    writer->SetFileName(Path("polyline.vtp").c_str());
    writer->Write();
    const auto summary = FilePreflight::CheckVtkXmlPolyData(Path("polyline.vtp"));
    EXPECT_EQ(summary.datasetType, "PolyData");
    EXPECT_EQ(summary.points, 3);
    EXPECT_EQ(summary.lines, 1);
    EXPECT_EQ(IOUtil::Load<Surface>(Path("polyline.vtp"))->GetVtkPolyData()->GetNumberOfLines(), 1);
  }
  // Another dataset type is named, not walked.
  test::WriteFile(Path("grid.vtk"), "# vtk DataFile Version 3.0\ng\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 99999999 float\n");
  // The huge POINTS count is never checked: only the dataset type is read.
  EXPECT_EQ(FilePreflight::CheckVtkPolyDataFile(Path("grid.vtk")).datasetType, "UNSTRUCTURED_GRID");
}

// The words after the pattern as the toolkit takes them: none (1 through the slice count),
// the first number, the first and last (the step that reaches the last in as many slices) or
// all three; a pattern it prints otherwise than "%d" with a width is refused.
TEST_F(FilePreflightTest, NumberedFilePatternsAreReadAsTheToolkitCountsThem)
{
  // Files s0 to s12 in three spellings: plain, zero-padded to 3 digits, and blank-padded to 3.
  for (int number = 0; number <= 12; ++number)
    for (const char* format : {"s%d.raw", "s%03d.raw", "s%3d.raw"})
    {
      char name[32];
      std::snprintf(name, sizeof name, format, number);
      test::WriteFile(Path(name), "abcd");
    }
  // DimSize 2 2 3 gives three slices. No words count 1 to 3, and "10" counts 10 to 12. "11 13 1"
  // would need s13.raw, which the loop above never wrote.
  const struct
  {
    const char* pattern;
    const char* refusal; // null: accepted
  } cases[] = {{"s%d.raw", nullptr},
               {"s%d.raw 10", nullptr},
               {"s%d.raw 1 7", nullptr}, // step (7 - 1) / 3 = 2: 1, 3, 5
               {"s%d.raw 1 3 1", nullptr},
               {"s%03d.raw 1 3 1", nullptr},
               {"s%3d.raw 1 3 1", nullptr},
               {"s%d.raw 1 9999999 1", nullptr}, // the toolkit reads as many files as slices
               {"s%d.raw  1  3  1", nullptr}, // the toolkit counts two spaces as one
               {"s%d.raw 5 1 -2", "gives a step of -2"},
               {"s%d.raw 1 3 -1", "gives a step of -1"},
               {"s%d.raw 1 3", "gives a step of 0"}, // the toolkit divides by it
               {"s%d.raw 3 1 1", "give 0 of the 3 slices"},
               {"s%d.raw 11 13 1", "\"s13.raw\" does not exist"},
               {"s%s.raw 1 3 1", "format other than the numbered-file pattern"},
               {"s%n 1 3 1", "format other than the numbered-file pattern"},
               {"%d%d 1 3 1", "format other than the numbered-file pattern"},
               {"s% 1 3 1", "format other than the numbered-file pattern"},
               {"s%0123d 1 3 1", "format other than the numbered-file pattern"},
               {"s%%d 1 3 1", "format other than the numbered-file pattern"},
               {"s%d.raw 1 3 1 1", "give 0 of the 3 slices"}, // the pattern "s%d.raw 1", from 3 to 1
               {"s%d.raw 1   3 1", "three spaces in a row"}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.pattern);
    // The same header name is rewritten for each pattern.
    test::WriteFile(Path("series.mhd"), std::string("NDims = 3\nDimSize = 2 2 3\nElementType = MET_UCHAR\n") +
                                          "ElementDataFile = " + c.pattern + "\n");
    if (!c.refusal)
    {
      EXPECT_NO_THROW(FilePreflight::CheckMetaImage(Path("series.mhd")));
      continue;
    }
    try
    {
      FilePreflight::CheckMetaImage(Path("series.mhd"));
      ADD_FAILURE() << "accepted";
    }
    catch (const Exception& e)
    {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
}

TEST_F(FilePreflightTest, NiftiFilesAnotherToolWrotePassTheCheck)
{
  // All 5x4x3x2 floats under one affine: NIfTI-2 plain and gzipped, a NIfTI-1 pair from the first
  // volume, and a gzipped NIfTI-1 image.
  const std::string script =
    "import numpy as np, nibabel as nib, sys\n"
    "d = sys.argv[1]\n"
    "data = np.arange(5*4*3*2, dtype=np.float32).reshape((5,4,3,2))\n"
    "affine = np.array([[0,-2.0,0,10],[1.5,0,0,-5],[0,0,3.0,7],[0,0,0,1]])\n"
    "nib.save(nib.Nifti2Image(data, affine), d + '/two.nii')\n"
    "nib.save(nib.Nifti2Image(data, affine), d + '/two.nii.gz')\n"
    "nib.save(nib.Nifti1Pair(data[..., 0], affine), d + '/pair.img')\n"
    "nib.save(nib.Nifti1Image(data, affine), d + '/series.nii.gz')\n";
  test::WriteFile(Path("write.py"), script);
  // Any nonzero exit, such as a missing python3 or nibabel, skips the test instead of failing it.
  if (std::system(("/usr/bin/python3 " + Path("write.py") + " " + m_Dir.string() + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-nibabel is not available";
  // The pair is checked from either of its two names.
  for (const char* name : {"two.nii", "two.nii.gz", "pair.hdr", "pair.img", "series.nii.gz"})
  {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(FilePreflight::CheckNifti(Path(name)));
  }
  auto series = IOUtil::Load<Image>(Path("series.nii.gz"));
  // The last axis of 2 becomes two time steps.
  EXPECT_EQ(series->GetTimeSteps(), 2u);
}
