/*
 * Writes time step 0 of a Surface as VTK XML, STL or legacy VTK, picking the writer by the name of
 * the mime type. The points are first moved into world coordinates through the geometry's
 * transform unless its matrix is exactly the identity. Each writer runs inside an error capture,
 * and the errno value left by its Write is kept and put back before throwing, so callers can still
 * read it.
 */
#include "mitkSurfaceFileWriter.h"

#include "mitkIOMimeTypes.h"
#include "mitkException.h"
#include "mitkLocaleSwitch.h"
#include "mitkLog.h"
#include "mitkSurface.h"
#include "mitkVtkErrorCapture.h"
#include "mitkVtkXMLPolyDataWriter.h"

#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSTLWriter.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <cerrno>

namespace mitk
{
  SurfaceFileWriter::SurfaceFileWriter(const CustomMimeType& mimeType, const std::string& description)
    : AbstractFileWriter("Surface", mimeType, description)
  {
  }

  SurfaceFileWriter::SurfaceFileWriter(const SurfaceFileWriter& other) = default;
  SurfaceFileWriter::~SurfaceFileWriter() = default;
  SurfaceFileWriter* SurfaceFileWriter::Clone() const { return new SurfaceFileWriter(*this); }

  void SurfaceFileWriter::Write()
  {
    const auto* surface = dynamic_cast<const Surface*>(GetInput());
    const std::string path = GetOutputLocation();
    if (!surface || !surface->GetVtkPolyData(0))
      mitkThrow() << "Cannot write \"" << path << "\": the input is not a surface with polygon data";
    // Other time steps are dropped with a warning rather than failing the write.
    if (surface->GetTimeSteps() > 1)
      MITK_WARN << "Writing only time step 0 of " << surface->GetTimeSteps() << " to \"" << path << "\"";

    LocaleSwitch localeSwitch("C");
    vtkSmartPointer<vtkPolyData> polyData = surface->GetVtkPolyData(0);
    if (const BaseGeometry* geometry = surface->GetGeometry(0))
    {
      vtkMatrix4x4* matrix = geometry->GetVtkMatrix();
      bool identity = true;
      // The comparison is exact, so even a 1e-12 translation counts as non-identity and runs the
      // transform filter.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          identity = identity && matrix->GetElement(r, c) == (r == c ? 1.0 : 0.0);
      if (!identity)
      {
        auto transform = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        transform->SetInputData(polyData);
        transform->SetTransform(geometry->GetVtkTransform());
        transform->Update();
        // The filter's output is a new polydata, so the surface's own data is left unchanged.
        polyData = transform->GetOutput();
      }
    }

    const std::string type = GetMimeType()->GetName();
    int written = 0;
    std::string errors;
    // errno as the toolkit's write left it, which the refusal leaves so (IOUtil::Save tells a
    // full disk by it).
    int error = 0;
    if (type == IOMimeTypes::VTK_POLYDATA_MIMETYPE_NAME())
    {
      // VtkXMLPolyDataWriter is the subclass defined in this project that frees position arrays
      // only after it has allocated them.
      auto writer = vtkSmartPointer<VtkXMLPolyDataWriter>::New();
      VtkErrorCapture capture(writer);
      writer->SetInputData(polyData);
      writer->SetFileName(path.c_str());
      writer->SetDataModeToBinary();
      // errno is cleared right before Write, so the value read afterwards reflects this write.
      errno = 0;
      written = writer->Write();
      error = errno;
      errors = capture.Errors();
    }
    else if (type == IOMimeTypes::STEREOLITHOGRAPHY_MIMETYPE_NAME())
    {
      // STL stores only triangles, so polygons and strips are split into triangles before writing.
      auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
      triangles->SetInputData(polyData);
      triangles->Update();
      auto writer = vtkSmartPointer<vtkSTLWriter>::New();
      VtkErrorCapture capture(writer);
      writer->SetInputData(triangles->GetOutput());
      writer->SetFileName(path.c_str());
      writer->SetFileTypeToBinary();
      errno = 0;
      written = writer->Write();
      error = errno;
      errors = capture.Errors();
    }
    else
    {
      auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
      VtkErrorCapture capture(writer);
      writer->SetInputData(polyData);
      writer->SetFileName(path.c_str());
      writer->SetFileTypeToBinary();
      errno = 0;
      written = writer->Write();
      error = errno;
      errors = capture.Errors();
    }
    // Write returns 1 on success; a return of 1 with captured errors still counts as a failure.
    if (written != 1 || !errors.empty())
    {
      // Put back after the writer and capture are gone, so the exception's handlers see the
      // write's errno.
      errno = error;
      mitkThrow() << "Could not write surface \"" << path << "\"" << (errors.empty() ? "" : ": ") << errors;
    }
  }
}
