#pragma once

// Checks run on a file before a toolkit reader (VTK, ITK) sees it. Each reads only the
// file's structure with a small parser of its own and throws mitk::Exception with the text
// "Could not read \"<path>\": <reason>" when the structure is broken, a count is negative or
// absurd, or the declared data is larger than the file can hold (uncompressed) or than the
// machine's memory. A check that passes changes nothing; the toolkit reader then does the
// actual reading. One step goes before a toolkit writer: PrepareNrrdWrite.

#include <cstdint>
#include <string>

class vtkPolyData;

namespace mitk
{
  namespace FilePreflight
  {
    // Largest number of time steps an image may declare (the framework keeps one geometry
    // per time step).
    constexpr std::uint64_t MaxTimeSteps = 100000;

    // Whether an image check inflates compressed data and reads NRRD text and hex data to see
    // that they are whole (before a toolkit reader reads the data) or leaves them (before it
    // reads only the header, as when a reader is chosen): that takes as long as reading them.
    enum class CompressedData
    {
      Inflate,
      Skip
    };

    // What the structure scan of a polydata file found.
    struct PolyDataSummary
    {
      bool binary = false;
      std::string datasetType; // legacy: upper case, e.g. "POLYDATA"; XML: the VTKFile type
      std::int64_t points = 0;
      std::int64_t vertices = 0; // cells per section
      std::int64_t lines = 0;
      std::int64_t polygons = 0;
      std::int64_t strips = 0;
    };

    // Whether the file starts like a legacy VTK file ("# vtk DataFile Version"); reads only
    // its first line. Never throws.
    bool IsLegacyVtk(const std::string& path);

    // Legacy VTK (.vtk, ASCII and binary). A dataset type that starts with "POLYDATA" is
    // polydata (as for the toolkit) and named so in the summary. Walks every section (POINTS, VERTICES, LINES,
    // POLYGONS, TRIANGLE_STRIPS, POINT_DATA, CELL_DATA, FIELD and the attribute arrays)
    // without keeping the data: counts against the file size, cell sizes against the
    // connectivity size, offsets and point ids against the point count, attribute sizes
    // against the point and cell counts, and the METADATA blocks after arrays where the
    // toolkit finds them. Another dataset type is only named in the summary (its data is not
    // walked).
    PolyDataSummary CheckLegacyVtk(const std::string& path);

    // VTK XML polydata (.vtp): piece counts, inline and appended array sizes,
    // compressed-block headers and the last cell offsets against the file size and memory,
    // read as the toolkit reads them (attribute values with their references replaced, the
    // header attributes of the root element, the appended data where the toolkit finds them).
    // The summary adds up the pieces; `binary` tells whether any array is stored in binary
    // form. Another VTK XML type is only named in the summary (datasetType, e.g.
    // "UnstructuredGrid"); a file whose root element is not VTKFile gives an empty datasetType.
    // Document type declarations are refused.
    PolyDataSummary CheckVtkXmlPolyData(const std::string& path);

    // STL: the triangle count of a binary file against the file size.
    void CheckStl(const std::string& path);

    // Cells that name points the polydata does not have (any reader's output).
    void CheckPolyDataCells(vtkPolyData* polyData, const std::string& path);

    // MetaImage (.mha, .mhd): header line lengths, NDims, DimSize, ElementSpacing and
    // ElementSize (finite, non-zero), ElementDataFile (numbered-file patterns %d, %Nd and %0Nd
    // whose range the toolkit's int arithmetic holds, at most MaxTimeSteps files; no name the
    // toolkit would take from the working folder), data size against the file(s) and memory;
    // compressed data must inflate to the image's size, with an intact checksum.
    void CheckMetaImage(const std::string& path, CompressedData data = CompressedData::Inflate);

    // NIfTI-1 and NIfTI-2, single file or .hdr/.img pair, each possibly .gz: header sizes,
    // dimensions and data type, vox_offset (finite, not negative), data size against the
    // file and memory, a finite and invertible orientation (qform and sform); RGB24 and
    // RGBA32 voxels with an intensity scaling are refused (the toolkit cannot read them);
    // gzip data must inflate to the declared size, with an intact checksum.
    void CheckNifti(const std::string& path, CompressedData data = CompressedData::Inflate);

    // NRRD (.nrrd, .nhdr): dimension, sizes, type and encoding, detached data file names
    // (only numbered-file patterns), data size against the file and memory, time steps;
    // gzip data as for NIfTI, and what follows their last member as the toolkit reads it;
    // text and hex data read as the toolkit reads them.
    void CheckNrrd(const std::string& path, CompressedData data = CompressedData::Inflate);

    // Before the toolkit writes a NRRD file at the path (with `compressed`, gzip data): each
    // file it will create (the header, and a detached header's data file beside it) whose path
    // its messages would quote past their buffer, should it fail to create it, is opened here
    // first as the toolkit opens it, so that the toolkit cannot fail there. Throws
    // mitk::Exception "Could not write \"<path>\": <reason>" when one cannot be made, and then
    // removes those it made.
    void PrepareNrrdWrite(const std::string& path, bool compressed);

    // A VTK polydata file whatever its extension (.vtk, .vtp, .fib): the legacy check for a
    // legacy file, the XML check otherwise; other content passes unchecked (empty
    // datasetType in the summary). Only a summary whose datasetType is "POLYDATA" (legacy) or
    // "PolyData" (XML) was checked: hand the file to the matching toolkit reader only then.
    PolyDataSummary CheckVtkPolyDataFile(const std::string& path);

    // Runs the check for the path's extension (.vtk, .vtp, .stl, .mha, .mhd, .nii, .nii.gz,
    // .nrrd, .nhdr); other extensions pass unchecked (.hdr and .img name other formats too:
    // call CheckNifti for a NIfTI pair).
    void CheckFile(const std::string& path, CompressedData data = CompressedData::Inflate);

    // Physical memory of the machine in bytes (the bound for declared data).
    std::uint64_t PhysicalMemoryBytes();
  }
}
