#pragma once

#include <usModuleActivator.h>
#include <usServiceRegistration.h>

#include <mitkCustomMimeType.h>

#include <memory>
#include <vector>

namespace Orvek
{
  namespace IO
  {
    class BoundingObjectReader;
    class BoundingObjectWriter;
    class DataNodeGroupReader;
    class DataNodeGroupWriter;
    class DicomWriter;
    class FDFReader;
    class VFFReader;
    class RGBNiftiFileReader;

    // Starts the module "OrvekIO": registers the selection-object, node-group, FDF, VFF and
    // RGB NIfTI mime types (ranking 1) and creates the readers and writers, which register
    // themselves. Unload deletes them, which withdraws them.
    class IOModuleActivator : public us::ModuleActivator
    {
    public:
      IOModuleActivator();
      ~IOModuleActivator() override;

      void Load(us::ModuleContext* context) override;
      void Unload(us::ModuleContext* context) override;

    private:
      std::unique_ptr<BoundingObjectReader> m_BoundingObjectReader;
      std::unique_ptr<BoundingObjectWriter> m_BoundingObjectWriter;
      std::unique_ptr<DataNodeGroupReader> m_DataNodeGroupReader;
      std::unique_ptr<DataNodeGroupWriter> m_DataNodeGroupWriter;
      std::unique_ptr<DicomWriter> m_DicomWriter;
      std::unique_ptr<FDFReader> m_FDFReader;
      std::unique_ptr<VFFReader> m_VFFReader;
      std::unique_ptr<RGBNiftiFileReader> m_RGBNiftiReader;

      std::vector<std::unique_ptr<mitk::CustomMimeType>> m_MimeTypes;
      std::vector<us::ServiceRegistration<mitk::CustomMimeType>> m_MimeTypeRegistrations;
    };
  }
}
