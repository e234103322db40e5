/*
 * Writes a fiber bundle as a legacy VTK or XML polydata file, binary or ASCII, as chosen through
 * three boolean writer options. FiberArraysForWriting changes the bundle's own polydata arrays
 * just for the write and puts them back when its scope ends, before any error is thrown. WriteWith
 * runs either VTK writer and turns failure into a reason string, preferring the system's error
 * text for disk and open failures. Output goes to a temporary path and is committed only when no
 * error was reported.
 */
#include "mitkFiberBundleVtkWriter.h"

#include "mitkFiberOutputFile.h"
#include "mitkTractIOMimeTypes.h"

#include <OrvekPropertyKeys.h>
#include <mitkException.h>
#include <mitkFiberBundle.h>
#include <mitkLocaleSwitch.h>
#include <mitkLog.h>
#include <mitkVtkXMLPolyDataWriter.h>

#include <vtkCellData.h>
#include <vtkErrorCode.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include <cerrno>
#include <cstring>

namespace mitk
{
  namespace
  {
    // These texts are both the option keys and the labels users see; SetDefaultOptions and
    // BoolOption must use the same strings.
    const char* const SaveBinary = "Save as binary file";
    const char* const SaveXml = "Save as xml file (vtp style)";
    const char* const SaveColors = "Save color information";

    // Takes "FIBER_WEIGHTS" out of the cell data and sets "FIBER_COLORS" in the point data as
    // the colour option asks; puts both back as they were on every exit.
    class FiberArraysForWriting
    {
    public:
      // FIBER_WEIGHTS is always taken out of the cell data when present. If colours are wanted and
      // given, the passed array is named and added, and that array is the one restored later.
      // Otherwise any existing colour array is removed and kept for the destructor.
      FiberArraysForWriting(vtkPolyData* polyData, vtkUnsignedCharArray* colors, bool saveColors)
        : m_PolyData(polyData)
      {
        m_Weights = polyData->GetCellData()->GetArray("FIBER_WEIGHTS");
        if (m_Weights)
          polyData->GetCellData()->RemoveArray("FIBER_WEIGHTS");
        m_Colors = polyData->GetPointData()->GetArray(Orvek::ArrayNames::FiberColors);
        if (saveColors && colors)
        {
          MITK_INFO << "Adding color information";
          colors->SetName(Orvek::ArrayNames::FiberColors);
          polyData->GetPointData()->AddArray(colors);
          m_Colors = colors;
        }
        else if (m_Colors)
          polyData->GetPointData()->RemoveArray(Orvek::ArrayNames::FiberColors);
      }

      // The smart pointers keep the removed arrays alive until they are re-added here, which runs
      // on normal exit and on exceptions alike.
      ~FiberArraysForWriting()
      {
        if (m_Weights)
          m_PolyData->GetCellData()->AddArray(m_Weights);
        if (m_Colors)
          m_PolyData->GetPointData()->AddArray(m_Colors);
      }

      FiberArraysForWriting(const FiberArraysForWriting&) = delete;
      FiberArraysForWriting& operator=(const FiberArraysForWriting&) = delete;

    private:
      vtkPolyData* m_PolyData;
      vtkSmartPointer<vtkDataArray> m_Weights;
      vtkSmartPointer<vtkAbstractArray> m_Colors;
    };

    // A missing key, or a value that is not a bool, yields the fallback. An option stored as the
    // int 1, for example, gives the fallback.
    bool BoolOption(const IFileIO::Options& options, const char* name, bool fallback)
    {
      const auto it = options.find(name);
      const bool* value = it == options.end() ? nullptr : us::any_cast<bool>(&it->second);
      return value ? *value : fallback;
    }

    // Writes with the given VTK writer; "" or the reason for a failure: the system's for a
    // file that could not be written (in `error`, errno as the write left it), else VTK's.
    template <class Writer>
    std::string WriteWith(Writer* writer, vtkPolyData* polyData, const std::string& path, int& error)
    {
      writer->SetInputData(polyData);
      writer->SetFileName(path.c_str());
      errno = 0;
      const int ok = writer->Write();
      error = errno;
      if (ok == 1 && writer->GetErrorCode() == vtkErrorCode::NoError)
        return std::string();
      const unsigned long code = writer->GetErrorCode();
      if (error && (code == vtkErrorCode::OutOfDiskSpaceError || code == vtkErrorCode::CannotOpenFileError))
        return std::strerror(error);
      const char* reason = vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode());
      return reason && *reason ? reason : "the VTK writer failed";
    }
  }

  FiberBundleVtkWriter::FiberBundleVtkWriter()
    : AbstractFileWriter("FiberBundle", TractIOMimeTypes::FIBERBUNDLE_VTK_MIMETYPE(), "VTK Fiber Bundle Writer")
  {
    // Defaults: binary, legacy (non-XML) format, and colours included.
    IFileIO::Options defaults;
    defaults[SaveBinary] = true;
    defaults[SaveXml] = false;
    defaults[SaveColors] = true;
    SetDefaultOptions(defaults);
    RegisterService();
  }

  FiberBundleVtkWriter::FiberBundleVtkWriter(const FiberBundleVtkWriter& other) : AbstractFileWriter(other) {}

  FiberBundleVtkWriter::~FiberBundleVtkWriter() = default;

  FiberBundleVtkWriter* FiberBundleVtkWriter::Clone() const { return new FiberBundleVtkWriter(*this); }

  void FiberBundleVtkWriter::Write()
  {
    const auto* bundle = InputAs<FiberBundle>(*this, "a VTK fiber file", "it is not a fiber bundle.");
    FiberOutputFile output(*this, ".fib");
    LocaleSwitch localeSwitch("C");

    // The options are read once, so one write uses a single consistent set.
    const IFileIO::Options options = GetOptions();
    const bool binary = BoolOption(options, SaveBinary, true);
    const bool xml = BoolOption(options, SaveXml, false);
    vtkPolyData* polyData = bundle->GetFiberPolyData();
    std::string error;
    int systemError = 0;
    {
      FiberArraysForWriting arrays(polyData, bundle->GetFiberColors(), BoolOption(options, SaveColors, true));
      MITK_INFO << (binary ? "Writing fiber bundle as vtk binary file" : "Writing fiber bundle as vtk ascii file");
      if (xml)
      {
        auto writer = vtkSmartPointer<VtkXMLPolyDataWriter>::New();
        if (binary)
          writer->SetDataModeToBinary();
        else
          writer->SetDataModeToAscii();
        error = WriteWith(writer.GetPointer(), polyData, output.GetTemporaryPath(), systemError);
      }
      else
      {
        auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
        // The legacy writer is fixed to the 4.2 file version for every legacy write.
        writer->SetFileVersion(vtkDataWriter::VTK_LEGACY_READER_VERSION_4_2);
        if (binary)
          writer->SetFileTypeToBinary();
        else
          writer->SetFileTypeToASCII();
        error = WriteWith(writer.GetPointer(), polyData, output.GetTemporaryPath(), systemError);
      }
    }
    if (!error.empty())
    {
      // Left for the caller (IOUtil::Save tells a full disk by it).
      errno = systemError;
      mitkThrow() << "Cannot write \"" << output.GetPath() << "\": " << error;
    }
    // Reached only when WriteWith returned an empty reason.
    output.Commit();
    MITK_INFO << "VTK Fiber bundle written to " << output.GetPath();
  }
}
